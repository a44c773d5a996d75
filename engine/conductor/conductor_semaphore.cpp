#include "engine/conductor/conductor_semaphore.h"

CConductorSemaphore::CConductorSemaphore() : m_handle(win::CreateSemaphoreW(1, 1, nullptr)) {}

bool CConductorSemaphore::Wait(win::DWORD ms)
{
    return m_handle && win::WaitForSingleObject(m_handle.get(), ms) == win::WAIT_OBJECT_0;
}

void CConductorSemaphore::Release()
{
    if (m_handle)
        win::ReleaseSemaphore(m_handle.get(), 1, nullptr);
}
