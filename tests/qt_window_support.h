#pragma once
// Window activation for GUI tests. Without a window manager a request to activate a
// window can come before the window is mapped and be lost, and a busy machine maps late:
// keys sent then reach no focused control. The request is repeated until it holds.

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

namespace tgtest {

// Makes the widget's top-level window the active one; false when it did not become
// active within the time.
inline bool ActivateWindowOf(QWidget* widget, int ms = 10000) {
  if (!widget) return false;
  QWidget* top = widget->window();
  QElapsedTimer timer;
  timer.start();
  while (QApplication::activeWindow() != top) {
    if (timer.elapsed() > ms) return false;
    top->raise();
    top->activateWindow();
    if (QWindow* handle = top->windowHandle()) handle->requestActivate();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Waits until the widget has the keyboard focus (its window active); false on time-out.
inline bool WaitForFocus(QWidget* widget, int ms = 10000) {
  if (!ActivateWindowOf(widget, ms)) return false;
  QElapsedTimer timer;
  timer.start();
  while (QApplication::focusWidget() != widget) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace tgtest
