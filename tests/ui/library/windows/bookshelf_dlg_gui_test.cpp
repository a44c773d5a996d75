// The bookshelf with recent books, favourites and a fake removable drive's books.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <thread>

#include "foundation/text_functions.h"
#include "library_gui_support.h"
#include "platform/mfc/wnd.h"
#include "temp_folder.h"
#include "ui/library/bookshelf_dlg.h"
#include "ui/library/library_list.h"
#include "ui/library/monitor_manager.h"
#include "ui/library/removable_media_monitor.h"
#include "ui/library/udisks_drive_source.h"

namespace {

// Runs the bookshelf dialog against a library filled with recent and old books, with fakes for the
// settings groups, the removable drive and the book reader. The monitor takes its drive from one
// fake and the title and identifier from another, so what appears under removable media is known
// beforehand. The modal test queues its steps with a zero timer, and the event loop of DoModal
// runs them. The last step closes the dialog, after which the chosen path and the changed library
// are checked. Two smaller tests cover the time-out rounding and the choice of drive source.
class Settings : public CSettingsAccess {
 public:
  std::vector<std::wstring> GetSettingGroups() override { return {L"BookShelf"}; }
  void OnSettingChanged(std::wstring, CSetting, CSetting) override {}
  void RegisterDefaultSettings() override {}
};

class OneDrive : public CRemovableDriveSource {
 public:
  explicit OneDrive(std::wstring root) : m_root(std::move(root)) {}
  std::vector<RemovableDrive> ListRemovableDrives() override { return {{m_root, false, L"STICK", L"vfat", {}}}; }

 private:
  std::wstring m_root;
};

// Accepts every path and gives each book the same title and identifier. Only the path is passed
// through, so the drive's book can be recognised by it after the dialog closes.
class TitleFromPath : public CBookInfoSource {
 public:
  bool Read(const std::wstring& path, LibraryBookInfo& info) override {
    info.title = L"Книга со стика";
    info.identifier = L"stick-uid";
    info.path = path;
    info.formatName = L"daisy202";
    return true;
  }
};

std::tm DaysAgo(int days) {
  std::time_t when = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

QTreeWidgetItem* Group(QTreeWidget* tree, const char* text) {
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    if (tree->topLevelItem(i)->text(0) == QString(text)) return tree->topLevelItem(i);
  return nullptr;
}

class Bookshelf : public testing::Test {
 protected:
  void SetUp() override {
    tgtest::SetUpLibraryGui();
    settings.SetSetting(L"BookShelf", CSetting(L"recentTimeOut", 0));
    settings.SetSetting(L"BookShelf", CSetting(L"showRecentCD", false));
    // i % 5 spreads the twenty books over ages of 0 to 4 days, four books for each age, well
    // inside the 14-day time-out used later.
    for (int i = 0; i < 20; ++i) {
      const std::wstring path = folder.Write("Книги/b" + std::to_string(i) + "/ncc.html", "<html/>");
      library.AddRecentBook(L"Book " + std::to_wstring(i), path, L"", L"uid" + std::to_wstring(i), L"", L"daisy202",
                            L"", 0, DaysAgo(i % 5), L"0");
    }
    // This book and the one below are both 30 days old and differ in the favourite mark, which
    // decides which of them survives the time-out. AddRecentBook returns the index that GetItem
    // takes.
    const int old = library.AddRecentBook(L"Old favourite", folder.File("gone/ncc.html"), L"", L"old", L"", L"html",
                                          L"", 0, DaysAgo(30), L"0");
    library.GetItem(old)->SetIsFavourite(true);
    library.AddRecentBook(L"Old", folder.File("old/ncc.html"), L"", L"o2", L"", L"html", L"", 0, DaysAgo(30), L"0");
  }
  // The manager set as the instance is a local of the test body, so the pointer has to be cleared
  // before the next test can meet it.
  void TearDown() override { CMonitorManager::SetInstance(nullptr); }

  tgtest::TempFolder folder{"tg_bookshelf_"};
  CLibraryList library;
  Settings settings;
};

TEST_F(Bookshelf, TimeOutEntries) {
  struct Case {
    int days;
    int entry;
  };
  // A value between two entries goes up to the next one: 10 becomes 14 and 32 becomes 93. Negative
  // values give 0, and values past the longest entry are held at it, so 400 gives 366.
  const Case cases[] = {{-3, 0}, {0, 0}, {1, 7}, {10, 14}, {31, 31}, {32, 93}, {186, 186}, {400, 366}};
  for (const Case& c : cases) EXPECT_EQ(CBookShelfDlg::TimeOutEntryDays(c.days), c.entry) << c.days;
}

TEST_F(Bookshelf, DrivesComeFromTheDiskServiceOrElseTheMountTable) {
  const std::wstring mounts = folder.Write("mounts",
                                           "/dev/sda1 / ext4 rw 0 0\n"
                                           "/dev/sdb1 /media/u/STICK vfat rw 0 0\n"
                                           "tmpfs /tmp tmpfs rw 0 0\n");
  // The flag belongs to the whole disk while the mount table names partitions, so /dev/sdb1 has to
  // be traced to sdb, whose 1 marks it as removable. sda1 is ruled out by its 0, and tmpfs has no
  // block device.
  folder.Write("block/sda/removable", "0\n");
  folder.Write("block/sdb/removable", "1\n");
  auto source = CreateRemovableDriveSource(ToNarrow(mounts), (folder.Path() / "block").string());
  ASSERT_NE(source, nullptr);
  // With the service running the drives depend on the machine, so only the type of the source is
  // checked.
  if (CUDisks2DriveSource::IsAvailable()) {
    EXPECT_NE(dynamic_cast<CUDisks2DriveSource*>(source.get()), nullptr);
    return;
  }
  // Without the disk service (as in a container) the mount table answers: the stick alone.
  const std::vector<RemovableDrive> drives = source->ListRemovableDrives();
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].root, L"/media/u/STICK");
  EXPECT_EQ(drives[0].device, L"/dev/sdb1");
}

