#pragma once
// The window calls the skinned toolkit makes before the window framework answers them
// itself. The window layer installs the hooks; without them each call fails harmlessly
// (nothing is invalidated, no client rectangle is known, no child is found).

#include <functional>

#include "platform/win/win.h"

struct WindowSeam {
  // InvalidateRect (none: the whole client area).
  std::function<bool(win::HWND, const win::RECT*, bool erase)> invalidateRect;
  std::function<bool(win::HWND)> updateWindow;
  std::function<bool(win::HWND, win::RECT*)> getClientRect;
  // The top child, and the next window in Z order (GW_HWNDNEXT).
  std::function<win::HWND(win::HWND)> getTopWindow;
  std::function<win::HWND(win::HWND)> getNextWindow;
  // Resizes without moving, without a Z-order change and without activating.
  std::function<bool(win::HWND, int cx, int cy)> setWindowSize;
  std::function<bool(win::HWND)> showWindow;
};

WindowSeam& GetWindowSeam();

bool SeamInvalidateRect(win::HWND hwnd, const win::RECT* rect, bool erase);
bool SeamUpdateWindow(win::HWND hwnd);
bool SeamGetClientRect(win::HWND hwnd, win::RECT* rect);
win::HWND SeamGetTopWindow(win::HWND hwnd);
win::HWND SeamGetNextWindow(win::HWND hwnd);
bool SeamSetWindowSize(win::HWND hwnd, int cx, int cy);
bool SeamShowWindow(win::HWND hwnd);
// Whether the window is an edit control (its class name is "edit").
bool IsEditControl(win::HWND hwnd);
