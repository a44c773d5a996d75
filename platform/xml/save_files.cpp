/*
 * Builds names for the temporary files of saves and deletes those whose writer is gone.
 * SaveTempPattern puts this process's pid and start time into the name; RemoveLeftSaveFiles gets
 * them back through ParseName and asks win::ProcessRuns about them. The name is the only record
 * the two share, so pattern and parser must change together.
 */
#include "platform/xml/save_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "platform/win/process_owner.h"

namespace xml {

namespace {

constexpr std::string_view kTag = ".tg~";
constexpr size_t kRandomLength = 6;

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The pid and start time of the writer when the name is one SaveTempPattern makes.
bool ParseName(std::string_view name, std::string* pid, std::string* started) {
  if (name.substr(0, kTag.size()) != kTag) return false;
  std::string_view rest = name.substr(kTag.size());
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view pidText = rest.substr(0, dash);
  rest.remove_prefix(dash + 1);
  // With "12-345-abcdef", rest is now "345-abcdef": ten characters, the dash at index 3, start
  // time "345". The size test comes first because the unsigned subtraction would wrap on shorter
  // text.
  if (rest.size() <= kRandomLength + 1 || rest[rest.size() - kRandomLength - 1] != '-') return false;
  const std::string_view startText = rest.substr(0, rest.size() - kRandomLength - 1);
  for (char c : rest.substr(rest.size() - kRandomLength))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  if (!IsDigits(pidText) || !IsDigits(startText)) return false;
  *pid = pidText;
  *started = startText;
  return true;
}

}  // namespace

std::string SaveTempPattern(const std::string& target) {
  const size_t slash = target.rfind('/');
  // "/a/b.xml" gives "/a/"; a bare file name gives an empty folder and so a relative pattern.
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  return folder + std::string(kTag) + std::to_string(::getpid()) + "-" + win::OwnStartTime() + "-XXXXXX";
}

int RemoveLeftSaveFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    std::string pid, started;
    if (!ParseName(entry->d_name, &pid, &started) || win::ProcessRuns(pid, started)) continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat info {};
    // lstat looks at a symbolic link itself, so a link with a matching name is skipped.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace xml
