// Entry names of ZIP archives: their two encodings and which of them are safe to
// extract.
#pragma once

#include <string>
#include <string_view>

namespace zipnames {

// Bit 11 of an entry's general-purpose flags: the name is UTF-8.
inline constexpr unsigned long kUtf8NameFlag = 0x800;

// Names without the UTF-8 flag are in the DOS code page 437, as the ZIP format defines.
// Malformed UTF-8 becomes U+FFFD.
std::wstring DecodeEntryName(std::string_view raw, bool utf8);

// False for a name that would land outside the folder it is extracted into: empty,
// absolute, or with a ".." component.
bool IsSafeEntryName(std::wstring_view name);

}  // namespace zipnames
