// An allocator for the few large arrays a page of a large book needs for a while (the
// text index's runs, tables of ids). Blocks of a megabyte or more are mapped from the
// system, in huge pages where it allows (each small page is otherwise faulted in on its
// own), and given back to it when freed. Freed through the general heap, such a block
// would teach the heap to keep blocks of its size: the next book's arrays would then be
// carved from the heap of whichever thread made them, beside the free room of the last
// book, and every book opened would leave the process larger.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace html {

template <typename T>
class MappedAllocator {
 public:
  using value_type = T;

  MappedAllocator() = default;
  template <typename U>
  MappedAllocator(const MappedAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kMapped) return static_cast<T*>(::operator new(bytes));
    const std::size_t mapped = Rounded(bytes);
    if (mapped < bytes) throw std::bad_alloc();
    void* block = ::mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    // Aligned to a huge page; the unaligned ends go back.
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) ::munmap(block, aligned - start);
    const std::uintptr_t end = aligned + mapped;
    if (start + mapped + kHugePage > end) ::munmap(reinterpret_cast<void*>(end), start + mapped + kHugePage - end);
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<T*>(aligned);
  }

  void deallocate(T* block, std::size_t count) noexcept {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kMapped)
      ::operator delete(block);
    else
      ::munmap(block, Rounded(bytes));
  }

  template <typename U>
  bool operator==(const MappedAllocator<U>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const MappedAllocator<U>&) const noexcept {
    return false;
  }

 private:
  static constexpr std::size_t kMapped = std::size_t{1} << 20;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  static std::size_t Rounded(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
};

}  // namespace html
