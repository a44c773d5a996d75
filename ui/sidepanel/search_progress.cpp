/*
 * Joins a running text search to a small progress window through a relay that both the page and
 * the window can outlive. Results enter at the relay, which turns them into window texts, speech
 * and posted messages; a button press, Escape or the window's destruction comes back as Release on
 * the relay. The window holds the relay by shared pointer while the relay knows the window only by
 * raw pointer, so closing clears these links before the window is destroyed. Release is the common
 * end: it tells the page once, with an abort first if no result had come.
 */
#include "ui/sidepanel/search_progress.h"

#include <utility>

#include "foundation/app_messages.h"
#include "ui/widgets/modal_focus.h"
#include "ui/widgets/self_voice.h"

using namespace mfc;

// ---- CSearchProgressWnd ------------------------------------------------------------------

CSearchProgressWnd::CSearchProgressWnd() : CDialog(kTemplateId) {
  SetInitialSize(300, 110);
  // Dropping the hold before DestroyWindow means that OnDestroy finds no relay, so a close asked
  // for by the relay does not report back to it.
  OnMessageMap(ZEP_DO_PROGRESS_WND_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
    m_relay.reset();
    if (m_hWnd) DestroyWindow();
    return 0;
  });
  // The timer stops first, or its next tick would add dots to the failure text. The text is
  // written again because a tick may have run between SetMessageText and this posted message.
  OnMessageMap(ZEP_DO_PROGRESS_WND_SHOW_OK, [this](WPARAM, LPARAM) -> LRESULT {
    KillTimer(kAnimationTimer);
    if (m_message) m_message->SetWindowText(m_text);
    EnableButton();
    return 0;
  });
  OnMessageMap(ZEP_DO_PROGRESS_WND_ENABLE_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
    EnableButton();
    return 0;
  });
}

CSearchProgressWnd::~CSearchProgressWnd() {
  m_relay.reset();
  if (m_hWnd) DestroyWindow();
}

bool CSearchProgressWnd::Open(CWnd* parent, std::shared_ptr<CSearchSync> relay) {
  m_relay = std::move(relay);
  if (!Create(kTemplateId, parent)) return false;
  // Attached only after Create, when OnInitDialog has made the controls: SetButtonText does
  // nothing without a button. A relay that already has its result closes the window or shows the
  // failure within this call.
  if (m_relay) m_relay->AttachDialog(this);
  return true;
}

BOOL CSearchProgressWnd::OnInitDialog() {
  CDialog::OnInitDialog();
  m_message = std::make_unique<CStatic>();
  m_message->Create(L"", WS_CHILD | WS_VISIBLE, RECT{12, 12, 288, 40}, this, kMessage);
  m_button = std::make_unique<CButton>();
  // Starts disabled; the message that AttachDialog posts enables it and gives it the focus.
  m_button->Create(L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, RECT{110, 60, 190, 88}, this,
                   kButton);
  OnCommandMap(
      kButton, [this] { OnCancel(); }, BN_CLICKED);
  SetTimer(kAnimationTimer, 100);
  return FALSE;
}

void CSearchProgressWnd::EnableButton() {
  if (!m_button || !m_button->GetSafeHwnd()) return;
  m_button->EnableWindow(TRUE);
  m_button->SetFocus();
}

void CSearchProgressWnd::SetButtonText(const std::wstring& text) {
  if (m_button && m_button->GetSafeHwnd()) m_button->SetWindowText(text);
}

void CSearchProgressWnd::SetMessageText(const std::wstring& text) {
  // Kept apart from the control's text, since OnTimer builds each animated text from it.
  m_text = text;
  if (m_message && m_message->GetSafeHwnd()) m_message->SetWindowText(text);
}

std::wstring CSearchProgressWnd::GetMessageText() const { return m_text; }
std::wstring CSearchProgressWnd::GetButtonText() const { return m_button ? m_button->GetWindowText() : L""; }
bool CSearchProgressWnd::IsButtonEnabled() const { return m_button && m_button->IsWindowEnabled(); }

