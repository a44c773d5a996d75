#pragma once
// The code-page vocabulary of the book engine: Windows code-page numbers, web charset
// names and the converters that serve them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace encoding {

// Well-known code-page numbers the engine names directly.
inline constexpr uint32_t kAnsiCodePage = 0;        // this platform's narrow text: UTF-8
inline constexpr uint32_t kThreadAnsiCodePage = 3;  // likewise
inline constexpr uint32_t kUtf16Le = 1200;
inline constexpr uint32_t kUtf16Be = 1201;
inline constexpr uint32_t kUtf32Le = 12000;
inline constexpr uint32_t kUtf32Be = 12001;
inline constexpr uint32_t kUsAscii = 20127;
inline constexpr uint32_t kWindows1252 = 1252;
inline constexpr uint32_t kIso8859_1 = 28591;
inline constexpr uint32_t kUtf8 = 65001;

struct CodePageInfo {
  uint32_t codePage = 0;
  std::wstring webCharset;    // the name a page declares, lower case ("windows-1252")
  std::wstring description;   // a readable name ("Western European (Windows)")
  std::string converterName;  // the converter that reads and writes it
};

// Every code page of the table that a converter on this machine can serve, in table order.
const std::vector<CodePageInfo>& AvailableCodePages();

// The record of one code page; null when it is not known or not served here. The ANSI code
// pages (0 and 3) answer the UTF-8 record.
const CodePageInfo* FindCodePage(uint32_t codePage);

// The code page a charset name stands for: web names, their aliases and the converters'
// own names, compared as charset names are (case, "-", "_" and blanks ignored).
std::optional<uint32_t> CodePageFromCharset(std::string_view charset);

// The code page that a converter name reported by the detector stands for.
std::optional<uint32_t> CodePageFromDetectorName(std::string_view name);

}  // namespace encoding
