/*
 * Keeps the list of books on the removable drives present and notices when drives come or go. A
 * watch thread sleeps on the mount table and calls CheckDrives, which compares two listings and
 * passes an arrival or removal to OnDeviceChange. That requests a run of Process, which drops the
 * books of vanished media, scans the drives and records them. The two stages have separate state:
 * m_checkedDrives under m_checkLock for the watch, and m_found, m_knownDrives and m_newDrive under
 * the monitor's own lock for Process and the getters.
 */
#include "ui/library/removable_media_monitor.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "engine/formats/book_finder.h"
#include "foundation/file_functions.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"
#include "ui/library/drive_info.h"

CRemovableMediaMonitor::CRemovableMediaMonitor(std::unique_ptr<CRemovableDriveSource> source)
    : m_source(std::move(source)) {}

int CRemovableMediaMonitor::OnDeviceChange(int event, int deviceType) {
  if ((event == kDeviceArrival || event == kDeviceRemoveComplete) && deviceType == static_cast<int>(kDeviceTypeVolume))
    RequestProcess(event);
  return 0;
}

CRemovableMediaBookMonitor::CRemovableMediaBookMonitor(std::unique_ptr<CRemovableDriveSource> source,
                                                       CBookInfoSource* books)
    : CRemovableMediaMonitor(std::move(source)), m_books(books) {}

// The watch thread works on this object, so it must have ended before the members go.
CRemovableMediaBookMonitor::~CRemovableMediaBookMonitor() { StopMountWatch(); }

// The monitor must have been made with new, and no pointer to it may be used afterwards.
void CRemovableMediaBookMonitor::Release() { delete this; }

CLibraryList CRemovableMediaBookMonitor::GetBooks() {
  ZepLock lock(*this);
  return m_found;
}

std::vector<RemovableDrive> CRemovableMediaBookMonitor::GetDrives() {
  ZepLock lock(*this);
  return m_knownDrives;
}

int CRemovableMediaBookMonitor::GetNewDriveIndex() {
  ZepLock lock(*this);
  return m_newDrive;
}

// Reads the drive without the lock: a large drive takes long, and the GUI thread must
// meanwhile be able to read what was found so far.
CRemovableMediaBookMonitor::Found CRemovableMediaBookMonitor::ScanDrive(const RemovableDrive& drive) {
  Found found{drive.root, {}};
  const std::wstring root = AppendBackslash(drive.root);
  CBookFinder finder;
  std::list<std::wstring> texts;
  std::vector<std::wstring> candidates;
  for (const std::wstring& path : finder.FindBooksInFolder(root, texts)) candidates.push_back(path);
  // The wider search runs only when the first finds nothing, and on an optical disc it leaves out
  // the subfolders.
  if (candidates.empty()) {
    for (const std::wstring& path : finder.FindBooks(root)) candidates.push_back(path);
    if (!drive.optical) {
      std::vector<std::wstring> subfolders;
      ListSubfolders(root, subfolders);
      for (const std::wstring& sub : subfolders) {
        if (IsStopRequested()) break;
        const std::wstring folder = root + sub + L"/";
        // The subfolder must be added here, as the loop below adds only the root: "ncc.html" in
        // "Novel" becomes "/media/usb/Novel/ncc.html" and then passes unchanged.
        for (const std::wstring& path : finder.FindBooks(folder))
          candidates.push_back(!path.empty() && path[0] == L'/' ? path : folder + path);
      }
    }
  }
  for (const std::wstring& candidate : candidates) {
    if (IsStopRequested()) break;
    const std::wstring path = !candidate.empty() && candidate[0] == L'/' ? candidate : root + candidate;
    // Books on a stick are outside input: a file that does not read adds nothing.
    LibraryBookInfo info;
    if (m_books && m_books->Read(path, info)) {
      if (info.path.empty()) info.path = path;
      found.books.push_back(info);
    }
  }
  return found;
}

