/*
 * Fetches a window's class name and lower-cases its ASCII letters.
 */
#include "foundation/window_class.h"

#include "foundation/text_functions.h"

std::wstring LowerClassName(win::HWND window) {
  wchar_t name[256] = {};
  win::GetClassNameW(window, name, 255);
  return LowerAscii(name);
}
