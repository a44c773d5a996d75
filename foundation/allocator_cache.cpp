#include "foundation/allocator_cache.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kCacheCount = "glibc.malloc.tcache_count";
// Blocks kept per size and thread. At 500 the main process holds about 1 MB more after an
// open, and walking a 2,000-file book takes a quarter less time.
constexpr const char* kCacheCountSetting = "glibc.malloc.tcache_count=500";
// Set for the started process: "-" when the environment had no tunables, otherwise "="
// followed by them as they were.
constexpr const char* kPreparedMark = "TG_ALLOCATOR_PREPARED";

}  // namespace

bool PrepareLargerAllocatorCaches() {
#if defined(__GLIBC__)
  if (std::getenv(kPreparedMark)) return false;
  if (const char* preload = std::getenv("LD_PRELOAD"); preload && *preload) return false;
  const char* tunables = std::getenv(kTunables);
  if (tunables && std::strstr(tunables, kCacheCount)) return false;
  const std::string mark = tunables ? std::string("=") + tunables : std::string("-");
  const std::string tuned =
      tunables && *tunables ? std::string(tunables) + ":" + kCacheCountSetting : std::string(kCacheCountSetting);
  if (::setenv(kPreparedMark, mark.c_str(), 1) != 0) return false;
  if (::setenv(kTunables, tuned.c_str(), 1) != 0) {
    TakeBackAllocatorEnvironment();
    return false;
  }
  return true;
#else
  return false;
#endif
}

bool TakeBackAllocatorEnvironment() {
  const char* mark = std::getenv(kPreparedMark);
  if (!mark) return false;
  const std::string before = mark;
  if (!before.empty() && before[0] == '=')
    ::setenv(kTunables, before.c_str() + 1, 1);
  else
    ::unsetenv(kTunables);
  ::unsetenv(kPreparedMark);
  return true;
}
