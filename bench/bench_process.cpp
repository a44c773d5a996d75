// Every benchmark program runs with the allocator set up as the reader's own process is,
// so that its figures are those of the program: it starts itself once more, prepared. The
// C library hands the program's arguments to the functions it runs before main.
#include <unistd.h>

#include "foundation/allocator_cache.h"

namespace {

[[gnu::constructor]] void StartLikeTheProgram(int, char** argv, char**) {
  if (TakeBackAllocatorEnvironment() || !argv || !argv[0] || !PrepareLargerAllocatorCaches()) return;
  ::execv("/proc/self/exe", argv);
  TakeBackAllocatorEnvironment();  // not started again: go on as started
}

}  // namespace
