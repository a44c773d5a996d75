// The GUI thread under Qt: its message queue is drained from Qt's event loop, its waits
// keep Qt's events flowing, input reaches the hook chains, and runtime windows are bound
// to widgets. Only the window layers include this (it brings Qt in).
#pragma once

#include <functional>

#include "platform/win/user.h"

class QWidget;

namespace win::qt {

// Makes the calling thread (the one that owns the QApplication, which must exist) the GUI
// thread: posted and sent messages and timers of its queue are served from Qt's event
// loop; the application-wide input filter feeds the hook chains; the desktop's clipboard
// becomes the runtime's clipboard; the C library's numeric locale is set back to "C" (Qt
// gives it the user's). Calling it again does nothing.
void InstallGuiLoop();
bool IsGuiLoopInstalled();

// The loop's pre-translation step (the application's PreTranslateMessage): true when the
// message was handled and must not be dispatched.
void SetPreTranslate(std::function<bool(MSG&)> preTranslate);
// The same step for a key that reaches a window from the toolkit rather than through the
// queue (every key does): true when it was handled there.
bool PreTranslateToolkitMessage(MSG& msg);

// A nested loop (modal dialogs, menus): Qt's events and the runtime's messages keep being
// served until finished() is true (checked each time WakeNestedLoops is called) or WM_QUIT
// arrives. False when it ended for WM_QUIT, which then ends the outer loops as well.
bool RunNestedLoop(const std::function<bool()>& finished);
void WakeNestedLoops();
// While one exists, Qt's loop does not serve the GUI thread's queue: a widget waiting
// for an answer in a nested loop of its own keeps our messages (and the sends of other
// threads, which wait meanwhile) from re-entering the code that waits. When the last one
// goes the queue is served again.
class QueueHold {
 public:
  QueueHold();
  ~QueueHold();
  QueueHold(const QueueHold&) = delete;
  QueueHold& operator=(const QueueHold&) = delete;
};
// True once WM_QUIT reached the GUI loop.
bool QuitRequested();

// Binds a runtime window to its widget: the runtime's show, enable, bounds, focus and
// order calls reach the widget, and the widget's input reaches the window. The widget's
// visibility is set from WS_VISIBLE and its enabled state from WS_DISABLED.
void BindWidget(HWND hwnd, QWidget* widget);
// The window of a widget or of its nearest bound ancestor; null when none.
HWND HwndOf(const QWidget* widget);
QWidget* WidgetOf(HWND hwnd);

}  // namespace win::qt

class QKeyEvent;

namespace win::qt {

// The window message of a key event as the hook chains heard it (message, virtual key and
// lParam with its repeat, previous-state and transition bits); false for a key without a
// virtual key. WM_SYSKEYDOWN/UP while Alt is held.
bool KeyMessageOf(const QKeyEvent* event, UINT* message, WPARAM* vk, LPARAM* lParam);

}  // namespace win::qt
