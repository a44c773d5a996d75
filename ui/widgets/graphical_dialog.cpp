/*
 * Connects the dialog's messages to the painter and the shared skin functions, keeping only the
 * drag state here. OnInitDialog sets up the look and creates the close button; until that button
 * has a window, the region update made on each resize does nothing.
 */
#include "ui/widgets/graphical_dialog.h"

#include "platform/mfc/controls.h"
#include "ui/widgets/dialog_skin.h"

using namespace mfc;

CGraphicalDialog::CGraphicalDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

CGraphicalDialog::~CGraphicalDialog() {
  // The button's window goes before the dialog's.
  if (m_closeButton.GetSafeHwnd()) m_closeButton.DestroyWindow();
}

bool CGraphicalDialog::DrawBackground(gdi::CDC* dc) { return m_painter.Draw(dc, m_hWnd); }

HBRUSH CGraphicalDialog::OnCtlColor(CDC* dc, CWnd* child, UINT kind) {
  // A read-only edit asks with the static kind, so the child's type is tested as well as the kind.
  if (dynamic_cast<CEdit*>(child) || dynamic_cast<CButton*>(child) || (kind != CTLCOLOR_DLG && kind != CTLCOLOR_STATIC))
    return CDialog::OnCtlColor(dc, child, kind);
  return m_painter.CtlColor(dc, child ? child->GetSafeHwnd() : nullptr, kind);
}

void CGraphicalDialog::SetTitle(const std::wstring& text) { dialog_skin::SetTitle(*this, m_painter, text); }

void CGraphicalDialog::UpdateWindowRegion() { dialog_skin::UpdateWindowRegion(*this, m_closeButton); }

CRect CGraphicalDialog::GetCloseButtonRect() const { return dialog_skin::CloseButtonRect(*this); }

BOOL CGraphicalDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  dialog_skin::Init(*this, m_painter, m_closeButton);
  return FALSE;
}

BOOL CGraphicalDialog::OnEraseBkgnd(CDC* dc) { return DrawBackground(dc) ? TRUE : FALSE; }

void CGraphicalDialog::OnLButtonDown(UINT flags, CPoint point) {
  CDialog::OnLButtonDown(flags, point);
  // Capture keeps the moves coming when the pointer outruns the window.
  SetCapture(m_hWnd);
  m_dragStartX = point.x;
  m_dragStartY = point.y;
  m_dragging = 1;
}

void CGraphicalDialog::OnMouseMove(UINT flags, CPoint point) {
  // Pressed at 40,10 and now at 45,12, the window moves by 5,2, which puts the pointer back at
  // 40,10 in client coordinates.
  if ((flags & MK_LBUTTON) && m_dragging) dialog_skin::MoveBy(*this, point.x - m_dragStartX, point.y - m_dragStartY);
  CDialog::OnMouseMove(flags, point);
}

void CGraphicalDialog::OnLButtonUp(UINT flags, CPoint point) {
  CDialog::OnLButtonUp(flags, point);
  ReleaseCapture();
  m_dragging = 0;
}

void CGraphicalDialog::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  UpdateWindowRegion();
}

BOOL CGraphicalDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == static_cast<int>(dialog_skin::kCloseButtonId)) {
    // Closing by the button takes the same path as cancelling.
    OnCancel();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}
