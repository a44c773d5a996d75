#include "platform/speech/language_ids.h"

#include <unicode/uloc.h>

#include <algorithm>
#include <cctype>

namespace speech {

namespace {

struct LanguageEntry {
  const char* tag;
  uint16_t id;
};

// The first entry of each language is its main number.
constexpr LanguageEntry kLanguages[] = {
    {"af", 0x0436},    {"am", 0x045E},    {"ar", 0x0401},    {"as", 0x044D},     {"az", 0x042C},    {"be", 0x0423},
    {"bg", 0x0402},    {"bn", 0x0445},    {"ca", 0x0403},    {"cs", 0x0405},     {"cy", 0x0452},    {"da", 0x0406},
    {"de", 0x0407},    {"de-at", 0x0C07}, {"de-ch", 0x0807}, {"el", 0x0408},     {"en", 0x0409},    {"en-us", 0x0409},
    {"en-gb", 0x0809}, {"en-au", 0x0C09}, {"en-ca", 0x1009}, {"en-nz", 0x1409},  {"en-ie", 0x1809}, {"en-za", 0x1C09},
    {"es", 0x0C0A},    {"es-es", 0x0C0A}, {"es-mx", 0x080A}, {"es-419", 0x580A}, {"et", 0x0425},    {"eu", 0x042D},
    {"fa", 0x0429},    {"fi", 0x040B},    {"fr", 0x040C},    {"fr-fr", 0x040C},  {"fr-be", 0x080C}, {"fr-ca", 0x0C0C},
    {"fr-ch", 0x100C}, {"fy", 0x0462},    {"ga", 0x083C},    {"gd", 0x0491},     {"gl", 0x0456},    {"gu", 0x0447},
    {"he", 0x040D},    {"hi", 0x0439},    {"hr", 0x041A},    {"hu", 0x040E},     {"hy", 0x042B},    {"id", 0x0421},
    {"is", 0x040F},    {"it", 0x0410},    {"ja", 0x0411},    {"ka", 0x0437},     {"kk", 0x043F},    {"kn", 0x044B},
    {"ko", 0x0412},    {"ky", 0x0440},    {"lb", 0x046E},    {"lt", 0x0427},     {"lv", 0x0426},    {"mk", 0x042F},
    {"ml", 0x044C},    {"mr", 0x044E},    {"ms", 0x043E},    {"mt", 0x043A},     {"nb", 0x0414},    {"no", 0x0414},
    {"ne", 0x0461},    {"nl", 0x0413},    {"nl-be", 0x0813}, {"or", 0x0448},     {"pa", 0x0446},    {"pl", 0x0415},
    {"pt", 0x0816},    {"pt-pt", 0x0816}, {"pt-br", 0x0416}, {"ro", 0x0418},     {"ru", 0x0419},    {"si", 0x045B},
    {"sk", 0x041B},    {"sl", 0x0424},    {"sq", 0x041C},    {"sr", 0x081A},     {"sv", 0x041D},    {"sw", 0x0441},
    {"ta", 0x0449},    {"te", 0x044A},    {"th", 0x041E},    {"tr", 0x041F},     {"tt", 0x0444},    {"uk", 0x0422},
    {"ur", 0x0420},    {"uz", 0x0443},    {"vi", 0x042A},    {"zh", 0x0804},     {"cmn", 0x0804},   {"zh-cn", 0x0804},
    {"zh-tw", 0x0404}, {"zh-hk", 0x0C04}, {"yue", 0x0C04},
};

std::string Normalised(std::string_view tag) {
  std::string t(tag);
  for (char& c : t) {
    c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return t;
}

}  // namespace

uint16_t LanguageIdFromTag(std::string_view tag) {
  const std::string t = Normalised(tag);
  if (t.empty()) return 0;
  for (const auto& e : kLanguages) {
    if (t == e.tag) return e.id;
  }
  // A language and region beyond the table: the number the locale library knows for the
  // pair, before the language alone, so that Caribbean English does not pass for American.
  const auto localeNumber = [](std::string name) -> uint16_t {
    std::replace(name.begin(), name.end(), '-', '_');
    // The locale library knows regions by their upper-case names ("en_IN").
    if (const size_t region = name.find('_'); region != std::string::npos)
      for (size_t i = region + 1; i < name.size(); ++i)
        name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    const uint32_t lcid = uloc_getLCID(name.c_str());
    return lcid <= 0xFFFF ? static_cast<uint16_t>(lcid) : 0;
  };
  // A number without its region part (below 0x400) only means the library did not know
  // the region: the table's main number of the language serves better.
  if (uint16_t id = localeNumber(t); id >= 0x400) return id;
  const std::string primary = t.substr(0, t.find('-'));
  for (const auto& e : kLanguages) {
    if (primary == e.tag) return e.id;
  }
  return localeNumber(primary);
}

std::string LanguageTagFromId(uint16_t id) {
  if (id == 0) return {};
  // Prefer the tag with a region so that the displayed name tells variants apart.
  const char* plain = nullptr;
  for (const auto& e : kLanguages) {
    if (e.id != id) continue;
    if (std::string_view(e.tag).find('-') != std::string_view::npos) return e.tag;
    if (!plain) plain = e.tag;
  }
  return plain ? plain : std::string();
}

std::wstring LanguageDisplayName(uint16_t id) {
  const std::string tag = LanguageTagFromId(id);
  if (tag.empty()) return {};
  UChar buffer[256];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = uloc_getDisplayName(tag.c_str(), nullptr, buffer, 255, &status);
  if (U_FAILURE(status) || n <= 0) return {};
  n = std::min<int32_t>(n, 255);
  std::wstring out;
  for (int32_t i = 0; i < n; ++i) {
    char32_t c = buffer[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && buffer[i + 1] >= 0xDC00 && buffer[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (buffer[i + 1] - 0xDC00);
      ++i;
    }
    out += static_cast<wchar_t>(c);
  }
  return out;
}

}  // namespace speech
