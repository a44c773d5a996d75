#include "foundation/file_functions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <filesystem>

#include "foundation/path_functions.h"
#include "foundation/text_functions.h"
#include "platform/shell/folders.h"
#include "platform/win/file_io.h"
#include "platform/win/utf8.h"

namespace {

namespace fs = std::filesystem;

struct Entry {
  std::wstring name;
  fs::file_type type;   // of the entry itself (a link is a link)
  bool isFolderTarget;  // a folder, or a link to one
};

std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

// The folder's entries in name order; false when the folder cannot be read.
bool ReadEntries(const std::wstring& folder, std::vector<Entry>& entries) {
  std::error_code error;
  fs::directory_iterator it(ToNarrow(folder), error);
  if (error) return false;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code ignored;
    Entry entry{ToWide(it->path().filename().string()), it->symlink_status(ignored).type(), it->is_directory(ignored)};
    entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    std::wstring la = Lower(a.name), lb = Lower(b.name);
    return la != lb ? la < lb : a.name < b.name;
  });
  return true;
}

// The path with its links resolved as far as it exists; empty when it cannot be looked at.
fs::path RealPath(const fs::path& path) {
  std::error_code error;
  fs::path real = fs::weakly_canonical(fs::absolute(path, error), error);
  if (error) return {};
  // A folder written with its final separator.
  if (!real.has_filename() && real.has_relative_path()) real = real.parent_path();
  return real;
}

bool RealPathInside(const fs::path& real, const fs::path& top) {
  if (real.empty() || top.empty()) return false;
  const fs::path relative = real.lexically_relative(top);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

bool PathInsideFolder(const std::wstring& path, const std::wstring& folder) {
  // A relative path is taken from where the folder is only when the folder is relative too.
  if (path.empty() || folder.empty() || (path[0] == L'/') != (folder[0] == L'/')) return false;
  const fs::path written(ToNarrow(path));
  const fs::path top = RealPath(fs::path(ToNarrow(folder)));
  // The system resolves a link before the ".." after it, while our readers often drop the
  // ".." first: the file must lie inside read either way.
  return RealPathInside(RealPath(written), top) && RealPathInside(RealPath(written.lexically_normal()), top);
}

bool PathExists(const std::wstring& path) {
  std::error_code ignored;
  return !path.empty() && fs::exists(win::PathFromWide(path), ignored);
}

bool FileExists(const std::wstring& path) {
  std::error_code ignored;
  return !path.empty() && fs::is_regular_file(win::PathFromWide(path), ignored);
}

int CreateFolderTree(const std::wstring& path) {
  std::string narrow = ToNarrow(path);
  if (narrow.find('/') == std::string::npos) return 0;
  for (size_t at = narrow.find('/', 1); at != std::string::npos; at = narrow.find('/', at + 1)) {
    std::string level = narrow.substr(0, at);
    if (level.empty() || level.back() == '/') continue;
    if (::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return 0;
  }
  return 1;
}

int DeleteFolderTree(const std::wstring& folder, bool filesOnly) {
  std::wstring base = AppendBackslash(folder);
  std::vector<Entry> entries;
  if (!ReadEntries(base, entries)) return 1;
  for (const Entry& entry : entries) {
    std::string path = ToNarrow(base + entry.name);
    if (entry.type == fs::file_type::directory) {
      if (filesOnly) continue;
      if (DeleteFolderTree(base + entry.name, false) == 0) return 0;
      ::rmdir(path.c_str());
    } else if (::unlink(path.c_str()) != 0) {
      return 0;
    }
  }
  return 1;
}

void ListSubfolders(const std::wstring& folder, std::vector<std::wstring>& out) {
  std::vector<Entry> entries;
  if (!ReadEntries(AppendBackslash(folder), entries)) return;
  for (const Entry& entry : entries) {
    if (entry.isFolderTarget) out.push_back(entry.name);
  }
}

void ListFilesRecursive(const std::wstring& folder, std::vector<std::wstring>& out, bool thisFolderOnly) {
  std::wstring base = AppendBackslash(folder);
  std::vector<Entry> entries;
  if (!ReadEntries(base, entries)) return;
  for (const Entry& entry : entries) {
    if (!entry.isFolderTarget) out.push_back(base + entry.name);
    // Links to folders are not walked into: they may lead in a circle.
    else if (!thisFolderOnly && entry.type == fs::file_type::directory)
      ListFilesRecursive(base + entry.name, out, false);
  }
}

void ListFilesWithExtension(const std::wstring& folder, const std::wstring& extension, std::vector<std::wstring>& out) {
  out.clear();
  std::vector<Entry> entries;
  if (!ReadEntries(AppendBackslash(folder), entries)) return;
  const std::wstring suffix = L"." + Lower(extension);
  for (const Entry& entry : entries) {
    std::wstring name = Lower(entry.name);
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(entry.name);
  }
}

std::wstring WriteNewTemporaryFile(std::string_view bytes, const std::string& prefix, const std::string& suffix) {
  std::string name = ToNarrow(shell::GetTempFolder()) + "/" + prefix + "XXXXXX" + suffix;
  const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return {};
  const bool written = win::WriteAll(fd, bytes);
  const bool ok = ::close(fd) == 0 && written;
  if (!ok) {
    ::unlink(name.c_str());
    return {};
  }
  return ToWide(name);
}
