/*
 * Creates a window that carries commands and answers between the message router, the conductor and
 * the engine's thread. Messages are looked up in one table, then carried out on the conductor in
 * the window's own thread or posted on to the engine thread; its answers come back as messages and
 * become notices to the rest of the program. An open runs from OpenBook through the engine's
 * replies to OnBookOpened and ends in FinishOpen, and m_openInProgress holds a later open back
 * until then. Callers waiting for a stop or start are let go by ReleaseWaiter. The start event
 * must be supplied before Create, and OpenBook refuses until SetEngine has been called.
 */
#include "ui/bookpane/brio_wrapper.h"

#include <mutex>

#include "engine/conductor/conductor_factory.h"
#include "engine/media/audio_player.h"
#include "engine/media/video_player.h"
#include "engine/view/html_viewer_event.h"
#include "foundation/app_messages.h"
#include "foundation/file_functions.h"
#include "foundation/message_records.h"
#include "foundation/message_router.h"
#include "foundation/startup_trace.h"
#include "foundation/text_functions.h"
#include "foundation/usage_events.h"
#include "platform/win/user.h"
#include "ui/bookpane/brio_thread.h"
#include "ui/bookpane/open_failure.h"
#include "ui/bookpane/reading_position_store.h"
#include "ui/bookpane/smil_thread.h"

namespace {

constexpr const wchar_t* kWrapperClass = L"TgBRIOWrapper";
// Private to the wrapper window: open the book that waited for the open before it.
constexpr win::UINT kOpenQueuedBook = win::WM_APP + 0x19;
// The long lists of the book (headings, pages) are put into the panes once the reading
// has started, not while its first sound is on the way.
constexpr win::UINT kBookListsDue = win::WM_APP + 0x1B;
// Opens that find the engine's lock taken before one is told as failed.
constexpr int kOpenRetries = 3;

// No open format counts as BFK_NONE, so callers can pass on what GetFormat returns without testing
// it.
int FormatKindOf(CFormatBase* format) { return format ? format->GetFormatKind() : BFK_NONE; }

// The selection moves by what they do: 1 all, then word, character and line forward (2, 3,
// 4) and backward (-2, -3, -4).
win::LRESULT SelectAndAnswer(CConductor* conductor, int move) {
  if (!conductor) return 0;
  CConductorViewFace& view = FacesOf(*conductor).view;
  const bool forward = move > 0;
  // The sign has already given the direction, so only the size picks the unit: -3 gives forward =
  // false and case 3, a character backward. For 1 the direction plays no part.
  switch (move < 0 ? -move : move) {
    case 1: view.SelectAll(); break;
    case 2: view.SelectWord(forward); break;
    case 3: view.SelectCharacter(forward); break;
    default: view.SelectLine(forward); break;
  }
  return 0;
}

// Takes the handle by reference and nulls it, so a second call does nothing and later tests of the
// member see that the event is gone.
void CloseEvent(win::HANDLE& event) {
  if (event) win::CloseHandle(event);
  event = nullptr;
}

}  // namespace

CBRIOWrapper::CBRIOWrapper() {
  // The first and third texts of an entry may differ, as "pagenumber" and "pagenum" or "side bar"
  // and "sidebar" do, so neither can be derived from the other. All six entries start with their
  // flag set.
  m_skippable = {{L"pagenumber", true, L"pagenum"},    {L"note", true, L"note"},
                 {L"prodnote", true, L"prodnote"},     {L"side bar", true, L"sidebar"},
                 {L"annotation", true, L"annotation"}, {L"line number", true, L"line num"}};
}

// Destroying the window runs OnDestroy on this object, so it has to happen here, while the members
// still exist.
CBRIOWrapper::~CBRIOWrapper() { Destroy(); }

win::LRESULT CBRIOWrapper::CALLBACK_Proc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  auto* self = reinterpret_cast<CBRIOWrapper*>(win::GetWindowLongPtrW(hwnd, win::GWLP_USERDATA));
  // Messages sent before WM_CREATE find no object in the window's user data and take the default
  // path. At WM_CREATE the pointer that Create passed along is stored, and later messages find it
  // there.
  if (!self && message == win::WM_CREATE) {
    const auto* create = reinterpret_cast<const win::CREATESTRUCTW*>(lParam);
    self = create ? static_cast<CBRIOWrapper*>(create->lpCreateParams) : nullptr;
    if (self) {
      win::SetWindowLongPtrW(hwnd, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(self));
      // Set here and not from the result of CreateWindowExW: OnCreate runs before that call
      // returns, and GetSubscriptions takes the handle from this member.
      self->m_hwnd = hwnd;
    }
  }
  if (!self) return win::DefWindowProcW(hwnd, message, wParam, lParam);
  return self->WindowProc(message, wParam, lParam);
}

// Answers true at once when the window is already there. The window belongs to the calling thread,
// so that thread has to run a message loop for posted messages to arrive.
bool CBRIOWrapper::Create() {
  if (m_hwnd) return true;
  static std::once_flag registered;
  // A window class is registered once per process; call_once keeps it so even if several wrappers
  // are created from different threads.
  std::call_once(registered, [] {
    win::WNDCLASSW windowClass{};
    windowClass.lpszClassName = kWrapperClass;
    windowClass.lpfnWndProc = &CBRIOWrapper::CALLBACK_Proc;
    win::RegisterClassW(&windowClass);
  });
  // OnPeekMessage measures its interval from here, so it does not pump during the first two
  // seconds.
  m_lastPumpTick = win::GetTickCount();
  // The last argument reaches CALLBACK_Proc as lpCreateParams. WM_CREATE is handled inside this
  // call, so OnCreate has finished by the time it returns. The window has no size and is not made
  // visible: it only serves messages.
  return win::CreateWindowExW(0, kWrapperClass, L"BRIO Message Window", win::WS_POPUP, 0, 0, 0, 0, nullptr, 0, this) !=
         nullptr;
}

void CBRIOWrapper::Destroy() {
  // DestroyWindow sends WM_DESTROY before it returns, so OnDestroy still sees a valid m_hwnd,
  // which is nulled only afterwards. Windows lets only the creating thread destroy a window, so
  // this must run on the thread that called Create. IsWindow covers a window that has gone
  // already.
  if (m_hwnd && win::IsWindow(m_hwnd)) win::DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
}

int CBRIOWrapper::OnCreate() {
  // Without a start event the window still comes into being, but it is not given to the router and
  // the events below stay null.
  if (!m_startEvent) return 0;
  CMessageRouter::GetRouter().AddTarget(this);
  // All five events are manual-reset and start signalled. Signalled stands for nothing in flight,
  // so a wait made before the first request returns at once.
  m_speechEvent = win::CreateEventW(win::TRUE, win::TRUE, nullptr);
  m_stoppedEvent = win::CreateEventW(win::TRUE, win::TRUE, nullptr);
  m_startedEvent = win::CreateEventW(win::TRUE, win::TRUE, nullptr);
  m_settledEvent = win::CreateEventW(win::TRUE, win::TRUE, nullptr);
  m_pageLoadedEvent = win::CreateEventW(win::TRUE, win::TRUE, nullptr);
  // Set last, so whoever waits for the start finds the target registered and the other events in
  // place.
  win::SetEvent(m_startEvent);
  return 0;
}

