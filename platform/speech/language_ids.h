#pragma once
// Language identifiers in the numeric form that voice records carry (0x0409 for
// American English), translated from and to language tags ("en-us").

#include <cstdint>
#include <string>
#include <string_view>

namespace speech {

// 0 when the language is not one we know a number for. A tag with a region that has no
// number of its own falls back to the language's main number ("en-in" gives 0x0409).
uint16_t LanguageIdFromTag(std::string_view tag);

// "" for an unknown number.
std::string LanguageTagFromId(uint16_t id);

// The language's name in the user's own language, at most 255 characters; "" for an
// unknown number.
std::wstring LanguageDisplayName(uint16_t id);

}  // namespace speech
