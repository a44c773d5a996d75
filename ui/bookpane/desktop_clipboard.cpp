/*
 * Passes each clipboard request straight to the window layer, turning its integer results into
 * bool and its wide names into UTF-8. The object keeps no state of its own.
 */
#include "ui/bookpane/desktop_clipboard.h"

#include "platform/win/user.h"
#include "platform/win/utf8.h"

bool CDesktopClipboard::Open(win::HWND owner) { return win::OpenClipboard(owner) != 0; }

void CDesktopClipboard::Close() { win::CloseClipboard(); }

std::vector<win::UINT> CDesktopClipboard::EnumFormats() const {
  std::vector<win::UINT> formats;
  // Format 0 starts the walk and each answer is fed back to get the next one; an answer of 0 ends
  // it, so a first answer of 0 gives an empty list.
  for (win::UINT format = win::EnumClipboardFormats(0); format != 0; format = win::EnumClipboardFormats(format))
    formats.push_back(format);
  return formats;
}

std::string CDesktopClipboard::GetFormatName(win::UINT format) const {
  wchar_t name[256] = {};
  const int length = win::GetClipboardFormatNameW(format, name, 255);
  // The returned length sizes the text; a length of 0 gives an empty name.
  return length > 0 ? win::Utf8FromWide(std::wstring(name, static_cast<size_t>(length))) : std::string();
}

bool CDesktopClipboard::IsFormatAvailable(win::UINT format) const {
  return win::IsClipboardFormatAvailable(format) != 0;
}

std::optional<std::vector<unsigned char>> CDesktopClipboard::GetData(win::UINT format) const {
  if (!IsFormatAvailable(format)) return std::nullopt;
  return win::GetClipboardData(format);
}

win::HWND CDesktopClipboard::SetViewer(win::HWND viewer) { return win::SetClipboardViewer(viewer); }

bool CDesktopClipboard::ChangeChain(win::HWND leaving, win::HWND next) {
  return win::ChangeClipboardChain(leaving, next) != 0;
}

CDesktopClipboard& DesktopClipboard() {
  static CDesktopClipboard clipboard;
  return clipboard;
}
