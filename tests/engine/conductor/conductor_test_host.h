#pragma once
// A conductor on an engine thread of its own with a recording owner window on a second
// thread that stands for the GUI thread: the owner runs the view-side commands on the
// conductor, routes the engine-side ones to the engine thread, and keeps every command
// and report it receives, in order.

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/conductor/conductor_factory.h"
#include "engine/conductor/conductor_view.h"
#include "engine/media/tts_facade.h"
#include "foundation/app_messages.h"
#include "platform/win/win.h"

namespace conductortest {

constexpr win::UINT kRunTask = win::WM_APP + 7;

using Task = std::function<void()>;

// A message thread that runs tasks handed to it.
class TaskThread : public win::MessageThread {
 public:
  void Run(Task task) {
    std::promise<void> done;
    auto future = done.get_future();
    auto* wrapped = new Task([&] {
      task();
      done.set_value();
    });
    PostThreadMessage(kRunTask, 0, reinterpret_cast<win::LPARAM>(wrapped));
    future.wait();
  }

 protected:
  void OnThreadMessage(const win::MSG& msg) override {
    if (msg.message == kRunTask) {
      std::unique_ptr<Task> task(reinterpret_cast<Task*>(msg.lParam));
      (*task)();
      return;
    }
    OnCommand(msg);
  }
  virtual void OnCommand(const win::MSG&) {}
};

struct Command {
  int code;
  win::LPARAM lParam;
};

inline bool HasCommand(const std::vector<Command>& commands, int code) {
  return std::any_of(commands.begin(), commands.end(), [code](const auto& c) { return c.code == code; });
}

// The elements the view highlighted, in order.
inline std::vector<std::string> HighlightedIds(CModelView& view) {
  std::vector<std::string> ids;
  for (const auto& highlight : view.GetHighlightHistory())
    if (highlight.kind == CViewHighlight::kElement) ids.push_back(highlight.elementId);
  return ids;
}

class ConductorHost {
 public:
  using ViewFactory = std::function<std::unique_ptr<CModelView>()>;

  explicit ConductorHost(bool withSpeech = false, ViewFactory makeView = nullptr) {
    engine_ = std::make_unique<EngineThread>(this);
    gui_ = std::make_unique<TaskThread>();
    gui_->Start();
    engine_->Start();
    gui_->Run([this, &makeView] {
      win::WNDCLASSW windowClass{};
      windowClass.lpszClassName = L"ConductorHostOwner";
      windowClass.lpfnWndProc = [](win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
        auto* self = reinterpret_cast<ConductorHost*>(win::GetWindowLongPtrW(hwnd, win::GWLP_USERDATA));
        if (self) return self->OwnerProc(message, wParam, lParam);
        return win::DefWindowProcW(hwnd, message, wParam, lParam);
      };
      win::RegisterClassW(&windowClass);
      owner_ = win::CreateWindowExW(0, L"ConductorHostOwner", L"", 0, 0, 0, 0, 0, nullptr, 0, nullptr);
      win::SetWindowLongPtrW(owner_, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(this));
      view_ = makeView ? makeView() : std::make_unique<CModelView>();
    });
    engine_->Run([this, withSpeech] {
      conductor_ = MakeConductor();
      Conductor().engine.Create(owner_);
      Conductor().view.AddView(view_.get(), gui_->GetThreadId());
      if (withSpeech) Conductor().media.InitSpeech(std::make_unique<CTTS>(), 2);
    });
  }

  ~ConductorHost() {
    // The owner stops calling into the conductor before the engine thread frees it:
    // a dispatch still running on the GUI thread would otherwise outlive it.
    gui_->Run([this] { ownerDetached_ = true; });
    engine_->Run([this] {
      Conductor().media.Stop();
      auto* hwnd = Conductor().engine.GetSafeHwnd();
      conductor_.reset();
      win::DestroyWindow(hwnd);
    });
    engine_->Stop();
    gui_->Run([this] {
      view_.reset();
      win::DestroyWindow(owner_);
    });
    gui_->Stop();
  }

