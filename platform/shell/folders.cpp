/*
 * Works out the folders for user data, shared data, the program and temporary files as wide
 * strings, from environment variables, /proc/self/exe and fixed fallbacks. Nothing is cached, so
 * each call looks again. The shared lookups build on one another: the common data folder is the
 * product folder for kProduct, which is normally found under the machine-wide root.
 */
#include "platform/shell/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/xml/utf8.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kProduct[] = L"Tomeglider";

std::wstring Wide(const fs::path& path) { return xml::WideFromUtf8(path.string()); }

bool IsFolder(const char* path) {
  std::error_code ignored;
  // getenv gives null for an unset variable, so the pointer is tested before it is read; the error
  // code overload returns false instead of throwing.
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

std::wstring GetCommonAppDataFolder() {
  if (const char* forced = std::getenv("TG_COMMON_APPDATA"); forced && *forced) return xml::WideFromUtf8(forced);
  std::error_code ec;
  fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec) return {};
  // With the program in /opt/app/bin this tries /opt/app/bin/share, /opt/app/share, /opt/share and
  // /share, and the first that exists wins.
  for (int level = 0; level < 4 && !dir.empty(); ++level) {
    if (fs::is_directory(dir / "share", ec)) return Wide(dir / "share");
    // The root folder is its own parent, so the climb ends there.
    if (dir == dir.parent_path()) break;
    dir = dir.parent_path();
  }
  return {};
}

std::wstring GetProductDataFolder(const std::wstring& product) {
  const bool ours = product == kProduct;
  if (const char* overridden = std::getenv("TG_SHARE_DIR"); ours && overridden && *overridden == '/') {
    return xml::WideFromUtf8(overridden);
  }
  const std::wstring root = GetCommonAppDataFolder();
  const fs::path folder =
      root.empty() ? fs::path() : fs::path(xml::Utf8FromWide(root)) / "Brennix" / xml::Utf8FromWide(product);
  std::error_code ignored;
#ifdef TG_BUILD_SHARE_DIR
  if (ours && (folder.empty() || !fs::is_directory(folder, ignored))) return xml::WideFromUtf8(TG_BUILD_SHARE_DIR);
#endif
  // Apart from the build-tree test above, nothing checks that this folder exists.
  return folder.empty() ? std::wstring() : Wide(folder);
}

std::wstring GetCommonDataFolder() { return GetProductDataFolder(kProduct); }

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
