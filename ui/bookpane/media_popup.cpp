/*
 * Runs the floating picture and video windows on a shared base that sets their title and hides
 * them on closing. The picture window navigates its browser view, then pumps messages until the
 * page completes or a timer fires; completion also fits the window to the picture. The video
 * window keeps its child sized to itself and routes messages when it moves or is closed.
 */
#include "ui/bookpane/media_popup.h"

#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "foundation/wait_with_message_pump.h"
#include "ui/bookpane/announcement_dlg.h"

using namespace mfc;

namespace {

constexpr UINT_PTR kLoadTimeoutTimer = 1;

}  // namespace

CDlgMediaPopup::CDlgMediaPopup() : CGraphicalDialog(kTemplateId, nullptr), CPromptAccessEntry("Dlg_MediaPopup") {
  SetInitialSize(DluX(317), DluY(186));
  OnMessageMap(ZEP_SELFVOICE_BLOCK_DLG, [](WPARAM, LPARAM) -> LRESULT { return ZEP_RETVAL_SELFVOICE_DO_BLOCK; });
}

CDlgMediaPopup::~CDlgMediaPopup() = default;

void CDlgMediaPopup::SetPopupTitle(const std::wstring& file) {
  // Book paths may use either separator.
  const std::size_t slash = file.find_last_of(L"\\/");
  // "a/b.jpg" gives "b.jpg"; "a/b/" leaves nothing after the slash, so the full text is used.
  std::wstring name = slash == std::wstring::npos ? file : file.substr(slash + 1);
  if (name.empty()) name = file;
  m_popupTitle = GetPrompt("dlgCaption", L"Media Window") + L" - " + name;
  SetTitle(m_popupTitle);
  if (GetSafeHwnd()) SetAccessibleName(m_popupTitle);
}

BOOL CDlgMediaPopup::OnInitDialog() {
  CGraphicalDialog::OnInitDialog();
  UpdateWindowRegion();
  m_closeButton.ShowWindow(SW_SHOW);
  // FALSE tells the dialog manager not to set the focus itself.
  return FALSE;
}

void CDlgMediaPopup::OnCancel() {
  if (IsModal())
    CGraphicalDialog::OnCancel();
  else
    ShowWindow(SW_HIDE);
}

CDlgImagePopup::CDlgImagePopup(std::unique_ptr<CImagePopupView> view) : m_view(std::move(view)) {
  OnMessageMap(ZEP_HTMLVIEWER_DOCCOMPLETE, [this](WPARAM, LPARAM) { return OnDocumentComplete(); });
  OnMessageMap(WM_TIMER, [this](WPARAM id, LPARAM) -> LRESULT {
    if (id != kLoadTimeoutTimer) return Default();
    // A window timer repeats until killed, and one tick is enough to end the wait.
    KillTimer(kLoadTimeoutTimer);
    WakeLoadWait();
    return 0;
  });
}

CDlgImagePopup::~CDlgImagePopup() {
  if (m_loadEvent) win::CloseHandle(m_loadEvent);
}

int CDlgImagePopup::OnCreate(CREATESTRUCTW* cs) {
  if (CDlgMediaPopup::OnCreate(cs) == -1) return -1;
  const int width = cs ? cs->cx : 0, height = cs ? cs->cy : 0;
  if (!m_browserHost.CreateEx(0, L"Browser", L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, width, height}, this, kBrowserId))
    return -1;
  m_browserHost.ModifyStyle(WS_TABSTOP, 0);
  if (!m_view || !m_view->Attach(&m_browserHost, m_hWnd)) {
    m_browserHost.DestroyWindow();
    return -1;
  }
  // A manual-reset event stays set until it is reset, so a completion that arrives before the wait
  // begins still ends it. It has to exist before the first navigation, which returns 1 without it.
  m_loadEvent = win::CreateEventW(TRUE, FALSE, nullptr);
  NavigateAndWait(L"about:blank");
  return 0;
}

void CDlgImagePopup::OnDestroy() {
  // The view is disconnected before the base class handles the destruction.
  if (m_view) m_view->Disconnect();
  CDlgMediaPopup::OnDestroy();
}

