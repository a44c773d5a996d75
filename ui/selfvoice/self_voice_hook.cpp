/*
 * Turns window messages and direct requests into spoken text. Messages seen by the hook become
 * queued requests with a priority; the owner window is told by a posted message, and SpeakNext
 * later picks one request, asks an adapter to describe its window if it has one, and hands the
 * text to the voice. The priority of the text being spoken is kept until it ends or is silenced,
 * and decides what may interrupt it. The last activation, the announced window and the focused
 * window are remembered so that a window's announcement and its focus are both heard, in that
 * order.
 */
#include "ui/selfvoice/self_voice_hook.h"

#include <cwctype>

#include "foundation/app_messages.h"
#include "platform/mfc/menu.h"
#include "platform/mfc/wnd.h"
#include "ui/widgets/self_voice.h"

namespace {

constexpr win::UINT kListViewChange = 0x10C1;
// These notification codes are negative; the cast gives them the unsigned form in which a header's
// code is compared, so -551 becomes 4294966745.
constexpr win::UINT kTabSelChange = static_cast<win::UINT>(-551);
constexpr win::UINT kTreeSelChanged = static_cast<win::UINT>(-451);
constexpr win::UINT kFileDialogSelChange = static_cast<win::UINT>(-602);
constexpr win::UINT kPageSetActive = static_cast<win::UINT>(-200);
constexpr win::UINT kSetCheck = 241;
constexpr win::UINT kEditChange = 0x300;
constexpr win::UINT kComboEditChange = 5;
constexpr win::WPARAM kEndScroll = 8;
constexpr win::UINT kMenuHilite = 0x80;
constexpr win::UINT kMenuPopup = 0x10;
constexpr win::UINT kMenuByPosition = 0x400;

// Index of the process's self-voice hook in the table of CHook, or -1 when there is none.
int g_selfVoiceHookIndex = -1;

std::wstring SelfVoicePrompt(const char* key, const wchar_t* text) {
  return CPromptAccessEntry("selfvoice").GetPrompt(key, text);
}

}  // namespace

// ---- Queue ----------------------------------------------------------------------------

CSelfVoiceQueue::CSelfVoiceQueue(Clock clock) : m_clock(std::move(clock)) {}

win::DWORD CSelfVoiceQueue::Now() const { return m_clock ? m_clock() : win::GetTickCount(); }

void CSelfVoiceQueue::SetClock(Clock clock) {
  std::lock_guard hold(m_lock);
  m_clock = std::move(clock);
}

void CSelfVoiceQueue::Push(CSelfVoiceRequest request) {
  std::lock_guard hold(m_lock);
  m_lastPush = Now();
  m_requests.push_back(std::move(request));
}

bool CSelfVoiceQueue::Pick(int currentPriority, CSelfVoiceRequest* taken) {
  std::lock_guard hold(m_lock);
  if (m_requests.empty()) return false;
  // A burst of requests settles first; only its last word is worth speaking.
  if (static_cast<win::DWORD>(m_lastPush + 100) > Now()) return false;
  size_t best = 0;
  for (size_t i = 1; i < m_requests.size(); ++i) {
    const int p = m_requests[i].priority;
    const int bestPriority = m_requests[best].priority;
    // Below priority 3 the newest of equals wins, since an older focus or change is out of date;
    // from 3 up the oldest wins, so that equal messages are heard in order. With priorities 1, 2,
    // 2, 1 the third request is chosen.
    if (p < 3 ? p >= bestPriority : p > bestPriority) best = i;
  }
  const int p = m_requests[best].priority;
  // The same split holds against the text being spoken: a 2 may interrupt a 2, but a 3 waits for a
  // running 3 to end. Nothing is removed when the request has to wait.
  if (p < 3 ? p < currentPriority : p <= currentPriority) return false;
  if (taken) *taken = m_requests[best];
  // Requests older than the chosen one are dropped with it, as overtaken; newer ones stay. From 1,
  // 2, 2, 1 only the last 1 remains, to be spoken once the current priority is reset.
  m_requests.erase(m_requests.begin(), m_requests.begin() + static_cast<long>(best) + 1);
  return true;
}

void CSelfVoiceQueue::Clear() {
  std::lock_guard hold(m_lock);
  m_requests.clear();
}

bool CSelfVoiceQueue::Empty() {
  std::lock_guard hold(m_lock);
  return m_requests.empty();
}

