/*
 * Carries the result of a book load to the progress window and to speech, whichever of window and
 * result comes first. A result that finds no window is kept in a flag, and SetDialog acts on it
 * once the window reports itself. The relay lives on the heap and deletes itself in Release,
 * reached through Close or from the window, so callers must not touch it after either. The lock
 * guards only the window pointer and handle.
 */
#include "ui/bookpane/progress_sync.h"

#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "foundation/usage_events.h"
#include "ui/bookpane/progress_dialog.h"
#include "ui/widgets/modal_focus.h"
#include "ui/widgets/self_voice.h"

CProgressSync::CProgressSync() : m_focus(BeginModalFocus()) {}

// Close leaves m_dialogWnd set, so the closing window can still be named here.
CProgressSync::~CProgressSync() { EndModalFocus(GetDialogWindow(), m_focus); }

void CProgressSync::SetDialog(CProgressDialog* dialog) {
  std::lock_guard lock(m_lock);
  m_dialog = dialog;
  m_dialogWnd = dialog ? dialog->GetSafeHwnd() : nullptr;
}

bool CProgressSync::HasDialog() {
  std::lock_guard lock(m_lock);
  return m_dialog != nullptr;
}

CProgressDialog* CProgressSync::GetDialog() {
  std::lock_guard lock(m_lock);
  return m_dialog;
}

win::HWND CProgressSync::GetDialogWindow() {
  std::lock_guard lock(m_lock);
  return m_dialogWnd;
}

void CProgressSync::Close() {
  CProgressDialog* dialog = nullptr;
  win::HWND window = nullptr;
  {
    std::lock_guard lock(m_lock);
    dialog = m_dialog;
    window = m_dialogWnd;
    // From here HasDialog is false. The lock must be given up before Release, since the destructor
    // takes it again through GetDialogWindow and destroys the mutex.
    m_dialog = nullptr;
  }
  // Posted, not sent: Close can run inside the window's OnInitDialog, and the window should end
  // only after that has returned.
  if (window) win::PostMessageW(window, ZEP_DO_PROGRESS_WND_CLOSE, 0, 0);
  // Detached so that the window does not release the relay a second time when it goes away.
  if (dialog) dialog->SetSync(nullptr);
  Release();
}

CProgressLoadBookSync::CProgressLoadBookSync() : CPromptAccessEntry("LoadBook") {
  CMessageRouter::GetRouter().AddTarget(this);
}

CProgressLoadBookSync::~CProgressLoadBookSync() = default;

// Leaves the router before the delete, so that no message is routed to a dead object. The relay
// must have been made with new.
void CProgressLoadBookSync::Release() {
  CMessageRouter::GetRouter().RemoveTarget(this);
  delete this;
}

MessageSubscriptions CProgressLoadBookSync::GetSubscriptions() {
  return {{ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE, DELIVERY_DIRECT},
          {ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL, DELIVERY_DIRECT},
          {ZEP_ON_BRIOWRAPPER_CLOSEPROGRESS, DELIVERY_DIRECT}};
}

// A completed load or a close request may delete the relay inside its branch, so nothing after the
// branches may use a member.
int CProgressLoadBookSync::OnRoutedMessage(unsigned int message, win::WPARAM wParam, win::LPARAM lParam) {
  if (message == 0) return 0;
  if (message == ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE)
    OnLoadComplete(reinterpret_cast<const wchar_t*>(lParam));
  else if (message == ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL)
    OnLoadFailed(static_cast<int>(wParam), reinterpret_cast<const wchar_t*>(lParam));
  else if (message == ZEP_ON_BRIOWRAPPER_CLOSEPROGRESS && HasDialog())
    Close();
  return 0;
}

void CProgressLoadBookSync::SetDialog(CProgressDialog* dialog) {
  CProgressSync::SetDialog(dialog);
  if (dialog) {
    dialog->SetButtonText(GetPrompt("bnClose", L"Close"));
    dialog->SetTitle(GetPrompt("title", L"Loading book"));
  }
  if (m_completedEarly) {
    // Released here: nothing of the relay may be touched after this.
    if (HasDialog()) Close();
    return;
  }
  // The failure was not spoken when it arrived; it is spoken now, when there is a button to name.
  if (m_failedEarly) {
    SpeakFailure();
    if (dialog) ShowFailure();
    return;
  }
  if (dialog) dialog->SetMessageText(GetPrompt("loading", L"Please wait."));
}

void CProgressLoadBookSync::OnLoadComplete(const wchar_t* title) {
  std::wstring spoken = GetPrompt("LoadDone", L"Load completed.");
  if (title && *title) spoken += L" " + std::wstring(title);
  // Above the focus changes that follow the load, which would otherwise pass over the one
  // word of which book opened.
  SelfVoiceSpeak(spoken, 3);
  if (HasDialog())
    Close();
  else
    m_completedEarly = true;
}

void CProgressLoadBookSync::OnLoadFailed(int code, const wchar_t* reason) {
  CountUsageEvent(L"Book(Load(FAIL))");
  // The text lives only while the message is delivered.
  m_failureReason = reason ? reason : L"";
  if (HasDialog()) {
    SpeakFailure();
    ShowFailure();
  } else {
    m_failedEarly = true;
    m_failureCode = code;
  }
}

std::wstring CProgressLoadBookSync::FailureText() {
  const std::wstring failed = GetPrompt("failed", L"Book could not be opened.");
  return m_failureReason.empty() ? failed : failed + L" " + m_failureReason;
}

void CProgressLoadBookSync::SpeakFailure() {
  SelfVoiceSpeak(FailureText() + L" " + GetPrompt("bnClose", L"Close") + L" " +
                     CPrompts::Instance().GetPrompt("", "selfvoice", "button", L"Button"),
                 3);
}

// The text is set directly, but the red bar and the enabled button come by a posted message, which
// is handled after OnInitDialog when this runs from SetDialog.
void CProgressLoadBookSync::ShowFailure() {
  if (CProgressDialog* dialog = GetDialog()) dialog->SetMessageText(FailureText());
  if (win::HWND window = GetDialogWindow()) win::PostMessageW(window, ZEP_DO_PROGRESS_WND_SHOW_OK, 0, 0);
}

// True means only that the window was made, not that the book loaded.
bool StartLoadBookProgress() {
  auto* relay = new CProgressLoadBookSync();
  // The window reports itself to the relay while it is made; a failed window has
  // released the relay already.
  return CProgressDialog::Open(relay) != nullptr;
}
