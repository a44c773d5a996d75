#pragma once
// Conversion between code pages and Unicode text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace encoding {

// One direction-independent converter for a code page; it keeps its state between calls
// only within one call, so one object may serve many conversions on one thread.
class CodePageConverter {
 public:
  // Null when the code page is not served here.
  static std::unique_ptr<CodePageConverter> Open(uint32_t codePage);
  ~CodePageConverter();
  CodePageConverter(const CodePageConverter&) = delete;
  CodePageConverter& operator=(const CodePageConverter&) = delete;

  uint32_t CodePage() const { return codePage_; }

  // Bytes to UTF-16; a byte-order mark of the code page's own form is dropped. Bytes that
  // do not decode become U+FFFD. Empty optional only when the converter itself fails.
  std::optional<std::u16string> ToUnicode(const void* bytes, size_t length);
  // UTF-16 to bytes; characters the code page lacks become its substitute character.
  std::optional<std::string> FromUnicode(std::u16string_view text);

 private:
  struct Impl;
  CodePageConverter(uint32_t codePage, std::unique_ptr<Impl> impl);
  uint32_t codePage_;
  std::unique_ptr<Impl> impl_;
};

// One-shot conversions; empty optional when a code page is not served or the text is
// broken beyond substitution.
std::optional<std::string> ConvertBytes(const void* bytes, size_t length, uint32_t fromCodePage, uint32_t toCodePage);
std::optional<std::wstring> BytesToWide(const void* bytes, size_t length, uint32_t codePage);
std::optional<std::string> WideToBytes(std::wstring_view text, uint32_t codePage);

// Wide text (UTF-32 here) and UTF-16 meet through these; unpaired surrogates become U+FFFD.
std::wstring Utf16ToWide(std::u16string_view text);
std::u16string WideToUtf16(std::wstring_view text);

// UTF-8, this platform's narrow text, converts through platform/win/utf8.h.

}  // namespace encoding