  CConductorFaces Conductor() { return FacesOf(*conductor_); }
  CModelView& View() { return *view_; }
  void OnEngine(Task task) { engine_->Run(std::move(task)); }
  void OnGui(Task task) { gui_->Run(std::move(task)); }

  // The user's commands, as the engine thread runs them: a successful move or play
  // is followed by the drain of the queue on the GUI side.
  int EngineCommand(const std::function<int(CConductorFaces)>& command) {
    int result = 1;
    engine_->Run([&] { result = command(FacesOf(*conductor_)); });
    if (result == 0)
      win::PostMessageW(owner_, ZEP_CONDUCTOR_INTERTHREADCOMMAND, CC_DISPATCH, 0);
    else
      engine_->Run([&] { Conductor().engine.ProcessDeferredWork(); });
    return result;
  }

  // Prepares on the GUI side and waits for the engine's answer to command 0.
  int Open(const std::wstring& path, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return OpenWith([this, &path] { return Conductor().book.OpenBookSync(path, 0); }, timeout);
  }

  // Prepares on the GUI side and waits for the engine's answer to command 0 or 46.
  int OpenWith(const std::function<int()>& prepare, std::chrono::milliseconds timeout) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      openResult_.reset();
    }
    int prepared = 1;
    gui_->Run([&] { prepared = prepare(); });
    if (prepared != 0) {
      engine_->Run([&] { Conductor().state.RestorePreviousBook(); });
      return prepared;
    }
    if (!WaitFor([&] { return openResult_.has_value(); }, timeout)) return -1;
    std::lock_guard<std::mutex> guard(lock_);
    return *openResult_;
  }

  // Opens the clipboard's text as a book, as Open does a file.
  int OpenClipboard(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return OpenWith([this] { return Conductor().book.OpenClipboardSync(0); }, timeout);
  }

  bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (condition()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::lock_guard<std::mutex> guard(lock_);
    return condition();
  }

  // Waits until the engine thread and the GUI side have nothing left to do.
  void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(150)) {
    size_t seen = static_cast<size_t>(-1);
    for (int round = 0; round < 200; ++round) {
      std::this_thread::sleep_for(quiet);
      std::lock_guard<std::mutex> guard(lock_);
      if (commands_.size() == seen) return;
      seen = commands_.size();
    }
  }

  std::vector<Command> Commands() {
    std::lock_guard<std::mutex> guard(lock_);
    return commands_;
  }
  std::vector<CConductorReport> Reports() {
    std::lock_guard<std::mutex> guard(lock_);
    return reports_;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    commands_.clear();
    reports_.clear();
  }
  // The unlocked records, for conditions of WaitFor (which holds the lock).
  const std::vector<Command>& CommandsLocked() const { return commands_; }
  const std::vector<CConductorReport>& ReportsLocked() const { return reports_; }

  // The start command the engine thread gives a book after reading it.
  std::function<int(CConductorFaces)> startCommand = [](CConductorFaces conductor) {
    return conductor.navigation.GoToTop(1);
  };

 private:
  class EngineThread : public TaskThread {
   public:
    explicit EngineThread(ConductorHost* host) : host_(host) {}

   protected:
    void OnCommand(const win::MSG& msg) override {
      if (msg.message == ZEP_CONDUCTOR_INTERTHREADCOMMAND) host_->RunEngineCommand(static_cast<int>(msg.wParam));
    }

   private:
    ConductorHost* host_;
  };

  void RunEngineCommand(int code) {
    // Commands posted while the conductor went away find nothing to run.
    if (!conductor_) return;
    CConductorFaces conductor = FacesOf(*conductor_);
    switch (code) {
      case CC_BOOK_SHOWN:
      case CC_OPEN_CLIPBOARD: {
        int result = code == CC_BOOK_SHOWN ? conductor.book.OpenBook(L"", 0) : conductor.book.OpenClipboardText(0);
        if (result == 0) result = startCommand(conductor);
        if (result == 0 || result == FORMAT_E_PENDING)
          conductor.state.CloseMediaPlayers();
        else
          conductor.state.RestorePreviousBook();
        {
          std::lock_guard<std::mutex> guard(lock_);
          openResult_ = result;
        }
        if (result == 0)
          win::PostMessageW(owner_, ZEP_CONDUCTOR_INTERTHREADCOMMAND, CC_DISPATCH, 0);
        else
          conductor.engine.ProcessDeferredWork();
        break;
      }
      case CC_DEFERRED_WORK: conductor.engine.ProcessDeferredWork(); break;
      case CC_NEXT_SECTION:
        if (conductor.navigation.NextSection() == 0)
          win::PostMessageW(owner_, ZEP_CONDUCTOR_INTERTHREADCOMMAND, CC_DISPATCH, 0);
        else
          conductor.engine.ProcessDeferredWork();
        break;
      case CC_PLAY:
        if (conductor.media.Play() == 0 && !conductor.media.IsSpeaking())
          win::PostMessageW(owner_, ZEP_CONDUCTOR_INTERTHREADCOMMAND, CC_DISPATCH, 0);
        break;
      case CC_PAUSE_AUDIO: conductor.media.CollectReachedAudio(); break;
      case CC_START_AUDIO: conductor.media.StartPendingAudio(); break;
      case CC_STOP_VIDEO: conductor.media.ApplyVideoSettings(); break;
      case CC_PLAY_PENDING_VIDEO: conductor.media.PlayPendingVideo(); break;
      case CC_PLAY_VIDEO: conductor.media.PlayCurrentVideoClip(); break;
      case CC_ENSURE_VOICES: conductor.media.EnsureTtsVoices(); break;
      case CC_APPLY_TTS_SETTINGS: conductor.media.ApplyTtsSettings(); break;
      case CC_SPEAK: conductor.media.ApplyVoiceAndSpeak(); break;
      case CC_STOP_SPEECH: conductor.media.StopSpeech(); break;
      default: break;
    }
  }

  bool IsRouted(int code) const {
    switch (code) {
      case 0:
      case 1:
      case 3:
      case 4:
      case 7:
      case 8:
      case 9:
      case 10:
      case 11:
      case 14:
      case 15:
      case 16:
      case 17:
      case 46: return true;
      default: return false;
    }
  }

  win::LRESULT OwnerProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == ZEP_CONDUCTOR_REPORT) {
      if (const auto* report = reinterpret_cast<const CConductorReport*>(wParam)) {
        std::lock_guard<std::mutex> guard(lock_);
        reports_.push_back(*report);
      }
      return 0;
    }
    if (message == ZEP_CONDUCTOR_PEEKMESSAGE) return 0;
    if (message != ZEP_CONDUCTOR_INTERTHREADCOMMAND) return win::DefWindowProcW(owner_, message, wParam, lParam);
    const int code = static_cast<int>(wParam);
    {
      std::lock_guard<std::mutex> guard(lock_);
      commands_.push_back({code, lParam});
    }
    if (ownerDetached_ || !conductor_) return 1;
    if (IsRouted(code)) {
      engine_->PostThreadMessage(message, wParam, lParam);
      return 0;
    }
    CConductorFaces conductor = FacesOf(*conductor_);
    switch (code) {
      case CC_LOAD_PAGE: return conductor.view.LoadPage(static_cast<int>(lParam));
      case CC_CONTINUE_DISPATCH: conductor.engine.ContinueDispatch(); return 0;
      case CC_DISPATCH: conductor.engine.DispatchSynchQueue(); return 0;
      case CC_PAUSE_NOTICE: return 1;
      case CC_MARK_SENTENCE: conductor.view.MarkCurrentSentence(); return 0;
      case CC_SENTENCE_REACHED_IN_VIEW: conductor.view.OnSentenceReachedInView(); return 0;
      case CC_SHOW_SENTENCE: conductor.view.ShowCurrentSentence(); return 0;
      case CC_NEXT_ITEM_IN_VIEW: return conductor.navigation.NextItemInView();
      case CC_PREV_ITEM_IN_VIEW: return conductor.navigation.PrevItemInView();
      case CC_NEXT_HEADING_IN_VIEW: return conductor.navigation.NextHeadingInView();
      case CC_PREV_HEADING_IN_VIEW: return conductor.navigation.PrevHeadingInView();
      case CC_TIME_IN_VIEW:
        return lParam ? conductor.navigation.GoToTimeInView(*reinterpret_cast<const double*>(lParam)) : 1;
      case CC_NEXT_PAGE_IN_VIEW: return conductor.navigation.NextPageInView();
      case CC_PREV_PAGE_IN_VIEW: return conductor.navigation.PrevPageInView();
      case CC_TOP_IN_VIEW: return conductor.navigation.GoToTopInView();
      case CC_LAST_IN_VIEW: return conductor.navigation.GoToLastInView();
      case CC_POSITION_IN_VIEW:
        return lParam ? conductor.navigation.GoToPositionInView(reinterpret_cast<const wchar_t*>(lParam)) : 1;
      case CC_NAV_ITEM_IN_VIEW:
        return lParam ? conductor.navigation.GoToNavItemInView(reinterpret_cast<const char*>(lParam)) : 1;
      case CC_ITEM_REACHED: {
        const auto* record = reinterpret_cast<const CConductorReachedItem*>(lParam);
        return record ? conductor.engine.NotifyItemReached(record->item, record->activation) : 1;
      }
      case CC_OPEN_HTML: return conductor.book.OpenHtml(L"", 0);
      case CC_OPEN_DTBOOK: return conductor.book.OpenDtbook(L"", 0);
      case CC_OPEN_EPUB: return conductor.book.OpenEpub(L"", 0);
      case CC_SHOW_EPUB_PAGE: conductor.book.ShowWrittenEpubPage(); return 0;
      case CC_CHECK_FRAMES: return conductor.engine.CheckFrames();
      case CC_FOLLOW_LINK_IN_VIEW: {
        const std::wstring text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        const size_t split = text.find(L'\n');
        const int result = split == std::wstring::npos
                               ? 1
                               : conductor.navigation.FollowLinkInView(text.substr(0, split), text.substr(split + 1));
        if (result == 0) engine_->PostThreadMessage(message, CC_DEFERRED_WORK, 0);
        return result;
      }
      case CC_CLICK_IN_VIEW:
        return lParam ? conductor.navigation.OnClickInView(*reinterpret_cast<const std::string*>(lParam)) : 1;
      case CC_SET_SENTENCE_RANGE:
        return conductor.view.SetCurrentSentenceRange(reinterpret_cast<const html::TxtRange*>(lParam));
      case CC_SHOW_TEXT_RANGE:
        return conductor.view.HighlightTextRange(reinterpret_cast<const html::TxtRange*>(lParam));
      case CC_UPDATE_HIGHLIGHT:
      case CC_REFRESH_HIGHLIGHT: return conductor.view.RefreshHighlight();
      case CC_DOUBLE_CLICK_IN_VIEW:
      case CC_MOUSE_DOWN_IN_VIEW:
      case CC_MOUSE_MOVE_IN_VIEW: {
        const auto* record = reinterpret_cast<const CConductorMouseRecord*>(lParam);
        if (!record) return 1;
        return code == CC_DOUBLE_CLICK_IN_VIEW ? conductor.view.OnDoubleClickInView(record->event, record->viewIndex)
               : code == CC_MOUSE_DOWN_IN_VIEW ? conductor.view.OnMouseDownInView(record->event, record->viewIndex)
                                               : conductor.view.OnMouseMoveInView(record->event, record->viewIndex);
      }
      case CC_MOUSE_UP_IN_VIEW: return conductor.view.OnMouseUpInView();
      case CC_SELECTION_TIMER_TICK: return conductor.view.OnTimerTick();
      case 43:
      case 19:
      case CC_SELECTION_WHILE_PLAYING: return 0;
      default: return 1;
    }
  }

  std::unique_ptr<EngineThread> engine_;
  std::unique_ptr<TaskThread> gui_;
  win::HWND owner_ = nullptr;
  std::unique_ptr<CModelView> view_;
  CConductorPtr conductor_;
  bool ownerDetached_ = false;  // GUI thread only
  std::mutex lock_;
  std::vector<Command> commands_;
  std::vector<CConductorReport> reports_;
  std::optional<int> openResult_;
};

}  // namespace conductortest
