/*
 * Runs the monitors' work on one message thread. A request is posted as a slot number and an
 * argument; the thread looks the slot up, calls Process and, when that returns true, posts the
 * same pair to the notify window. Ending goes in a fixed order: ask the monitors to stop, end the
 * thread, then release them, so that none is destroyed while its Process runs.
 */
#include "ui/library/monitor_manager.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/app_messages.h"
#include "foundation/wait_with_message_pump.h"

std::atomic<CMonitorManager*> CMonitorManager::s_instance{nullptr};

void CMonitorBase::SetStopRequested(bool stop) {
  ZepLock lock(*this);
  m_stopRequested = stop;
}

bool CMonitorBase::IsStopRequested() {
  ZepLock lock(*this);
  return m_stopRequested;
}

int CMonitorBase::GetIndex() {
  ZepLock lock(*this);
  return m_index;
}

void CMonitorBase::RequestProcess(int argument) {
  CMonitorManager* manager;
  int index;
  {
    ZepLock lock(*this);
    // Cleared before the post, so an earlier stop does not cancel the new run.
    m_stopRequested = false;
    manager = m_manager;
    index = m_index;
  }
  // Null before Attach; the request is then dropped.
  if (manager)
    manager->PostThreadMessage(ZEP_MONITORMANAGER_REQUEST_PROCESS, static_cast<win::WPARAM>(index), argument);
}

void CMonitorBase::Attach(CMonitorManager* manager, int index) {
  {
    ZepLock lock(*this);
    m_manager = manager;
    m_index = index;
  }
  RequestProcess(static_cast<int>(kMonitorFirstRun));
}

CMonitorManager::~CMonitorManager() {
  Stop();
  ReleaseAll();
  if (m_killEvent) win::CloseHandle(m_killEvent);
}

bool CMonitorManager::Launch() { return Start(); }

// On Linux a thread id given to PRIO_PROCESS changes that thread alone, so the GUI thread keeps
// its priority.
bool CMonitorManager::InitInstance() {
  // The lowest priority a thread of ours may take: scans never compete with the reader.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
  return true;
}

win::DWORD CMonitorManager::ExitInstance() {
  const win::DWORD code = win::MessageThread::ExitInstance();
  if (m_killEvent) win::SetEvent(m_killEvent);
  return code;
}

int CMonitorManager::AddMonitor(CMonitorBase* monitor) {
  int index;
  {
    std::lock_guard lock(m_slotsMutex);
    index = static_cast<int>(m_monitors.size());
    m_monitors.push_back(monitor);
  }
  // The slot is filled first: the monitor thread may handle the first-run request at once and
  // would drop it on finding no monitor.
  monitor->Attach(this, index);
  return index;
}

CMonitorBase* CMonitorManager::GetMonitor(int index) {
  std::lock_guard lock(m_slotsMutex);
  if (index < 0 || index >= static_cast<int>(m_monitors.size())) return nullptr;
  return m_monitors[static_cast<size_t>(index)];
}

CMonitorBase* CMonitorManager::FindMonitor(const std::wstring& name) {
  std::vector<CMonitorBase*> monitors;
  {
    std::lock_guard lock(m_slotsMutex);
    monitors = m_monitors;
  }
  for (CMonitorBase* monitor : monitors)
    if (monitor && monitor->GetName() == name) return monitor;
  return nullptr;
}

void CMonitorManager::ReleaseMonitor(int index) {
  CMonitorBase* monitor = GetMonitor(index);
  if (!monitor) return;
  {
    std::lock_guard lock(m_slotsMutex);
    // Emptied, not erased, so the other monitors keep their numbers and a late request for this
    // slot finds null.
    m_monitors[static_cast<size_t>(index)] = nullptr;
  }
  monitor->Release();
}

int CMonitorManager::StopAll() {
  std::lock_guard lock(m_slotsMutex);
  for (CMonitorBase* monitor : m_monitors)
    if (monitor) monitor->SetStopRequested(true);
  return static_cast<int>(m_monitors.size());
}

int CMonitorManager::ReleaseAll() {
  int count;
  {
    std::lock_guard lock(m_slotsMutex);
    count = static_cast<int>(m_monitors.size());
  }
  for (int i = 0; i < count; ++i) ReleaseMonitor(i);
  return count;
}

void CMonitorManager::Shutdown() {
  if (!m_killEvent) m_killEvent = win::CreateEventW(win::TRUE, win::FALSE, nullptr);
  // Reset before WM_QUIT is posted, or the signal from ExitInstance could be wiped out and the
  // wait would not end.
  win::ResetEvent(m_killEvent);
  StopAll();
  if (IsRunning() && PostThreadMessage(win::WM_QUIT, 0, 0)) WaitWithMessagePump(m_killEvent);
  Join();
  ReleaseAll();
}

void CMonitorManager::OnThreadMessage(const win::MSG& msg) {
  if (msg.message == ZEP_MONITORMANAGER_REQUEST_PROCESS) OnRequestProcess(msg.wParam, msg.lParam);
}

void CMonitorManager::OnRequestProcess(win::WPARAM wParam, win::LPARAM lParam) {
  CMonitorBase* monitor = GetMonitor(static_cast<int>(wParam));
  if (!monitor) return;
  if (monitor->Process(static_cast<int>(lParam)) && m_notifyWindow)
    win::PostMessageW(m_notifyWindow, ZEP_MONITORMANAGER_PROCESS_DONE, wParam, lParam);
}
