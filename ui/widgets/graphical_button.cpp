/*
 * Turns window messages into hover, focus, pressed and repeat state and paints the button from it.
 * A state change either asks for a repaint or, for the mouse button, marks the background as due,
 * which OnPaint then redraws itself. An enabled button is painted as face, hover, then focus, so a
 * hover or focus set with a filling brush lies over the icon; a disabled one gets only its
 * disabled drawing. CGraphicalButton supplies these drawings from an icon and the numbered colour
 * sets, and passes its tooltip text on as the accessible name.
 */
#include "ui/widgets/graphical_button.h"

#include <QPushButton>

#include "ui/widgets/paint_palette.h"

using gdi::CDC;
using gdi::CRect;

// Every valid set has the same two shadow pens; only the fill differs. Set 8, for example, is
// filled as the dialog title, while 9 falls to the default entry.
CButtonColorSet GetButtonColorSet(int index) {
  CButtonColorSet set;
  // An index outside 0 to 11 returns null members, for which WithSet skips the shape.
  if (index < 0 || index >= 12) return set;
  set.outerPen = GetPalettePen(L"MtoDShadowOuter");
  set.innerPen = GetPalettePen(L"MtoDShadowInner");
  std::wstring fill;
  switch (index) {
    case 0:
    case 1:
    case 2: fill = L"bgMedium"; break;
    case 4:
    case 6:
    case 10: fill = L"bgLight"; break;
    case 8: fill = L"bgDialogTitle"; break;
    default: fill = L"NULL"; break;
  }
  set.fillBrush = GetPaletteBrush(fill);
  set.fillPen = GetPalettePen(fill);
  return set;
}

// ---- CGraphicalButtonBase ----------------------------------------------------------------

QWidget* CGraphicalButtonBase::CreateWidget(QWidget* parent) {
  QWidget* widget = CButton::CreateWidget(parent);
  // Hover needs moves without a pressed button; Enter presses a focused button as Space
  // does, so the keyboard alone reaches every command.
  widget->setMouseTracking(true);
  if (auto* push = qobject_cast<QPushButton*>(widget)) push->setAutoDefault(true);
  return widget;
}

mfc::LRESULT CGraphicalButtonBase::WindowProc(mfc::UINT message, mfc::WPARAM wParam, mfc::LPARAM lParam) {
  switch (message) {
    // Answered here with a repaint alone; CButton does not get this message.
    case win::WM_UPDATEUISTATE: Repaint(); return 0;
    case win::WM_ENABLE:
      // Any change of the enabled state ends a held repeat, so a button disabled by its own
      // command stops ticking. The message still goes on to CButton.
      if (m_repeatTimerId) StopRepeat();
      break;
    default: break;
  }
  return CButton::WindowProc(message, wParam, lParam);
}

// Ends the hold but keeps m_repeatTimerId, which is the setting that turns repeating on, so the
// next press can start again.
void CGraphicalButtonBase::StopRepeat() {
  KillTimer(static_cast<win::UINT_PTR>(m_repeatTimerId));
  if (mfc::GetCapture()) mfc::ReleaseCapture();
  // With the capture gone the release is not a click: the repeats were the clicks.
  if (auto* button = Button(); button && button->isDown()) button->setDown(false);
  m_pushed = false;
  m_repeatCount = 0;
}

void CGraphicalButtonBase::OnPaint() {
  gdi::CPaintDC dc(this);
  // Mouse press and release change the icon's offset without calling Repaint, so the background is
  // redrawn here first to cover the icon at its former place.
  if (m_erasePending) {
    OnEraseBkgnd(&dc);
    m_erasePending = false;
  }
  CRect rect;
  GetClientRect(&rect);
  if (IsWindowEnabled()) {
    DrawFace(&dc, rect, m_pressed, m_focused, m_hover);
    if (m_hover) DrawHover(&dc, rect, GetButtonColorSet(m_hoverSet));
    if (m_focused) DrawFocus(&dc, rect, GetButtonColorSet(m_focusSet));
  } else {
    DrawDisabled(&dc, rect);
  }
}

win::BOOL CGraphicalButtonBase::OnEraseBkgnd(CDC* dc) {
  CRect rect;
  GetClientRect(&rect);
  DrawButtonBackground(dc, rect, GetButtonColorSet(m_backgroundSet));
  return win::TRUE;
}

void CGraphicalButtonBase::OnMouseMove(mfc::UINT, gdi::CPoint) {
  // Leave tracking ends once it has reported, so it is requested again on each entry; the flag
  // keeps further moves from requesting it or repainting.
  if (!m_hover) {
    m_hover = true;
    mfc::TRACKMOUSEEVENT track;
    track.dwFlags = mfc::TME_LEAVE;
    track.hwndTrack = m_hWnd;
    mfc::TrackMouseEvent(&track);
    Repaint();
  }
  Default();
}

void CGraphicalButtonBase::OnMouseLeave() {
  if (m_hover) {
    m_hover = false;
    Repaint();
  }
  Default();
}

void CGraphicalButtonBase::OnSetFocus(mfc::CWnd*) {
  if (!m_focused) {
    m_focused = true;
    Repaint();
  }
  Default();
}

