#include "platform/html/node_pool.h"

#include <sys/mman.h>

#include <algorithm>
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

// A freed node's room. The first node of a batch (a list handed between a thread's
// cache and the pool at once) also holds the batch's length and the next batch.
struct FreeSlot {
  FreeSlot* next;
  FreeSlot* nextBatch;
  std::size_t count;
};

// How many nodes of one size move between a thread's cache and the pool at once.
constexpr std::size_t kBatch = 64;

// A page is often parsed on one thread while the page before is freed on another; each
// holds the pool for a few instructions per batch, so a futex sleep per clash costs far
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

std::size_t SlotOf(std::size_t size) { return (size + kGrain - 1) / kGrain; }

// Batches of freed nodes by size, and the block new nodes are cut from. Threads take
// and give whole batches, so that parsing on several threads at once does not queue
// for the pool at every node.
class NodePool {
 public:
  // A batch of nodes of the slot's size: freed ones when there are, else new ones.
  FreeSlot* TakeBatch(std::size_t slot) {
    const std::size_t rounded = slot * kGrain;
    char* first = nullptr;
    std::size_t count = 0;
    {
      std::lock_guard<SpinLock> guard(lock_);
      if (FreeSlot* batch = batches_[slot]) {
        batches_[slot] = batch->nextBatch;
        return batch;
      }
      if (static_cast<std::size_t>(end_ - next_) < rounded) NewBlock();
      count = std::min(kBatch, static_cast<std::size_t>(end_ - next_) / rounded);
      first = next_;
      next_ += count * rounded;
    }
    // New nodes are linked outside the lock: touching them faults their memory in, which
    // other threads would otherwise wait for.
    for (std::size_t i = 0; i + 1 < count; ++i)
      reinterpret_cast<FreeSlot*>(first + i * rounded)->next = reinterpret_cast<FreeSlot*>(first + (i + 1) * rounded);
    reinterpret_cast<FreeSlot*>(first + (count - 1) * rounded)->next = nullptr;
    auto* batch = reinterpret_cast<FreeSlot*>(first);
    batch->count = count;
    return batch;
  }

  void GiveBatch(std::size_t slot, FreeSlot* batch, std::size_t count) noexcept {
    batch->count = count;
    std::lock_guard<SpinLock> guard(lock_);
    batch->nextBatch = batches_[slot];
    batches_[slot] = batch;
  }

  static bool Fits(std::size_t size) {
    return size > 0 && SlotOf(size) < kClasses && SlotOf(size) * kGrain >= sizeof(FreeSlot);
  }

 private:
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
  std::array<FreeSlot*, kClasses> batches_{};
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

namespace {

// Each thread's own free nodes, at most about two batches of each size; what is left
// when the thread ends goes back to the pool.
class ThreadCache {
 public:
  ~ThreadCache() {
    for (std::size_t slot = 0; slot < kClasses; ++slot)
      if (free_[slot]) Pool().GiveBatch(slot, free_[slot], count_[slot]);
    t_state = kGone;
  }

  void* Allocate(std::size_t slot) {
    if (!free_[slot]) {
      free_[slot] = Pool().TakeBatch(slot);
      count_[slot] = free_[slot]->count;
    }
    FreeSlot* node = free_[slot];
    free_[slot] = node->next;
    --count_[slot];
    return node;
  }

  void Free(void* node, std::size_t slot) noexcept {
    if (count_[slot] >= kBatch) {
      Pool().GiveBatch(slot, free_[slot], count_[slot]);
      free_[slot] = nullptr;
      count_[slot] = 0;
    }
    auto* freed = static_cast<FreeSlot*>(node);
    freed->next = free_[slot];
    free_[slot] = freed;
    ++count_[slot];
  }

  // Whether this thread's cache can be used: not while the thread's objects are being
  // destroyed after it (a node freed then goes to the pool on its own).
  enum State : unsigned char { kNew, kLive, kGone };
  static thread_local State t_state;

 private:
  std::array<FreeSlot*, kClasses> free_{};
  std::array<std::size_t, kClasses> count_{};
};

thread_local ThreadCache::State ThreadCache::t_state = ThreadCache::kNew;

ThreadCache* Cache() {
  if (ThreadCache::t_state == ThreadCache::kGone) return nullptr;
  thread_local ThreadCache cache;
  ThreadCache::t_state = ThreadCache::kLive;
  return &cache;
}

}  // namespace

void* AllocateNode(std::size_t size) {
  if (!kPooled || !NodePool::Fits(size)) return ::operator new(size);
  const std::size_t slot = SlotOf(size);
  if (ThreadCache* cache = Cache()) return cache->Allocate(slot);
  FreeSlot* node = Pool().TakeBatch(slot);
  // A thread past its end takes a batch for one node; the rest goes back at once.
  if (node->next) Pool().GiveBatch(slot, node->next, node->count - 1);
  return node;
}

void FreeNode(void* node, std::size_t size) noexcept {
  if (!node) return;
  if (!kPooled || !NodePool::Fits(size)) {
    ::operator delete(node);
    return;
  }
  const std::size_t slot = SlotOf(size);
  if (ThreadCache* cache = Cache()) return cache->Free(node, slot);
  auto* freed = static_cast<FreeSlot*>(node);
  freed->next = nullptr;
  Pool().GiveBatch(slot, freed, 1);
}

}  // namespace html