void CBRIOWrapper::OnDestroy() {
  m_cuePlayer.reset();
  // The SMIL thread was given this window's handle in StartSmilThread, so it is ended while the
  // window still exists and before the rest is taken down.
  if (m_smilThread) {
    m_smilThread->Stop(5000);
    m_smilThread.reset();
  }
  CMessageRouter::GetRouter().RemoveTarget(this);
  CloseEvent(m_speechEvent);
  CloseEvent(m_stoppedEvent);
  CloseEvent(m_startedEvent);
  CloseEvent(m_settledEvent);
  CloseEvent(m_pageLoadedEvent);
  // Both pointers are only borrowed and are dropped without being deleted. From here on the null
  // tests in the handlers turn late messages away.
  m_conductor = nullptr;
  m_thread = nullptr;
}

// Dereferences the conductor, so a caller has to test m_conductor first.
CConductorFaces CBRIOWrapper::Faces() const { return FacesOf(*m_conductor); }

// Neither object is owned: both must stay alive until they are replaced here or the window is
// destroyed.
void CBRIOWrapper::SetEngine(CConductor* conductor, CBRIOThread* thread) {
  m_conductor = conductor;
  m_thread = thread;
}

// Takes the target window from m_hwnd, so the subscriptions can be asked for only once WM_CREATE
// has stored the handle.
MessageSubscriptions CBRIOWrapper::GetSubscriptions() {
  m_hTargetWnd = m_hwnd;
  MessageSubscriptions subscriptions;
  for (const MessageEntry& entry : MessageTable())
    if (entry.subscribed) subscriptions.emplace_back(*entry.message, DELIVERY_SEND);
  return subscriptions;
}

// The modifiers are the bits of KeyModifiersDown: 1 Shift, 2 Ctrl, 4 Alt. The match is exact:
// Shift+F10 (1) counts, while Ctrl+Shift+F10 (3) does not, nor does the Apps key with a modifier
// held.
bool IsContextMenuKey(int virtualKey, int modifiers) {
  return (virtualKey == win::VK_APPS && modifiers == 0) || (virtualKey == win::VK_F10 && modifiers == 1);
}

int KeyModifiersDown() {
  // The high bit of GetKeyState means that the key is down, as of the message this thread is
  // handling. Shift and Alt together give 1 | 4 = 5.
  const auto down = [](int key) { return (win::GetKeyState(key) & 0x8000) != 0; };
  return (down(win::VK_SHIFT) ? 1 : 0) | (down(win::VK_CONTROL) ? 2 : 0) | (down(win::VK_MENU) ? 4 : 0);
}

// Passes the router's answer back to the caller. Pointers handed over, such as the reason text in
// NotifyOpenFailure, may live only as long as this call, so a receiver that needs the data later
// has to copy it.
win::LRESULT CBRIOWrapper::Notify(unsigned int message, win::WPARAM wParam, win::LPARAM lParam) {
  return CMessageRouter::GetRouter().RouteMessage(message, wParam, lParam);
}

bool CBRIOWrapper::EngineReady() const {
  // The order matters: Faces dereferences the conductor and the last test the thread, so both null
  // tests come first. A true answer therefore also promises the caller that both pointers are set.
  return m_conductor && m_thread && !m_busy.load() && !Faces().engine.IsCommandPending() && !m_thread->IsBusy();
}

