#include "platform/shell/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/xml/utf8.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

std::wstring Wide(const fs::path& path) { return xml::WideFromUtf8(path.string()); }

bool IsFolder(const char* path) {
  std::error_code ignored;
  return path && *path == '/' && fs::is_directory(path, ignored);
}

fs::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/tmp";
}

}  // namespace

std::wstring GetUserDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // The XDG rules ignore a relative value.
  fs::path base = (xdg && *xdg == '/') ? fs::path(xdg) : HomeFolder() / ".local" / "share";
  return Wide(base / "Brennix" / "Tomeglider");
}

std::wstring GetCommonDataFolder() {
  if (const char* overridden = std::getenv("TG_SHARE_DIR"); overridden && *overridden == '/') return xml::WideFromUtf8(overridden);
  std::error_code ignored;
  fs::path installed = fs::path(xml::Utf8FromWide(GetProgramFolder())).parent_path() / "share" / "Brennix" / "Tomeglider";
  if (fs::is_directory(installed, ignored)) return Wide(installed);
#ifdef TG_BUILD_SHARE_DIR
  return xml::WideFromUtf8(TG_BUILD_SHARE_DIR);
#else
  return Wide(installed);
#endif
}

std::wstring GetProgramFolder() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return Wide(fs::current_path(error));
  return Wide(exe.parent_path());
}

std::wstring GetTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return xml::WideFromUtf8(IsFolder(tmp) ? tmp : "/tmp");
}

}  // namespace shell
