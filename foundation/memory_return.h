#pragma once
// Giving back to the system the memory the allocator holds free. Opening a book, and a
// long page reaching the web view part by part, build and drop a great deal; the
// allocator keeps those pages for later use and the process keeps counting them. Handing
// them back walks every arena under its lock, so it is done when the program is quiet:
// the watch below says when.

#include <cstddef>
#include <optional>

struct HeapFigures {
  std::size_t freeBytes = 0;      // held by the allocator, in use by nobody
  std::size_t residentBytes = 0;  // the process's resident memory
};

// The figures now; zeros where the allocator or the system does not tell them.
HeapFigures ReadHeapFigures();
// Hands the allocator's free pages, in the heap and in every thread's arena, back to the
// system. Does nothing where the allocator has no such call.
void ReturnFreedMemory();

// Looked at now and then (a few seconds apart), it says when to hand the free memory
// back: when there is enough of it, nothing has moved much since the last look (the work
// that freed it is over), and the process has grown since the last time (a quiet
// process is not walked again and again for nothing).
class CFreedMemoryWatch {
 public:
  static constexpr std::size_t kWorthBytes = 4u << 20;
  static constexpr std::size_t kQuietBytes = 1u << 20;

  bool ShouldReturn(const HeapFigures& now);
  // Told the figures right after the memory was handed back.
  void Returned(const HeapFigures& after);

 private:
  std::optional<HeapFigures> m_last;
  std::optional<std::size_t> m_residentAfterReturn;
};
