#pragma once
// A 128-bit identifier in the registry's textual form, used to name speech engines and
// voice modes and to match entries of the voice exclude list.

#include <cstdint>
#include <string>
#include <string_view>

namespace speech {

struct Guid {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};

  bool IsNull() const;
  friend bool operator==(const Guid&, const Guid&) = default;
};

// Reads "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (braces required, hex digits in either
// case); false, with `out` untouched, for any other text.
bool ParseGuid(std::wstring_view text, Guid& out);

// The braced upper-case form that ParseGuid reads back.
std::wstring FormatGuid(const Guid& g);

// A stable identifier derived from a name, so that an engine that has no identifier of
// its own (a speech service module) is still named the same way on every run.
Guid GuidFromName(std::string_view name);

}  // namespace speech
