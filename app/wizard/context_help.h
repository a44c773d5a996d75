#pragma once
// The context help id of a window: wizard pages and the program's dialogs give their
// window their template id, and help opens on that topic.

#include "platform/win/win.h"

void SetWindowContextHelpId(win::HWND window, win::DWORD id);
// The id given here, else the window's own help topic; 0 when it has neither (or the
// window is gone and its handle was not reused).
win::DWORD GetWindowContextHelpId(win::HWND window);
