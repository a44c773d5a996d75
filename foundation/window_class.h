#pragma once
// Window class names as the program compares them: lower case, because a class may be
// registered in any case and the checks name it in lower case.

#include <string>

#include "platform/win/win.h"

// The lower-case class name of a window (at most 255 characters); empty for no window.
std::wstring LowerClassName(win::HWND window);
