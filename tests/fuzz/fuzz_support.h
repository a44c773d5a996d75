// Shared by the fuzz targets whose parsers read from a file: the input is written to a
// private temporary file that is removed again after the run, or split into the several
// files of a book.
#pragma once
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The files a book target writes come one after another in its input, each ended by this
// byte; missing ones are empty.
inline constexpr char kFuzzFileSeparator = '\x01';

inline std::vector<std::string> SplitFuzzInput(const uint8_t* data, size_t size, size_t parts) {
  std::vector<std::string> files(parts);
  size_t part = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == static_cast<uint8_t>(kFuzzFileSeparator)) {
      if (++part == parts) break;
      continue;
    }
    files[part].push_back(static_cast<char>(data[i]));
  }
  return files;
}

class FuzzInputFile {
 public:
  FuzzInputFile(const uint8_t* data, size_t size, const char* suffix = "") {
    std::string pattern = "/tmp/tg_fuzz_XXXXXX";
    pattern += suffix;
    m_path = pattern;
    int fd = mkstemps(m_path.data(), static_cast<int>(std::char_traits<char>::length(suffix)));
    if (fd < 0) {
      m_path.clear();
      return;
    }
    size_t written = 0;
    while (written < size) {
      ssize_t n = write(fd, data + written, size - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    close(fd);
  }
  ~FuzzInputFile() {
    if (!m_path.empty()) unlink(m_path.c_str());
  }
  FuzzInputFile(const FuzzInputFile&) = delete;
  FuzzInputFile& operator=(const FuzzInputFile&) = delete;

  bool ok() const { return !m_path.empty(); }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};
