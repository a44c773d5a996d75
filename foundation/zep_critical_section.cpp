/*
 * Ties a platform critical section's life to the object; each Enter needs a Leave on the same
 * thread.
 */
#include "foundation/zep_critical_section.h"

CZEPCriticalSection::CZEPCriticalSection() { win::InitializeCriticalSection(&m_section); }

CZEPCriticalSection::~CZEPCriticalSection() { win::DeleteCriticalSection(&m_section); }

void CZEPCriticalSection::Enter() { win::EnterCriticalSection(&m_section); }

void CZEPCriticalSection::Leave() { win::LeaveCriticalSection(&m_section); }
