#include "platform/html/node_pool.h"

#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

namespace html {

namespace {

constexpr std::size_t kGrain = 16;
// Nodes are a few hundred bytes at most; anything larger goes to the general heap.
constexpr std::size_t kClasses = 32;
// One huge page: a block is faulted in at once where huge pages are available.
constexpr std::size_t kBlockSize = std::size_t{2} << 20;

struct FreeSlot {
  FreeSlot* next;
};

// A page is often parsed on one thread while the page before is freed on another; each
// holds the pool for a few instructions per node, so a futex sleep per clash costs far
// more than spinning until the other lets go.
class SpinLock {
 public:
  void lock() noexcept {
    for (int spins = 0; flag_.test_and_set(std::memory_order_acquire); ++spins) {
      if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      } else {
        std::this_thread::yield();
        spins = 0;
      }
    }
  }
  void unlock() noexcept { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

class NodePool {
 public:
  void* Allocate(std::size_t size) {
    const std::size_t slot = SlotOf(size);
    std::lock_guard<SpinLock> guard(lock_);
    if (FreeSlot* head = free_[slot]) {
      free_[slot] = head->next;
      return head;
    }
    const std::size_t rounded = slot * kGrain;
    if (static_cast<std::size_t>(end_ - next_) < rounded) NewBlock();
    void* node = next_;
    next_ += rounded;
    return node;
  }

  void Free(void* node, std::size_t size) noexcept {
    const std::size_t slot = SlotOf(size);
    std::lock_guard<SpinLock> guard(lock_);
    auto* freed = static_cast<FreeSlot*>(node);
    freed->next = free_[slot];
    free_[slot] = freed;
  }

  static bool Fits(std::size_t size) { return size > 0 && SlotOf(size) < kClasses; }

 private:
  static std::size_t SlotOf(std::size_t size) { return (size + kGrain - 1) / kGrain; }

  void NewBlock() {
    // The rest of the current block (less than one node) is left unused.
    void* block = ::mmap(nullptr, 2 * kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    // Aligned to a huge page, so the kernel can back it with one; the unaligned ends go back.
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t aligned = (start + kBlockSize - 1) & ~(kBlockSize - 1);
    if (aligned > start) ::munmap(block, aligned - start);
    const std::uintptr_t tail = aligned + kBlockSize;
    if (start + 2 * kBlockSize > tail) ::munmap(reinterpret_cast<void*>(tail), start + 2 * kBlockSize - tail);
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(aligned), kBlockSize, MADV_HUGEPAGE);
#endif
    next_ = reinterpret_cast<char*>(aligned);
    end_ = next_ + kBlockSize;
  }

  SpinLock lock_;
  std::array<FreeSlot*, kClasses> free_{};
  char* next_ = nullptr;
  char* end_ = nullptr;
};

// Never destroyed: nodes of documents that outlive static destruction still go back.
NodePool& Pool() {
  static NodePool* pool = new NodePool();
  return *pool;
}

}  // namespace

// Under the address sanitizer every node comes from the general heap, where a node used
// after it was freed is caught.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TG_NODE_POOL_OFF 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TG_NODE_POOL_OFF)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

void* AllocateNode(std::size_t size) {
  if (!kPooled || !NodePool::Fits(size)) return ::operator new(size);
  return Pool().Allocate(size);
}

void FreeNode(void* node, std::size_t size) noexcept {
  if (!node) return;
  if (!kPooled || !NodePool::Fits(size)) {
    ::operator delete(node);
    return;
  }
  Pool().Free(node, size);
}

}  // namespace html
