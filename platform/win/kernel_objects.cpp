/*
 * Implements events, semaphores and threads as waitable objects behind handles. One mutex guards
 * the handle and name tables and the state of every object. A wait registers the thread's signal
 * with its objects, then tests them under the lock and sleeps until poked; whoever signals an
 * object changes its state and pokes the waiters under the same lock. A woken thread tests again
 * instead of being handed the object, so several may compete for it. Critical sections stand apart
 * and use just their own mutex.
 */
#include "platform/win/runtime_internal.h"

#include <algorithm>
#include <thread>

namespace win {

using namespace detail;

namespace {

enum class Kind { Event, Semaphore, Thread };

// Events and threads use signalled, semaphores use count and maximum. The table's mutex guards the
// fields, so read or change them only with it held.
struct KernelObject {
  Kind kind = Kind::Event;
  bool manualReset = true;
  bool signalled = false;
  LONG count = 0;
  LONG maximum = 0;
  DWORD exitCode = STILL_ACTIVE;
  std::wstring name;
  // Weak, so a registration does not keep a thread's signal alive.
  std::vector<std::weak_ptr<ThreadSignal>> waiters;
};

struct KernelTable {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> handles;
  // Weak, so a name alone does not keep its object alive: once the last owner is gone the name can
  // be used for a new object.
  std::map<std::wstring, std::weak_ptr<KernelObject>> named;
};

KernelTable& Table() {
  static KernelTable* table = new KernelTable;
  return *table;
}

// Called with the table's lock held.
void WakeWaiters(KernelObject& object) {
  // Pokes every waiter, not just one. For an auto-reset event the first to test it consumes the
  // signal, and the others find nothing and sleep again.
  for (auto& weak : object.waiters)
    if (auto signal = weak.lock()) signal->Poke();
}

// Called with the table's lock held. Each call makes a new handle, even for an object that already
// has one, and each handle needs its own CloseHandle.
HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  auto handle = reinterpret_cast<HANDLE>(NewHandleValue());
  Table().handles.emplace(reinterpret_cast<std::uintptr_t>(handle), std::move(object));
  return handle;
}

// Called with the table's lock held. The returned reference keeps the object alive even if the
// handle is closed afterwards.
std::shared_ptr<KernelObject> Lookup(HANDLE handle) {
  auto& table = Table();
  auto it = table.handles.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == table.handles.end() ? nullptr : it->second;
}

HANDLE CreateNamed(const wchar_t* name, Kind kind, const std::function<std::shared_ptr<KernelObject>()>& make) {
  auto& table = Table();
  // Held from the search to the insertion, so two threads creating the same name end up with one
  // object.
  std::lock_guard lock(table.mutex);
  if (name && *name) {
    auto it = table.named.find(name);
    if (it != table.named.end()) {
      if (auto existing = it->second.lock()) {
        // Names are shared between kinds: a semaphore cannot take the name of a living event.
        if (existing->kind != kind) {
          SetLastError(ERROR_INVALID_HANDLE);
          return nullptr;
        }
        SetLastError(ERROR_ALREADY_EXISTS);
        // The existing object keeps its state; make is not called, so the initial values passed by
        // this caller have no effect.
        return AddHandle(existing);
      }
    }
  }
  auto object = make();
  object->kind = kind;
  if (name && *name) {
    object->name = name;
    table.named[name] = object;
  }
  // Clears an older error, so the caller can tell a new object from ERROR_ALREADY_EXISTS.
  SetLastError(ERROR_SUCCESS);
  return AddHandle(object);
}

bool IsSignalled(const KernelObject& object) {
  return object.kind == Kind::Semaphore ? object.count > 0 : object.signalled;
}

// Takes what a successful wait uses up: one unit of a semaphore or the signal of an auto-reset
// event. Manual-reset events and ended threads stay signalled. Call it only after IsSignalled
// under the same lock, or a semaphore's count could drop below zero.
void Consume(KernelObject& object) {
  if (object.kind == Kind::Semaphore)
    --object.count;
  else if (object.kind == Kind::Event && !object.manualReset)
    object.signalled = false;
}

// Waits for kernel objects and, when a queue is given, for input in it; serves messages
// sent to the thread while it waits in that case.
DWORD WaitCore(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, const std::shared_ptr<ThreadQueue>& queue) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  auto& table = Table();
  std::vector<std::shared_ptr<KernelObject>> objects;
  {
    // All handles are resolved before waiting, so one bad handle fails the call at once, and the
    // references keep the objects alive if a handle is closed meanwhile.
    std::lock_guard lock(table.mutex);
    for (DWORD i = 0; i < count; ++i) {
      auto object = Lookup(handles[i]);
      if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
      }
      objects.push_back(std::move(object));
    }
  }
  if (count == 0 && !queue) {
    // With nothing to wait for, an endless wait could never be satisfied, so it is refused; a
    // finite one is a plain sleep.
    if (ms == INFINITE) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    Sleep(ms);
    return WAIT_TIMEOUT;
  }
  ThreadContext& self = CurrentThread();
  Deadline deadline = DeadlineAfter(ms);
  {
    // Registered before the first test, so an object signalled between a test and the sleep pokes
    // this thread.
    std::lock_guard lock(table.mutex);
    for (auto& object : objects) object->waiters.push_back(self.signal);
  }
  auto unregister = [&] {
    std::lock_guard lock(table.mutex);
    for (auto& object : objects)
      std::erase_if(object->waiters, [&](const std::weak_ptr<ThreadSignal>& w) {
        auto s = w.lock();
        return !s || s == self.signal;
      });
  };
  // The GUI thread serves sends while it waits, whatever it waits for: the engine thread
  // sends to it, and a plain wait there would deadlock.
  const bool serve = queue || (self.queue && GetRuntime().guiThread.load() == self.id);
  for (;;) {
    // Read before the tests: a poke that arrives while they run differs from this value, so
    // WaitChange does not sleep through it.
    std::uint64_t seen = self.signal->Read();
    if (serve) ServePendingSends();
    std::optional<DWORD> satisfied;
    {
      std::lock_guard lock(table.mutex);
      if (waitAll && count > 0) {
        // Consumes only when all the objects are signalled at the same moment under one lock; a
        // partly met wait takes nothing from other threads.
        if (std::all_of(objects.begin(), objects.end(), [](auto& o) { return IsSignalled(*o); })) {
          for (auto& object : objects) Consume(*object);
          satisfied = WAIT_OBJECT_0;
        }
      } else {
        // The lowest signalled index wins and only that object is consumed. If the second and
        // third are signalled, the result is WAIT_OBJECT_0 + 1 and the third keeps its signal.
        for (DWORD i = 0; i < count; ++i) {
          if (IsSignalled(*objects[i])) {
            Consume(*objects[i]);
            satisfied = WAIT_OBJECT_0 + i;
            break;
          }
        }
      }
    }
    if (satisfied) {
      unregister();
      return *satisfied;
    }
    // Objects come first: input only wins when no object is signalled.
    if (queue && QueueHasInput(*queue)) {
      unregister();
      // Input is reported as the index after the last handle, so 2 for two handles. It ends the
      // wait even when waitAll asked for all of the objects.
      return WAIT_OBJECT_0 + count;
    }
    // Checked after the tests, so a timeout of 0 still polls the objects once.
    if (deadline && Clock::now() >= *deadline) {
      unregister();
      return WAIT_TIMEOUT;
    }
    Deadline wake = deadline;
    if (queue) {
      Deadline timer = NextTimerDue(*queue);
      // Sleeps until the earlier of the deadline and the next timer, as a timer falling due has to
      // be noticed by the clock.
      if (timer && (!wake || *timer < *wake)) wake = timer;
    }
    self.signal->WaitChange(seen, wake);
  }
}

