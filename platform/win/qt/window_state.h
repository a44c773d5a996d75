// The desktop's state of a top-level window, which the runtime's style bits do not follow:
// a window the user minimised through the desktop is minimised only there.
#pragma once

#include "platform/win/user.h"

namespace win::qt {

bool IsMinimized(HWND hwnd);
// Back from the taskbar at the size it had (maximised stays maximised); GUI thread only.
void Unminimize(HWND hwnd);

}  // namespace win::qt
