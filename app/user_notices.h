#pragma once
// Problems with the user's files that the user must hear of but that come up where nothing
// can be shown: while the main window is made (a damaged library or settings file set
// aside), or in the middle of other work (a reading place that could not be saved while a
// book plays). Notices wait until the main window is up; from then on each new one is told
// from the window's own message loop, never inside the work that met the problem.
// GUI thread only.

#include <string>
#include <vector>

#include "platform/win/win.h"

// The main window's message that tells the waiting notices.
inline constexpr win::UINT kUserNoticeMessage = win::WM_APP + 0x131;

// A notice already waiting with the same text is not added again.
void PostUserNotice(const std::wstring& text);
// The notices waiting, in the order they came; the list is emptied.
std::vector<std::wstring> TakeUserNotices();
// The window notices are posted to from now on (null: none, they wait again).
void SetUserNoticeWindow(win::HWND window);
