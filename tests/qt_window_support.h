#pragma once
// Window activation for GUI tests. Without a window manager a request to activate a
// window can come before the window is mapped and be lost, and a busy machine maps late:
// keys sent then reach no focused control. The request is repeated until it holds.

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

#include "test_wait.h"

namespace tgtest {

// Runs the event loop until the condition holds; false when the (scaled) time ran out
// first.
inline bool SpinUntil(const std::function<bool()>& condition, int ms = kEventWaitMs) {
  const int bound = ScaledMs(ms);
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > bound) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}
inline bool SpinUntil(const std::function<bool()>& condition, std::chrono::milliseconds time) {
  return SpinUntil(condition, static_cast<int>(time.count()));
}

// Makes the widget's top-level window the active one; false when it did not become
// active within the time.
inline bool ActivateWindowOf(QWidget* widget, int ms = kEventWaitMs) {
  if (!widget) return false;
  QWidget* top = widget->window();
  return SpinUntil(
      [top] {
        if (QApplication::activeWindow() == top) return true;
        top->raise();
        top->activateWindow();
        if (QWindow* handle = top->windowHandle()) handle->requestActivate();
        return false;
      },
      ms);
}

// Waits until the widget has the keyboard focus (its window active); false on time-out.
inline bool WaitForFocus(QWidget* widget, int ms = kEventWaitMs) {
  return ActivateWindowOf(widget, ms) && SpinUntil([widget] { return QApplication::focusWidget() == widget; }, ms);
}

}  // namespace tgtest
