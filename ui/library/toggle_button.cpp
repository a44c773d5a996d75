/*
 * Loads five icons and paints the button with the pair that fits its current state. SetSecondState
 * swaps the pair. DrawFace lends m_icon the plain or lit icon for one paint, and DrawHover repeats
 * that on top of the highlight.
 */
#include "ui/library/toggle_button.h"

#include "ui/library/dialog_support.h"

CGraphicalToggleButton::CGraphicalToggleButton(int first, int second, int firstHighlighted, int secondHighlighted,
                                               int disabled) {
  // This order fixes the indexes used below: 0 and 1 plain, 2 and 3 lit, 4 disabled.
  const int ids[5] = {first, second, firstHighlighted, secondHighlighted, disabled};
  for (int i = 0; i < 5; ++i) m_icons[i] = LoadLibraryIcon(ids[i], 32);
  SetIcon(m_icons[0]);
  SetDisabledIcon(m_icons[4]);
  SetIconPlacement(2, 2, 32, 32);
}

CGraphicalToggleButton::~CGraphicalToggleButton() {
  // The window goes first, while the icons it paints with still exist.
  if (GetSafeHwnd()) DestroyWindow();
  for (gdi::HICON icon : m_icons)
    if (icon) gdi::DestroyIcon(icon);
}

void CGraphicalToggleButton::SetSecondState(bool second) {
  m_second = second;
  SetIcon(m_icons[second ? 1 : 0]);
  if (GetSafeHwnd()) Invalidate();
}

// The owner holds the button; releasing only takes its window down.
void CGraphicalToggleButton::Release() {
  if (GetSafeHwnd()) DestroyWindow();
}

void CGraphicalToggleButton::DrawFace(gdi::CDC* dc, const gdi::CRect& rect, bool pressed, bool focused, bool hover) {
  m_drawnPressed = pressed;
  gdi::HICON normal = m_icons[m_second ? 1 : 0];
  gdi::HICON lit = m_icons[m_second ? 3 : 2];
  // Without a lit icon the plain one stays.
  m_icon = (hover || focused) && lit ? lit : normal;
  CGraphicalButton::DrawFace(dc, rect, pressed, focused, hover);
  m_icon = normal;
}

void CGraphicalToggleButton::DrawHover(gdi::CDC* dc, const gdi::CRect& rect, CButtonColorSet set) {
  CGraphicalButton::DrawHover(dc, rect, set);
  DrawFace(dc, rect, m_drawnPressed, true, true);
}
