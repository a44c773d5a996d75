/*
 * Carries text through a form that XML 1.0 can hold and back. NeedsStoreEscape tells whether a
 * text needs that form, EscapeStoreText writes it and UnescapeStoreText reads it. A backslash
 * alone does not call for escaping, so the reader has to know that a text was escaped before
 * unescaping it.
 */
#include "platform/xml/store_text.h"

#include <algorithm>
#include <cstdint>

namespace xml {

namespace {

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

bool IsXmlChar(wchar_t c) {
  const auto code = static_cast<uint32_t>(c);
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

bool NeedsStoreEscape(std::wstring_view text) {
  return std::any_of(text.begin(), text.end(), [](wchar_t c) { return !IsXmlChar(c); });
}

std::wstring EscapeStoreText(std::wstring_view text) {
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring out;
  out.reserve(text.size() + 8);
  for (wchar_t c : text) {
    // Doubled although XML can hold it: a literal \x41; is written as \\x41; and so reads back as
    // itself, not as A.
    if (c == L'\\') {
      out += L"\\\\";
    } else if (IsXmlChar(c)) {
      out += c;
    } else {
      std::wstring digits;
      // The lowest digit comes first, so each goes in front; the empty check gives U+0000 its one
      // digit, \x0;.
      for (auto code = static_cast<uint32_t>(c); code != 0 || digits.empty(); code >>= 4)
        digits.insert(digits.begin(), kHex[code & 0xF]);
      out += L"\\x" + digits + L";";
    }
  }
  return out;
}

std::wstring UnescapeStoreText(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'\\') {
      out += L'\\';
      ++i;
      continue;
    }
    if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'x') {
      uint32_t code = 0;
      size_t j = i + 2;
      // Eight digits fill the 32 bits of code; with a ninth, no semicolon stands at j and the text
      // stays literal.
      for (; j < text.size() && j < i + 10 && HexDigit(text[j]) >= 0; ++j)
        code = code << 4 | static_cast<uint32_t>(HexDigit(text[j]));
      if (j > i + 2 && j < text.size() && text[j] == L';') {
        out += static_cast<wchar_t>(code);
        i = j;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace xml
