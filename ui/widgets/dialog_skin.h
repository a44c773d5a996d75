#pragma once
// What the skinned dialog and the resizable dialog share: the frameless look set up at
// initialisation, the rounded window shape with the close button in its corner, and
// dragging by the dialog's own surface.

#include "platform/mfc/dialog.h"
#include "ui/widgets/dialog_painter.h"
#include "ui/widgets/toolbar_button.h"

namespace dialog_skin {

inline constexpr int kTitleHeight = 30;
inline constexpr int kCornerEllipse = 14;
// The close button in the top right corner sends this command to the dialog.
inline constexpr win::UINT kCloseButtonId = 1051;
inline constexpr int kCloseIconResource = 347;

// The painter takes the window text as its title, the frame and caption go, the close
// button is made hidden in its corner and out of the Tab order.
void Init(mfc::CDialog& dialog, CGraphicalDialogPainter& painter, CDefaultToolbarButton& closeButton);
// The close button's place: 18 by 18 pixels, 7 from the top and right edges.
mfc::CRect CloseButtonRect(const mfc::CWnd& dialog);
// Nothing until both windows exist.
void UpdateWindowRegion(mfc::CDialog& dialog, mfc::CWnd& closeButton);
void SetTitle(mfc::CDialog& dialog, CGraphicalDialogPainter& painter, const std::wstring& text);

// Moves the window by the mouse's distance from where the button went down; the start
// point stays, since the window moves along with the mouse.
void MoveBy(mfc::CWnd& window, int dx, int dy);

}  // namespace dialog_skin
