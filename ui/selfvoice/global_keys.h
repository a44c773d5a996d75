#pragma once
// Global media keys. Keys that other programs have the keyboard for cannot be grabbed here;
// instead the reader offers itself to the desktop as a media player (MPRIS on the session
// bus), so media keys and desktop applets reach it: play/pause, next, previous and stop
// arrive at the target window as message 0x65B with the key's virtual-key code in lParam,
// exactly as the keys would.

#include "platform/win/win.h"

constexpr win::UINT WM_GLOBAL_KEY = 0x65B;

// Registers the reader on the session bus; non-zero on success. 0 when there is no session
// bus (or the name cannot be had): the program then runs without global keys.
int InstallLowLevelKeyHook(win::HWND target);
void UninstallLowLevelKeyHook();
// The bus name taken, for tests and for the about box; empty when not installed.
const char* GlobalKeysBusName();
