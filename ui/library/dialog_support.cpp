/*
 * Gives the library's windows their icons, message boxes and child controls. The replaceable
 * message box is shared by the whole process under a mutex; while it is empty, the graphical one
 * asks instead. Edits and buttons get accessible names stripped of access-key markers.
 */
#include "ui/library/dialog_support.h"

#include <mutex>

#include "platform/shell/folders.h"
#include "ui/widgets/message_box.h"

namespace {
std::mutex g_boxMutex;
LibraryMessageBoxFn g_box;
}  // namespace

gdi::HICON LoadLibraryIcon(int id, int size) {
  return gdi::LoadIconFile(shell::GetCommonDataFolder() + L"/icons/" + std::to_wstring(id) + L".svg", size, size);
}

LibraryMessageBoxFn SetLibraryMessageBox(LibraryMessageBoxFn function) {
  std::lock_guard lock(g_boxMutex);
  // The parameter now holds the previous function, which a caller can pass back in to restore it.
  std::swap(g_box, function);
  return function;
}

int LibraryMessageBox(win::HWND owner, const std::wstring& text, const std::wstring& caption, win::UINT style) {
  LibraryMessageBoxFn box;
  {
    // Only the copy is made under the lock: a box that itself calls SetLibraryMessageBox would
    // otherwise deadlock.
    std::lock_guard lock(g_boxMutex);
    box = g_box;
  }
  return box ? box(owner, text, caption, style) : ShowGraphicalMessageBox(owner, text, caption, style);
}

std::wstring WithoutAccessKeys(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&') {
      // Keeps the second ampersand of a pair and steps past it, so "R&&D &Open" becomes "R&D
      // Open"; a lone one at the end is dropped.
      if (i + 1 < text.size() && text[i + 1] == L'&') out += text[++i];
      continue;
    }
    out += text[i];
  }
  return out;
}

void CreateLabel(mfc::CStatic& label, const std::wstring& text, const mfc::RECT& rect, mfc::CWnd* parent,
                 mfc::UINT id) {
  label.Create(text.c_str(), mfc::WS_CHILD | mfc::WS_VISIBLE, rect, parent, id);
}

void CreateEditFor(mfc::CEdit& edit, const std::wstring& accessibleName, mfc::DWORD style, const mfc::RECT& rect,
                   mfc::CWnd* parent, mfc::UINT id) {
  edit.Create(mfc::WS_CHILD | mfc::WS_VISIBLE | mfc::WS_TABSTOP | style, rect, parent, id);
  edit.SetAccessibleName(WithoutAccessKeys(accessibleName));
}

void CreatePushButton(mfc::CButton& button, const std::wstring& text, const mfc::RECT& rect, mfc::CWnd* parent,
                      mfc::UINT id, bool isDefault) {
  button.Create(
      text.c_str(),
      mfc::WS_CHILD | mfc::WS_VISIBLE | mfc::WS_TABSTOP | (isDefault ? mfc::BS_DEFPUSHBUTTON : mfc::BS_PUSHBUTTON),
      rect, parent, id);
  button.SetAccessibleName(WithoutAccessKeys(text));
}
