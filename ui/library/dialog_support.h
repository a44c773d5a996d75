#pragma once
// What the library's windows share: their numbered icons, the message box they ask the
// user with (replaceable, so a test can answer it), and creating labelled controls.

#include <functional>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/mfc/controls.h"

// The icon <id>.svg of the shared data folder's "icons" folder at the size; null when
// there is none (the control then draws without it).
gdi::HICON LoadLibraryIcon(int id, int size);

using LibraryMessageBoxFn =
    std::function<int(win::HWND owner, const std::wstring& text, const std::wstring& caption, win::UINT style)>;
// Replaces the message box; returns the previous one. Empty: the painted message box.
LibraryMessageBoxFn SetLibraryMessageBox(LibraryMessageBoxFn function);
int LibraryMessageBox(win::HWND owner, const std::wstring& text, const std::wstring& caption, win::UINT style);

// Creates a child control with the text as its accessible name as well.
void CreateLabel(mfc::CStatic& label, const std::wstring& text, const mfc::RECT& rect, mfc::CWnd* parent,
                 mfc::UINT id = 0xFFFF);
void CreateEditFor(mfc::CEdit& edit, const std::wstring& accessibleName, mfc::DWORD style, const mfc::RECT& rect,
                   mfc::CWnd* parent, mfc::UINT id);
void CreatePushButton(mfc::CButton& button, const std::wstring& text, const mfc::RECT& rect, mfc::CWnd* parent,
                      mfc::UINT id, bool isDefault = false);
// The text without the ampersands that mark access keys ("&&" keeps one).
std::wstring WithoutAccessKeys(const std::wstring& text);