void CSearchProgressWnd::OnTimer(UINT_PTR id) {
  if (id != kAnimationTimer) return CDialog::OnTimer(id);
  // The message grows a dot each tick, so the window shows that work goes on.
  m_dots = (m_dots + 1) % 4;
  // The dots never enter m_text, so they cannot pile up: m_dots 2 becomes 3 and shows three dots,
  // then (3 + 1) % 4 = 0 shows the bare text again.
  if (m_message) m_message->SetWindowText(m_text + std::wstring(static_cast<std::size_t>(m_dots), L'.'));
}

void CSearchProgressWnd::OnCancel() {
  // Closing while the relay is attached (Abort, Escape) aborts the search.
  if (auto relay = std::exchange(m_relay, nullptr)) relay->Release();
  // m_relay is already empty here, so the OnDestroy that this sets off skips its own Release.
  if (m_hWnd) DestroyWindow();
}

void CSearchProgressWnd::OnDestroy() {
  if (m_hWnd) KillTimer(kAnimationTimer);
  if (auto relay = std::exchange(m_relay, nullptr)) relay->Release();
  CDialog::OnDestroy();
}

// ---- CSearchSync ---------------------------------------------------------------------------

CSearchSync::CSearchSync(HWND page) : CPromptAccessEntry("Tab_Search"), m_page(page) { m_focus = BeginModalFocus(); }

CSearchSync::~CSearchSync() { EndModalFocus(nullptr, m_focus); }

void CSearchSync::AttachDialog(CSearchProgressWnd* window) {
  if (m_released) return;
  m_window = window;
  if (!window) return;
  window->SetButtonText(GetPrompt("bnAbort", L"Abort"));
  window->SetTitle(GetPrompt("title", L"Searching"));
  window->PostMessage(ZEP_DO_PROGRESS_WND_ENABLE_CLOSE);
  // The result may have come before the window did. SearchDone and SearchFailed then only set
  // their flags and speak, and the visible part is made up for here.
  if (m_done) {
    Close();
  } else if (m_failed) {
    ShowFailure();
  } else {
    std::wstring searching = GetPrompt("searching", L"Please wait...");
    SelfVoiceSpeak(searching, 2);
    window->SetMessageText(searching);
  }
}

void CSearchSync::ShowFailure() {
  if (!m_window) return;
  m_window->SetButtonText(GetPrompt("bnClose", L"Close"));
  m_window->SetMessageText(FailureText());
  m_window->PostMessage(ZEP_DO_PROGRESS_WND_SHOW_OK);
}

void CSearchSync::SearchDone() {
  if (m_released) return;
  SelfVoiceSpeak(GetPrompt("SearchDone", L"Searching done."), 3);
  m_done = true;
  if (m_window) Close();
}

std::wstring CSearchSync::FailureText() {
  return m_refused ? GetPrompt("busy", L"The reader is busy. Search again in a moment.")
                   : GetPrompt("failed", L"Text not found.");
}

void CSearchSync::SearchRefused() {
  // Set before SearchFailed, which picks the spoken and the shown text through FailureText.
  m_refused = true;
  SearchFailed();
}

void CSearchSync::SearchFailed() {
  if (m_released) return;
  m_failed = true;
  // The role word comes from another prompt group than the relay's own. With the default texts the
  // speech is "Text not found. Close Button".
  CPromptAccessEntry selfvoice("selfvoice");
  SelfVoiceSpeak(
      FailureText() + L" " + GetPrompt("bnClose", L"Close") + L" " + selfvoice.GetPrompt("button", L"Button"), 3);
  ShowFailure();
}

void CSearchSync::Close() {
  auto self = shared_from_this();  // the window's hold may be the last
  if (CSearchProgressWnd* window = std::exchange(m_window, nullptr)) {
    // Posted, so the window is destroyed later from its message queue; Detach cuts its hold at
    // once, before Release runs.
    window->PostMessage(ZEP_DO_PROGRESS_WND_CLOSE);
    window->Detach();
  }
  Release();
}

void CSearchSync::Release() {
  if (m_released) return;
  m_released = true;
  m_window = nullptr;
  // A search that has neither succeeded nor failed is still running, so the abort goes ahead of
  // the message that ends the relay.
  if (!m_done && !m_failed) win::PostMessageW(m_page, ZEP_DO_PROPPAGE_SEARCH_ABORT, 0, 0);
  win::PostMessageW(m_page, ZEP_DO_PROPPAGE_SEARCH_NULLSYNC, 0, 0);
}