// The same table serves the subscriptions and the window procedure. An entry holds the address of
// a message number and not its value, so the number is read at each lookup.
const std::vector<CBRIOWrapper::MessageEntry>& CBRIOWrapper::MessageTable() {
  using W = CBRIOWrapper;
  using win::WPARAM, win::LPARAM, win::LRESULT;
  // The routed messages first, in the order the window subscribes to them; then those
  // that reach the window directly. The bookmark messages are the bookmark keeper's,
  // which subscribes to them itself.
  static const std::vector<MessageEntry> table = {
      {&ZEP_MATERIALVIEW_NAVIGATIONCMD, true, [](W& w, WPARAM wp, LPARAM lp) { return w.OnNavigationCommand(wp, lp); }},
      {&ZEP_DO_BRIOWRAPPER_NAVIGATE_SVG, true, [](W& w, WPARAM, LPARAM) { return w.OnNavigateSvg(); }},
      {&ZEP_MATERIALVIEW_SYNCHSTOP, true,
       [](W& w, WPARAM, LPARAM) -> LRESULT {
         // The sender gets 0 when the reading has stopped or was not playing, and 1 when there is
         // no engine or the stop failed.
         if (!w.m_conductor) return 1;
         if (w.Faces().media.IsPlaying()) return w.StopAndWait() != 0 ? 1 : 0;
         w.CancelPauseTimer();
         return 0;
       }},
      {&ZEP_DO_BRIOWRAPPER_STOP, true, [](W& w, WPARAM, LPARAM) -> LRESULT { return w.Stop(); }},
      {&ZEP_ON_BRIOWRAPPER_REFRESHVIDEOWND, true,
       [](W& w, WPARAM, LPARAM) -> LRESULT {
         if (CVideoPlayer* video = w.m_conductor ? w.Faces().media.GetVideoPlayer() : nullptr) video->Repaint();
         return 0;
       }},
      {&ZEP_ON_BRIOWRAPPER_NAVIGATEHISTORY, true,
       [](W& w, WPARAM wp, LPARAM) -> LRESULT { return w.NavigateHistory(wp != 0); }},
      {&ZEP_ON_BRIOWRAPPER_MASTERVOLUME, true,
       [](W& w, WPARAM wp, LPARAM) -> LRESULT {
         // While muted, a new master volume is not passed to the engine, so that it cannot end the
         // mute.
         if (w.m_conductor && !w.m_muted) w.Faces().settings.SetMasterVolume(static_cast<int>(wp));
         return 0;
       }},
      {&ZEP_ON_BRIOWRAPPER_TTSVOLUME, true,
       [](W& w, WPARAM wp, LPARAM) -> LRESULT {
         if (w.m_conductor) w.Faces().settings.SetTtsVolume(static_cast<int>(wp));
         return 0;
       }},
      {&ZEP_MATERIALVIEW_AUDIOPLAYBACKCMD, true,
       [](W& w, WPARAM wp, LPARAM lp) -> LRESULT {
         // The record is optional: without one the command number comes in lParam. Its handled
         // mark is reset first, whatever the sender left in it.
         auto* record = reinterpret_cast<CZEPAudioPlaybackItemInfo*>(wp);
         if (record) record->m_bHandled = false;
         w.OnAudioPlaybackCommand(record ? record->m_nCommand : static_cast<int>(lp));
         return 0;
       }},
      {&ZEP_GET_BRIOWRAPPER_ISMUTED, true, [](W& w, WPARAM, LPARAM) -> LRESULT { return w.m_muted ? 1 : 0; }},
      {&ZEP_GET_BRIOWRAPPER_MASTERVOLUME, true,
       [](W& w, WPARAM, LPARAM) -> LRESULT {
         // The volume is narrowed to 16 bits with its sign kept; -1 says that there is no engine
         // to ask.
         return w.m_conductor ? static_cast<int16_t>(w.Faces().settings.GetMasterVolume()) : -1;
       }},
      {&ZEP_GET_BRIOWRAPPER_TTSVOLUME, true,
       [](W& w, WPARAM, LPARAM) -> LRESULT {
         return w.m_conductor ? static_cast<int16_t>(w.Faces().settings.GetTtsVolume()) : -1;
       }},
      {&ZEP_GET_BRIOWRAPPER_ISDOINGSYNCHSTOPPLAY, true,
       [](W& w, WPARAM, LPARAM) -> LRESULT { return w.m_stopPlaySequence ? 1 : 0; }},
      {&ZEP_DO_BRIOWRAPPER_SETINITIALNAVID, true,
       [](W& w, WPARAM wp, LPARAM) -> LRESULT {
         // The text is copied, so it need only live for the call. PrepareBookStart uses it up when
         // the next book starts.
         if (const auto* id = reinterpret_cast<const wchar_t*>(wp)) w.m_initialNavId = id;
         return 0;
       }},
      {&ZEP_DO_BRIOWRAPPER_NAVIGATE_10SEC, true, [](W& w, WPARAM wp, LPARAM) { return w.OnTenSecondJump(wp != 0); }},
      {&ZEP_GUI_PAUSEAFTERSENTENCE, true,
       [](W& w, WPARAM wp, LPARAM) -> LRESULT {
         // Asking for the pause gives mode 2. Turning it off falls back to what the delay alone
         // calls for: with a delay of 3 seconds that is mode 1, with no delay mode 0.
         if (w.m_conductor) w.Faces().settings.SetPauseAfterSentence(wp ? 2 : (w.m_pauseDelaySeconds > 0 ? 1 : 0));
         return 0;
       }},
      {&ZEP_GUI_DELAYAFTERSENTENCE, true,
       [](W& w, WPARAM wp, LPARAM) -> LRESULT {
         // Kept even without an engine, because the fallback of the pause setting reads it.
         w.m_pauseDelaySeconds = static_cast<int>(wp);
         if (w.m_conductor) w.Faces().settings.SetPauseAfterSentence(w.m_pauseDelaySeconds != 0 ? 1 : 0);
         return 0;
       }},
      {&ZEP_DO_BRIOWRAPPER_COPY_TEXT, true, [](W& w, WPARAM, LPARAM) -> LRESULT { return w.CopyText(); }},
      {&ZEP_DO_BRIOWRAPPER_SELECT_ALL, true, [](W& w, WPARAM, LPARAM) { return SelectAndAnswer(w.m_conductor, 1); }},
      {&ZEP_DO_BRIOWRAPPER_SELECT_NEXTWORD, true,
       [](W& w, WPARAM, LPARAM) { return SelectAndAnswer(w.m_conductor, 2); }},
      {&ZEP_DO_BRIOWRAPPER_SELECT_PREVWORD, true,
       [](W& w, WPARAM, LPARAM) { return SelectAndAnswer(w.m_conductor, -2); }},
      {&ZEP_DO_BRIOWRAPPER_SELECT_EXPANDRIGHT, true,
       [](W& w, WPARAM, LPARAM) { return SelectAndAnswer(w.m_conductor, 3); }},
      {&ZEP_DO_BRIOWRAPPER_SELECT_EXPANDLEFT, true,
       [](W& w, WPARAM, LPARAM) { return SelectAndAnswer(w.m_conductor, -3); }},
      {&ZEP_DO_BRIOWRAPPER_SELECT_EXPANDUP, true,
       [](W& w, WPARAM, LPARAM) { return SelectAndAnswer(w.m_conductor, -4); }},
      {&ZEP_DO_BRIOWRAPPER_SELECT_EXPANDDOWN, true,
       [](W& w, WPARAM, LPARAM) { return SelectAndAnswer(w.m_conductor, 4); }},

      {&ZEP_CONDUCTOR_INTERTHREADCOMMAND, false,
       [](W& w, WPARAM wp, LPARAM lp) { return w.OnInterThreadCommand(static_cast<int>(wp), lp); }},
      {&ZEP_CONDUCTOR_REPORT, false,
       [](W& w, WPARAM wp, LPARAM lp) -> LRESULT {
         // The address may come in either parameter; wParam is preferred when it is not zero.
         const auto* report = reinterpret_cast<const CConductorReport*>(wp ? wp : static_cast<WPARAM>(lp));
         if (report) w.OnReport(*report);
         return 0;
       }},
      {&ZEP_CONDUCTOR_TTSCOMMAND, false,
       [](W& w, WPARAM wp, LPARAM lp) -> LRESULT {
         // A second request while one is in flight is dropped, so a re-entered handler
         // cannot deadlock.
         if (!w.m_speechEvent || !w.m_thread || !lp ||
             win::WaitForSingleObject(w.m_speechEvent, 0) != win::WAIT_OBJECT_0)
           return 0;
         // Reset before the post, so a request that finishes at once cannot have its signal wiped
         // afterwards. If the post fails nobody else would signal, so it is done here. The wait
         // has no time limit: whoever handles the request must set the event however it ends.
         win::ResetEvent(w.m_speechEvent);
         if (!w.m_thread->PostThreadMessage(ZEP_CONDUCTOR_TTSCOMMAND, wp, lp))
           win::SetEvent(w.m_speechEvent);
         else
           win::WaitForSingleObject(w.m_speechEvent, win::INFINITE);
         return 0;
       }},
      {&ZEP_CONDUCTOR_AUDIOPLAYERCOMMAND, false, [](W&, WPARAM, LPARAM) -> LRESULT { return 1; }},
      {&ZEP_CONDUCTOR_PEEKMESSAGE, false, [](W& w, WPARAM, LPARAM) { return w.OnPeekMessage(); }},
      {&ZEP_MATERIALVIEW_CMDRES, false,
       [](W& w, WPARAM wp, LPARAM lp) -> LRESULT {
         // The result is dealt with first, which clears m_lastEngineCommand; only then may a move
         // held back in the meantime be sent.
         w.OnCommandResult(static_cast<int>(wp), static_cast<int>(lp));
         w.SendHeldMove();
         return 0;
       }},
      {&ZEP_MATERIALVIEW_INTERCMDRES, false,
       [](W& w, WPARAM wp, LPARAM lp) -> LRESULT {
         w.OnInterCommandResult(static_cast<int>(wp), static_cast<int>(lp));
         w.SendHeldMove();
         return 0;
       }},
      {&ZEP_MATERIALVIEW_SYNCHSTOPPLAY, false, [](W& w, WPARAM, LPARAM) { return w.OnSynchStopPlay(); }},
      {&ZEP_ON_BRIOWRAPPER_GETSMILIDDONE, false,
       [](W& w, WPARAM wp, LPARAM) -> LRESULT {
         w.OnSmilIdsDone(wp);
         return 0;
       }},
      {&ZEP_HTMLVIEWER_LINK, false,
       [](W&, WPARAM wp, LPARAM lp) -> LRESULT {
         // Goes on to the router under the same number. This window does not subscribe to it, so
         // the message does not come back here and loop.
         Notify(ZEP_HTMLVIEWER_LINK, wp, lp);
         return 0;
       }},
      {&ZEP_HTMLVIEWER_CLK, false,
       [](W&, WPARAM wp, LPARAM lp) -> LRESULT {
         Notify(ZEP_HTMLVIEWER_CLK, wp, lp);
         return 0;
       }},
      {&ZEP_HTMLVIEWER_TABBINGOUT, false,
       [](W&, WPARAM wp, LPARAM lp) { return Notify(ZEP_ON_BRIOWRAPPER_TABFROMBROWSER, wp, lp); }},
      {&ZEP_HTMLVIEWER_KEYDOWN, false,
       [](W&, WPARAM wp, LPARAM) -> LRESULT {
         const auto* key = reinterpret_cast<const CHtmlViewerKey*>(wp);
         // The viewer's three flags are packed into the bits that IsContextMenuKey expects. Only
         // the context menu key is answered with 1.
         if (!key || !IsContextMenuKey(key->keyCode, (key->shift ? 1 : 0) | (key->ctrl ? 2 : 0) | (key->alt ? 4 : 0)))
           return 0;
         Notify(ZEP_ON_BRIOWRAPPER_SHOW_CONTEXT_MENU);
         return 1;
       }},
  };
  return table;
}

