/*
 * Encodes wide text as little-endian UTF-16 bytes ending in a zero unit.
 */
#include "ui/bookpane/utf16_bytes.h"

std::vector<unsigned char> Utf16Bytes(const std::wstring& text) {
  std::vector<unsigned char> bytes;
  bytes.reserve((text.size() + 1) * 2);
  auto put = [&](unsigned unit) {
    bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
    bytes.push_back(static_cast<unsigned char>(unit >> 8));
  };
  for (wchar_t c : text) {
    const auto code = static_cast<unsigned>(c);
    if (code >= 0x10000 && code <= 0x10FFFF) {
      // U+1F600 leaves 0xF600 after the subtraction; its upper bits give 0xD83D and its lower ten
      // give 0xDE00, stored as 3D D8 00 DE.
      put(0xD800 + ((code - 0x10000) >> 10));
      put(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      put(code > 0x10FFFF ? 0xFFFD : code);
    }
  }
  put(0);
  return bytes;
}
