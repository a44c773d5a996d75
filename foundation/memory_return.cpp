/*
 * Reads the process's memory figures and decides from successive readings when trimming the heap
 * pays. A caller passes ReadHeapFigures to ShouldReturn and, after ReturnFreedMemory, reports
 * fresh figures through Returned.
 */
#include "foundation/memory_return.h"

#include <unistd.h>

#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Unsigned subtraction would wrap when b is the larger.
std::size_t Distance(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

std::size_t ResidentBytes() {
  std::FILE* file = std::fopen("/proc/self/statm", "re");
  if (!file) return 0;
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(file, "%lu %lu", &size, &resident);
  std::fclose(file);
  const long page = ::sysconf(_SC_PAGESIZE);
  // statm counts in pages, hence the multiplication.
  return read == 2 && page > 0 ? resident * static_cast<std::size_t>(page) : 0;
}

}  // namespace

HeapFigures ReadHeapFigures() {
  HeapFigures figures;
#if defined(__GLIBC__)
  figures.freeBytes = ::mallinfo2().fordblks;
#endif
  figures.residentBytes = ResidentBytes();
  return figures;
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

bool CFreedMemoryWatch::ShouldReturn(const HeapFigures& now) {
  // The first look has nothing to compare with, so it is never quiet.
  const bool quiet = m_last && Distance(m_last->freeBytes, now.freeBytes) < kQuietBytes &&
                     Distance(m_last->residentBytes, now.residentBytes) < kQuietBytes;
  m_last = now;
  if (!quiet || now.freeBytes < kWorthBytes) return false;
  // With 200 MiB resident after the last return, at least 204 MiB is needed now.
  if (m_residentAfterReturn && now.residentBytes < *m_residentAfterReturn + kWorthBytes) return false;
  return true;
}

void CFreedMemoryWatch::Returned(const HeapFigures& after) {
  m_last = after;
  m_residentAfterReturn = after.residentBytes;
}
