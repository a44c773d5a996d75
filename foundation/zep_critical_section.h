#pragma once

#include "platform/win/win.h"

// A critical section that its owner may enter again; it is never waited for with a time-out.
class CZEPCriticalSection {
 public:
  CZEPCriticalSection();
  virtual ~CZEPCriticalSection();
  CZEPCriticalSection(const CZEPCriticalSection&) = delete;
  CZEPCriticalSection& operator=(const CZEPCriticalSection&) = delete;

  void Enter();
  void Leave();

 private:
  win::CRITICAL_SECTION m_section;
};

// Holds a CZEPCriticalSection for the lifetime of the guard.
class ZepLock {
 public:
  explicit ZepLock(CZEPCriticalSection& section) : m_section(section) { m_section.Enter(); }
  ~ZepLock() { m_section.Leave(); }
  ZepLock(const ZepLock&) = delete;
  ZepLock& operator=(const ZepLock&) = delete;

 private:
  CZEPCriticalSection& m_section;
};
