#include "ui/widgets/dialog_skin.h"

#include "foundation/prompts.h"
#include "platform/mfc/window_look.h"
#include "ui/widgets/toolkit_images.h"

using namespace mfc;

namespace {
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;

// One icon for every dialog's close button, kept for the program's life; tried again
// while the icon cannot be had, so that a later registration still shows it.
gdi::HICON CloseIcon() {
  static gdi::HICON icon = nullptr;
  if (icon) return icon;
  if (gdi::ImageResourcePath(dialog_skin::kCloseIconResource).empty()) RegisterToolkitImages();
  icon = gdi::LoadIconResource(dialog_skin::kCloseIconResource, 16, 16);
  return icon;
}
}  // namespace

namespace dialog_skin {

void Init(CDialog& dialog, CGraphicalDialogPainter& painter, CDefaultToolbarButton& closeButton) {
  painter.SetWindowHandle(dialog.GetSafeHwnd());
  painter.SetTitle(dialog.GetWindowText());
  dialog.ModifyStyle(WS_BORDER | WS_DLGFRAME | DS_MODALFRAME | WS_CAPTION, 0);
  dialog.ModifyStyleEx(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT, 0);
  painter.SetTitleHeight(kTitleHeight);
  UpdateWindowRegion(dialog, closeButton);
  // Background in the title band's colour; hover and focus leave the band showing and
  // outline the button.
  closeButton.SetIcon(CloseIcon());
  closeButton.SetColorSets(8, 9, 9);
  std::wstring text = CPromptAccessEntry("Main").GetPrompt("BtnCloseDilaog", L"Close");
  // Without WS_VISIBLE and WS_TABSTOP: hidden until the dialog shows it, never reached by Tab.
  if (!closeButton.CButton::Create(text.c_str(), WS_CHILD | BS_PUSHBUTTON, CloseButtonRect(dialog), &dialog,
                                   kCloseButtonId))
    return;
  closeButton.Subscribe();
  closeButton.EnableWindow(TRUE);
}

CRect CloseButtonRect(const CWnd& dialog) {
  CRect client;
  dialog.GetClientRect(&client);
  return CRect(client.right - 25, client.top + 7, client.right - 7, client.top + 25);
}

void UpdateWindowRegion(CDialog& dialog, CWnd& closeButton) {
  if (!IsWindow(dialog.GetSafeHwnd()) || !IsWindow(closeButton.GetSafeHwnd())) return;
  CRect client;
  dialog.GetClientRect(&client);
  gdi::HRGN region = gdi::CreateRoundRectRgn(client.left, client.top, client.right + 1, client.bottom + 1,
                                             kCornerEllipse, kCornerEllipse);
  SetWindowRgn(dialog.GetSafeHwnd(), region, TRUE);
  CRect button = CloseButtonRect(dialog);
  // Only moved: brought to the top of the order it would come first under Tab and hide
  // the dialog's own texts from the voice that reads them in order.
  closeButton.SetWindowPos(nullptr, button.left, button.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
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