bool CRemovableMediaBookMonitor::Process(int argument) {
  std::vector<RemovableDrive> drives = ListRemovableDrives();
  if (IsStopRequested()) return true;
  {
    ZepLock lock(*this);
    if (argument == kDeviceRemoveComplete) m_newDrive = -1;
    if (drives.empty()) {
      m_found.ClearItems();
    } else {
      // Books stay only on a medium still in its place: another stick mounted where the
      // last one was has other books.
      for (int i = m_found.GetCount() - 1; i >= 0; --i) {
        bool present = false;
        for (const RemovableDrive& drive : drives) {
          if (!PathIsUnderRoot(m_found.GetItem(i)->GetPath(), drive.root)) continue;
          // With /dev/sdb1 known at /media/usb and /dev/sdc1 there now, the path still lies under
          // the root but IsSameDrive fails, so the book goes.
          for (const RemovableDrive& old : m_knownDrives) present = present || IsSameDrive(old, drive);
        }
        // The loop runs from the end, so a removal shifts only items already checked.
        if (!present) m_found.RemoveItem(i);
      }
    }
  }
  for (const RemovableDrive& drive : drives) {
    if (IsStopRequested()) return true;
    Found found = ScanDrive(drive);
    // Taken for one drive at a time, after its scan, so the getters wait only while books are
    // added.
    ZepLock lock(*this);
    for (const LibraryBookInfo& book : found.books)
      m_found.AddRecentBook(book.title, book.path, book.setInfo, book.identifier, book.author, book.formatName, L"", 0,
                            L"0");
  }
  // A stop leaves m_knownDrives as it was, so a drive not yet recorded still counts as new in the
  // next run.
  if (IsStopRequested()) return true;
  ZepLock lock(*this);
  for (size_t i = 0; i < drives.size(); ++i) {
    bool known = false;
    for (const RemovableDrive& old : m_knownDrives) known = known || IsSameDrive(old, drives[i]);
    // The last new drive wins. The index is into drives, which becomes m_knownDrives under this
    // same lock.
    if (!known) m_newDrive = static_cast<int>(i);
  }
  m_knownDrives = drives;
  return true;
}

void CRemovableMediaBookMonitor::StartMountWatch(const std::string& mountsFile) {
  if (m_watching.exchange(true)) return;
  if (::pipe2(m_watchPipe, O_CLOEXEC) != 0) {
    m_watching = false;
    return;
  }
  {
    std::lock_guard<std::mutex> hold(m_checkLock);
    // Read before the thread starts, so that drives already mounted are not reported as arrivals.
    m_checkedDrives = ListRemovableDrives();
  }
  m_watch = std::thread([this, mountsFile] {
    const int table = ::open(mountsFile.c_str(), O_RDONLY | O_CLOEXEC);
    while (m_watching) {
      // The kernel marks the mount table with POLLPRI whenever a mount comes or goes.
      pollfd fds[2] = {{table, POLLPRI | POLLERR, 0}, {m_watchPipe[0], POLLIN, 0}};
      // Waits without limit, and again after an interruption. If the table could not be opened,
      // its descriptor is negative and poll ignores it, so only the pipe can end the wait.
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) break;
      CheckDrives();
      // Reading the table to its end clears the mark.
      char buffer[4096];
      ::lseek(table, 0, SEEK_SET);
      while (::read(table, buffer, sizeof buffer) > 0) {
      }
    }
    if (table >= 0) ::close(table);
  });
}

void CRemovableMediaBookMonitor::CheckDrives() {
  std::vector<RemovableDrive> now = ListRemovableDrives();
  auto holds = [](const std::vector<RemovableDrive>& drives, const RemovableDrive& drive) {
    return std::any_of(drives.begin(), drives.end(), [&](const RemovableDrive& d) { return IsSameDrive(d, drive); });
  };
  int event = 0;
  {
    std::lock_guard<std::mutex> hold(m_checkLock);
    for (const RemovableDrive& drive : now)
      if (!holds(m_checkedDrives, drive)) event = kDeviceArrival;
    // A removal is looked for only when nothing arrived: stick A replaced by stick B gives one
    // arrival, not two events.
    if (event == 0)
      for (const RemovableDrive& drive : m_checkedDrives)
        if (!holds(now, drive)) event = kDeviceRemoveComplete;
    m_checkedDrives = std::move(now);
  }
  if (event != 0) OnDeviceChange(event, kDeviceTypeVolume);
}

void CRemovableMediaBookMonitor::StopMountWatch() {
  if (!m_watching.exchange(false)) return;
  // Wakes the watch; if the pipe is somehow full it is awake already.
  if (::write(m_watchPipe[1], "x", 1) < 0) m_watching = false;
  // The thread polls the pipe's read end, so it is joined before the pipe is closed.
  if (m_watch.joinable()) m_watch.join();
  ::close(m_watchPipe[0]);
  ::close(m_watchPipe[1]);
}