size_t CSelfVoiceQueue::Size() {
  std::lock_guard hold(m_lock);
  return m_requests.size();
}

// ---- Adapters -------------------------------------------------------------------------

win::HWND CSelfVoiceControl::NextVisibleSibling(win::HWND window, win::UINT direction) {
  for (win::HWND w = win::GetWindow(window, direction); w; w = win::GetWindow(w, direction)) {
    if (win::GetWindowLongPtrW(w, win::GWL_STYLE) & win::WS_VISIBLE) return w;
  }
  return nullptr;
}

// Drops the ampersand that marks an access key and keeps the character after it: "&File" becomes
// "File" and "A && B" becomes "A & B". A single ampersand at the end disappears.
std::wstring RemoveAccelerators(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&') {
      if (i + 1 < text.size()) out += text[++i];
      continue;
    }
    out += text[i];
  }
  return out;
}

// ---- Hook -----------------------------------------------------------------------------

CSelfVoiceHook::CSelfVoiceHook(win::HINSTANCE instance, win::DWORD threadId, CTTSSAPI5::VoiceFactory voices)
    : CHook(instance, threadId), CTTSSAPI5(std::move(voices)) {}

CSelfVoiceHook::~CSelfVoiceHook() {
  // Cleared only if the index still leads to this hook, so destroying an older one does not
  // unregister its successor.
  if (GetSelfVoiceHook() == this) g_selfVoiceHookIndex = -1;
}

void CSelfVoiceHook::Unhook() {
  // Both maps hold plain pointers to adapters owned by m_ownedAdapters, so they are emptied before
  // the owner. A replaced adapter also lives until this point, since registering never removes
  // one.
  m_windowAdapters.clear();
  m_classAdapters.clear();
  m_ownedAdapters.clear();
  CHook::Unhook();
}

void CSelfVoiceHook::RegisterClassAdapter(const std::wstring& kind, CSelfVoiceControl* adapter) {
  if (!adapter) return;
  m_ownedAdapters.emplace_back(adapter);
  m_classAdapters[kind] = adapter;
}

void CSelfVoiceHook::RegisterControl(CSelfVoiceControl* adapter, win::HWND window) {
  if (!adapter) return;
  m_ownedAdapters.emplace_back(adapter);
  m_windowAdapters[window] = adapter;
}

void CSelfVoiceHook::Push(CSelfVoiceRequest request) {
  m_queue.Push(std::move(request));
  // Posted, never sent: requests come from any thread.
  if (m_ownerWindow) win::PostMessageW(m_ownerWindow, ZEP_DO_SELFVOICE_RESET_TIMER, 0, 0);
}

void CSelfVoiceHook::Enqueue(win::HWND window, int event, int priority, bool describeChange, const std::wstring& text) {
  Push(CSelfVoiceRequest{window, event, priority, text, describeChange});
}

void CSelfVoiceHook::EnqueueText(const std::wstring& text, int priority) {
  Push(CSelfVoiceRequest{nullptr, 0, priority, text, false});
}

void CSelfVoiceHook::EnqueueDescribed(std::function<std::wstring()> describe, int priority) {
  // The description is worked out when the request is spoken, not here, so it gives the state at
  // that moment, and costs nothing if the request is overtaken.
  Push(CSelfVoiceRequest{nullptr, 0, priority, L"", false, std::move(describe)});
}

void CSelfVoiceHook::EnqueueFocus(win::HWND window, int priority, const std::wstring& lead) {
  Push(CSelfVoiceRequest{window, win::WM_SETFOCUS, priority, L"", false, {}, lead});
}

bool CSelfVoiceHook::SpeakNext(bool resetCurrent) {
  // The caller passes true once the running text has ended; priority 0 then lets any waiting
  // request through.
  if (resetCurrent) m_currentPriority = 0;
  if (m_queue.Empty()) return false;
  CSelfVoiceRequest request;
  if (m_queue.Pick(m_currentPriority, &request)) SpeakRequest(request);
  // True means only that the queue was not empty on entry: the request may still be settling or be
  // outweighed, so the caller has reason to try again.
  return true;
}

void CSelfVoiceHook::RepeatLast() {
  if (!m_isOn) return;
  EnqueueText(m_lastSpoken, 2);
}

