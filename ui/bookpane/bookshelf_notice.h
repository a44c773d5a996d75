#pragma once
// The outside bookshelf program hears of every book the reader opens: a WM_COPYDATA to its
// window (class and title "TomegliderBookshelf") carrying the path as UTF-16 bytes, with
// the number 1692 as its record kind. Only bytes cross to the other process.

#include <string>

#include "platform/win/win.h"

constexpr win::ULONG_PTR kBookshelfNoticeKind = 1692;

// False when there is no such window or the notice could not be sent.
bool NotifyBookshelfWindow(const std::wstring& path, win::HWND sender);