win::LRESULT CBRIOWrapper::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  if (message == win::WM_CREATE) return OnCreate();
  if (message == win::WM_DESTROY) {
    OnDestroy();
    return 0;
  }
  if (message == win::WM_TIMER) {
    OnTimer(wParam);
    return 0;
  }
  if (message == kPrepareBookStart) {
    if (m_conductor) PrepareBookStart();
    return 0;
  }
  if (message == kBookListsDue) {
    // The message carries the count of opened books from when it was posted. If it says 3 and
    // another book has made the count 4, the lists belong to a book that has gone and nothing is
    // told.
    if (wParam == m_openedBookCount) Notify(ZEP_ON_BRIOWRAPPER_BOOKLISTSDUE);
    return 0;
  }
  if (message == kOpenQueuedBook) {
    // Tested again on arrival, since the state can change after the post: a second message for the
    // same queued open finds the flag cleared and does nothing.
    if (m_queuedOpen && !m_openInProgress.load()) {
      // Cleared before OpenBook is called, because that may put the path back into the queue if
      // the engine is still occupied.
      m_queuedOpen = false;
      const std::wstring path = std::move(m_queuedOpenPath);
      // A moved-from string has no specified content, so it is emptied explicitly.
      m_queuedOpenPath.clear();
      // The book that opened meanwhile keeps its place, as one replaced at once does.
      SaveReadingPosition();
      OpenBook(path, 0);
    }
    return 0;
  }
  for (const MessageEntry& entry : MessageTable())
    if (*entry.message == message) return entry.handler(*this, wParam, lParam);
  return win::DefWindowProcW(m_hwnd, message, wParam, lParam);
}

win::LRESULT CBRIOWrapper::OnTenSecondJump(bool back) {
  // Only a book that plays recorded audio or video has a playing time to jump in.
  if (!m_conductor || !m_thread || !Faces().media.HasAudioOrVideo() || Faces().engine.IsCommandPending() ||
      m_thread->IsBusy())
    return 0;
  // From 95 seconds, back asks for 85 and forward for 105.
  const double target = Faces().state.GetElapsedTime() + (back ? -10.0 : 10.0);
  // Recorded only when the post went through, so the member does not name a command that never
  // reached the engine thread.
  if (m_thread->PostEngineCommand(EC_TIME_IN_BOOK, EngineArgument(target))) m_lastEngineCommand = EC_TIME_IN_BOOK;
  return 0;
}

win::LRESULT CBRIOWrapper::OnNavigateSvg() {
  if (!m_conductor) return 0;
  if (Faces().media.IsPlaying())
    StopAndWait();
  else
    CancelPauseTimer();
  Faces().view.ClickSvgControl();
  return 0;
}

