#pragma once
// The book view's context menu: copy, select, play, find, search, bookmark and where-am-I,
// each with the names of its keys, opened where the book pane says (the keyboard user has
// no pointer position). GUI thread only.

#include "platform/mfc/wnd.h"

// Runs the menu at the screen point, owned by the window, and routes the chosen command's
// message; 0 when the menu was dismissed, else the chosen item's id.
win::UINT ShowBookContextMenu(win::POINT screen, mfc::CWnd* owner);
