#pragma once
// Slow watching work (scanning inserted drives for books) runs on one low-priority
// thread, the monitor thread. Monitors sit in numbered slots; the GUI thread asks for
// work by posting a request, the monitor thread runs the monitor's Process and posts
// zep.monitormanager.process.done (slot, argument) to the notify window.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/zep_critical_section.h"
#include "platform/win/win.h"

class CMonitorManager;

// Process arguments besides the device event codes: the first run after adding.
constexpr win::LPARAM kMonitorFirstRun = -1;
constexpr win::LPARAM kDeviceArrival = 0x8000;
constexpr win::LPARAM kDeviceRemoveComplete = 0x8004;
constexpr win::WPARAM kDeviceTypeVolume = 2;

// The lock guards the stop request, the manager and the index, and whatever a concrete
// monitor adds; a long Process takes it per step, never for the whole run.
class CMonitorBase : public CZEPCriticalSection {
 public:
  ~CMonitorBase() override = default;

  // Destroys the monitor (called on the GUI thread after the monitor thread ended).
  virtual void Release() = 0;
  virtual std::wstring GetName() = 0;
  // On the monitor thread; true to report done.
  virtual bool Process(int argument) = 0;

  void SetStopRequested(bool stop);
  bool IsStopRequested();
  // Clears the stop request and posts the request to the monitor thread.
  void RequestProcess(int argument);
  // Stores both, then asks for the first run.
  void Attach(CMonitorManager* manager, int index);
  int GetIndex();

 private:
  CMonitorManager* m_manager = nullptr;
  int m_index = -1;
  bool m_stopRequested = false;
};

class CMonitorManager : public win::MessageThread {
 public:
  CMonitorManager() = default;
  ~CMonitorManager() override;

  // Starts the thread; the owner then sets the notify window.
  bool Launch();
  void SetNotifyWindow(win::HWND window) { m_notifyWindow = window; }
  win::HWND GetNotifyWindow() const { return m_notifyWindow; }

  // GUI thread. The slot count before the call.
  int AddMonitor(CMonitorBase* monitor);
  CMonitorBase* GetMonitor(int index);
  // Exact, case-sensitive name.
  CMonitorBase* FindMonitor(const std::wstring& name);
  void ReleaseMonitor(int index);
  int StopAll();
  int ReleaseAll();
  // Stops the running scan at its next step, ends the thread (serving the calling
  // thread's messages while it waits) and releases the monitors.
  void Shutdown();

  // The manager that monitors and the bookshelf look for; set by the owner.
  static CMonitorManager* GetInstance() { return s_instance.load(); }
  static void SetInstance(CMonitorManager* manager) { s_instance = manager; }

 protected:
  bool InitInstance() override;
  win::DWORD ExitInstance() override;
  void OnThreadMessage(const win::MSG& msg) override;

 private:
  void OnRequestProcess(win::WPARAM wParam, win::LPARAM lParam);

  // Added to on the GUI thread while the monitor thread may be reading a slot: a growing
  // vector moves its slots, so both sides take the lock.
  std::mutex m_slotsMutex;
  std::vector<CMonitorBase*> m_monitors;
  win::HWND m_notifyWindow = nullptr;
  win::HANDLE m_killEvent = nullptr;
  static std::atomic<CMonitorManager*> s_instance;
};