// Sorts the codes by the thread that has to do the work. Some are posted on to the engine thread
// under the same code and answered with 0 at once, so what lParam points to is read only after
// this returns. The others run here, and their own result goes back to the sender, with 1 for a
// missing argument.
win::LRESULT CBRIOWrapper::OnInterThreadCommand(int code, win::LPARAM lParam) {
  // The bound is part of the switch: a new code numbered above it would be answered with 1 and
  // never reach its case.
  if (!m_conductor || code > CC_SHOW_EPUB_PAGE) return 1;
  const CConductorFaces conductor = Faces();
  switch (code) {
    case CC_BOOK_SHOWN:
      if (m_thread)
        m_thread->PostThreadMessage(ZEP_CONDUCTOR_INTERTHREADCOMMAND, static_cast<win::WPARAM>(code), lParam);
      return 0;
    case CC_OPEN_CLIPBOARD:
      // The clipboard's text has no stored place: it is read from its start.
      m_firstPositionSeen = false;
      m_explicitStart = false;
      if (m_thread) {
        // The thread gets its start settings before the command is posted, so they are in place
        // when it takes the command up.
        m_thread->SetExplicitStart(false);
        m_thread->SetOpenCommand(OCK_TOP, std::wstring(), std::wstring());
        m_thread->PostThreadMessage(ZEP_CONDUCTOR_INTERTHREADCOMMAND, static_cast<win::WPARAM>(code), lParam);
      }
      return 0;
    case CC_DEFERRED_WORK:
    case CC_NEXT_SECTION:
    case CC_PLAY:
    case CC_PAUSE_AUDIO:
    case CC_START_AUDIO:
    case CC_STOP_VIDEO:
    case CC_PLAY_PENDING_VIDEO:
    case CC_PLAY_VIDEO:
    case CC_ENSURE_VOICES:
    case CC_APPLY_TTS_SETTINGS:
    case CC_SPEAK:
    case CC_STOP_SPEECH:
      if (m_thread)
        m_thread->PostThreadMessage(ZEP_CONDUCTOR_INTERTHREADCOMMAND, static_cast<win::WPARAM>(code), lParam);
      return 0;
    case CC_LOAD_PAGE: return conductor.view.LoadPage(static_cast<int>(lParam));
    case CC_CONTINUE_DISPATCH: conductor.engine.ContinueDispatch(); return 0;
    case CC_DISPATCH: conductor.engine.DispatchSynchQueue(); return 0;
    case CC_PAUSE_NOTICE:
      // A pause satisfies whoever waits for a stop, so the waiter is released with success.
      if (m_stopWaiter) ReleaseWaiter(m_stoppedEvent, m_stopWaiter, m_stopWaiterResult, 0, false);
      // Within a stop-and-play sequence the pause is only a state on the way, so it is not
      // announced to the other parts.
      if (!m_stopPlaySequence) Notify(ZEP_ON_BRIOWRAPPER_PAUSE);
      return 1;
    case CC_MARK_SENTENCE: return conductor.view.MarkCurrentSentence();
    case CC_SENTENCE_REACHED_IN_VIEW: return conductor.view.OnSentenceReachedInView();
    case CC_SHOW_SENTENCE: return conductor.view.ShowCurrentSentence();
    // This move is made on the window's thread and is not an engine command, so the number of the
    // last one is cleared first. The cases below that clear it do so for the same reason.
    case CC_NEXT_ITEM_IN_VIEW: m_lastEngineCommand = 0; return conductor.navigation.NextItemInView();
    case CC_PREV_ITEM_IN_VIEW: m_lastEngineCommand = 0; return conductor.navigation.PrevItemInView();
    case CC_NEXT_HEADING_IN_VIEW: m_lastEngineCommand = 0; return conductor.navigation.NextHeadingInView();
    case CC_PREV_HEADING_IN_VIEW: m_lastEngineCommand = 0; return conductor.navigation.PrevHeadingInView();
    case CC_TOP_IN_VIEW: m_lastEngineCommand = 0; return conductor.navigation.GoToTopInView();
    case CC_LAST_IN_VIEW: m_lastEngineCommand = 0; return conductor.navigation.GoToLastInView();
    case CC_TIME_IN_VIEW:
      m_lastEngineCommand = 0;
      return lParam ? conductor.navigation.GoToTimeInView(*reinterpret_cast<const double*>(lParam)) : 1;
    case CC_POSITION_IN_VIEW:
      m_lastEngineCommand = 0;
      return lParam ? conductor.navigation.GoToPositionInView(reinterpret_cast<const wchar_t*>(lParam)) : 1;
    case CC_NAV_ITEM_IN_VIEW:
      m_lastEngineCommand = 0;
      return lParam ? conductor.navigation.GoToNavItemInView(reinterpret_cast<const char*>(lParam)) : 1;
    case CC_ITEM_REACHED: {
      const auto* record = reinterpret_cast<const CConductorReachedItem*>(lParam);
      return record ? conductor.engine.NotifyItemReached(record->item, record->activation) : 1;
    }
    case CC_SELECTION_WHILE_PLAYING: return Stop();
    case CC_OPEN_HTML: return conductor.book.OpenHtml(L"", 0);
    case CC_OPEN_DTBOOK: return conductor.book.OpenDtbook(L"", 0);
    case CC_OPEN_EPUB: return conductor.book.OpenEpub(L"", 0);
    case CC_SHOW_EPUB_PAGE: conductor.book.ShowWrittenEpubPage(); return 0;
    case CC_CHECK_FRAMES: {
      const int frames = conductor.engine.CheckFrames();
      // A page with frames makes OnCommandResult end the open without announcing it as opened or
      // failed. OpenBook clears the mark for the next book.
      if (frames > 0) m_framesPage = true;
      return frames;
    }
    case CC_RESERVED_12:
    case CC_SHOWN_IMAGES_NOTICE:
    case CC_RESERVED_52: return 1;
    case CC_NEXT_SENTENCE_IN_VIEW: {
      const int result = conductor.view.NextSentenceInView();
      // The highlight follows only a move that succeeded; otherwise it stays on the sentence where
      // it was.
      if (result == 0) conductor.view.HighlightCurrentSentence();
      return result;
    }
    case CC_SELECT_CURRENT_RANGE: {
      // The reading goes on from the element the user selected in.
      std::wstring elementId;
      // EngineReady comes first because it also guarantees m_thread for the post below. A
      // selection that yields no element id gives the engine no place to go on from.
      if (!EngineReady() || conductor.view.SelectCurrentRange(&elementId) != 0 || elementId.empty()) return 1;
      if (!m_thread->PostEngineCommand(EC_CONTENT_ID, elementId)) return 1;
      m_lastEngineCommand = EC_CONTENT_ID;
      return 0;
    }
    case CC_CLICK_IN_VIEW: {
      const auto* id = reinterpret_cast<const std::string*>(lParam);
      return id ? conductor.navigation.OnClickInView(*id) : 1;
    }
    case CC_SET_SENTENCE_RANGE:
      return conductor.view.SetCurrentSentenceRange(reinterpret_cast<const html::TxtRange*>(lParam));
    case CC_FOLLOW_LINK_IN_VIEW: {
      m_lastEngineCommand = 0;
      const auto* text = reinterpret_cast<const wchar_t*>(lParam);
      if (!text) return 1;
      const std::wstring both = text;
      // Two texts travel in one, parted at the first line break: "a.htm\np3" gives "a.htm" and
      // "p3". Without a break the whole is the first text and the second is empty.
      const size_t split = both.find(L'\n');
      // Read before the link is followed, since the state may be different afterwards.
      const bool wasPlaying = conductor.media.IsPlaying();
      const int result = conductor.navigation.FollowLinkInView(
          both.substr(0, split), split == std::wstring::npos ? std::wstring() : both.substr(split + 1));
      if (result != 0 && wasPlaying) {
        // The link leads nowhere in the book: the main window hears it as a pause request.
        const win::HWND main = m_mainWindow ? m_mainWindow() : nullptr;
        if (main && win::IsWindow(main)) {
          CZEPAudioPlaybackItemInfo record;
          record.m_nCommand = 15;
          // Sent and not posted, because the record lives on this stack and has to outlast its
          // handling.
          win::SendMessageW(main, ZEP_MATERIALVIEW_AUDIOPLAYBACKCMD, reinterpret_cast<win::WPARAM>(&record), 0);
        }
      }
      // The page of the link is loading: the engine finishes the pending move once it is shown.
      if (result == 0 && m_thread) m_thread->PostThreadMessage(ZEP_CONDUCTOR_INTERTHREADCOMMAND, CC_DEFERRED_WORK, 0);
      return result;
    }
    case CC_DOUBLE_CLICK_IN_VIEW:
    case CC_MOUSE_DOWN_IN_VIEW:
    case CC_MOUSE_MOVE_IN_VIEW: {
      const auto* record = reinterpret_cast<const CConductorMouseRecord*>(lParam);
      if (!record) return 1;
      if (code == CC_DOUBLE_CLICK_IN_VIEW) return conductor.view.OnDoubleClickInView(record->event, record->viewIndex);
      if (code == CC_MOUSE_DOWN_IN_VIEW) return conductor.view.OnMouseDownInView(record->event, record->viewIndex);
      return conductor.view.OnMouseMoveInView(record->event, record->viewIndex);
    }
    case CC_MOUSE_UP_IN_VIEW: return conductor.view.OnMouseUpInView();
    case CC_SELECTION_TIMER_TICK: return conductor.view.OnTimerTick();
    case CC_UPDATE_HIGHLIGHT:
    case CC_REFRESH_HIGHLIGHT: return conductor.view.RefreshHighlight();
    case CC_SHOW_TEXT_RANGE: return conductor.view.HighlightTextRange(reinterpret_cast<const html::TxtRange*>(lParam));
    case CC_NEXT_PAGE_IN_VIEW: m_lastEngineCommand = 0; return conductor.navigation.NextPageInView();
    case CC_PREV_PAGE_IN_VIEW: m_lastEngineCommand = 0; return conductor.navigation.PrevPageInView();
    default: return 0;
  }
}

