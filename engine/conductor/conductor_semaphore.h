#pragma once
// The conductor's two locks: semaphores of count one, so that one thread may take one
// and another release it (the queue drain holds the synchronisation lock across
// commands of the engine thread).

#include <atomic>
#include <memory>

#include "platform/win/win.h"

class CConductorSemaphore {
 public:
  CConductorSemaphore();
  CConductorSemaphore(const CConductorSemaphore&) = delete;
  CConductorSemaphore& operator=(const CConductorSemaphore&) = delete;

  // True when taken within the time.
  bool Wait(win::DWORD ms);
  void Release();
  win::HANDLE GetHandle() const { return m_handle.get(); }
  // Bounded waits that ran out: in a sound order of commands none does, so every one
  // is a delay the user waited through.
  int GetTimeoutCount() const { return m_timeouts.load(); }

 private:
  struct Closer {
    void operator()(win::KernelHandleTag* handle) const { win::CloseHandle(handle); }
  };
  std::unique_ptr<win::KernelHandleTag, Closer> m_handle;
  std::atomic<int> m_timeouts{0};
};

// Holds a semaphore for one scope when it could be taken.
class CSemaphoreLock {
 public:
  CSemaphoreLock(CConductorSemaphore& semaphore, win::DWORD ms) : m_semaphore(semaphore), m_held(semaphore.Wait(ms)) {}
  ~CSemaphoreLock() {
    if (m_held) m_semaphore.Release();
  }
  CSemaphoreLock(const CSemaphoreLock&) = delete;
  CSemaphoreLock& operator=(const CSemaphoreLock&) = delete;

  bool IsHeld() const { return m_held; }

 private:
  CConductorSemaphore& m_semaphore;
  bool m_held;
};
