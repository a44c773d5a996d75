#pragma once
// A painted button with two states (play / pause, record / stop), each with its own
// icon and highlighted icon, and a disabled icon.

#include "ui/widgets/graphical_button.h"

class CGraphicalToggleButton : public CGraphicalButton {
 public:
  // Icon numbers: first state, second state, first highlighted, second highlighted,
  // disabled.
  CGraphicalToggleButton(int first, int second, int firstHighlighted, int secondHighlighted, int disabled);
  ~CGraphicalToggleButton() override;

  void SetSecondState(bool second);
  bool IsSecondState() const { return m_second; }
  void Release() override;

  void DrawFace(gdi::CDC* dc, const gdi::CRect& rect, bool pressed, bool focused, bool hover) override;
  // The highlight (of the pointer over it, or of the focus) lies under the icon: drawn over
  // it, the highlight's fill left an empty square where the icon was.
  void DrawHover(gdi::CDC* dc, const gdi::CRect& rect, CButtonColorSet set) override;

 private:
  gdi::HICON m_icons[5] = {};
  bool m_second = false;
  bool m_drawnPressed = false;
};
