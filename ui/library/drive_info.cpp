/*
 * Tells whether a path lies on an optical disc by finding the mount that holds it and looking at
 * that mount's file system type. The table's text is split into entries, the longest mount point
 * containing the path wins, and its type decides. The disc check shares one cached table among
 * threads.
 */
#include "ui/library/drive_info.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

#include "foundation/text_functions.h"

namespace {

// The table writes space, tab, newline and backslash in a name as \ooo.
std::string DecodeOctal(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // The first digit stops at 3 so that the value fits a byte: "\040" gives 0*64 + 4*8 + 0 = 32,
    // a space. Anything else keeps its backslash.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' &&
        field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace

std::vector<MountEntry> ParseMountTable(const std::string& text) {
  std::vector<MountEntry> result;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, mountPoint, fsType;
    if (!(fields >> device >> mountPoint >> fsType)) continue;
    // Escapes stand for bytes, so they are decoded before the text is widened.
    result.push_back({ToWide(DecodeOctal(device)), ToWide(DecodeOctal(mountPoint)), ToWide(fsType)});
  }
  return result;
}

std::vector<MountEntry> ReadMountTable(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return ParseMountTable(text.str());
}

bool PathIsUnderRoot(const std::wstring& path, const std::wstring& root) {
  if (root.empty()) return false;
  std::wstring base = root;
  while (base.size() > 1 && base.back() == L'/') base.pop_back();
  // A path shorter than the base also fails here, so the index below stays in range.
  if (path.compare(0, base.size(), base) != 0) return false;
  if (path.size() == base.size()) return true;
  return base == L"/" || path[base.size()] == L'/';
}

bool IsOpticalFileSystem(const std::wstring& fsType) { return fsType == L"iso9660" || fsType == L"udf"; }

// The result points into the caller's vector and is valid only as long as that is unchanged.
const MountEntry* FindMountOf(const std::vector<MountEntry>& mounts, const std::wstring& path) {
  const MountEntry* best = nullptr;
  for (const MountEntry& entry : mounts) {
    if (!PathIsUnderRoot(path, entry.mountPoint)) continue;
    // A later mount over the same point hides the earlier one.
    if (!best || entry.mountPoint.size() >= best->mountPoint.size()) best = &entry;
  }
  return best;
}

bool IsOnOpticalDisc(const std::wstring& path) {
  if (path.empty() || path[0] != L'/') return false;
  // Adding thousands of books asks for each: the table is read again after a second.
  static std::mutex mutex;
  static std::vector<MountEntry> cached;
  static std::chrono::steady_clock::time_point readAt;
  std::vector<MountEntry> mounts;
  {
    std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    // An empty cache covers the first call, and also means that a table that gave no entries is
    // read again each time.
    if (cached.empty() || now - readAt > std::chrono::seconds(1)) {
      cached = ReadMountTable();
      readAt = now;
    }
    // The copy lets the search run unlocked, with its pointer unaffected by another thread's
    // refresh.
    mounts = cached;
  }
  const MountEntry* entry = FindMountOf(mounts, path);
  return entry && IsOpticalFileSystem(entry->fsType);
}
