/*
 * Finds the version record inside a program file by scanning its bytes for a marker, parses the
 * numbers after it and formats them for people. ProgramVersionText chains the steps: the path of
 * the running executable, Load on that file, then FormatVersion; a failure in either of the first
 * two gives an empty text.
 */
#include "app/version_info.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/win/utf8.h"

#ifndef TG_VERSION_MAJOR
#define TG_VERSION_MAJOR 0
#define TG_VERSION_MINOR 1
#define TG_VERSION_RELEASE 0
#define TG_VERSION_BUILD 1
#endif

// Two steps are needed because # does not expand its argument: TG_STR(TG_VERSION_MAJOR) first
// becomes TG_STR2(0) and then "0".
#define TG_STR2(x) #x
#define TG_STR(x) TG_STR2(x)

namespace {
// The search text compiled into the program ends in its zero byte, never in digits, so
// only the real record parses.
constexpr char kMarker[] = "\x01TG-VERSION-RECORD:";
[[gnu::used]] const char kRecord[] = "\x01TG-VERSION-RECORD:" TG_STR(TG_VERSION_MAJOR) "." TG_STR(
    TG_VERSION_MINOR) "." TG_STR(TG_VERSION_RELEASE) "." TG_STR(TG_VERSION_BUILD) " 1033 1200";

bool ParseRecord(const char* text, std::size_t size, std::array<unsigned long, 6>& out, int& count) {
  count = 0;
  std::size_t i = 0;
  while (count < 6 && i < size) {
    if (text[i] < '0' || text[i] > '9') return false;
    unsigned long value = 0;
    while (i < size && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + static_cast<unsigned long>(text[i] - '0');
      // Checked at each digit, so value cannot overflow and the casts to 16 bits in Load lose
      // nothing.
      if (value > 0xFFFF) return false;
      ++i;
    }
    out[count++] = value;
    if (i >= size || text[i] == '\0') break;
    const char separator = count < 4 ? '.' : ' ';
    if (text[i] != separator) return false;
    ++i;
  }
  return count == 4 || count == 6;
}
}  // namespace

const char* VersionRecordMarker() { return kMarker; }

int CZEPVersionInfo::Load(const std::wstring& path) {
  m_major = m_minor = m_release = m_build = m_language = 0;
  m_codePage = 1252;
  std::ifstream file(win::Utf8FromWide(path), std::ios::binary);
  if (!file) return 0;
  const std::size_t markerSize = sizeof(kMarker) - 1;
  constexpr std::size_t kChunk = 1 << 16;
  constexpr std::size_t kTail = 64;  // the longest record after its marker
  std::vector<char> buffer;
  std::array<char, kChunk> chunk;
  while (file) {
    file.read(chunk.data(), chunk.size());
    const std::size_t got = static_cast<std::size_t>(file.gcount());
    if (got == 0) break;
    buffer.insert(buffer.end(), chunk.data(), chunk.data() + got);
    std::size_t start = 0;
    while (true) {
      auto it = std::search(buffer.begin() + static_cast<long>(start), buffer.end(), kMarker, kMarker + markerSize);
      if (it == buffer.end()) break;
      const std::size_t at = static_cast<std::size_t>(it - buffer.begin()) + markerSize;
      if (buffer.size() - at < kTail && file) break;  // read on, the record may go on
      std::array<unsigned long, 6> numbers{};
      int count = 0;
      if (ParseRecord(buffer.data() + at, std::min(kTail, buffer.size() - at), numbers, count)) {
        m_major = static_cast<std::uint16_t>(numbers[0]);
        m_minor = static_cast<std::uint16_t>(numbers[1]);
        m_release = static_cast<std::uint16_t>(numbers[2]);
        m_build = static_cast<std::uint16_t>(numbers[3]);
        if (count == 6) {
          m_language = static_cast<std::uint16_t>(numbers[4]);
          m_codePage = static_cast<std::uint16_t>(numbers[5]);
        }
        return 1;
      }
      // This marker had no valid record after it, as with the bare search text, so the search goes
      // on behind it.
      start = at;
    }
    // Keep only what may hold the start of a marker cut by the chunk's end.
    const std::size_t keep = markerSize + kTail;
    // The marker has 19 bytes, so 83 stay. That also holds a whole marker with fewer than 64 bytes
    // after it, which the check above left for the next chunk.
    if (buffer.size() > keep) buffer.erase(buffer.begin(), buffer.end() - static_cast<long>(keep));
  }
  return 0;
}

std::wstring CZEPVersionInfo::FormatVersion(const std::wstring& suffix) const {
  // The longest result fits: four numbers of five digits, two dots, two spaces and 253 suffix
  // characters make 277, plus the closing zero.
  wchar_t text[320];
  std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%ld.%ld.%ld %ls %03ld", static_cast<long>(m_major),
                static_cast<long>(m_minor), static_cast<long>(m_release), suffix.substr(0, 253).c_str(),
                static_cast<long>(m_build));
  return text;
}

std::wstring ExecutablePath() {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  // readlink writes no closing zero, so the length comes from its result.
  return win::WideFromUtf8(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

std::wstring ProgramVersionText(const std::wstring& buildWord) {
  CZEPVersionInfo info;
  const std::wstring path = ExecutablePath();
  if (path.empty() || !info.Load(path)) return {};
  return info.FormatVersion(buildWord);
}
