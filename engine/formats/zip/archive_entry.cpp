/*
 * Converts the raw attribute, date and extra-field values of a ZIP entry into the program's own
 * attribute bits and Unix times. The three conversions are independent and keep no state, but the
 * timestamp block overwrites times already in the entry, so it has to be applied after the DOS
 * time.
 */
#include "engine/formats/zip/archive_entry.h"

#include <ctime>

#include <sys/stat.h>

namespace zipentry {
namespace {

constexpr std::uint32_t kDosReadOnly = 0x1;
constexpr std::uint32_t kDosHidden = 0x2;
constexpr std::uint32_t kDosSystem = 0x4;
constexpr std::uint32_t kDosDirectory = 0x10;
constexpr std::uint32_t kDosArchive = 0x20;
constexpr std::uint16_t kExtendedTimestampId = 0x5455;

// Starts at the last byte, the most significant: 0x55 0x54 gives 0x5455. At most four bytes fit
// the result.
std::uint32_t ReadLittle(const unsigned char* p, std::size_t bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes; i-- > 0;) value = (value << 8) | p[i];
  return value;
}

}  // namespace

std::uint32_t Attributes(std::uint32_t externalAttributes, std::wstring_view name) {
  const std::uint32_t dos = externalAttributes & 0xFF;
  const std::uint32_t mode = externalAttributes >> 16;
  std::uint32_t attributes = kZipAttrNormal;
  // A name ending in "/" is a folder whatever the archiver stored in the attributes.
  if ((mode & S_IFMT) == S_IFDIR || (dos & kDosDirectory) || (!name.empty() && name.back() == L'/'))
    attributes |= kZipAttrDirectory;
  if ((mode & S_IFMT) == S_IFLNK) attributes |= kZipAttrSymlink;
  if (dos & kDosArchive) attributes |= kZipAttrArchive;
  if (dos & kDosHidden) attributes |= kZipAttrHidden;
  if (dos & kDosSystem) attributes |= kZipAttrSystem;
  // A mode of 0 means none was stored, so it must not count as lacking write permission. Octal
  // mode 0444 does.
  if ((dos & kDosReadOnly) || (mode != 0 && !(mode & S_IWUSR))) attributes |= kZipAttrReadOnly;
  return attributes;
}

std::int64_t DosTimeToUnix(int year, int month0, int day, int hour, int minute, int second) {
  std::tm local{};
  // tm counts years from 1900, so 2024 becomes 124.
  local.tm_year = year - 1900;
  local.tm_mon = month0;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // Lets mktime decide whether daylight saving applied on that date.
  local.tm_isdst = -1;
  std::time_t t = std::mktime(&local);
  return t == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(t);
}

void ApplyExtendedTimestamp(const unsigned char* extra, std::size_t size, ZipEntry& entry) {
  std::size_t pos = 0;
  while (pos + 4 <= size) {
    const auto id = static_cast<std::uint16_t>(ReadLittle(extra + pos, 2));
    const std::size_t length = ReadLittle(extra + pos + 2, 2);
    const unsigned char* data = extra + pos + 4;
    // A block that claims more bytes than remain ends the search with the times unchanged.
    if (pos + 4 + length > size) return;
    if (id == kExtendedTimestampId && length >= 1) {
      const unsigned flags = data[0];
      std::size_t offset = 1;
      // In the order of the flag bits. Flags 5 store modification at offset 1 and creation at
      // offset 5, which takes a length of 9.
      std::int64_t* targets[] = {&entry.modifyTime, &entry.accessTime, &entry.creationTime};
      for (unsigned bit = 0; bit < 3; ++bit) {
        if (!(flags & (1u << bit))) continue;
        // A block shorter than its flags promise keeps the times already applied.
        if (offset + 4 > length) break;
        // Signed 32-bit seconds since 1970, UTC.
        *targets[bit] = static_cast<std::int32_t>(ReadLittle(data + offset, 4));
        offset += 4;
      }
      return;
    }
    pos += 4 + length;
  }
}

}  // namespace zipentry
