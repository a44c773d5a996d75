/*
 * Forwards window calls to replaceable hooks held in one shared WindowSeam. Each wrapper looks its
 * hook up at call time, so a hook installed later takes effect on the next call. A null window or
 * empty hook yields false or nullptr.
 */
#include "ui/widgets/window_seam.h"

#include <cwctype>
#include <string>

#include "foundation/window_class.h"

WindowSeam& GetWindowSeam() {
  static WindowSeam seam;
  return seam;
}

bool SeamInvalidateRect(win::HWND hwnd, const win::RECT* rect, bool erase) {
  // Testing the hook first matters because calling an empty std::function throws. A null rect is
  // passed on.
  auto& hook = GetWindowSeam().invalidateRect;
  return hwnd && hook && hook(hwnd, rect, erase);
}

bool SeamUpdateWindow(win::HWND hwnd) {
  auto& hook = GetWindowSeam().updateWindow;
  return hwnd && hook && hook(hwnd);
}

bool SeamGetClientRect(win::HWND hwnd, win::RECT* rect) {
  auto& hook = GetWindowSeam().getClientRect;
  return hwnd && rect && hook && hook(hwnd, rect);
}

win::HWND SeamGetTopWindow(win::HWND hwnd) {
  auto& hook = GetWindowSeam().getTopWindow;
  return hwnd && hook ? hook(hwnd) : nullptr;
}

win::HWND SeamGetNextWindow(win::HWND hwnd) {
  // Null also stands for a missing hook, so a sibling walk simply ends.
  auto& hook = GetWindowSeam().getNextWindow;
  return hwnd && hook ? hook(hwnd) : nullptr;
}

bool SeamSetWindowSize(win::HWND hwnd, int cx, int cy) {
  auto& hook = GetWindowSeam().setWindowSize;
  return hwnd && hook && hook(hwnd, cx, cy);
}

bool SeamShowWindow(win::HWND hwnd) {
  auto& hook = GetWindowSeam().showWindow;
  return hwnd && hook && hook(hwnd);
}

bool IsEditControl(win::HWND hwnd) { return hwnd && LowerClassName(hwnd) == L"edit"; }