// Chooses where the opened book begins. An initial navigation id comes first, then the stored
// place unless an explicit start was asked for; with neither, the kind stays OCK_POSITION with an
// empty argument. The caller must have tested the conductor.
void CBRIOWrapper::PrepareBookStart() {
  m_firstPositionSeen = false;
  int kind = OCK_POSITION;
  std::wstring argument;
  std::wstring identifier;
  if (CFormatBase* format = Faces().book.GetFormat())
    if (auto* info = format->GetBookInfo(); info && !info->empty()) identifier = info->front().identifier;
  if (!m_initialNavId.empty()) {
    kind = OCK_NAV_ITEM;
    argument = m_initialNavId;
    // Used up here, so that the next book does not begin at it.
    m_initialNavId.clear();
  } else if (!m_explicitStart && m_positionStore) {
    std::wstring position;
    std::wstring timeInBook;
    if (m_positionStore->FindPosition(m_openingPath, identifier, &position, &timeInBook)) {
      // A stored position is preferred; the stored time serves only when the position is empty.
      if (!position.empty()) {
        argument = position;
      } else {
        kind = OCK_TIME;
        argument = timeInBook;
      }
    }
  }
  if (m_thread) m_thread->SetOpenCommand(kind, argument, std::wstring());
  // An explicit start holds for a single open; the next one looks up its stored place again.
  m_explicitStart = false;
}

// An answer of 0 means only that the open was accepted. A queued one may still fail later, which
// is then told by a notice and not through this result.
int CBRIOWrapper::OpenBook(const std::wstring& path, int flag) {
  (void)flag;
  if (!m_conductor || !m_thread) return 1;
  // The engine still reads the book opened before, or still shows its page: this one
  // waits its turn. Putting the book aside then would wait for the engine's lock on this
  // thread, which the page being shown needs.
  if (m_openInProgress.load() || Faces().engine.IsDrainHoldingLock()) {
    // There is room for one waiting book: if B and then C are asked for while A opens, C replaces
    // B and only C is opened.
    m_queuedOpenPath = path;
    m_queuedOpen = true;
    return 0;
  }
  Faces().navigation.AbortSearch();
  if (!FileExists(path)) {
    // Told before any of the opening state below has been changed, so there is nothing to take
    // back.
    NotifyOpenFailure(1, path);
    return 1;
  }
  // Kept until the engine answers: PrepareBookStart looks up the stored place with it, and
  // OnBookOpened makes it the path of the current book.
  m_openingPath = path;
  // A move asked for in the book that goes has no place in this one.
  m_heldMove.reset();
  m_heldPlay = false;
  // A framed page refused before must not swallow the results of this book.
  m_framesPage = false;
  m_playRetries = 0;
  // Set before the call, so that an open asked for while it runs is queued and not begun inside
  // it.
  m_openInProgress.store(true);
  const int result = Faces().book.OpenBookSync(path, 0);
  // Counting from 0, the first three timeouts put the path back into the queue, and the fourth
  // falls through and is told as a failure.
  if (result == CONDUCTOR_E_SYNCH_TIMEOUT && m_openRetries < kOpenRetries) {
    // The book before it did not let go in time, and is still the open one: try again
    // once the engine is done with it.
    ++m_openRetries;
    m_openInProgress.store(false);
    m_openingPath.clear();
    m_queuedOpenPath = path;
    m_queuedOpen = true;
    // Posted, so the next attempt begins after this call has returned to the message loop and not
    // from within it.
    win::PostMessageW(m_hwnd, kOpenQueuedBook, 0, 0);
    return 0;
  }
  m_openRetries = 0;
  // On success the open is not over: m_openInProgress stays set until the engine's replies reach
  // OnCommandResult and OnInterCommandResult. On failure no such reply is waited for, and
  // everything is put back here.
  if (result != 0) {
    // Both copies of the explicit start, this one and the thread's, are dropped, so that a failed
    // open does not leave its mark on the next.
    m_explicitStart = false;
    m_thread->SetExplicitStart(false);
    m_openInProgress.store(false);
    m_openingPath.clear();
    NotifyOpenFailure(result, path, result == CONDUCTOR_E_SYNCH_TIMEOUT);
    m_thread->PostThreadMessage(ZEP_CONDUCTOR_INTERTHREADCOMMAND, CC_LOAD_PAGE, 0);
    FinishOpen();
  }
  return result;
}

void CBRIOWrapper::NotifyOpenFailure(int result, const std::wstring& path, bool busy) {
  // The clipboard's text has no file to tell about.
  const std::wstring reason = path.empty() ? std::wstring()
                              : busy       ? DescribeOpenFailure(path, OpenFailureKind::kBusy)
                                           : DescribeOpenFailure(path);
  // A missing reason is passed as 0 and not as an empty text, so the receiver has to allow for a
  // null pointer.
  Notify(ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL, static_cast<win::WPARAM>(result),
         reason.empty() ? 0 : reinterpret_cast<win::LPARAM>(reason.c_str()));
}

void CBRIOWrapper::PostBookListsDue() {
  // Cleared as the request goes out, so that a later start of the reading does not ask for the
  // same lists again.
  m_listsDueAfterStart = false;
  win::PostMessageW(m_hwnd, kBookListsDue, m_openedBookCount, 0);
}

