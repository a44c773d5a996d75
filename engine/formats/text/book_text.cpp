#include "engine/formats/text/book_text.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include <unicode/uchar.h>

#include "engine/synch/text_encoding.h"
#include "platform/encoding/code_pages.h"
#include "platform/encoding/convert.h"
#include "platform/encoding/detect.h"
#include "platform/win/utf8.h"
#include "platform/xml/memory_stream.h"

namespace {

std::wstring Utf16Units(const unsigned char* bytes, size_t length, bool bigEndian) {
  std::u16string units;
  units.reserve(length / 2);
  for (size_t i = 0; i + 1 < length; i += 2) {
    const char16_t unit = bigEndian ? static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1])
                                    : static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    units.push_back(unit);
  }
  return encoding::Utf16ToWide(units);
}

// The narrow code page here is UTF-8, which a text file in one of the older 8-bit or
// double-byte code pages is not: such a file is read in the code page its bytes point to,
// as a page of a book is. The start of a long book tells its code page as well as the
// whole would.
std::wstring NarrowCodePage(const unsigned char* bytes, size_t length) {
  constexpr size_t kDetectionSample = 256 * 1024;
  const auto found = encoding::DetectCodePages(bytes, std::min(length, kDetectionSample), {.maxResults = 1});
  if (!found.empty())
    if (auto text = encoding::BytesToWide(bytes, length, found.front().codePage)) return *std::move(text);
  return encoding::BytesToWide(bytes, length, encoding::kAnsiCodePage).value_or(std::wstring());
}

// The UTF-8 guess counts byte pairs, and Shift-JIS text passes it as often as not: read as
// UTF-8 it is then mostly replacement characters, where a UTF-8 file with a damaged byte
// here and there has few.
bool MostlyDecoded(const std::wstring& text) {
  size_t nonAscii = 0, replaced = 0;
  for (const wchar_t c : text) {
    if (c < 0x80) continue;
    ++nonAscii;
    if (c == 0xFFFD) ++replaced;
  }
  return replaced * 4 <= nonAscii;
}

// A decoded text ends where the original's zero-terminated buffer would have ended it.
std::wstring CutAtZero(std::wstring text) {
  const size_t zero = text.find(L'\0');
  if (zero != std::wstring::npos) text.resize(zero);
  return text;
}

}  // namespace

std::wstring DecodeTextBytes(const unsigned char* bytes, size_t length) {
  if (!bytes || length == 0) return {};
  if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return CutAtZero(Utf16Units(bytes + 2, length - 2, false));
  if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return CutAtZero(Utf16Units(bytes + 2, length - 2, true));
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    return CutAtZero(win::WideFromUtf8(std::string_view(reinterpret_cast<const char*>(bytes) + 3, length - 3)));
  bool littleEndian = true;
  if (IsUtf16Text(bytes, length, &littleEndian)) return CutAtZero(Utf16Units(bytes, length, !littleEndian));
  if (IsUtf8Text(bytes, length)) {
    std::wstring text = win::WideFromUtf8(std::string_view(reinterpret_cast<const char*>(bytes), length));
    if (MostlyDecoded(text)) return CutAtZero(std::move(text));
  }
  return CutAtZero(NarrowCodePage(bytes, length));
}

std::wstring DecodeUtf16Stream(const unsigned char* bytes, size_t length) {
  if (!bytes) return {};
  const uint16_t probe = 1;
  const bool bigEndian = *reinterpret_cast<const unsigned char*>(&probe) == 0;
  return CutAtZero(Utf16Units(bytes, length, bigEndian));
}

bool ReadTextFileBytes(const std::wstring& path, std::vector<unsigned char>& bytes, size_t maxBytes) {
  bytes.clear();
  if (path.empty()) return false;
  std::ifstream file(win::PathFromWide(path), std::ios::binary);
  if (!file) return false;
  constexpr size_t kChunk = 64 * 1024;
  while (file && (maxBytes == 0 || bytes.size() < maxBytes)) {
    const size_t want = maxBytes == 0 ? kChunk : std::min(kChunk, maxBytes - bytes.size());
    const size_t before = bytes.size();
    bytes.resize(before + want);
    file.read(reinterpret_cast<char*>(bytes.data() + before), static_cast<std::streamsize>(want));
    bytes.resize(before + static_cast<size_t>(file.gcount()));
  }
  return !file.bad();
}

std::wstring ReadUtf16Stream(xml::MemoryStream& stream) {
  stream.Seek(0);
  std::vector<unsigned char> bytes(stream.Size());
  const size_t read = bytes.empty() ? 0 : stream.Read(bytes.data(), bytes.size());
  return DecodeUtf16Stream(bytes.data(), read);
}

std::wstring LowerCaseText(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(u_tolower(static_cast<UChar32>(c)));
  return text;
}
