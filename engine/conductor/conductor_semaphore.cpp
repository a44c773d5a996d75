#include "engine/conductor/conductor_semaphore.h"

CConductorSemaphore::CConductorSemaphore() : m_handle(win::CreateSemaphoreW(1, 1, nullptr)) {}

bool CConductorSemaphore::Wait(win::DWORD ms) {
  if (!m_handle) return false;
  const bool taken = win::WaitForSingleObject(m_handle.get(), ms) == win::WAIT_OBJECT_0;
  // A zero wait only asks whether the lock is free.
  if (!taken && ms != 0) ++m_timeouts;
  return taken;
}

void CConductorSemaphore::Release() {
  if (m_handle) win::ReleaseSemaphore(m_handle.get(), 1, nullptr);
}
