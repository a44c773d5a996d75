/*
 * Creates, copies and removes note files, reporting failure through the return value. A copy is
 * written to a temporary file and renamed over the target, so a reader finds the old content or
 * the complete new one.
 */
#include "ui/library/note_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "foundation/text_functions.h"
#include "platform/shell/folders.h"

bool NoteFileExists(const std::wstring& path) {
  struct stat info {};
  return !path.empty() && ::stat(ToNarrow(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::wstring MakePrivateTempFolder(const std::string& prefix) {
  std::string pattern = ToNarrow(shell::GetTempFolder()) + "/" + prefix + "XXXXXX";
  // Replaces the X's in place and creates the folder for this user only.
  if (!::mkdtemp(pattern.data())) return {};
  return ToWide(pattern);
}

bool CopyFileAtomically(const std::wstring& from, const std::wstring& to) {
  if (from.empty() || to.empty()) return false;
  const int in = ::open(ToNarrow(from).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // The first note of a book comes before its bookmark file: its folder may not be there yet.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(ToNarrow(to)).parent_path(), ignored);
  // Placed beside the target because rename cannot cross file systems.
  std::string temp = ToNarrow(to) + ".XXXXXX";
  const int out = ::mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return false;
  }
  ::fchmod(out, 0644);
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    // A write may take less than asked: 40000 of 65536 bytes leaves 25536 for the next round.
    for (ssize_t done = 0; ok && done < got;) {
      ssize_t wrote = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (wrote < 0 && errno == EINTR) continue;
      ok = wrote > 0;
      done += wrote > 0 ? wrote : 0;
    }
    if (!ok) break;
  }
  ::close(in);
  // Flushed before the rename, so the target's name does not come to stand for unwritten data.
  ok = ::fsync(out) == 0 && ok;
  ok = ::close(out) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), ToNarrow(to).c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool RemoveNoteFile(const std::wstring& path) {
  // Nothing to remove counts as success.
  if (!NoteFileExists(path)) return true;
  return ::unlink(ToNarrow(path).c_str()) == 0;
}