void CSelfVoiceHook::ClearAndSilence() {
  m_queue.Clear();
  m_announcedWindow = nullptr;
  // A current priority of 0 means nothing is being spoken, so the voice is stopped only when there
  // is something to stop. The reset is needed here, or later requests would be measured against a
  // text that was cut off.
  if (m_currentPriority != 0) {
    m_currentPriority = 0;
    VoiceStop();
  }
}

void CSelfVoiceHook::StopSpeaking() { ClearAndSilence(); }

void CSelfVoiceHook::AnnounceOff() {
  ClearAndSilence();
  // Queued directly rather than through the backend, which refuses text once m_isOn is false.
  // SpeakNext does not look at m_isOn, so this last message is still spoken.
  EnqueueText(SelfVoicePrompt("selfvoiceOff", L"Self voicing is now off."), 2);
  m_isOn = false;
}

void CSelfVoiceHook::AnnounceOn() {
  ClearAndSilence();
  m_prefix.clear();
  EnqueueText(SelfVoicePrompt("selfvoiceOn", L"Self voicing is now on."), 2);
  // Weight 1 puts the focused control behind the message of weight 2: the message is picked first
  // and the focus stays queued until it has ended.
  Enqueue(win::GetFocus(), win::WM_SETFOCUS, 1, false, L"");
  m_isOn = true;
}

CSelfVoiceControl* CSelfVoiceHook::FindAdapter(win::HWND window, const std::wstring& kind) {
  auto own = m_windowAdapters.find(window);
  if (own != m_windowAdapters.end()) return own->second;
  const std::wstring key = kind.empty() ? LowerClassName(window) : kind;
  auto byClass = m_classAdapters.find(key);
  if (byClass == m_classAdapters.end()) return nullptr;
  // An adapter found by class is remembered for the window, so later requests skip the class
  // lookup. It also means that the kind given first, such as "dialog", decides the adapter for
  // that window from then on.
  m_windowAdapters[window] = byClass->second;
  return byClass->second;
}

void CSelfVoiceHook::SpeakRequest(const CSelfVoiceRequest& request) {
  // Once a window's announcement is out, a focus in it is news of its own again.
  if (request.window && request.window == m_announcedWindow && request.event == 0) m_announcedWindow = nullptr;
  // A request with neither window nor event carries its own text or a function that makes it; for
  // requests with a window, the text field names the adapter kind instead.
  if (!request.window && request.event == 0) {
    const std::wstring text = request.describe ? request.describe() : request.text;
    if (text.empty()) return;
    SpeakText(text);
    m_currentPriority = request.priority;
    return;
  }
  // A window closed while its request waited has nothing left to describe.
  if (!request.window || !win::IsWindow(request.window)) return;
  CSelfVoiceControl* adapter = FindAdapter(request.window, request.text);
  if (!adapter) return;
  std::wstring text =
      request.describeChange ? adapter->DescribeChange(request.window) : adapter->DescribeControl(request.window);
  // A lead of "Page 2" before a control described as "Name" gives "Page 2, Name"; if the adapter
  // has nothing to say, the lead is spoken alone.
  if (!request.lead.empty()) text = text.empty() ? request.lead : request.lead + L", " + text;
  if (text.empty()) return;
  SpeakText(text);
  m_currentPriority = request.priority;
}

void CSelfVoiceHook::SpeakText(const std::wstring& raw) {
  const std::wstring text = RemoveAccelerators(raw);
  // Sent, not posted, so the owner has dealt with the notice before the voice starts.
  if (!m_muted && m_ownerWindow) win::SendMessageW(m_ownerWindow, ZEP_ON_SELFVOICE_SPEAK, 0, 0);
  std::wstring spoken = text;
  // A prefix is used once: it joins the next text spoken, whichever that is, and is then cleared.
  // The joined text is what a repeat gives back.
  if (!m_prefix.empty()) {
    spoken = m_prefix + text;
    m_prefix.clear();
  }
  m_lastSpoken = spoken;
  if (!m_muted) VoiceSpeak(spoken);
}

int CSelfVoiceHook::FocusPriority(win::HWND window) {
  // A focus inside a window whose announcement still waits is one its activation brings
  // (the toolkit may pass the focus on more than once): it follows the announcement however
  // long the toolkit took to give it (a busy machine takes its time), where a focus of equal
  // weight would take the announcement's place.
  if (m_announcedWindow && window && (window == m_announcedWindow || win::IsChild(m_announcedWindow, window))) return 1;
  m_announcedWindow = nullptr;
  // A focus within 100 ms of an activation gets weight 1 and follows the window's announcement; a
  // later one gets 2 and may interrupt. With an activation at 5000, a focus at 5100 gets 1 and one
  // at 5101 gets 2.
  return static_cast<win::DWORD>(m_lastActivation + 100) < win::GetTickCount() ? 2 : 1;
}

