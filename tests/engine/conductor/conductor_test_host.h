#pragma once
// A conductor with the book pane's real owner around it: the wrapper window
// (CBRIOWrapper) on a thread of its own that stands for the GUI thread, and the real
// engine thread (CBRIOThread) that makes and owns the conductor. The wrapper runs the
// view-side commands and hands the engine-side ones to the engine thread as it does in
// the program; the host only looks on, keeping every command and report the wrapper
// receives, in order.

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/conductor/conductor_factory.h"
#include "engine/conductor/conductor_view.h"
#include "foundation/app_messages.h"
#include "platform/win/win.h"
#include "ui/bookpane/brio_thread.h"
#include "ui/bookpane/brio_wrapper.h"

namespace conductortest {

constexpr win::UINT kRunTask = win::WM_APP + 7;

using Task = std::function<void()>;

// Runs a task on the thread and waits until it ran.
inline void RunOn(win::MessageThread& thread, Task task) {
  std::promise<void> done;
  auto future = done.get_future();
  auto* wrapped = new Task([&] {
    task();
    done.set_value();
  });
  thread.PostThreadMessage(kRunTask, 0, reinterpret_cast<win::LPARAM>(wrapped));
  future.wait();
}

// Runs the task a message of RunOn carries; false for any other message.
inline bool RunTaskMessage(const win::MSG& msg) {
  if (msg.message != kRunTask) return false;
  std::unique_ptr<Task> task(reinterpret_cast<Task*>(msg.lParam));
  (*task)();
  return true;
}

// A message thread that runs tasks handed to it.
class TaskThread : public win::MessageThread {
 public:
  void Run(Task task) { RunOn(*this, std::move(task)); }

 protected:
  void OnThreadMessage(const win::MSG& msg) override { RunTaskMessage(msg); }
};

// The program's engine thread, which also runs the test's tasks between its messages.
class EngineThread : public CBRIOThread {
 public:
  void Run(Task task) { RunOn(*this, std::move(task)); }

 protected:
  void OnThreadMessage(const win::MSG& msg) override {
    if (!RunTaskMessage(msg)) CBRIOThread::OnThreadMessage(msg);
  }
};

// The program's wrapper window, whose every message is shown to the host before the
// wrapper handles it.
class WatchedWrapper : public CBRIOWrapper {
 public:
  std::function<void(win::UINT, win::WPARAM, win::LPARAM)> watch;

 protected:
  win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
    if (watch) watch(message, wParam, lParam);
    return CBRIOWrapper::WindowProc(message, wParam, lParam);
  }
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
    gui_ = std::make_unique<TaskThread>();
    gui_->Start();
    engine_ = std::make_unique<EngineThread>();
    win::HANDLE wrapperStart = win::CreateEventW(win::TRUE, win::FALSE, nullptr);
    win::HANDLE engineStart = win::CreateEventW(win::TRUE, win::FALSE, nullptr);
    gui_->Run([&] {
      view_ = makeView ? makeView() : std::make_unique<CModelView>();
      wrapper_ = std::make_unique<WatchedWrapper>();
      wrapper_->watch = [this](win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
        Watch(message, wParam, lParam);
      };
      wrapper_->SetStartEvent(wrapperStart);
      wrapper_->Create();
      engine_->SetStartEvent(engineStart);
      engine_->SetWrapper(wrapper_.get());
      engine_->SetSpeechCommandEvent(wrapper_->GetSpeechCommandEvent());
      engine_->SetEngineSelection(withSpeech ? 2 : 0);
      engine_->Start();
    });
    started_ = win::WaitForSingleObject(engineStart, 10000) == win::WAIT_OBJECT_0;
    if (started_) gui_->Run([this] { Conductor().view.AddView(view_.get(), win::GetCurrentThreadId()); });
    win::CloseHandle(engineStart);
    win::CloseHandle(wrapperStart);
  }

  ~ConductorHost() {
    // As the book pane closes: the wrapper lets go of the conductor before the engine
    // thread frees it, and the view goes last.
    gui_->Run([this] {
      if (wrapper_->GetConductor()) wrapper_->Stop();
      engine_->Shutdown(10000);
      wrapper_->Destroy();
      view_.reset();
    });
    gui_->Stop();
  }

  bool Started() const { return started_; }
  CConductorFaces Conductor() { return FacesOf(*engine_->GetConductor()); }
  CModelView& View() { return *view_; }
  CBRIOWrapper& Wrapper() { return *wrapper_; }
  void OnEngine(Task task) { engine_->Run(std::move(task)); }
  void OnGui(Task task) { gui_->Run(std::move(task)); }

  // The user's commands, as the engine thread runs them: a successful move or play
  // is followed by the drain of the queue on the GUI side.
  int EngineCommand(const std::function<int(CConductorFaces)>& command) {
    int result = 1;
    engine_->Run([&] { result = command(Conductor()); });
    if (result == 0)
      win::PostMessageW(wrapper_->GetSafeHwnd(), ZEP_CONDUCTOR_INTERTHREADCOMMAND, CC_DISPATCH, 0);
    else
      engine_->Run([&] { Conductor().engine.ProcessDeferredWork(); });
    return result;
  }

  // Opens the book through the wrapper and waits for the engine's answer to command 0.
  int Open(const std::wstring& path, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return OpenWith([this, &path] { return wrapper_->OpenBook(path, 0); }, timeout);
  }

  // Waits for the open under way (the wrapper keeps a second one for later), asks for
  // the new one on the GUI side and waits for the engine's answer.
  int OpenWith(const std::function<int()>& prepare, std::chrono::milliseconds timeout) {
    WaitFor([this] { return !wrapper_->IsOpenInProgress(); }, timeout);
    {
      std::lock_guard<std::mutex> guard(lock_);
      openResult_.reset();
    }
    int prepared = 1;
    gui_->Run([&] { prepared = prepare(); });
    if (prepared != 0) return prepared;
    if (!WaitFor([&] { return openResult_.has_value(); }, timeout)) return -1;
    std::lock_guard<std::mutex> guard(lock_);
    return *openResult_;
  }

  // Opens the clipboard's text as a book, as Open does a file.
  int OpenClipboard(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return OpenWith([this] { return wrapper_->OpenClipboardText(); }, timeout);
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

 private:
  void Watch(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    std::lock_guard<std::mutex> guard(lock_);
    if (message == ZEP_CONDUCTOR_INTERTHREADCOMMAND) {
      commands_.push_back({static_cast<int>(wParam), lParam});
    } else if (message == ZEP_CONDUCTOR_REPORT) {
      const auto* report =
          reinterpret_cast<const CConductorReport*>(wParam ? wParam : static_cast<win::WPARAM>(lParam));
      if (report) reports_.push_back(*report);
    } else if (message == ZEP_MATERIALVIEW_CMDRES && static_cast<int>(wParam) == kBookOpenedReply) {
      openResult_ = static_cast<int>(lParam);
    }
  }

  std::unique_ptr<TaskThread> gui_;
  std::unique_ptr<EngineThread> engine_;
  std::unique_ptr<WatchedWrapper> wrapper_;
  std::unique_ptr<CModelView> view_;
  bool started_ = false;
  std::mutex lock_;
  std::vector<Command> commands_;
  std::vector<CConductorReport> reports_;
  std::optional<int> openResult_;
};

}  // namespace conductortest
