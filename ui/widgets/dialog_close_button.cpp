/*
 * Draws the button by hand and turns mouse, keyboard and BM_CLICK input into one WM_COMMAND for
 * the parent; each of these paths ends in Click. The hot flag, together with the focus, selects
 * the look in OnPaint, while the pressed flag links a button release to the press before it.
 */
#include "ui/widgets/dialog_close_button.h"

#include "foundation/prompts.h"
#include "platform/mfc/controls.h"
#include "ui/widgets/paint_palette.h"

using namespace mfc;

CDialogCloseButton::~CDialogCloseButton() {
  if (m_icon) gdi::DestroyIcon(m_icon);
}

bool CDialogCloseButton::CreateFor(CDialog* dialog, const CRect& rect) {
  // The icon is loaded once and kept until the destructor frees it. A failed load is no error,
  // since OnPaint can draw a cross instead.
  if (!m_icon) m_icon = gdi::LoadIconResource(kIconResource, 16, 16);
  std::wstring text = CPromptAccessEntry("Main").GetPrompt("BtnCloseDilaog", L"Close");
  if (!CreateEx(0, L"button", text.c_str(), WS_CHILD, rect, dialog, kControlId)) return false;
  ModifyStyle(WS_TABSTOP, 0);
  EnableWindow(TRUE);
  return true;
}

// Returning TRUE stops the default erase, so the button does not flash before OnPaint draws.
BOOL CDialogCloseButton::OnEraseBkgnd(CDC*) { return TRUE; }

void CDialogCloseButton::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  gdi::HDC hdc = dc.GetSafeHdc();
  bool outlined = m_hot || GetFocus() == this;
  // Colour set 8 fills with the title band's colour; set 9 leaves the band showing and
  // draws an outline instead.
  if (!outlined) {
    if (gdi::CBrush* title = GetPaletteBrush(L"bgDialogTitle")) gdi::FillRect(hdc, &client, *title);
  } else if (gdi::CPen* pen = GetPalettePen(L"MtoDShadowOuter")) {
    gdi::HPEN oldPen = gdi::SelectObject(hdc, static_cast<gdi::HPEN>(*pen));
    // The null brush keeps Rectangle from filling, so just the outline is drawn.
    gdi::HGDIOBJ oldBrush = gdi::SelectObject(hdc, gdi::GetStockObject(gdi::NULL_BRUSH));
    gdi::Rectangle(hdc, client.left, client.top, client.right, client.bottom);
    gdi::SelectObject(hdc, oldBrush);
    gdi::SelectObject(hdc, oldPen);
  }
  // Centres the 16-pixel icon: a client width of 20 gives x = 2.
  int x = (client.Width() - 16) / 2;
  int y = (client.Height() - 16) / 2;
  if (m_icon) {
    gdi::DrawIconEx(hdc, x, y, m_icon, 16, 16, 0, nullptr, 0);
  } else if (gdi::CPen* pen = GetPalettePen(L"dialogTitleText")) {
    // Without the icon file a drawn cross says the same.
    gdi::HPEN oldPen = gdi::SelectObject(hdc, static_cast<gdi::HPEN>(*pen));
    // LineTo leaves out its end point, so the strokes run from (4,4) to (12,12) and from (12,4) to
    // (4,12), which makes the cross symmetric.
    gdi::MoveToEx(hdc, x + 4, y + 4, nullptr);
    gdi::LineTo(hdc, x + 13, y + 13);
    gdi::MoveToEx(hdc, x + 12, y + 4, nullptr);
    gdi::LineTo(hdc, x + 3, y + 13);
    gdi::SelectObject(hdc, oldPen);
  }
}

// SendMessage returns after the parent has handled the command, which may close the dialog, so
// callers do nothing with the button afterwards.
void CDialogCloseButton::Click() {
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(kControlId), static_cast<int>(BN_CLICKED)),
                        reinterpret_cast<LPARAM>(m_hWnd));
}

void CDialogCloseButton::OnLButtonDown(UINT, CPoint) {
  m_pressed = true;
  // The capture brings the release here even when the mouse has left the button by then.
  SetCapture(m_hWnd);
}

void CDialogCloseButton::OnLButtonUp(UINT, CPoint point) {
  // The flag is cleared before Click runs. A release outside the client area cancels the press.
  bool wasPressed = m_pressed;
  m_pressed = false;
  ReleaseCapture();
  CRect client;
  GetClientRect(&client);
  if (wasPressed && client.PtInRect(point)) Click();
}

void CDialogCloseButton::OnMouseMove(UINT, CPoint) {
  // A leave request is used up by one WM_MOUSELEAVE, so it is made once per entry; OnMouseLeave
  // clears the flag and the next move asks again.
  if (m_hot) return;
  m_hot = true;
  TRACKMOUSEEVENT track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = m_hWnd;
  TrackMouseEvent(&track);
  Invalidate();
}

void CDialogCloseButton::OnMouseLeave() {
  m_hot = false;
  Invalidate();
}

void CDialogCloseButton::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_SPACE || vk == VK_RETURN) {
    Click();
    return;
  }
  CWnd::OnKeyDown(vk, repeat, flags);
}

// The focus is part of the outlined look, so gaining or losing it needs a repaint.
void CDialogCloseButton::OnSetFocus(CWnd*) { Invalidate(); }
void CDialogCloseButton::OnKillFocus(CWnd*) { Invalidate(); }

BOOL CDialogCloseButton::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The dialog manager presses a focused push button with BM_CLICK.
  if (message == BM_CLICK) {
    Click();
    *result = 0;
    return TRUE;
  }
  return CWnd::OnWndMsg(message, wParam, lParam, result);
}