bool CSelfVoiceHook::BlocksAnnouncement(win::HWND window) {
  return static_cast<win::UINT>(win::SendMessageW(window, ZEP_SELFVOICE_BLOCK_DLG, 0, 0)) ==
         ZEP_RETVAL_SELFVOICE_DO_BLOCK;
}

win::LRESULT CSelfVoiceHook::HookProc(int code, win::WPARAM wParam, win::LPARAM lParam) {
  if (m_isOn && code >= 0 && lParam) OnCallMessage(*reinterpret_cast<const win::CWPSTRUCT*>(lParam));
  return CallNext(code, wParam, lParam);
}

void CSelfVoiceHook::OnCallMessage(const win::CWPSTRUCT& msg) {
  const win::HWND window = msg.hwnd;
  const win::UINT message = msg.message;
  if (message == win::WM_ACTIVATE) {
    // Only plain activation (1) is announced; deactivation (0) and activation by a mouse click (2)
    // are left out.
    if (mfc::LOWORD(msg.wParam) != 1) return;
    bool announce;
    if (window == m_ownerWindow && m_ownerWindow) {
      const auto losing = reinterpret_cast<win::HWND>(msg.lParam);
      win::DWORD process = 0;
      if (losing) win::GetWindowThreadProcessId(losing, &process);
      // The owner window is announced when the user comes back from another program, not when one
      // of this process's own windows gives the activation back to it. Other windows are asked
      // whether they want to stay silent.
      announce = !losing || process != win::GetCurrentProcessId();
    } else {
      announce = !BlocksAnnouncement(window);
    }
    if (announce) {
      Enqueue(window, 0, 2, false, L"dialog");
      m_lastActivation = win::GetTickCount();
      // The toolkit may give a window's control the focus before the window is active;
      // the window's announcement must not swallow where its focus is.
      if (m_focusWindow && win::IsChild(window, m_focusWindow)) Enqueue(m_focusWindow, win::WM_SETFOCUS, 1, false, L"");
      m_announcedWindow = window;
    }
  } else if (message == win::WM_SETFOCUS) {
    m_focusWindow = window;
    // Skips one focus announcement and then disarms itself. The focused window is recorded first,
    // as later notifications are compared with it.
    if (window == m_skipFocusWindow) {
      m_skipFocusWindow = nullptr;
      return;
    }
    Enqueue(window, win::WM_SETFOCUS, FocusPriority(window), false, L"");
  } else if (message == win::WM_NOTIFY) {
    const auto* header = reinterpret_cast<const mfc::NMHDR*>(msg.lParam);
    if (!header) return;
    if (header->hwndFrom == m_focusWindow) {
      if (header->code == kTabSelChange || header->code == kTreeSelChanged)
        Enqueue(header->hwndFrom, static_cast<int>(header->code), 1, true, L"");
    } else if (header->code == kFileDialogSelChange) {
      // The notice comes from the file dialog rather than the focused control, so the change is
      // described on the control that has the focus.
      Enqueue(m_focusWindow, static_cast<int>(header->code), 1, true, L"");
    } else if (header->code == kPageSetActive) {
      Enqueue(window, 0, 2, true, L"dialog");
      m_lastActivation = win::GetTickCount();
    }
  } else if (message == kSetCheck) {
    if (window == m_focusWindow) Enqueue(window, kSetCheck, FocusPriority(window), true, L"");
  } else if (message == win::WM_COMMAND) {
    const auto control = reinterpret_cast<win::HWND>(msg.lParam);
    const win::UINT notification = mfc::HIWORD(msg.wParam);
    // The focused window's parent is accepted as well, for a control whose inner child holds the
    // focus while the control itself sends the notification.
    if (notification == 1 && control && (control == m_focusWindow || control == win::GetParent(m_focusWindow)))
      Enqueue(control, 1, 1, true, L"");
    else if ((notification == kEditChange || notification == kComboEditChange) && control && control == m_focusWindow)
      // An editable combo box is one window here, its edit no child of its own: its text
      // change is the typing an edit's would be.
      Enqueue(control, kEditChange, 1, true, L"");
  } else if (message == win::WM_HSCROLL) {
    const auto control = reinterpret_cast<win::HWND>(msg.lParam);
    // The end of a move; this platform's sliders also give their position in the high word.
    if (mfc::LOWORD(msg.wParam) == kEndScroll && control && control == m_focusWindow)
      Enqueue(control, win::WM_HSCROLL, 1, true, L"");
  } else if (message == win::WM_MENUSELECT) {
    const win::UINT flags = mfc::HIWORD(msg.wParam);
    // A flag word of 0xFFFF is sent as a menu closes; without it, an item counts only if it is
    // highlighted and its menu is known.
    if (flags == 0xFFFF || !(flags & kMenuHilite) || !msg.lParam) return;
    const auto* menu = reinterpret_cast<const mfc::CMenu*>(msg.lParam);
    std::wstring text;
    // For an item that opens a submenu the low word is its position, otherwise its command id, so
    // the lookup mode has to follow the popup flag.
    menu->GetMenuString(mfc::LOWORD(msg.wParam), text, (flags & kMenuPopup) ? kMenuByPosition : 0);
    if (text.size() > 255) text.resize(255);
    // A menu's title on the bar comes just before its first item: at the items' weight the
    // newer item would take its place unheard, so the title outweighs them and the item
    // follows it.
    EnqueueText(text, menu->IsMenuBar() ? 2 : 1);
  } else if (message == kListViewChange) {
    Enqueue(m_focusWindow, static_cast<int>(kListViewChange), 1, true, L"");
  }
}

