#pragma once
// The context help id of a window: wizard pages and the program's dialogs give their
// window their template id, and help opens on that topic.

#include "platform/win/win.h"

void SetWindowContextHelpId(win::HWND window, win::DWORD id);
// 0 when none was given (or the window is gone and its handle was not reused).
win::DWORD GetWindowContextHelpId(win::HWND window);
