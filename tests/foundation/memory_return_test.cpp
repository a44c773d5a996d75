#include "foundation/memory_return.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t MB(double megabytes) { return static_cast<std::size_t>(megabytes * (1u << 20)); }

struct Look {
  HeapFigures now;
  bool returned;                  // the watch says to hand the memory back now
  std::size_t residentAfter = 0;  // the resident memory once handed back
};

struct Case {
  const char* name;
  std::vector<Look> looks;
};

}  // namespace

TEST(FreedMemoryWatch, ReturnsOnceQuietWithEnoughFreeAndAgainOnlyAfterGrowing) {
  const Case cases[] = {
      {"the first look has nothing to compare with", {{{MB(20), MB(100)}, false}}},
      {"quiet with plenty free", {{{MB(20), MB(100)}, false}, {{MB(20.5), MB(99.7)}, true, MB(90)}}},
      {"too little free", {{{MB(3), MB(100)}, false}, {{MB(3), MB(100)}, false}}},
      {"free memory still moving",
       {{{MB(8), MB(100)}, false},
        {{MB(20), MB(100)}, false},
        {{MB(30), MB(100)}, false},
        {{MB(30), MB(100)}, true, MB(80)}}},
      {"the process still growing",
       {{{MB(20), MB(100)}, false}, {{MB(20), MB(110)}, false}, {{MB(20), MB(110)}, true, MB(100)}}},
      {"not again while the process stays as small",
       {{{MB(20), MB(100)}, false},
        {{MB(20), MB(100)}, true, MB(90)},
        {{MB(20), MB(90)}, false},
        {{MB(20), MB(92)}, false},
        {{MB(20), MB(92)}, false}}},
      {"again once it has grown back and is quiet",
       {{{MB(20), MB(100)}, false},
        {{MB(20), MB(100)}, true, MB(90)},
        {{MB(25), MB(99)}, false},
        {{MB(25), MB(99)}, true, MB(91)}}},
  };
  for (const Case& c : cases) {
    CFreedMemoryWatch watch;
    int index = 0;
    for (const Look& look : c.looks) {
      EXPECT_EQ(watch.ShouldReturn(look.now), look.returned) << c.name << ", look " << index++;
      if (look.returned) watch.Returned(HeapFigures{look.now.freeBytes, look.residentAfter});
    }
  }
}

// Built with a sanitizer, malloc is the sanitizer's and the C library's heap is unused.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

TEST(FreedMemoryWatch, ReadsThisProcesssFreeAndResidentMemory) {
  if (kOwnAllocator) GTEST_SKIP() << "a sanitizer's allocator keeps no figures of the C library's heap";
  std::vector<void*> blocks;
  for (int i = 0; i < 64; ++i) blocks.push_back(std::malloc(64 * 1024));
  const HeapFigures held = ReadHeapFigures();
  EXPECT_GT(held.residentBytes, 0u);
  // All but the last freed: it keeps them from joining the heap's end, which the
  // allocator may give back on its own.
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) std::free(blocks[i]);
  // (Reading the figures takes and gives back a little itself.)
  EXPECT_GE(ReadHeapFigures().freeBytes, held.freeBytes + 62 * 64 * 1024);
  std::free(blocks.back());
}