// ---- The process's hook ---------------------------------------------------------------

CSelfVoiceHook* GetSelfVoiceHook() {
  // The cast also gives null when the index leads to a hook of another type, so callers need only
  // the one null check.
  return g_selfVoiceHookIndex < 0 ? nullptr : dynamic_cast<CSelfVoiceHook*>(CHook::Lookup(g_selfVoiceHookIndex));
}

int GetSelfVoiceHookIndex() { return g_selfVoiceHookIndex; }

int InstallSelfVoiceHook(CSelfVoiceHook* hook) {
  const int index = CHook::Install(hook);
  // A failed installation leaves the earlier index and speech functions as they were.
  if (index < 0) return index;
  g_selfVoiceHookIndex = index;
  SelfVoiceBackend backend;
  // Each function looks the hook up when called instead of capturing it, so it does nothing once
  // the hook is gone. Speaking also requires self-voicing to be on; stopping does not.
  backend.speak = [](const std::wstring& text, int priority) {
    CSelfVoiceHook* current = GetSelfVoiceHook();
    if (current && current->IsOn()) current->EnqueueText(text, priority);
  };
  backend.stop = [] {
    if (CSelfVoiceHook* current = GetSelfVoiceHook()) current->StopSpeaking();
  };
  SetSelfVoiceBackend(std::move(backend));
  SetSelfVoiceDescribedSpeaker([](SelfVoiceDescriber describe, int priority) {
    CSelfVoiceHook* current = GetSelfVoiceHook();
    if (current && current->IsOn()) current->EnqueueDescribed(std::move(describe), priority);
  });
  SetSelfVoiceFocusAnnouncer([](const std::wstring& lead, int priority) {
    CSelfVoiceHook* current = GetSelfVoiceHook();
    if (!current || !current->IsOn()) return;
    const win::HWND focus = win::GetFocus();
    // With no focused window in this thread there is nothing to describe, so the lead is spoken as
    // plain text.
    if (!focus) return current->EnqueueText(lead, priority);
    // The newest request of its priority: the focus change that led here is not spoken
    // a second time. The lead goes with the request: when a window opened meanwhile
    // outweighs it (Escape pressed as a wizard page comes), that window is announced
    // without the page's text in front of it.
    current->EnqueueFocus(focus, priority, lead);
  });
  return index;
}

void SelfVoiceAnnounceFocus(win::HWND window, const std::wstring& kind) {
  if (CSelfVoiceHook* hook = GetSelfVoiceHook()) hook->Enqueue(window, win::WM_SETFOCUS, 2, false, kind);
}

void SelfVoiceAddPrefix(const std::wstring& text) {
  if (CSelfVoiceHook* hook = GetSelfVoiceHook()) hook->AddPrefix(text);
}