void CBRIOWrapper::FinishOpen() {
  // Cleared before the queued open is posted, because its handler does nothing while an open is
  // still marked as running.
  m_openInProgress.store(false);
  if (!m_queuedOpen) return;
  // Opened from the wrapper's own queue, after the handler that ended the first open.
  win::PostMessageW(m_hwnd, kOpenQueuedBook, 0, 0);
}

int CBRIOWrapper::OpenNextVolume(const std::wstring& path, const std::wstring& value, const std::wstring& kind) {
  if (!m_thread) return 1;
  // Keeps PrepareBookStart from using the stored place. This and the thread's arguments have to be
  // set before OpenBook, which sets the engine to work.
  m_explicitStart = true;
  m_thread->SetCommandArguments(value, kind);
  m_thread->SetExplicitStart(true);
  return OpenBook(path, 0);
}

// Takes the engine's answer to a command, 0 meaning success. Where a successful move shows its
// sentence, it does so before the synch queue is dispatched.
void CBRIOWrapper::OnCommandResult(int code, int result) {
  if (!m_conductor) return;
  const CConductorFaces conductor = Faces();
  switch (code) {
    case kBookOpenedReply:
      if (!m_framesPage) {
        if (result == 0) {
          // The open ends when the engine has settled after the first dispatch.
          OnBookOpened();
          break;
        }
        // E_PENDING is not told as a failure: the path is taken over and the open ended, without
        // the notices that OnBookOpened sends.
        if (result != win::E_PENDING)
          NotifyOpenFailure(result, m_openingPath, result == CONDUCTOR_E_SYNCH_TIMEOUT);
        else
          m_bookPath = m_openingPath;  // the new book has begun: the previous one went
        m_openingPath.clear();
      }
      FinishOpen();
      break;
    case EC_PLAY:
      if (result == 0) {
        m_playRetries = 0;
        if ((m_formatKind == BFK_DAISY || m_formatKind == BFK_NISO) && conductor.settings.GetPlaybackMode() <= 1)
          conductor.view.ShowCurrentSentence();
        conductor.engine.DispatchSynchQueue();
        if (!m_stopPlaySequence) Notify(ZEP_ON_BRIOWRAPPER_PLAY);
        // Only in a view book does this answer release the waiter. With other books a successful
        // answer leaves it waiting until OnInterCommandResult hears that audio, video or speech
        // has started.
        if (IsViewBook() && m_playWaiter) ReleaseWaiter(m_startedEvent, m_playWaiter, m_playWaiterResult, 0, true);
      } else {
        if (!m_stopPlaySequence) Notify(ZEP_ON_BRIOWRAPPER_PAUSE);
        // A refused start releases the waiter with 1, since no later message would report a start.
        if (m_playWaiter) ReleaseWaiter(m_startedEvent, m_playWaiter, m_playWaiterResult, 1, false);
      }
      break;
    case EC_STOP:
      if (result == 0) {
        m_lastInterResultKind = 3;
        conductor.engine.DispatchSynchQueue();
        if (!m_stopPlaySequence) Notify(ZEP_ON_BRIOWRAPPER_PAUSE);
        // The waiter is released with 0 in both cases; only for a view book is the settled event
        // reset as well.
        if (IsViewBook() && m_stopWaiter)
          ReleaseWaiter(m_stoppedEvent, m_stopWaiter, m_stopWaiterResult, 0, true);
        else if (m_stopWaiter)
          ReleaseWaiter(m_stoppedEvent, m_stopWaiter, m_stopWaiterResult, 0, false);
      } else if (m_stopWaiter) {
        ReleaseWaiter(m_stoppedEvent, m_stopWaiter, m_stopWaiterResult, 1, false);
      }
      break;
    case EC_NEXT_ITEM:
    case EC_GO_TO_LAST:
    case EC_GO_TO_TOP:
    case EC_RESYNC_CONTENT_ID:
      if (result == 0) {
        conductor.view.ShowCurrentSentence();
        conductor.engine.DispatchSynchQueue();
      }
      break;
    case EC_PREV_ITEM:
    case EC_NEXT_HEADING:
    case EC_PREV_HEADING:
    case EC_NEXT_PAGE:
    case EC_PREV_PAGE:
      if (result == 0) {
        conductor.view.ShowCurrentSentence();
        conductor.engine.DispatchSynchQueue();
      }
      // Told after a failed move too, so the play controls do not go on showing a reading that has
      // ended.
      if (!conductor.media.IsPlaying()) Notify(ZEP_ON_BRIOWRAPPER_PAUSE);
      break;
    case EC_NAV_ITEM:
    case EC_POSITION:
      if (result == 0) {
        // A move to a stored position goes straight to the dispatch; only a navigation item has
        // its sentence shown first.
        if (code == EC_NAV_ITEM) conductor.view.ShowCurrentSentence();
        conductor.engine.DispatchSynchQueue();
      }
      break;
    case EC_TIME_IN_BOOK:
    case 15:
      if (result == 0) conductor.engine.DispatchSynchQueue();
      break;
    case EC_CONTENT_ID:
      if (result == 0) conductor.engine.DispatchSynchQueue();
      break;
    case kNextSectionReply:
      if (result == 0)
        conductor.engine.DispatchSynchQueue();
      else if (!conductor.media.IsPlaying())
        Notify(ZEP_ON_BRIOWRAPPER_PAUSE);
      break;
    case EC_SEARCH:
      // The state becomes completed for a failed search too; m_bFailed and the result in lParam
      // tell the two apart.
      m_searchRecord.m_nState = CZEPSearchItemInfo::kStateCompleted;
      if (result != 0) m_searchRecord.m_bFailed = true;
      Notify(ZEP_ON_BRIOWRAPPER_SEARCHCOMPLETED, reinterpret_cast<win::WPARAM>(&m_searchRecord), result);
      break;
    default: break;
  }
  m_lastEngineCommand = 0;
}

