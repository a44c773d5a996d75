// A private folder under the temporary folder for one test, removed with the object.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/win/utf8.h"

namespace tgtest {

// Makes <temp>/<prefix><pid>_XXXXXX; empty on failure. A test program that crashed or was
// killed (a time-out) never ran its destructors, so the folders of programs that are gone
// are swept first: only those with the same prefix and a process number no longer alive.
inline std::filesystem::path MakeTempFolder(const std::string& prefix) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (error) return {};
  for (fs::directory_iterator it(temp, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    const std::size_t digits = rest.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos || rest[digits] != '_' || rest.size() != digits + 7) continue;
    const long pid = std::strtol(rest.substr(0, digits).c_str(), nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
  std::string pattern = (temp / (prefix + std::to_string(::getpid()) + "_XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

class TempFolder {
 public:
  explicit TempFolder(const char* prefix = "tg_test_") : m_path(MakeTempFolder(prefix)) {}
  ~TempFolder() {
    std::error_code error;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::wstring File(const std::string& name) const { return win::WideFromPath(m_path / name); }
  // Writes the bytes to name (sub-folders are made as needed) and returns its path.
  std::wstring Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = m_path / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return win::WideFromPath(file);
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace tgtest
