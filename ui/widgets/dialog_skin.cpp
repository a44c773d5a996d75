#include "ui/widgets/dialog_skin.h"

#include "platform/mfc/window_look.h"

using namespace mfc;

namespace {
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
}  // namespace

namespace dialog_skin {

void Init(CDialog& dialog, CGraphicalDialogPainter& painter, CDialogCloseButton& closeButton) {
  painter.SetWindowHandle(dialog.GetSafeHwnd());
  painter.SetTitle(dialog.GetWindowText());
  dialog.ModifyStyle(WS_BORDER | WS_DLGFRAME | DS_MODALFRAME | WS_CAPTION, 0);
  dialog.ModifyStyleEx(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT, 0);
  painter.SetTitleHeight(kTitleHeight);
  UpdateWindowRegion(dialog, closeButton);
  closeButton.CreateFor(&dialog, CloseButtonRect(dialog));
}

CRect CloseButtonRect(const CWnd& dialog) {
  CRect client;
  dialog.GetClientRect(&client);
  return CRect(client.right - 25, client.top + 7, client.right - 7, client.top + 25);
}

void UpdateWindowRegion(CDialog& dialog, CDialogCloseButton& closeButton) {
  if (!IsWindow(dialog.GetSafeHwnd()) || !IsWindow(closeButton.GetSafeHwnd())) return;
  CRect client;
  dialog.GetClientRect(&client);
  gdi::HRGN region = gdi::CreateRoundRectRgn(client.left, client.top, client.right + 1, client.bottom + 1,
                                             kCornerEllipse, kCornerEllipse);
  SetWindowRgn(dialog.GetSafeHwnd(), region, TRUE);
  CRect button = CloseButtonRect(dialog);
  closeButton.SetWindowPos(nullptr, button.left, button.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void SetTitle(CDialog& dialog, CGraphicalDialogPainter& painter, const std::wstring& text) {
  painter.SetTitle(text);
  dialog.SetWindowText(text);
  CRect band;
  dialog.GetClientRect(&band);
  band.bottom = band.top + painter.GetTitleHeight();
  dialog.InvalidateRect(&band, TRUE);
}

void MoveBy(CWnd& window, int dx, int dy) {
  CRect r;
  window.GetWindowRect(&r);
  window.SetWindowPos(nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace dialog_skin
