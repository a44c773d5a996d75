// What shapes a window beyond its widget: its window region, the cursor over it and the
// desktop's standard icons. Where the platform cannot shape a top-level window (a bare X
// server), the mask still clips what the window paints, so the corners look right.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

namespace mfc {

// Hands the region to the window, which owns it from then on; none removes the shape.
int SetWindowRgn(win::HWND hwnd, gdi::HRGN region, win::BOOL redraw);
// A copy of the window's region in its own coordinates; ERROR (0) when it has none.
int GetWindowRgn(win::HWND hwnd, gdi::HRGN region);

struct CursorTag;
using HCURSOR = const CursorTag*;
// Published ids of the system cursors the program uses.
inline constexpr int IDC_ARROW = 32512;
inline constexpr int IDC_SIZENWSE = 32642;
inline constexpr int IDC_SIZEWE = 32644;
inline constexpr int IDC_SIZENS = 32645;
// System cursors only (module none): a cursor handle for the id, none for an unknown id.
HCURSOR LoadCursor(win::HINSTANCE module, int id);
// The cursor shown over the window; returns the one it replaces (the arrow at first).
HCURSOR SetCursor(win::HWND hwnd, HCURSOR cursor);
HCURSOR GetCursor(win::HWND hwnd);

// The desktop's standard icons (module none).
inline constexpr int IDI_HAND = 32513;
inline constexpr int IDI_QUESTION = 32514;
inline constexpr int IDI_EXCLAMATION = 32515;
inline constexpr int IDI_ASTERISK = 32516;
// A shared icon: never destroyed by the caller.
gdi::HICON LoadIcon(win::HINSTANCE module, int id);

// A picture from the bytes of a complete image file (BMP, JPEG, PNG, SVG, ...); none when
// the bytes are not a picture the toolkit reads.
gdi::HBITMAP LoadImageFromBytes(const std::string& bytes);

}  // namespace mfc