// Takes over the book the engine has opened. Path, count, format kind and title are set before the
// first notice goes out, so a receiver that asks back gets the new book's values. The dispatch
// comes last, when all of this is in place.
void CBRIOWrapper::OnBookOpened() {
  StartupMark("book opened");
  m_bookPath = m_openingPath;
  m_openingPath.clear();
  // The new count makes list messages posted for the previous book stale.
  ++m_openedBookCount;
  m_formatKind = FormatKindOf(Faces().book.GetFormat());
  BookSummary summary;
  GetBookSummary(&summary);
  m_bookTitle = summary.title;
  m_bookIdentifier = summary.identifier;
  if (m_formatKind == BFK_DAISY || m_formatKind == BFK_NISO) StartSmilThread();
  // Compared before m_openedBookPath takes the new path over. Opening the same path again neither
  // adds it to the recent books nor empties m_toldSoundFiles, and an empty path is not added at
  // all.
  const bool newPath = !m_bookPath.empty() && m_bookPath != m_openedBookPath;
  if (m_bookPath != m_openedBookPath) m_toldSoundFiles.clear();
  if (newPath && m_positionStore) m_positionStore->AddRecentBook(summary, m_bookPath);
  m_openedBookPath = m_bookPath;
  // Sent before the loaded notice: pins added in answer to that notice would otherwise be wiped
  // again.
  Notify(ZEP_DO_BRIOWRAPPER_BOOKMARKBARREMOVEALLPINS);
  m_history.Clear();
  Notify(ZEP_ON_BRIOWRAPPER_BOOKLOADED);
  OnBookLoaded();
  PushSkippableStructures();
  m_lastAbsolutePosition.clear();
  // Set before the dispatch, because OnInterCommandResult uses the mark up when the deferred work
  // is reported, and ends the open there.
  m_bookJustLoaded = true;
  StartupMark("first dispatch");
  Faces().engine.DispatchSynchQueue();
}

void CBRIOWrapper::OnInterCommandResult(int code, int result) {
  if (!m_conductor) return;
  switch (code) {
    case CC_DEFERRED_WORK:
      // Signalled before the test below can leave the case, so a waiter for the settled engine is
      // released even while the page is still being shown.
      if (m_settledEvent) win::SetEvent(m_settledEvent);
      // Work deferred while the book's first page is still being shown (an error told on
      // the way, say) does not end the open: the drain that shows it reports its own end.
      if (Faces().engine.IsDrainHoldingLock()) break;
      // FinishOpen posts the queued open itself. The test after it covers a path queued when no
      // book had just been loaded; the two need opposite values of m_bookJustLoaded, so the open
      // is not posted twice.
      if (m_bookJustLoaded && m_openInProgress.load()) FinishOpen();
      // A book asked for while the engine showed a page waited for it to be done.
      if (!m_bookJustLoaded && m_queuedOpen && !m_openInProgress.load())
        win::PostMessageW(m_hwnd, kOpenQueuedBook, 0, 0);
      if (m_bookJustLoaded) {
        // Cleared before the notices, so that deferred work reported while they are handled does
        // not complete the same open again.
        m_bookJustLoaded = false;
        Notify(ZEP_DO_BRIOWRAPPER_BOOKMARKBARBGCOLOR);
        Notify(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE, 0, reinterpret_cast<win::LPARAM>(m_bookTitle.c_str()));
        Notify(ZEP_DO_BRIOWRAPPER_FOCUSPLAYBUTTON, 0, 1);
        if (!m_heldErrors.empty()) win::SetTimer(m_hwnd, kHeldErrorsTimer, kHeldErrorsDelayMs);
        if (m_firstPositionSeen && m_autoStart) {
          Notify(ZEP_DO_SELFVOICE_MUTE);
          if (!m_limitPending && !Faces().media.IsPlaying()) {
            PostPlayRequest();
            // The lists then wait for the reading to start. In the other cases, such as no
            // automatic start, they are asked for straight away below.
            m_listsDueAfterStart = true;
          }
        }
        if (!m_listsDueAfterStart) PostBookListsDue();
      }
      break;
    case CC_PAUSE_AUDIO:
    case CC_STOP_VIDEO:
    case CC_STOP_SPEECH:
      if (m_stopWaiter) ReleaseWaiter(m_stoppedEvent, m_stopWaiter, m_stopWaiterResult, 0, true);
      // When one source has stopped but the conductor still counts as playing, no pause is told.
      if (!Faces().media.IsPlaying() && !m_stopPlaySequence) Notify(ZEP_ON_BRIOWRAPPER_PAUSE);
      break;
    case CC_START_AUDIO:
    case CC_PLAY_PENDING_VIDEO:
    case CC_RESERVED_12:
    case CC_SPEAK:
      if (m_playWaiter) ReleaseWaiter(m_startedEvent, m_playWaiter, m_playWaiterResult, 0, true);
      if (!m_stopPlaySequence) Notify(ZEP_ON_BRIOWRAPPER_PLAY);
      break;
    default: break;
  }
  (void)result;
  // Only a stopped speech is remembered by its code; any other answer leaves -1, which also
  // replaces the value set by EC_STOP.
  m_lastInterResultKind = code == CC_STOP_SPEECH ? CC_STOP_SPEECH : -1;
}

void CBRIOWrapper::ReleaseWaiter(win::HANDLE event, bool& waiter, int& waiterResult, int result, bool resetSettled) {
  // Taken down before the waiter wakes, so that a wait for the engine to settle cannot pass on an
  // old signal. The next deferred work sets it again.
  if (resetSettled && m_settledEvent) win::ResetEvent(m_settledEvent);
  // The result and the flag are written before the event is set, because the waiter may read them
  // as soon as it is signalled.
  waiterResult = result;
  waiter = false;
  if (event) win::SetEvent(event);
}

win::LRESULT CBRIOWrapper::OnPeekMessage() {
  const win::DWORD now = win::GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
  // it gives 512, so the call returns without pumping.
  if (now - m_lastPumpTick < 2000) return 0;
  // Noted before the loop, so that a handler run from it which comes back here shortly afterwards
  // finds the interval not yet over.
  m_lastPumpTick = now;
  win::MSG msg{};
  // The null window takes in messages for all windows of this thread, so their handlers can run in
  // the middle of the work that asked for this. State kept across such a call may have changed.
  while (win::PeekMessageW(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
    if (msg.message == win::WM_QUIT) {
      // Peeking has removed the quit message, so it is posted again for the outer message loop,
      // which would otherwise not end.
      win::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    win::TranslateMessage(&msg);
    win::DispatchMessageW(&msg);
  }
  return 0;
}

void CBRIOWrapper::StartSmilThread() {
  CFormatBase* format = Faces().book.GetFormat();
  // A book whose playing times were read from its SMIL files got the map of their ids
  // from the same read: the files are not read a second time for it.
  if (!format || !format->IsSmilBook() || format->SmilIdsRead()) return;
  // One thread serves all later books. It is stored only after it has started, so a failed start
  // leaves the pointer null and the next book tries again.
  if (!m_smilThread) {
    auto thread = std::make_unique<CSMILThread>();
    thread->SetWrapperWindow(m_hwnd);
    if (!thread->Start()) return;
    m_smilThread = std::move(thread);
  }
  m_smilThread->StartForBook(*format);
}

void CBRIOWrapper::OnSmilIdsDone(win::WPARAM request) {
  if (!m_conductor || !m_smilThread) return;
  CFormatBase* format = Faces().book.GetFormat();
  // The book may have been replaced while its files were read. If the one open now is not a SMIL
  // book, null is handed over in its place, and the request number goes along unchanged.
  m_smilThread->HandOver(format && format->IsSmilBook() ? format : nullptr, request);
}