TEST_F(Bookshelf, ListsRecentFavouritesAndADrivesBooks) {
  folder.Write("stick/Книга/ncc.html", "<html/>");
  CMonitorManager manager;
  ASSERT_TRUE(manager.Launch());
  TitleFromPath books;
  auto* monitor = new CRemovableMediaBookMonitor(std::make_unique<OneDrive>(folder.File("stick")), &books);
  manager.AddMonitor(monitor);
  CMonitorManager::SetInstance(&manager);
  ASSERT_TRUE(tgtest::SpinUntil([&] { return !monitor->GetDrives().empty(); }));

  settings.SetSetting(L"BookShelf", CSetting(L"recentTimeOut", 10));
  tgtest::MessageBoxAnswers boxes(mfc::IDOK);
  tgtest::SpokenTexts spoken;
  CBookShelfDlg dialog;
  dialog.SetLibraryList(&library);
  QTimer::singleShot(0, [&] {
    QWidget* window = dialog.GetDialogWidget();
    ASSERT_TRUE(tgtest::SpinUntil([&] { return window->isVisible(); }));
    auto* tree = window->findChild<QTreeWidget*>("tree");
    auto* list = window->findChild<QTreeWidget*>("bookList");
    // The stored 10 days shows as two weeks and is kept as such.
    EXPECT_EQ(settings.GetSetting(L"BookShelf", L"recentTimeOut").GetInt(), 14);
    QTreeWidgetItem* recent = Group(tree, "Recent");
    QTreeWidgetItem* favourites = Group(tree, "Favourites");
    QTreeWidgetItem* removable = Group(tree, "Removable media");
    // The node in the tree holds 15 of the twenty recent books; selecting it below fills the list
    // with all 20.
    EXPECT_EQ(recent->childCount(), 15);
    ASSERT_EQ(favourites->childCount(), 1);
    EXPECT_EQ(favourites->child(0)->text(0), QString("Old favourite"));
    ASSERT_EQ(removable->childCount(), 1);
    ASSERT_EQ(removable->child(0)->childCount(), 1);
    EXPECT_EQ(removable->child(0)->child(0)->text(0), QString("Книга со стика"));
    // The newest book is shown first, and its details are spoken as the focus reaches them.
    EXPECT_EQ(dialog.GetMode(), CBookShelfDlg::kBook);
    tree->setCurrentItem(recent);
    EXPECT_EQ(list->topLevelItemCount(), 20);
    tree->setCurrentItem(recent->child(0));
    window->findChildren<QLineEdit*>().at(0)->setFocus();
    EXPECT_TRUE(tgtest::SpinUntil([&] { return spoken.Heard(L"Title, Book "); }));

    // A favourite whose file is gone: told, and the dialog stays.
    tree->setCurrentItem(favourites->child(0));
    QPushButton* read = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>())
      if (button->isDefault()) read = button;
    ASSERT_NE(read, nullptr);
    read->click();
    ASSERT_EQ(boxes.texts.size(), 1u);
    // rfind with position 0 matches only at the start, so this tests the beginning and leaves the
    // rest of the message free.
    EXPECT_EQ(boxes.texts[0].rfind(L"The book you selected could not be found.", 0), 0u);
    EXPECT_TRUE(window->isVisible());
    // Enter on the node, and on the Favourites list's row, asks as the button does: once.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Return);
    // The count must grow by exactly one for each Enter; a key handled by both the focused view
    // and the default button would add two.
    EXPECT_EQ(boxes.texts.size(), 2u);
    tree->setCurrentItem(favourites);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(boxes.texts.size(), 3u);
    EXPECT_TRUE(window->isVisible());

    tree->setCurrentItem(removable->child(0)->child(0));
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Return);
  });
  EXPECT_EQ(dialog.DoModal(), mfc::IDOK);
  EXPECT_EQ(dialog.GetSelectedPath(), folder.File("stick/Книга/ncc.html"));
  // The old book that is no favourite went with the time-out; the drive's book joined.
  EXPECT_EQ(library.FindIndex(L"o2", folder.File("old/ncc.html")), -1);
  EXPECT_GE(library.FindIndex(L"old", folder.File("gone/ncc.html")), 0);
  EXPECT_GE(library.FindIndex(L"stick-uid", folder.File("stick/Книга/ncc.html")), 0);
  // Shut down while books, which the monitor was given by pointer, is still alive: it is declared
  // after manager and so destroyed before it.
  manager.Shutdown();
}

}  // namespace
