/*
 * Appends a time-stamped line per mark to the file that TG_STARTUP_TRACE names.
 */
#include "foundation/startup_trace.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Opened once; the marks of several threads are single appended writes, never mixed.
int TraceFile() {
  // The variable is read at the first mark only; unset, empty or a failed open leaves -1 for the
  // rest of the process.
  static const int fd = [] {
    const char* path = std::getenv("TG_STARTUP_TRACE");
    return path && *path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }();
  return fd;
}

}  // namespace

void StartupMark(const char* what) {
  const int fd = TraceFile();
  if (fd < 0) return;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  char line[256];
  const int length = std::snprintf(line, sizeof line, "%lld %s\n",
                                   static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, what);
  // snprintf returns the length it wanted, so a longer line is cut to the 255 characters in the
  // buffer.
  if (length > 0) [[maybe_unused]]
    const auto written = ::write(fd, line, static_cast<size_t>(std::min(length, 255)));
}
