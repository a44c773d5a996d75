#pragma once
// Text that a user's file must keep, whatever it holds. A book can bring characters an XML
// 1.0 file cannot carry even as character references (control characters, lone surrogates
// of UTF-16 text, U+FFFE): such a text is written escaped and its element marked with
// escaped="1", so that files without such characters stay exactly as they always were and
// an escape is never read out of ordinary text. In an escaped text "\\" stands for a
// backslash and "\x<hex>;" for one character.

#include <string>
#include <string_view>

namespace xml {

inline constexpr wchar_t kEscapedAttribute[] = L"escaped";

// Whether XML 1.0 can carry the character at all.
bool IsXmlChar(wchar_t c);
bool NeedsStoreEscape(std::wstring_view text);
std::wstring EscapeStoreText(std::wstring_view text);
// The reverse of EscapeStoreText; a backslash that starts no escape is kept as it stands.
std::wstring UnescapeStoreText(std::wstring_view text);

}  // namespace xml
