// Between a framework window and its widget: Qt events in, window messages out. Private
// to platform/mfc.
#pragma once

#include <QWidget>

#include "platform/gdi/gdi.h"
#include "platform/mfc/wnd.h"

namespace mfc {

// The widget of a window that paints itself through WM_PAINT.
class FrameworkWidget : public QWidget {
 public:
  explicit FrameworkWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
  }
};

void AttachBridge(QWidget* widget, CWnd* wnd);
void DetachBridge(QWidget* widget);
// The window's handlers let the message being delivered pass on to the default.
void NoteDefaulted(CWnd* wnd, UINT message);
// The window's default handling took the message itself: the widget must not act on it too.
void NoteTakenByDefault(UINT message);
// Delivers a message made from a Qt event; true when a handler took it (did not pass it on).
bool DeliverFromToolkit(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// WM_SETFONT on a widget: the font's face, pixel height, weight and style.
void ApplyFont(QWidget* widget, gdi::HFONT font);
BOOL PaintDefaultBackground(CWnd* wnd, gdi::HDC dc);
// The DC provider and the accessibility factory; once.
void InstallFrameworkServices();
// Qt's focus policy for a window's style: tab stops take the focus by Tab and click.
void ApplyFocusPolicy(QWidget* widget, DWORD style);

}  // namespace mfc
