/*
 * Links Windows code-page numbers, web charset names and ICU converters. A fixed table is filtered
 * once, on first use, down to the rows whose converter ICU can open, and that shared catalogue is
 * not changed afterwards. Lookups by number scan it directly; lookups by name compare labels first
 * and fall back to ICU's canonical names. The detector's names go through a small list of
 * exceptions before they take the same road.
 */
#include "platform/encoding/code_pages.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <memory>

namespace encoding {
namespace {

// The converter and the web label may differ: 932 is opened as "windows-31j" but declared as
// "shift_jis", so neither can stand in for the other.
struct TableEntry {
  uint32_t codePage;
  const char* converter;
  const wchar_t* webCharset;
  const wchar_t* description;
};

// Ordered as a code-page list is shown: Unicode forms first, then by script.
constexpr TableEntry kTable[] = {
    {65001, "UTF-8", L"utf-8", L"Unicode (UTF-8)"},
    {1200, "UTF-16LE", L"utf-16", L"Unicode"},
    {1201, "UTF-16BE", L"utf-16be", L"Unicode (Big-Endian)"},
    {12000, "UTF-32LE", L"utf-32", L"Unicode (UTF-32)"},
    {12001, "UTF-32BE", L"utf-32be", L"Unicode (UTF-32 Big-Endian)"},
    {20127, "US-ASCII", L"us-ascii", L"US-ASCII"},
    {1252, "windows-1252", L"windows-1252", L"Western European (Windows)"},
    {28591, "ISO-8859-1", L"iso-8859-1", L"Western European (ISO)"},
    {28605, "ISO-8859-15", L"iso-8859-15", L"Latin 9 (ISO)"},
    {10000, "macintosh", L"macintosh", L"Western European (Mac)"},
    {437, "IBM437", L"ibm437", L"OEM United States"},
    {850, "IBM850", L"ibm850", L"Western European (DOS)"},
    {1250, "windows-1250", L"windows-1250", L"Central European (Windows)"},
    {28592, "ISO-8859-2", L"iso-8859-2", L"Central European (ISO)"},
    {852, "IBM852", L"ibm852", L"Central European (DOS)"},
    {1251, "windows-1251", L"windows-1251", L"Cyrillic (Windows)"},
    {28595, "ISO-8859-5", L"iso-8859-5", L"Cyrillic (ISO)"},
    {20866, "KOI8-R", L"koi8-r", L"Cyrillic (KOI8-R)"},
    {21866, "KOI8-U", L"koi8-u", L"Cyrillic (KOI8-U)"},
    {866, "IBM866", L"cp866", L"Cyrillic (DOS)"},
    {1253, "windows-1253", L"windows-1253", L"Greek (Windows)"},
    {28597, "ISO-8859-7", L"iso-8859-7", L"Greek (ISO)"},
    {1254, "windows-1254", L"windows-1254", L"Turkish (Windows)"},
    {28599, "ISO-8859-9", L"iso-8859-9", L"Turkish (ISO)"},
    {1257, "windows-1257", L"windows-1257", L"Baltic (Windows)"},
    {28594, "ISO-8859-4", L"iso-8859-4", L"Baltic (ISO)"},
    {28603, "ISO-8859-13", L"iso-8859-13", L"Estonian (ISO)"},
    {28593, "ISO-8859-3", L"iso-8859-3", L"Latin 3 (ISO)"},
    {1255, "windows-1255", L"windows-1255", L"Hebrew (Windows)"},
    {28598, "ISO-8859-8", L"iso-8859-8", L"Hebrew (ISO-Visual)"},
    {38598, "ISO-8859-8-I", L"iso-8859-8-i", L"Hebrew (ISO-Logical)"},
    {1256, "windows-1256", L"windows-1256", L"Arabic (Windows)"},
    {28596, "ISO-8859-6", L"iso-8859-6", L"Arabic (ISO)"},
    {1258, "windows-1258", L"windows-1258", L"Vietnamese (Windows)"},
    {874, "windows-874", L"windows-874", L"Thai (Windows)"},
    {932, "windows-31j", L"shift_jis", L"Japanese (Shift-JIS)"},
    {51932, "EUC-JP", L"euc-jp", L"Japanese (EUC)"},
    {50220, "ISO-2022-JP", L"iso-2022-jp", L"Japanese (JIS)"},
    {936, "windows-936", L"gb2312", L"Chinese Simplified (GB2312)"},
    {54936, "GB18030", L"gb18030", L"Chinese Simplified (GB18030)"},
    {52936, "HZ", L"hz-gb-2312", L"Chinese Simplified (HZ)"},
    {950, "windows-950", L"big5", L"Chinese Traditional (Big5)"},
    {949, "windows-949", L"ks_c_5601-1987", L"Korean"},
    {51949, "EUC-KR", L"euc-kr", L"Korean (EUC)"},
    {50225, "ISO-2022-KR", L"iso-2022-kr", L"Korean (ISO)"},
    {20420, "IBM420", L"ibm420", L"IBM EBCDIC (Arabic)"},
    {20424, "IBM424", L"ibm424", L"IBM EBCDIC (Hebrew)"},
};

// Names the detector reports that are not a table entry's own converter name.
struct DetectorName {
  const char* name;
  uint32_t codePage;
};
// Both writing directions of an IBM page give one number, so two detector matches can end as the
// same code page.
constexpr DetectorName kDetectorNames[] = {
    {"Shift_JIS", 932},    {"Big5", 950},         {"IBM424_rtl", 20424},  {"IBM424_ltr", 20424},
    {"IBM420_rtl", 20420}, {"IBM420_ltr", 20420}, {"ISO-2022-CN", 50227}, {"EUC-KR", 51949},
};

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// The converter's own canonical name, which is how two aliases of one charset meet.
std::string CanonicalName(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr conv(ucnv_open(name, &status));
  if (U_FAILURE(status) || !conv) return {};
  status = U_ZERO_ERROR;
  // ICU's name pointer belongs to the converter, so it is copied into a string before the
  // converter closes on return.
  const char* canonical = ucnv_getName(conv.get(), &status);
  return U_SUCCESS(status) && canonical ? canonical : std::string();
}

struct Catalogue {
  std::vector<CodePageInfo> pages;
  std::vector<std::string> canonical;  // parallel to pages
};

const Catalogue& GetCatalogue() {
  // The static is built once, even with several threads arriving together, and pointers handed out
  // by FindCodePage stay valid because the vectors do not grow again.
  static const Catalogue catalogue = [] {
    Catalogue c;
    for (const TableEntry& e : kTable) {
      std::string canonical = CanonicalName(e.converter);
      // Skipping here, ahead of both pushes, keeps index i on the same code page in the two lists.
      if (canonical.empty()) continue;
      c.pages.push_back({e.codePage, e.webCharset, e.description, e.converter});
      c.canonical.push_back(std::move(canonical));
    }
    return c;
  }();
  return catalogue;
}

// Cuts each wide character to a char, which is right only for ASCII; the table's web labels are
// all ASCII.
std::string Narrow(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

}  // namespace

const std::vector<CodePageInfo>& AvailableCodePages() { return GetCatalogue().pages; }

const CodePageInfo* FindCodePage(uint32_t codePage) {
  // The record then carries 65001 rather than the 0 or 3 asked for, so callers should take the
  // number from the record.
  if (codePage == kAnsiCodePage || codePage == kThreadAnsiCodePage) codePage = kUtf8;
  for (const CodePageInfo& info : GetCatalogue().pages)
    if (info.codePage == codePage) return &info;
  return nullptr;
}

std::optional<uint32_t> CodePageFromCharset(std::string_view charset) {
  std::string name(charset);
  auto notBlank = [](char c) { return c != ' ' && c != '\t' && c != '"' && c != '\''; };
  auto first = std::find_if(name.begin(), name.end(), notBlank);
  // base() points just past the last kept character. For a name of nothing but blanks and quotes,
  // first is the end and last the beginning, so the test below gives an empty name.
  auto last = std::find_if(name.rbegin(), name.rend(), notBlank).base();
  name = first < last ? std::string(first, last) : std::string();
  if (name.empty()) return std::nullopt;

  const Catalogue& c = GetCatalogue();
  // Labels go before ICU's aliases so that the table decides: "utf-16" gives 1200 and "gb2312"
  // gives 936, whatever converter ICU would pick for those names.
  for (const CodePageInfo& info : c.pages)
    if (ucnv_compareNames(name.c_str(), Narrow(info.webCharset).c_str()) == 0) return info.codePage;
  // "unicode" is how older pages name UTF-16; the converters would not know it.
  if (ucnv_compareNames(name.c_str(), "unicode") == 0) return kUtf16Le;
  if (ucnv_compareNames(name.c_str(), "unicodeFFFE") == 0) return kUtf16Be;

  // An alias such as "latin1" matches no label, but ICU opens it under the same canonical name as
  // the ISO-8859-1 row, so it gives 28591. If rows share a canonical name, the first in table
  // order wins.
  const std::string canonical = CanonicalName(name.c_str());
  if (canonical.empty()) return std::nullopt;
  for (size_t i = 0; i < c.pages.size(); ++i)
    if (c.canonical[i] == canonical) return c.pages[i].codePage;
  return std::nullopt;
}

std::optional<uint32_t> CodePageFromDetectorName(std::string_view name) {
  const std::string n(name);
  // The match is exact, case included, and it ends the search: "ISO-2022-CN" leads to 50227, which
  // has no table row, so the answer is empty and the later steps are not tried.
  for (const DetectorName& d : kDetectorNames)
    if (n == d.name) return FindCodePage(d.codePage) ? std::optional(d.codePage) : std::nullopt;
  for (const CodePageInfo& info : GetCatalogue().pages)
    if (ucnv_compareNames(n.c_str(), info.converterName.c_str()) == 0) return info.codePage;
  return CodePageFromCharset(n);
}

}  // namespace encoding
