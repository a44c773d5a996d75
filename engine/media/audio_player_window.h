#pragma once
// The hidden windows through which the audio player and the recorder receive their
// device's notifications on the thread that owns them.

#include "platform/win/win.h"

// A window of a class registered once under `className`, whose messages go to
// `procedure`; a child of `parent` when one is given, a pop-up otherwise.
win::HWND CreateHiddenMediaWindow(const wchar_t* className, const wchar_t* title, win::HWND parent, win::UINT_PTR id,
                                  win::WNDPROC procedure);
