/*
 * Paints an icon button by hand and turns mouse and keyboard input into the WM_COMMAND a native
 * button would send its parent. A press sets m_pressed and captures the mouse, and the release
 * clears both before it decides whether to click. Input and focus handlers only invalidate; the
 * drawing itself happens in OnPaint, which reads the pressed flag and the current focus.
 */
#include "ui/widgets/pane_button.h"

using win::BOOL;
using win::DWORD;
using win::POINT;
using win::RECT;
using win::SIZE;
using win::UINT;
using win::MSG;
using win::TRUE;
using win::FALSE;

#include "platform/gdi/gdi.h"
#include "ui/widgets/paint_palette.h"

BOOL CPaneButton::Create(const std::wstring& caption, DWORD style, const RECT& rect, mfc::CWnd* parent, UINT id) {
  // The class name and owner-drawn style make screen readers hear a button.
  return CreateEx(0, L"button", caption.c_str(), style | 0x0B /* BS_OWNERDRAW */, rect, parent, id);
}

void CPaneButton::SetIcon(gdi::HICON icon) {
  m_icon = icon;
  if (m_hWnd) Invalidate();
}

void CPaneButton::OnPaint() {
  gdi::CPaintDC dc(this);
  gdi::CRect r;
  GetClientRect(&r);
  // OnEraseBkgnd does nothing, so this fill is what removes the previous icon position and focus
  // frame.
  dc.FillRect(&r, GetPaletteBrush(L"toolbar_background"));
  if (m_icon) {
    // A pressed icon moves one pixel right and down: in a 24 pixel wide button it covers 1 to 23,
    // then 2 to 24.
    int offset = m_pressed ? 2 : 1;
    dc.DrawIconEx(offset, offset, m_icon, r.Width() - 2, r.Height() - 2);
  }
  if (GetFocus() == this) {
    CPaletteSelection selection;
    SelectPalettePen(L"tab_focus_sel", selection, &dc);
    // Without the hollow brush RoundRect would fill its inside and cover the icon.
    dc.SelectStockObject(gdi::NULL_BRUSH);
    dc.RoundRect(1, 1, r.right - 1, r.bottom - 1, 6, 6);
    RestorePaletteSelection(selection, &dc);
  }
}

void CPaneButton::Click() {
  if (mfc::CWnd* parent = GetParent())
    parent->SendMessage(win::WM_COMMAND, mfc::MAKEWPARAM(GetDlgCtrlID(), 0 /* BN_CLICKED */),
                        reinterpret_cast<mfc::LPARAM>(m_hWnd));
}

void CPaneButton::OnLButtonDown(UINT, gdi::CPoint) {
  m_pressed = true;
  // Capture brings the release here even when the pointer has left the button.
  mfc::SetCapture(m_hWnd);
  Invalidate();
}

void CPaneButton::OnLButtonUp(UINT, gdi::CPoint point) {
  if (!m_pressed) return;
  m_pressed = false;
  mfc::ReleaseCapture();
  Invalidate();
  gdi::CRect r;
  GetClientRect(&r);
  // Letting go outside the button cancels the click.
  if (r.PtInRect(point)) Click();
}

void CPaneButton::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == win::VK_SPACE || vk == win::VK_RETURN) return Click();
  CWnd::OnKeyDown(vk, repeat, flags);
}

void CPaneButton::OnSetFocus(mfc::CWnd* old) {
  Invalidate();
  CWnd::OnSetFocus(old);
}

void CPaneButton::OnKillFocus(mfc::CWnd* next) {
  Invalidate();
  CWnd::OnKillFocus(next);
}
