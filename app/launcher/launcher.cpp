// What a person starts: sets up the allocator for the reader and becomes the reader, the
// program beside it. It loads nothing but the C library, so that the reader's own start
// is paid once.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/allocator_cache.h"

namespace {

constexpr const char* kReaderName = "tomeglider-reader";

std::string ReaderPath() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return kReaderName;
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kReaderName;
}

}  // namespace

int main(int, char** argv) {
  const std::string reader = ReaderPath();
  const bool prepared = PrepareLargerAllocatorCaches();
  ::execv(reader.c_str(), argv);
  const int error = errno;
  if (prepared) TakeBackAllocatorEnvironment();
  std::fprintf(stderr, "tomeglider: cannot start %s: %s\n", reader.c_str(), std::strerror(error));
  return 127;
}
