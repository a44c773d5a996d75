#pragma once
// The monitor of removable drives and the books on them: a volume arriving or leaving
// asks the monitor thread for a scan; the scan keeps the list of present drives and of
// the books found on them for the bookshelf's "Removable media" group.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/library/book_info_source.h"
#include "ui/library/library_list.h"
#include "ui/library/monitor_manager.h"
#include "ui/library/removable_drive_source.h"

class CRemovableMediaMonitor : public CMonitorBase {
 public:
  explicit CRemovableMediaMonitor(std::unique_ptr<CRemovableDriveSource> source);

  // A device broadcast (from the desktop's drive service or the mount watcher): volume
  // arrival and removal ask for a scan, every other event is ignored. Returns 0.
  int OnDeviceChange(int event, int deviceType);
  std::vector<RemovableDrive> ListRemovableDrives() { return m_source->ListRemovableDrives(); }

 protected:
  // The drives as the latest completed scan left them; guarded by the lock.
  std::vector<RemovableDrive> m_knownDrives;

 private:
  std::unique_ptr<CRemovableDriveSource> m_source;
};

class CRemovableMediaBookMonitor : public CRemovableMediaMonitor {
 public:
  static constexpr const wchar_t* kName = L"RemovableMediaBookMonitor";

  // The book source is not owned and must outlive the monitor.
  CRemovableMediaBookMonitor(std::unique_ptr<CRemovableDriveSource> source, CBookInfoSource* books);
  ~CRemovableMediaBookMonitor() override;

  void Release() override;
  std::wstring GetName() override { return kName; }
  bool Process(int argument) override;

  // Copies taken under the lock (GUI thread).
  CLibraryList GetBooks();
  std::vector<RemovableDrive> GetDrives();
  // The position in the drive list of the last drive the latest scan found new; -1 after
  // a removal.
  int GetNewDriveIndex();

  // Watches the mount table and turns each change into an arrival or removal event.
  void StartMountWatch(const std::string& mountsFile = "/proc/self/mounts");
  // Compares the drives with those of the last check: a drive that came, also one that
  // took another's place between two checks, is an arrival; else a drive that went is a
  // removal. The mount watch calls it on every change of the mount table.
  void CheckDrives();

 private:
  struct Found {
    std::wstring root;
    std::vector<LibraryBookInfo> books;
  };
  Found ScanDrive(const RemovableDrive& drive);
  void StopMountWatch();

  CBookInfoSource* m_books;
  CLibraryList m_found;
  int m_newDrive = -1;
  std::mutex m_checkLock;
  std::vector<RemovableDrive> m_checkedDrives;  // under m_checkLock
  std::thread m_watch;
  std::atomic<bool> m_watching{false};
  int m_watchPipe[2] = {-1, -1};
};
