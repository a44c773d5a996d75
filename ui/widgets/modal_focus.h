#pragma once
// The application shell's modal-focus calls, as far as the skinned toolkit needs them
// before the shell exists: synchronised playback stops through the router, and the
// keyboard hook's modal flag (which also keeps self-voicing from acting on the keys of the
// program's hotkeys) is held while any modal dialog runs.

#include "platform/win/win.h"

// Stops synchronised playback, suspends the hotkeys and gives the window with the focus
// (which also becomes the main window's saved focus window).
win::HWND BeginModalFocus();
// Gives the focus window the focus (when given); the hotkeys come back when no other
// modal dialog is still running.
void EndModalFocus(win::HWND dialog, win::HWND focus);
// The keyboard hook's modal flag: true while hotkeys and self-voicing of keys are held back.
bool IsKeyboardHookModal();

// Where the shell keeps the keyboard hook's modal flag and the main window's saved focus
// window; either may be null (no hook installed, no main window). The flag's owner clears
// the pointer before the flag goes.
void SetModalFocusTargets(bool* keyboardModal, win::HWND* savedFocus);
