#pragma once
// The page box of the play-control bar: a drop-down combo of the book's page labels in
// book order, into which a page label may also be typed. Typing keeps the text to what
// begins some label (a character that would match none is taken away at once), and Enter
// on a text that begins a label selects that label and tells the pane.

#include "platform/mfc/controls.h"
#include "ui/widgets/graphical_button.h"

class CPageNumberCombo : public mfc::CComboBox, public CTooltip {
 public:
  CPageNumberCombo() = default;

  win::BOOL PreTranslateMessage(win::MSG* msg) override;
  // The combo's edit text changed (the reflected CBN_EDITUPDATE; the pane hands it on).
  void OnEditUpdate();
  bool IsAccepting() const { return m_accept; }

 private:
  bool m_accept = true;
};