void SignalThreadEnd(const std::shared_ptr<KernelObject>& object, DWORD exitCode) {
  std::lock_guard lock(Table().mutex);
  // Set under the same lock as signalled, so whoever sees the thread ended also reads its final
  // exit code.
  object->exitCode = exitCode;
  object->signalled = true;
  WakeWaiters(*object);
}

}  // namespace

HANDLE CreateEventW(BOOL manualReset, BOOL initialState, const wchar_t* name) {
  return CreateNamed(name, Kind::Event, [&] {
    auto object = std::make_shared<KernelObject>();
    object->manualReset = manualReset != FALSE;
    object->signalled = initialState != FALSE;
    return object;
  });
}

HANDLE OpenEventW(const wchar_t* name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.named.find(name);
  auto object = it == table.named.end() ? nullptr : it->second.lock();
  if (!object || object->kind != Kind::Event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return AddHandle(object);
}

BOOL SetEvent(HANDLE event) {
  std::lock_guard lock(Table().mutex);
  auto object = Lookup(event);
  if (!object || object->kind != Kind::Event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The signal stays until it is consumed or reset, so setting an event before anyone waits is not
  // lost; setting it twice still leaves one signal.
  object->signalled = true;
  WakeWaiters(*object);
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  std::lock_guard lock(Table().mutex);
  auto object = Lookup(event);
  if (!object || object->kind != Kind::Event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->signalled = false;
  return TRUE;
}

HANDLE CreateSemaphoreW(LONG initialCount, LONG maximumCount, const wchar_t* name) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateNamed(name, Kind::Semaphore, [&] {
    auto object = std::make_shared<KernelObject>();
    object->count = initialCount;
    object->maximum = maximumCount;
    return object;
  });
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount) {
  std::lock_guard lock(Table().mutex);
  auto object = Lookup(semaphore);
  if (!object || object->kind != Kind::Semaphore) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Compares with the remaining room, which cannot overflow as a sum could. With maximum 5 and
  // count 3, releasing 2 succeeds; releasing 3 fails and adds nothing.
  if (releaseCount <= 0 || releaseCount > object->maximum - object->count) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (previousCount) *previousCount = object->count;
  object->count += releaseCount;
  WakeWaiters(*object);
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) { return WaitCore(1, &handle, FALSE, ms, nullptr); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
  if (count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return WaitCore(count, handles, waitAll, ms, nullptr);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD wakeMask) {
  // The mask is tested only for being non-zero: any such mask wakes on all queue input, while 0
  // waits for the objects alone.
  return WaitCore(count, handles, waitAll, ms, wakeMask ? EnsureQueue() : nullptr);
}

BOOL CloseHandle(HANDLE handle) {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.handles.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == table.handles.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Copied first, because erasing the handle may destroy the object that holds the name.
  std::wstring name = it->second->name;
  table.handles.erase(it);
  if (!name.empty()) {
    auto named = table.named.find(name);
    // The name goes only when no owner is left; another handle or a thread still waiting on the
    // object keeps it in use.
    if (named != table.named.end() && named->second.expired()) table.named.erase(named);
  }
  return TRUE;
}

HANDLE CreateThread(std::function<DWORD()> body, DWORD* threadId) {
  if (!body) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Shared by the table and the thread itself, so closing the handle early neither stops the
  // thread nor invalidates its object.
  auto object = std::make_shared<KernelObject>();
  object->kind = Kind::Thread;
  HANDLE handle;
  {
    std::lock_guard lock(Table().mutex);
    handle = AddHandle(object);
  }
  DWORD id = NewThreadId();
  // Stored before the thread starts, so the body can already rely on it.
  if (threadId) *threadId = id;
  try {
    std::thread([object, id, body = std::move(body)]() mutable {
      AdoptThreadId(id);
      DWORD exitCode = body();
      // The queue ends before the handle is signalled, so whoever waited for the thread
      // finds it without a queue.
      TearDownCurrentThread();
      // Destroys what the body captured before the signal, so whoever waited for the thread can
      // count on those objects being released.
      body = nullptr;
      SignalThreadEnd(object, exitCode);
    }).detach();
  } catch (const std::system_error&) {
    CloseHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return handle;
}

// Succeeds for a running thread as well, which reports STILL_ACTIVE.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  std::lock_guard lock(Table().mutex);
  auto object = Lookup(thread);
  if (!object || object->kind != Kind::Thread || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = object->exitCode;
  return TRUE;
}

// The mutex is a member of the section, so there is nothing left to set up or release here.
void InitializeCriticalSection(CRITICAL_SECTION*) {}
void DeleteCriticalSection(CRITICAL_SECTION*) {}
void EnterCriticalSection(CRITICAL_SECTION* section) { section->mutex.lock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) { return section->mutex.try_lock() ? TRUE : FALSE; }
void LeaveCriticalSection(CRITICAL_SECTION* section) { section->mutex.unlock(); }

}  // namespace win
