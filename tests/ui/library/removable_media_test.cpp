/*
 * Checks the watch for removable drives, from matching paths and reading the mount table up to the
 * monitor that lists the books on each drive. The monitor tests replace its two inputs: a drive
 * list the test can change at will, and a book reader that takes the title from a small text file.
 * A test changes the drives, tells the monitor through OnDeviceChange or CheckDrives, and pumps
 * messages until the done message arrives; only then does it look at the books. Scans run beside
 * the test thread, so the drive list is guarded by a mutex and the read counter is atomic.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "foundation/app_messages.h"
#include "foundation/text_functions.h"
#include "store_test_support.h"
#include "temp_folder.h"
#include "test_wait.h"
#include "ui/library/drive_info.h"
#include "ui/library/monitor_manager.h"
#include "ui/library/removable_drive_source.h"
#include "ui/library/removable_media_monitor.h"

namespace {

// A root matches whole path components: "/media/u/A" covers "/media/u/A/book" but not
// "/media/u/AB". A trailing slash on the root makes no difference, case does, and an empty root
// covers nothing, so a drive without a mount point cannot claim books.
TEST(DriveInfoTest, RootsMatchAtAPathSeparator) {
  struct Case {
    const wchar_t* path;
    const wchar_t* root;
    bool under;
  };
  const Case cases[] = {
      {L"/media/u/A/book/ncc.html", L"/media/u/A", true},
      {L"/media/u/AB/ncc.html", L"/media/u/A", false},
      {L"/media/u/A", L"/media/u/A/", true},
      {L"/x", L"/", true},
      {L"/media/u/a/x", L"/media/u/A", false},
      {L"/media/u/A/x", L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(PathIsUnderRoot(c.path, c.root), c.under) << ToNarrow(c.path);
}

TEST(DriveInfoTest, MountTableAndSysfsGiveTheRemovableDrives) {
  struct Case {
    const wchar_t* device;
    const char* disk;
  };
  // The partition part is removed in the way each kind of device writes it: "sdb1" loses its
  // digit, "mmcblk0p1" and "nvme0n1p2" lose "p" and the digit. The digit of "sr0" belongs to the
  // disk and stays. A source outside /dev has no disk and gives an empty name.
  const Case disks[] = {{L"/dev/sdb1", "sdb"},
                        {L"/dev/mmcblk0p1", "mmcblk0"},
                        {L"/dev/sr0", "sr0"},
                        {L"/dev/nvme0n1p2", "nvme0n1"},
                        {L"tmpfs", ""}};
  for (const Case& c : disks) EXPECT_EQ(DiskOfDevice(c.device), c.disk) << ToNarrow(c.device);

  tgtest::TempFolder folder("tg_drives_");
  // The mount table writes special bytes as a backslash and three octal digits, \040 being a
  // blank. The escaped bytes form UTF-8 text, so they must be joined before decoding to give "Флэш
  // А".
  const std::wstring mounts =
      folder.Write("mounts",
                   "/dev/sda1 / ext4 rw 0 0\n"
                   "/dev/sdb1 /media/u/\\320\\244\\320\\273\\321\\215\\321\\210\\040\\320\\220 vfat rw 0 0\n"
                   "/dev/sr0 /media/u/DISC iso9660 ro 0 0\n"
                   "tmpfs /tmp tmpfs rw 0 0\n");
  // One file per disk tells whether it is removable. sda says 0 and drops out, and tmpfs has no
  // disk to ask about, which leaves two of the four mounts.
  folder.Write("block/sda/removable", "0\n");
  folder.Write("block/sdb/removable", "1\n");
  folder.Write("block/sr0/removable", "1\n");
  CMountTableDriveSource source(ToNarrow(mounts), (folder.Path() / "block").string());
  const auto drives = source.ListRemovableDrives();
  ASSERT_EQ(drives.size(), 2u);
  // The disc comes first although its line follows the stick's in the table, so the result does
  // not keep the table's order.
  EXPECT_EQ(drives[0].root, L"/media/u/DISC");
  EXPECT_TRUE(drives[0].optical);
  EXPECT_EQ(drives[1].root, L"/media/u/Флэш А");
  EXPECT_EQ(drives[1].label, L"Флэш А");
  EXPECT_FALSE(drives[1].optical);
}

// Shares the list and its mutex with the fixture, so a test can swap the drives while the monitor
// is running. The answer is a copy made under the lock, and shared ownership keeps both objects
// alive as long as either side needs them.
class FakeDrives : public CRemovableDriveSource {
 public:
  explicit FakeDrives(std::shared_ptr<std::vector<RemovableDrive>> drives, std::shared_ptr<std::mutex> mutex)
      : m_drives(std::move(drives)), m_mutex(std::move(mutex)) {}
  std::vector<RemovableDrive> ListRemovableDrives() override {
    std::lock_guard lock(*m_mutex);
    return *m_drives;
  }

 private:
  std::shared_ptr<std::vector<RemovableDrive>> m_drives;
  std::shared_ptr<std::mutex> m_mutex;
};

// Treats a file as a book if it contains "<title>" and uses the title as identifier too. The scan
// can be slowed down or stopped at a chosen read; delayMs and holdAt are plain ints, so set them
// before the monitor is added.
class FakeBooks : public CBookInfoSource {
 public:
  bool Read(const std::wstring& path, LibraryBookInfo& info) override {
    // Counts every attempt, including files that turn out not to be books. The count starts at 1,
    // so the default holdAt of 0 holds nothing.
    if (++reads == holdAt) {
      // The scan stays in the middle of the drive until the test lets it go on.
      std::unique_lock<std::mutex> lock(gateMutex);
      // Waiting on the flag as well as the signal means a Release that came first is not missed.
      gateOpen.wait(lock, [this] { return released; });
    }
    if (delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    const std::string text = tgtest::ReadFileBytes(path);
    if (text.find("<title>") == std::string::npos) return false;
    // 7 is the length of "<title>". In "<title>b</title>" the tags start at 0 and 8, so one
    // character is taken from position 7.
    info.title = ToWide(text.substr(text.find("<title>") + 7, text.find("</title>") - text.find("<title>") - 7));
    info.identifier = info.title;
    info.formatName = L"daisy202";
    return true;
  }
  void Release() {
    {
      // The flag changes under the mutex the reader waits with; otherwise the signal could fall
      // between its check and its sleep and be lost.
      std::lock_guard<std::mutex> guard(gateMutex);
      released = true;
    }
    gateOpen.notify_all();
  }
  std::atomic<int> reads{0};
  int delayMs = 0;
  int holdAt = 0;
  std::mutex gateMutex;
  std::condition_variable gateOpen;
  bool released = false;
};

// A hidden window of the test thread that counts the done messages.
class DoneWindow {
 public:
  DoneWindow() {
    win::WNDCLASSW wc;
    wc.lpszClassName = L"tg_monitor_done";
    wc.lpfnWndProc = [this](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
      // Runs while the test thread pumps messages, so the list needs no lock. The number stored is
      // the event that caused the scan.
      if (m == ZEP_MONITORMANAGER_PROCESS_DONE) done.push_back(static_cast<int>(l));
      return 0;
    };
    win::RegisterClassW(&wc);
    hwnd = win::CreateWindowExW(0, L"tg_monitor_done", L"", 0, 0, 0, 0, 0, nullptr, 0, nullptr);
  }
  ~DoneWindow() {
    // The window goes before its class, which cannot be unregistered while a window still uses it.
    // The next test then registers the same name again.
    win::DestroyWindow(hwnd);
    win::UnregisterClassW(L"tg_monitor_done", nullptr);
  }
  // The count is the total since the window was made, not the number of new messages, so
  // successive waits in a test ask for 1, 2, 3 and so on.
  bool PumpUntil(size_t count, int ms = 10000) {
    return tgtest::PumpUntil([&] { return done.size() >= count; }, ms);
  }
  win::HWND hwnd = nullptr;
  std::vector<int> done;
};

// Each test gets two drives whose roots begin alike, "A" and "AB". One has its book in the root,
// the other in a subfolder next to a file that is no book. The members the monitor uses are
// declared before the manager and so are destroyed after it.
class RemovableMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Write("media/A/ncc.html", "<title>Root book</title>");
    folder.Write("media/AB/Книга/ncc.html", "<title>Книга на флэшке</title>");
    folder.Write("media/AB/broken/ncc.html", "not a book");
    SetDrives({Drive("A"), Drive("AB")});
    // Set before the manager starts, so that no done message can be missed.
    manager.SetNotifyWindow(window.hwnd);
    ASSERT_TRUE(manager.Launch());
    monitor = new CRemovableMediaBookMonitor(std::make_unique<FakeDrives>(drives, mutex), &books);
  }
  // Ends the monitor's work while the books, drives and window it uses still exist. The shutdown
  // test has already called it once by then.
  void TearDown() override { manager.Shutdown(); }

  RemovableDrive Drive(const std::string& name) {
    return {folder.File("media/" + name), false, ToWide(name), L"vfat", {}};
  }
  // Replaces the content of the shared list but tells the monitor nothing; the change takes effect
  // with the next device event or check.
  void SetDrives(std::vector<RemovableDrive> list) {
    std::lock_guard lock(*mutex);
    *drives = std::move(list);
  }
  std::vector<std::wstring> Titles() {
    CLibraryList found = monitor->GetBooks();
    std::vector<std::wstring> titles;
    for (int i = 0; i < found.GetCount(); ++i) titles.push_back(found.GetItem(i)->GetTitle());
    return titles;
  }

  tgtest::TempFolder folder{"tg_removable_"};
  std::shared_ptr<std::vector<RemovableDrive>> drives = std::make_shared<std::vector<RemovableDrive>>();
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  FakeBooks books;
  DoneWindow window;
  CMonitorManager manager;
  CRemovableMediaBookMonitor* monitor = nullptr;
};

TEST_F(RemovableMediaTest, DrivesComeAndGoWithTheirBooks) {
  EXPECT_EQ(manager.AddMonitor(monitor), 0);
  ASSERT_TRUE(window.PumpUntil(1));
  // The first scan follows from adding the monitor and not from a device event, which is reported
  // as -1.
  EXPECT_EQ(window.done[0], -1);
  EXPECT_EQ(manager.FindMonitor(L"RemovableMediaBookMonitor"), monitor);
  EXPECT_EQ(manager.FindMonitor(L"removablemediabookmonitor"), nullptr);
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"Root book", L"Книга на флэшке"}));
  // The index refers to the current drive list: 1 is "AB" after the first scan. It becomes -1 when
  // a drive is removed and 0 when "A" returns in front of "AB".
  EXPECT_EQ(monitor->GetNewDriveIndex(), 1);
  ASSERT_EQ(monitor->GetDrives().size(), 2u);

  // Other device events never reach the monitor thread.
  monitor->OnDeviceChange(static_cast<int>(kDeviceArrival), 3);
  monitor->OnDeviceChange(0x0007, static_cast<int>(kDeviceTypeVolume));
  // Unplugging A keeps the books of AB, whose root begins with the same letters.
  SetDrives({Drive("AB")});
  monitor->OnDeviceChange(static_cast<int>(kDeviceRemoveComplete), static_cast<int>(kDeviceTypeVolume));
  ASSERT_TRUE(window.PumpUntil(2));
  // Comparing the whole list proves that the two ignored events caused no scan; either one would
  // have left a further entry here.
  EXPECT_EQ(window.done, (std::vector<int>{-1, static_cast<int>(kDeviceRemoveComplete)}));
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"Книга на флэшке"}));
  EXPECT_EQ(monitor->GetNewDriveIndex(), -1);

  // Plugged in again: one entry per book, and the stick is the new drive.
  SetDrives({Drive("A"), Drive("AB")});
  monitor->OnDeviceChange(static_cast<int>(kDeviceArrival), static_cast<int>(kDeviceTypeVolume));
  ASSERT_TRUE(window.PumpUntil(3));
  // "AB" was present throughout, and its book must not be listed a second time by the new scan.
  EXPECT_EQ(Titles().size(), 2u);
  EXPECT_EQ(monitor->GetNewDriveIndex(), 0);

  SetDrives({});
  monitor->OnDeviceChange(static_cast<int>(kDeviceRemoveComplete), static_cast<int>(kDeviceTypeVolume));
  ASSERT_TRUE(window.PumpUntil(4));
  EXPECT_TRUE(Titles().empty());
}

TEST_F(RemovableMediaTest, AStickSwappedForAnotherBetweenTwoChecksIsScanned) {
  folder.Write("media/STICK/ncc.html", "<title>First stick</title>");
  SetDrives({{folder.File("media/STICK"), false, L"STICK", L"vfat", L"/dev/sdb1"}});
  // A table that never changes: the checks below stand for the changes the watch sees.
  monitor->StartMountWatch(ToNarrow(folder.Write("mounts", "")));
  manager.AddMonitor(monitor);
  ASSERT_TRUE(window.PumpUntil(1));
  ASSERT_EQ(Titles(), (std::vector<std::wstring>{L"First stick"}));

  struct Swap {
    const char* root;
    const wchar_t* device;
    const char* title;
  };
  // The first swap keeps mount point and label and changes the device alone, from sdb1 to sdc1.
  // The second changes both mount point and device. Comparing roots alone would miss the first.
  const Swap swaps[] = {
      {"media/STICK", L"/dev/sdc1", "Second stick, mounted where the first was"},
      {"media/OTHER", L"/dev/sdb1", "Third stick, mounted elsewhere"},
  };
  size_t done = 1;
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.title);
    folder.Write(std::string(swap.root) + "/ncc.html", std::string("<title>") + swap.title + "</title>");
    SetDrives({{folder.File(swap.root), false, L"STICK", L"vfat", swap.device}});
    monitor->CheckDrives();
    ASSERT_TRUE(window.PumpUntil(++done));
    // A swap found by a check is reported like an arrival, so the window needs no separate case
    // for it.
    EXPECT_EQ(window.done.back(), static_cast<int>(kDeviceArrival));
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{ToWide(swap.title)}));
    EXPECT_EQ(monitor->GetNewDriveIndex(), 0);
  }
  // Nothing changed: no scan, so the next request is the next one done.
  monitor->CheckDrives();
  monitor->OnDeviceChange(static_cast<int>(kDeviceRemoveComplete), static_cast<int>(kDeviceTypeVolume));
  ASSERT_TRUE(window.PumpUntil(done + 1));
  // After the first scan and two swaps, index 3 is the next message. Had the check started a scan,
  // an arrival would stand here in place of the removal.
  EXPECT_EQ(window.done[done], static_cast<int>(kDeviceRemoveComplete));
}

TEST_F(RemovableMediaTest, ShutdownStopsARunningScanAndTheGuiReadsMeanwhile) {
  for (int i = 0; i < 40; ++i) folder.Write("media/AB/book" + std::to_string(i) + "/ncc.html", "<title>b</title>");
  // Both values must be in place before AddMonitor starts the scan. At 20 ms a book, the 37 or
  // more reads left after the hold take over 700 ms, time enough for the shutdown to cut in.
  books.delayMs = 20;
  books.holdAt = 3;
  manager.AddMonitor(monitor);
  // The scan is held inside its third book: the GUI's read must not wait for it.
  const auto until = std::chrono::steady_clock::now() + tgtest::Scaled(std::chrono::milliseconds(tgtest::kEventWaitMs));
  while (books.reads < 3 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (books.reads < 3) {
    // The scan may still reach the hold later, and the shutdown in TearDown would then wait for it
    // without end.
    books.Release();
    FAIL() << "the scan did not start";
  }
  // Runs on a thread of its own, so a blocked GetBooks shows as a timeout and does not hang the
  // test.
  auto read = std::async(std::launch::async, [&] { monitor->GetBooks(); });
  const bool answered =
      read.wait_for(tgtest::Scaled(std::chrono::milliseconds(tgtest::kEventWaitMs))) == std::future_status::ready;
  // Comes before the check and the wait, because a read that is blocked by the scan can finish
  // only once the scan goes on.
  books.Release();
  EXPECT_TRUE(answered);
  // The read must be over before the shutdown, since it still uses the monitor.
  read.wait();
  manager.Shutdown();
  // A full scan would read 43 files, the 40 written here and the fixture's three, so fewer than 40
  // means it was stopped on the way.
  EXPECT_LT(books.reads.load(), 40);
  EXPECT_EQ(manager.GetMonitor(0), nullptr);
}

}  // namespace
