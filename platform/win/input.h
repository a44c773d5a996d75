// How the GUI layer feeds input to the runtime: the key table behind GetKeyState and the
// keyboard, mouse and focus hook chains. Not for the program's own code.
#pragma once

#include "platform/win/user.h"

namespace win::input {

// Records a key going down or up (a left or right modifier also moves the generic key);
// returns whether the key was down before, which is bit 30 of its message.
bool NoteKey(int vk, bool down);
// Forgets every pressed key (the program lost the keyboard).
void ResetKeys();
// Sets Shift, Ctrl and Alt (VK_SHIFT, VK_CONTROL, VK_MENU) to what the toolkit says is held
// now; a value below 0 leaves that key as it is. A release the program never saw (it went to
// a window a modal dialog had just blocked, or to another program) would otherwise leave its
// key held for every key after. Counts no press.
void MatchModifiers(int shift, int ctrl, int alt);
// The lParam of a key message: repeat count, scan code, extended key, Alt held (context
// code), previous state and transition bits, as a 32-bit value sign-extended.
LPARAM MakeKeyLParam(int repeat, int scanCode, bool extended, bool altDown, bool wasDown, bool up);
// Runs the calling thread's WH_KEYBOARD chain; true when a hook ate the key.
bool FeedKeyboardHooks(int vk, LPARAM lParam);
// Runs the WH_MOUSE chain for a mouse message at a screen point over a window.
bool FeedMouseHooks(UINT message, POINT screen, HWND hwnd);
// Runs the WH_CBT chain with HCBT_SETFOCUS; true when a hook answered non-zero.
bool FeedFocusHooks(HWND gaining, HWND losing);
// The toolkit moved the focus by itself (a click, its own Tab handling): the runtime
// records it and sends WM_KILLFOCUS / WM_SETFOCUS without moving the toolkit's focus back.
void FocusChangedByToolkit(HWND gaining);
// The toolkit activated a top-level window.
void ActivatedByToolkit(HWND hwnd);

}  // namespace win::input