void CGraphicalButtonBase::OnKillFocus(mfc::CWnd*) {
  if (m_focused) {
    m_focused = false;
    Repaint();
  }
  Default();
}

void CGraphicalButtonBase::OnLButtonDown(mfc::UINT, gdi::CPoint) {
  m_pressed = true;
  m_erasePending = true;
  // The first click goes out on the press itself. With a delay of 400 and an interval of 100,
  // clicks follow at 0, 400, 500 and 600 ms while the button is held.
  if (m_repeatTimerId) {
    NotifyParentCommand(mfc::BN_CLICKED);
    SetTimer(static_cast<win::UINT_PTR>(m_repeatTimerId), static_cast<win::UINT>(m_initialDelay));
    m_repeatCount = 1;
  }
  Default();
}

void CGraphicalButtonBase::OnLButtonUp(mfc::UINT, gdi::CPoint) {
  m_pressed = false;
  m_erasePending = true;
  // Must come before Default, so that the default handling finds the button already up and adds no
  // click to the repeats.
  if (m_repeatTimerId) StopRepeat();
  Default();
}

void CGraphicalButtonBase::OnKeyDown(mfc::UINT vk, mfc::UINT, mfc::UINT) {
  // A held key sends this message over and over; only the first one changes the state and
  // repaints.
  if (vk == static_cast<mfc::UINT>(win::VK_SPACE) && !m_pressed) {
    m_pressed = true;
    Repaint();
  }
  Default();
}

void CGraphicalButtonBase::OnKeyUp(mfc::UINT, mfc::UINT, mfc::UINT) {
  if (m_pressed) {
    m_pressed = false;
    Repaint();
  }
  Default();
}

void CGraphicalButtonBase::OnTimer(mfc::UINT_PTR) {
  // A disabled button sends no command, even from a tick already queued.
  if (!IsWindowEnabled() || !((GetState() & mfc::BST_PUSHED) || m_pressed)) return;
  if (m_repeatTimerId) {
    // Setting the same id again replaces the initial delay with the shorter or longer repeat
    // interval.
    SetTimer(static_cast<win::UINT_PTR>(m_repeatTimerId), static_cast<win::UINT>(m_repeatInterval));
    ++m_repeatCount;
  }
  NotifyParentCommand(mfc::BN_CLICKED);
  Default();
}

// ---- CGraphicalButton --------------------------------------------------------------------

namespace {

// Selects the set's brush and pen for one shape and puts the DC's own back afterwards.
template <class Draw>
void WithSet(CDC* dc, gdi::CBrush* brush, gdi::CPen* pen, Draw draw) {
  // A set without brush or pen leaves the DC untouched.
  if (!brush || !pen) return;
  gdi::CBrush* oldBrush = dc->SelectObject(brush);
  gdi::CPen* oldPen = dc->SelectObject(pen);
  draw();
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
}

}  // namespace

void CGraphicalButton::DrawFace(CDC* dc, const CRect&, bool pressed, bool, bool) {
  if (!m_icon) return;
  // With the icon at 3,3 and the default offset of 2,2, a pressed button shows it at 5,5.
  int x = m_iconX + (pressed ? m_pressedOffsetX : 0);
  int y = m_iconY + (pressed ? m_pressedOffsetY : 0);
  gdi::DrawIconEx(dc->GetSafeHdc(), x, y, m_icon, m_iconWidth, m_iconHeight, 0, nullptr, gdi::DI_NORMAL);
}

void CGraphicalButton::DrawDisabled(CDC* dc, const CRect&) {
  // The normal icon is no substitute: without a disabled icon, only the background shows.
  if (!m_disabledIcon) return;
  gdi::DrawIconEx(dc->GetSafeHdc(), m_iconX, m_iconY, m_disabledIcon, m_iconWidth, m_iconHeight, 0, nullptr,
                  gdi::DI_NORMAL);
}

void CGraphicalButton::DrawButtonBackground(CDC* dc, const CRect& rect, CButtonColorSet set) {
  // Pen and brush carry the same palette name, so the rectangle gets no edge of a different
  // colour.
  WithSet(dc, set.fillBrush, set.fillPen, [&] { dc->Rectangle(&rect); });
}

void CGraphicalButton::DrawHover(CDC* dc, const CRect& rect, CButtonColorSet set) {
  WithSet(dc, set.fillBrush, set.outerPen, [&] { dc->RoundRect(&rect, gdi::CPoint(10, 10)); });
}

void CGraphicalButton::DrawFocus(CDC* dc, const CRect& rect, CButtonColorSet set) { DrawHover(dc, rect, set); }

void CGraphicalButton::SetTooltipText(const std::wstring& text) {
  SetText(text);
  // A button with its own window text keeps that as its name. Before the window exists the text is
  // only stored, and CreateWidget applies it under the same condition.
  if (m_hWnd && GetWindowTextLength() == 0) SetAccessibleName(text);
}

QWidget* CGraphicalButton::CreateWidget(QWidget* parent) {
  QWidget* widget = CGraphicalButtonBase::CreateWidget(parent);
  if (widget && GetWindowTextLength() == 0 && !GetText().empty())
    widget->setAccessibleName(QString::fromStdWString(GetText()));
  return widget;
}
