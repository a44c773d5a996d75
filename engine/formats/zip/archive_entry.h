// Turns what an archive stores about an entry into the fields of a ZipEntry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/formats/zip/archive.h"

namespace zipentry {

// externalAttributes holds the DOS attribute bits low and a Unix mode in its high
// 16 bits (zero when the archiver stored none).
std::uint32_t Attributes(std::uint32_t externalAttributes, std::wstring_view name);

// The DOS date and time fields of an entry are local time.
std::int64_t DosTimeToUnix(int year, int month0, int day, int hour, int minute, int second);

// Applies an extended-timestamp block ("UT") of a local extra field, when there is
// one, over the entry's times.
void ApplyExtendedTimestamp(const unsigned char* extra, std::size_t size, ZipEntry& entry);

}  // namespace zipentry
