/*
 * Makes temporary folders that carry a marker with their maker's process number and start time,
 * and removes those whose maker has gone. MakeOwnTempFolder writes the marker that OwnerLine
 * forms; RemoveLeftTempFolders reads it back through ReadMarker and asks OwnerRuns before it
 * deletes. The two sides share the marker's name and its one-line text, so a change to the format
 * must be made on both.
 */
#include "foundation/own_temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "foundation/text_functions.h"
#include "platform/shell/folders.h"
#include "platform/win/process_owner.h"

const char* const kOwnTempFolderMarker = ".tomeglider-owner";

namespace {

// The start time tells this process from a later one given the same number. OwnerRuns splits the
// line at white space, so neither field may hold any.
std::string OwnerLine() { return std::to_string(::getpid()) + " " + win::OwnStartTime() + "\n"; }

// Whether the process the marker names still runs.
bool OwnerRuns(const std::string& marker) {
  std::istringstream in(marker);
  std::string pid, started;
  return (in >> pid >> started) && win::ProcessRuns(pid, started);
}

// The marker of a folder of ours: a plain file of this user's, read without following a
// link; empty when there is none.
std::string ReadMarker(const std::string& folder) {
  const int fd = ::open((folder + "/" + kOwnTempFolderMarker).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  std::string text;
  // Tested on the open descriptor, so the file checked is the file read; the size limit keeps a
  // whole marker within the buffer.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() && info.st_size < 256) {
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) text.assign(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace

std::wstring MakeOwnTempFolder(const std::string& prefix) {
  std::string pattern = ToNarrow(shell::GetTempFolder()) + "/" + prefix + "XXXXXX";
  // mkdtemp replaces the six X's in place, so after the call pattern holds the real path.
  if (!::mkdtemp(pattern.data())) return {};
  const int fd = ::open((pattern + "/" + kOwnTempFolderMarker).c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const std::string line = OwnerLine();
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (written) return ToWide(pattern);
  }
  // A folder without its marker would never be cleared up after a crash.
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  return {};
}

int RemoveLeftTempFolders(const std::wstring& tempFolder) {
  const std::string temp = ToNarrow(tempFolder.empty() ? shell::GetTempFolder() : tempFolder);
  DIR* dir = ::opendir(temp.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string folder = temp + "/" + name;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
    const std::string marker = ReadMarker(folder);
    // A folder whose marker is not written yet, as between mkdtemp and write in another process,
    // reads as empty and is left alone.
    if (marker.empty() || OwnerRuns(marker)) continue;
    // Links inside are removed, never followed.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (!error) ++removed;
  }
  ::closedir(dir);
  return removed;
}
