#pragma once
// The application shell's modal-focus calls, as far as the skinned toolkit needs them
// before the shell exists: synchronised playback stops through the router, and the
// keyboard hook's modal flag (which also keeps self-voicing from acting on the keys of the
// program's hotkeys) is held while any modal dialog runs.

#include "platform/win/win.h"

// Stops synchronised playback, suspends the hotkeys and gives the window with the focus.
win::HWND BeginModalFocus();
// Gives the focus window the focus (when given); the hotkeys come back when no other
// modal dialog is still running.
void EndModalFocus(win::HWND dialog, win::HWND focus);
// The keyboard hook's modal flag: true while hotkeys and self-voicing of keys are held back.
bool IsKeyboardHookModal();
