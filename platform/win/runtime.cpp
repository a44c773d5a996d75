/*
 * Keeps the process-wide tables of windows, classes and queues, and gives each thread an id, a
 * wake-up signal and, on demand, a message queue. CurrentThread builds a thread's context on first
 * use, EnsureQueue enters its queue in the tables, and the context's destructor takes it out again
 * at thread exit. The runtime lock guards the tables and each queue has its own lock; the code
 * here takes them one after the other, never nested.
 */
#include "platform/win/runtime_internal.h"

#include <unistd.h>
#include <thread>

namespace win {
namespace detail {

namespace {

std::atomic<std::uintptr_t> g_nextHandle{0x10000};
std::atomic<DWORD> g_nextThreadId{1000};
thread_local DWORD t_adoptedId = 0;
thread_local DWORD t_lastError = 0;

}  // namespace

Deadline DeadlineAfter(DWORD ms) {
  // INFINITE becomes an empty deadline, which WaitChange takes as no time limit. 0 gives a
  // deadline of now, so WaitChange only checks the count.
  if (ms == INFINITE) return std::nullopt;
  return Clock::now() + std::chrono::milliseconds(ms);
}

std::uint64_t ThreadSignal::Read() {
  std::lock_guard lock(mutex_);
  return count_;
}

void ThreadSignal::Poke() {
  {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  cv_.notify_all();
}

// Comparing counts filters out spurious wake-ups, and a poke made before the call returns at once:
// with seen 5 and count 6 there is no sleep.
bool ThreadSignal::WaitChange(std::uint64_t seen, Deadline deadline) {
  std::unique_lock lock(mutex_);
  if (!deadline) {
    cv_.wait(lock, [&] { return count_ != seen; });
    return true;
  }
  return cv_.wait_until(lock, *deadline, [&] { return count_ != seen; });
}

Runtime& GetRuntime() {
  // Never destroyed: detached threads and thread-exit clean-up may still use it while the
  // process's static objects are being destroyed.
  static Runtime* runtime = [] {
    auto* r = new Runtime;
    auto desktop = std::make_shared<WindowRecord>();
    desktop->handle = reinterpret_cast<HWND>(NewHandleValue());
    desktop->className = L"#32769";
    desktop->desktop = true;
    r->desktop = desktop->handle;
    // No lock is needed: the static initialiser runs once and other callers wait for it to finish.
    r->windows.emplace(Key(desktop->handle), desktop);
    return r;
  }();
  return *runtime;
}

// Successive calls give 0x10000, 0x10004, 0x10008. Values are not reused, so a stale handle cannot
// find a newer window.
std::uintptr_t NewHandleValue() { return g_nextHandle.fetch_add(4); }

DWORD NewThreadId() { return g_nextThreadId.fetch_add(1); }

void AdoptThreadId(DWORD id) { t_adoptedId = id; }

ThreadContext& CurrentThread() {
  thread_local ThreadContext context;
  // An id of 0 marks a context not yet set up. AdoptThreadId must therefore run before the
  // thread's first call here; later it has no effect.
  if (context.id == 0) {
    context.id = t_adoptedId != 0 ? t_adoptedId : NewThreadId();
    context.signal = std::make_shared<ThreadSignal>();
  }
  return context;
}

ThreadContext::~ThreadContext() { TearDownCurrentThread(); }

std::shared_ptr<ThreadQueue> EnsureQueue() {
  ThreadContext& self = CurrentThread();
  // After teardown this returns null instead of registering a queue that nothing would remove, so
  // callers must test the result.
  if (!self.queue && !self.tornDown) {
    auto queue = std::make_shared<ThreadQueue>();
    queue->threadId = self.id;
    queue->signal = self.signal;
    Runtime& rt = GetRuntime();
    std::lock_guard lock(rt.mutex);
    rt.queues[self.id] = queue;
    self.queue = queue;
  }
  return self.queue;
}

std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId) {
  Runtime& rt = GetRuntime();
  std::lock_guard lock(rt.mutex);
  auto it = rt.queues.find(threadId);
  return it == rt.queues.end() ? nullptr : it->second;
}

void TearDownCurrentThread() {
  ThreadContext& self = CurrentThread();
  if (self.tornDown) return;
  // Set first, so a second call, such as the destructor's after an explicit one, returns at once.
  self.tornDown = true;
  std::shared_ptr<ThreadQueue> queue = std::move(self.queue);
  if (!queue) return;
  Runtime& rt = GetRuntime();
  {
    std::lock_guard lock(rt.mutex);
    rt.queues.erase(self.id);
    // The window objects of an ended thread are gone; their procedures are not called.
    for (auto it = rt.windows.begin(); it != rt.windows.end();) {
      if (!it->second->remote && !it->second->desktop && it->second->threadId == self.id)
        it = rt.windows.erase(it);
      else
        ++it;
    }
  }
  std::deque<std::shared_ptr<SentMessage>> orphans;
  {
    std::lock_guard lock(queue->mutex);
    // FindQueue can no longer return this queue, but a thread that fetched it earlier may still
    // hold it; alive tells it the queue has ended.
    queue->alive = false;
    orphans.swap(queue->sent);
    queue->posted.clear();
    queue->timers.clear();
    queue->waker = nullptr;
  }
  for (auto& sent : orphans) {
    // The order matters: failed is written before the release store of done, so a sender that
    // acquires done also sees failed, and the poke comes last so the woken sender finds done set.
    sent->failed = true;
    sent->done.store(true, std::memory_order_release);
    sent->senderSignal->Poke();
  }
}

std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd) {
  if (!hwnd) return nullptr;
  Runtime& rt = GetRuntime();
  std::lock_guard lock(rt.mutex);
  auto it = rt.windows.find(Key(hwnd));
  return it == rt.windows.end() ? nullptr : it->second;
}

LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    Runtime& rt = GetRuntime();
    std::lock_guard lock(rt.mutex);
    auto it = rt.windows.find(Key(hwnd));
    if (it == rt.windows.end() || it->second->remote || it->second->desktop) return 0;
    proc = it->second->proc;
  }
  // The procedure was copied under the lock and runs after its release, because it may call back
  // into functions that take the same non-recursive mutex.
  if (!proc) return DefWindowProcW(hwnd, message, wParam, lParam);
  return proc(hwnd, message, wParam, lParam);
}

}  // namespace detail

DWORD GetLastError() { return detail::t_lastError; }
void SetLastError(DWORD error) { detail::t_lastError = error; }

DWORD GetCurrentThreadId() { return detail::CurrentThread().id; }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

ULONGLONG GetTickCount64() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<ULONGLONG>(now.tv_sec) * 1000u + static_cast<ULONGLONG>(now.tv_nsec / 1000000);
}

// Keeps the low 32 bits, so it wraps after about 49.7 days. Unsigned subtraction still gives the
// elapsed time: from 4294967290 to 10 is 16 ms.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void SetQueueWaker(QueueWaker waker) {
  auto queue = detail::EnsureQueue();
  if (!queue) return;
  std::lock_guard lock(queue->mutex);
  queue->waker = std::move(waker);
}

}  // namespace win