void CDlgImagePopup::WakeLoadWait() {
  if (m_loadEvent) win::SetEvent(m_loadEvent);
}

int CDlgImagePopup::NavigateAndWait(const std::wstring& url) {
  if (!m_loadEvent) return 1;
  // The reset must come before Navigate: done afterwards, it could wipe out a completion already
  // signalled, and the wait would last until the timer.
  win::ResetEvent(m_loadEvent);
  const int result = m_view->Navigate(url);
  if (result != 0) return result;
  // A page that never completes must not hold the reader: the wait is bounded.
  SetTimer(kLoadTimeoutTimer, kLoadWaitMs);
  // Completion and the timer both reach this window as messages, so a plain blocking wait would
  // hold back what should end it. Other handlers can run meanwhile. A timeout does not change the
  // result, which stays that of Navigate.
  WaitWithMessagePump(m_loadEvent);
  KillTimer(kLoadTimeoutTimer);
  return result;
}

int CDlgImagePopup::ShowMedia(const std::wstring& file) {
  SetPopupTitle(file);
  return NavigateAndWait(file);
}

LRESULT CDlgImagePopup::OnDocumentComplete() {
  int width = 0, height = 0;
  if (m_view && m_view->FitPage(&width, &height)) {
    m_pictureWidth = width;
    m_pictureHeight = height;
    m_browserHost.MoveWindow(kContentX, kContentY, width, height, TRUE);
    // The margins hold the content offset of 3 and 30 plus a border on the far sides: a picture of
    // 200 by 100 gives a window of 206 by 134.
    SetWindowPos(nullptr, 0, 0, width + 6, height + 34, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateWindowRegion();
  }
  // The wait ends even when no page could be fitted.
  WakeLoadWait();
  return 0;
}

bool CDlgImagePopup::DrawBackground(gdi::CDC* dc) {
  // Leaving the browser host out of the clip region keeps the background from being painted over
  // it.
  ExcludeWindowFromClip(this, dc, &m_browserHost);
  return CDlgMediaPopup::DrawBackground(dc);
}

CDlgVideoPopup::CDlgVideoPopup() = default;
CDlgVideoPopup::~CDlgVideoPopup() = default;

int CDlgVideoPopup::OnCreate(CREATESTRUCTW* cs) {
  if (CDlgMediaPopup::OnCreate(cs) == -1) return -1;
  const int width = cs ? cs->cx : 0, height = cs ? cs->cy : 0;
  if (!m_video.CreateEx(0, L"VideoPlayer", L"", WS_CHILD | WS_VISIBLE,
                        RECT{kContentX, kContentY, width - 6, height - 33}, this, kVideoId))
    return -1;
  m_video.ModifyStyle(WS_TABSTOP, 0);
  return 0;
}

void CDlgVideoPopup::SetVideoSize(int width, int height) {
  if (!GetSafeHwnd()) return;
  if (m_video.GetSafeHwnd())
    m_video.SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(nullptr, 0, 0, width + 6, height + 33, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDlgVideoPopup::OnSize(UINT type, int cx, int cy) {
  CDlgMediaPopup::OnSize(type, cx, cy);
  // A size message can arrive before the child window exists.
  if (m_video.GetSafeHwnd())
    m_video.SetWindowPos(nullptr, 0, 0, cx - 9, cy - 63, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CDlgVideoPopup::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  BOOL handled = CDlgMediaPopup::OnWndMsg(message, wParam, lParam, result);
  // The refresh is routed after the base class has handled the move, and the base's result is
  // returned unchanged.
  if (message == WM_MOVE) CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_REFRESHVIDEOWND, 0, 0);
  return handled;
}

void CDlgVideoPopup::OnCancel() {
  // The stop message goes out before the window is hidden.
  CMessageRouter::GetRouter().RouteMessage(ZEP_DO_BRIOWRAPPER_STOP, 0, 0);
  CDlgMediaPopup::OnCancel();
}

bool CDlgVideoPopup::DrawBackground(gdi::CDC* dc) {
  ExcludeWindowFromClip(this, dc, &m_video);
  return CDlgMediaPopup::DrawBackground(dc);
}
