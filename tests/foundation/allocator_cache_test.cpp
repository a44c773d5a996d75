/*
 * Checks that preparing the allocator cache size edits GLIBC_TUNABLES only once, and that the
 * started program can undo the edit exactly. One test walks a table of starting environments: it
 * sets the variables, prepares twice, then takes the change back twice, reading the variables in
 * between. The order matters, because the second call of each pair must find the state the first
 * one left.
 */
#include "foundation/allocator_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "scoped_env.h"

namespace {

// Keeps an unset variable (nullopt) apart from one set to an empty string, a difference the last
// comparisons rely on.
std::optional<std::string> Get(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

TEST(AllocatorCache, PreparesTheCacheSizeAndTheStartedProgramGetsTheEnvironmentBackAsItWas) {
  struct Case {
    const char* name;
    std::optional<std::string> tunables;
    std::optional<std::string> preload;
    // Expected from both the first preparation and the first take-back: there is something to undo
    // only where something was prepared.
    bool prepared;
    std::optional<std::string> tunablesForTheProgram;
  };
  const Case cases[] = {
      {"no tunables", std::nullopt, std::nullopt, true, "glibc.malloc.tcache_count=500"},
      {"empty tunables", "", std::nullopt, true, "glibc.malloc.tcache_count=500"},
      {"the user's own tunables are kept", "glibc.malloc.perturb=0", std::nullopt, true,
       "glibc.malloc.perturb=0:glibc.malloc.tcache_count=500"},
      {"the user chose the cache size", "glibc.malloc.tcache_count=3", std::nullopt, false,
       "glibc.malloc.tcache_count=3"},
      {"a preloaded library", std::nullopt, "/usr/lib/some_tool.so", false, std::nullopt},
      {"an empty preload is none", std::nullopt, "", true, "glibc.malloc.tcache_count=500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tgtest::ScopedEnv tunables("GLIBC_TUNABLES", c.tunables);
    tgtest::ScopedEnv preload("LD_PRELOAD", c.preload);
    tgtest::ScopedEnv mark("TG_ALLOCATOR_PREPARED", std::nullopt);

    EXPECT_EQ(PrepareLargerAllocatorCaches(), c.prepared);
    EXPECT_EQ(Get("GLIBC_TUNABLES"), c.tunablesForTheProgram);
    // Prepared once, it is not prepared again (a program started by the prepared one).
    EXPECT_FALSE(PrepareLargerAllocatorCaches());
    EXPECT_EQ(Get("GLIBC_TUNABLES"), c.tunablesForTheProgram);

    // The started program: the tunables as they were, and no trace of the preparation.
    preload.Set(std::nullopt);
    EXPECT_EQ(TakeBackAllocatorEnvironment(), c.prepared);
    // Compared with the starting value: an empty string must come back empty and not unset, and
    // glibc.malloc.perturb=0 must lose the appended :glibc.malloc.tcache_count=500.
    EXPECT_EQ(Get("GLIBC_TUNABLES"), c.tunables);
    EXPECT_EQ(Get("TG_ALLOCATOR_PREPARED"), std::nullopt);
    EXPECT_FALSE(TakeBackAllocatorEnvironment());
  }
}
