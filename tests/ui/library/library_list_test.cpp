/*
 * Checks the list of recently opened books: how entries are added, found, aged out and purged, and
 * how the list is written to and read from its XML file. Books are identified by identifier and
 * path together, compared without regard to case, and a repeated add refreshes the entry already
 * there. The tests address entries by the index that adding returns and fetch the pointer again
 * after the list has changed. Whether a path lies on an optical disc is answered by a query shared
 * by all lists, which the fixture sets before each test and clears afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/text_functions.h"
#include "store_test_support.h"
#include "temp_folder.h"
#include "ui/library/library_list.h"

namespace {

// Counts back in spans of 86400 seconds and converts to local time, so across a clock change the
// hour may shift by one. The ages used in these tests stay a day clear of the limit they are held
// against.
std::tm DaysAgo(std::time_t now, int days) {
  std::time_t when = now - static_cast<std::time_t>(days) * 86400;
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

// Derives path and identifier from the name: "a" gives "/books/a/ncc.html" and "uid-a". Tests that
// search for a book rebuild the same two strings, so a change here has to be made there too.
int AddBook(CLibraryList& list, const std::wstring& name, const std::tm& when) {
  return list.AddRecentBook(L"Title " + name, L"/books/" + name + L"/ncc.html", L"", L"uid-" + name, L"Author",
                            L"daisy202", L"1:00:00", 10, when, L"0");
}

class LibraryListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stands in for the real drive check, so the result depends on the path's text and not on the
    // machine's drives.
    CLibraryList::SetOpticalQuery([](const std::wstring& path) { return path.rfind(L"/media/cdrom/", 0) == 0; });
  }
  // The query is static and would otherwise stay in force for later tests in the same process.
  void TearDown() override { CLibraryList::SetOpticalQuery(nullptr); }
  tgtest::TempFolder folder{"tg_library_"};
  // Read once per test, so all ages in a test count from the same instant.
  std::time_t now = std::time(nullptr);
};

TEST_F(LibraryListTest, AddRecentBookRefreshesAnEntryFoundWithoutRegardToCase) {
  CLibraryList list;
  AddBook(list, L"a", DaysAgo(now, 3));
  const int index = AddBook(list, L"b", DaysAgo(now, 2));
  CLibraryItem* item = list.GetItem(index);
  item->SetTimeInBook(L"42.5");
  item->SetAbsolutePosition(L"pos");
  item->SetIsFavourite(true);
  item->SetShowInRecent(false);
  list.SetCurrentIndex(0);

  // Differs from the stored entry in case alone, so it must land on index 1 and add nothing. What
  // describes the book is replaced, while the reading state (time in book, position, favourite)
  // stays. Opening the book also brings a hidden entry back into the recent list.
  const int again = list.AddRecentBook(L"New title", L"/BOOKS/B/NCC.HTML", L"2 of 3", L"UID-B", L"New author",
                                       L"niso2002", L"2:00:00", 20, DaysAgo(now, 0), L"-1");
  ASSERT_EQ(again, index);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetCurrentIndex(), 0);
  // Fetched anew because a pointer from before the add need not be valid after it.
  item = list.GetItem(index);
  EXPECT_EQ(item->GetTitle(), L"New title");
  EXPECT_EQ(item->GetPath(), L"/BOOKS/B/NCC.HTML");
  EXPECT_EQ(item->GetRel(), L"2 of 3");
  EXPECT_EQ(item->GetPages(), 20);
  EXPECT_EQ(item->GetLastUsed().tm_mday, DaysAgo(now, 0).tm_mday);
  // The "-1" passed above did not overwrite the stored time; for a known book it means there is no
  // new time to record.
  EXPECT_EQ(item->GetTimeInBook(), L"42.5");
  EXPECT_EQ(item->GetAbsolutePosition(), L"pos");
  EXPECT_TRUE(item->GetIsFavourite());
  EXPECT_TRUE(item->GetShowInRecent());
  EXPECT_EQ(item->GetLibraryVersion(), 2);

  // The second form keeps the entry's last-used time.
  const std::tm before = item->GetLastUsed();
  list.AddRecentBook(L"t", L"/books/b/ncc.html", L"", L"uid-b", L"", L"", L"", 0, L"0");
  EXPECT_EQ(list.GetItem(index)->GetLastUsed().tm_mday, before.tm_mday);
}

// For a new entry "-1" is stored as "0", because there is no earlier time to keep. All cases share
// the identifier "u" and differ by path; if the identifier alone decided, the third case would
// find the second one's entry and keep its "12.0".
TEST_F(LibraryListTest, NewEntriesTakeTheirTimeInBookAndOpticalFlag) {
  struct Case {
    std::wstring path;
    std::wstring timeInBook;
    std::wstring stored;
    bool optical;
  };
  const Case cases[] = {
      {L"/home/u/book/ncc.html", L"-1", L"0", false},
      {L"/home/u/other/ncc.html", L"12.0", L"12.0", false},
      {L"/media/cdrom/ncc.html", L"-1", L"0", true},
      {L"relative/ncc.html", L"0", L"0", false},
  };
  CLibraryList list;
  for (const Case& c : cases) {
    const int index = list.AddRecentBook(L"t", c.path, L"", L"u", L"", L"", L"", 0, DaysAgo(now, 0), c.timeInBook);
    SCOPED_TRACE(ToNarrow(c.path));
    EXPECT_EQ(list.GetItem(index)->GetTimeInBook(), c.stored);
    EXPECT_EQ(list.GetItem(index)->GetRemovableMedia(), c.optical);
  }
}

TEST_F(LibraryListTest, FindersMoveTheCurrentIndexAsTold) {
  CLibraryList list;
  AddBook(list, L"a", DaysAgo(now, 1));
  AddBook(list, L"b", DaysAgo(now, 1));
  list.SetCurrentIndex(0);
  // The last argument tells FindItem whether to make the entry it finds the current one: false
  // leaves the index at 0, true in the next call moves it to 1.
  EXPECT_NE(list.FindItem(L"/books/b/ncc.html", L"uid-b", false), nullptr);
  EXPECT_EQ(list.GetCurrentIndex(), 0);
  EXPECT_NE(list.FindItem(L"/books/B/ncc.html", L"UID-b", true), nullptr);
  EXPECT_EQ(list.GetCurrentIndex(), 1);
  EXPECT_EQ(list.FindIndex(L"uid-a", L"/books/a/ncc.html"), 0);
  EXPECT_EQ(list.FindIndex(L"uid-a", L"/books/b/ncc.html"), -1);
  // A failed FindIndex leaves the current index at the count, one past the last entry. Code that
  // needs the old position must save it before searching.
  EXPECT_EQ(list.GetCurrentIndex(), 2);
  EXPECT_EQ(list.GetItem(-1), nullptr);
  EXPECT_EQ(list.GetItem(2), nullptr);
}

// With a limit of 7 days, the entry of 8 days goes and the one of 6 stays. A favourite stays
// whatever its age, and an entry without a date counts as old.
TEST_F(LibraryListTest, RemoveOlderThanKeepsFavouritesAndRecentBooks) {
  struct Case {
    const wchar_t* name;
    int daysAgo;
    bool favourite;
    bool never;
    bool kept;
  };
  const Case cases[] = {
      {L"eight", 8, false, false, false},
      {L"six", 6, false, false, true},
      {L"favourite-old", 30, true, false, true},
      {L"never", 0, false, true, false},
      // A favourite whose date did not parse is still the user's favourite.
      {L"favourite-never", 0, true, true, true},
  };
  CLibraryList list;
  for (const Case& c : cases) {
    const int index = AddBook(list, c.name, DaysAgo(now, c.daysAgo));
    list.GetItem(index)->SetIsFavourite(c.favourite);
    // Year 0 marks the date as absent. These entries were added with today's date, so nothing but
    // the missing date can cause the removal.
    if (c.never) list.GetItem(index)->SetLastUsedYear(0);
  }
  list.RemoveOlderThan(7, now);
  for (const Case& c : cases) {
    SCOPED_TRACE(ToNarrow(c.name));
    // Searched by identifier and path, since the indexes returned by the adds have shifted with
    // the removals.
    EXPECT_EQ(list.FindIndex(std::wstring(L"uid-") + c.name, std::wstring(L"/books/") + c.name + L"/ncc.html") >= 0,
              c.kept);
  }
}

TEST_F(LibraryListTest, ThumbnailsAreDeletedOnlyInsideTheThumbnailFolder) {
  const std::wstring thumbnails = folder.File("Миниатюры");
  const std::wstring inside = folder.Write("Миниатюры/a.png", "png");
  const std::wstring outside = folder.Write("elsewhere/b.png", "png");
  // As text this path begins with the thumbnail folder, but ".." leads out of it to
  // elsewhere/c.png. Comparing prefixes without resolving the path would delete that file.
  const std::wstring escaping = folder.File("Миниатюры/../elsewhere/c.png");
  folder.Write("elsewhere/c.png", "png");
  CLibraryList list;
  list.SetThumbnailFolder(thumbnails);
  for (const std::wstring& thumbnail : {inside, outside, escaping}) {
    const int index = AddBook(list, thumbnail, DaysAgo(now, 1));
    list.GetItem(index)->SetThumbnail(thumbnail);
    list.GetItem(index)->SetRemovableMedia(false);
    list.GetItem(index)->SetShowInRecent(false);
  }
  // Two hidden entries in a row both go.
  list.PurgeHidden();
  // All three entries go; the location of the thumbnail decides about the file, not about the
  // entry.
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(ToNarrow(inside)));
  EXPECT_TRUE(std::filesystem::exists(ToNarrow(outside)));
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "elsewhere/c.png"));
}

TEST_F(LibraryListTest, SavedListLoadsBackFieldForField) {
  CLibraryList list;
  std::tm when = DaysAgo(now, 2);
  // The blanks around the title and the letters outside ASCII must come back unchanged.
  const int index = list.AddRecentBook(L"  Война и мир ", L"/книги/Война/ncc.html", L"1 of 2", L"urn:ß", L"Толстой",
                                       L"daisy202", L"3:01:02", 1234, when, L"17.25");
  CLibraryItem* item = list.GetItem(index);
  // Contains characters that XML reserves, so it returns intact only if the writer escapes them.
  item->SetAbsolutePosition(L"a<&>b");
  item->SetThumbnail(L"/t/x.png");
  item->SetIsFavourite(true);
  item->SetShowInRecent(false);
  // The list may move its entries when it grows: keep what is compared, not the pointer.
  const auto lastUsed = item->GetLastUsedTime();
  AddBook(list, L"second", DaysAgo(now, 0));
  const std::wstring path = folder.File("Библиотека/Library.xml");
  std::filesystem::create_directories(folder.Path() / "Библиотека");
  CLibraryListStorage storage;
  ASSERT_EQ(storage.Save(path, list), 0);

  CLibraryList loaded;
  ASSERT_EQ(storage.Load(path, loaded), 0);
  ASSERT_EQ(loaded.GetCount(), 2);
  const CLibraryItem* back = loaded.GetItem(0);
  EXPECT_EQ(back->GetTitle(), L"  Война и мир ");
  EXPECT_EQ(back->GetPath(), L"/книги/Война/ncc.html");
  EXPECT_EQ(back->GetRel(), L"1 of 2");
  EXPECT_EQ(back->GetUid(), L"urn:ß");
  EXPECT_EQ(back->GetAuthor(), L"Толстой");
  EXPECT_EQ(back->GetBookformat(), L"daisy202");
  EXPECT_EQ(back->GetLength(), L"3:01:02");
  EXPECT_EQ(back->GetPages(), 1234);
  EXPECT_EQ(back->GetLibraryVersion(), 2);
  EXPECT_EQ(back->GetTimeInBook(), L"17.25");
  EXPECT_EQ(back->GetAbsolutePosition(), L"a<&>b");
  EXPECT_EQ(back->GetThumbnail(), L"/t/x.png");
  EXPECT_TRUE(back->GetIsFavourite());
  EXPECT_FALSE(back->GetShowInRecent());
  EXPECT_FALSE(back->GetRemovableMedia());
  EXPECT_EQ(back->GetLastUsedTime(), lastUsed);
}

// Shows how strict the reader is. A month without its leading zero leaves the entry with no date,
// and "true" is not accepted where "True" is. Pages that are no number read as 0, an unknown
// element is skipped, and of two titles the later one wins.
TEST_F(LibraryListTest, ReaderTakesTheFileAsWritten) {
  const std::wstring path =
      folder.Write("Library.xml",
                   "<?xml version=\"1.0\"?><books>"
                   "<book><uid>a</uid><lastUsed>2024-1-05 10:11:12</lastUsed><IsFavourite>true</IsFavourite>"
                   "<pages>x</pages><unknown>y</unknown><title>one</title><title>two</title></book>"
                   "<book><uid>b</uid><lastUsed>2024-03-05 10:11:12</lastUsed><IsFavourite>True</IsFavourite></book>"
                   "</books>");
  CLibraryList list;
  AddBook(list, L"old", DaysAgo(now, 0));
  CLibraryListStorage storage;
  ASSERT_EQ(storage.Load(path, list), 0);
  // Two entries and not three: the book added before loading has been replaced by the file's
  // content.
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_FALSE(list.GetItem(0)->HasLastUsed());
  EXPECT_FALSE(list.GetItem(0)->GetIsFavourite());
  EXPECT_EQ(list.GetItem(0)->GetPages(), 0);
  EXPECT_EQ(list.GetItem(0)->GetTitle(), L"two");
  // std::tm counts years from 1900 and months from 0, so 124 and 2 stand for March 2024.
  EXPECT_EQ(list.GetItem(1)->GetLastUsed().tm_year, 124);
  EXPECT_EQ(list.GetItem(1)->GetLastUsed().tm_mon, 2);
  EXPECT_TRUE(list.GetItem(1)->GetIsFavourite());
  EXPECT_EQ(storage.Load(L"", list), 1);
  // A refused load leaves the entries in place.
  EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(LibraryListTest, DamagedFileIsKeptAsideNotOverwritten) {
  const std::string damaged = "<?xml version=\"1.0\"?><books><book><uid>a</uid>";
  const std::wstring path = folder.Write("Library.xml", damaged);
  CLibraryList list;
  CLibraryListStorage storage;
  EXPECT_EQ(storage.Load(path, list), 1);
  // The book that could be read before the break is not taken over; a failed load yields no
  // partial list.
  EXPECT_EQ(list.GetCount(), 0);
  AddBook(list, L"new", DaysAgo(now, 0));
  ASSERT_EQ(storage.Save(path, list), 0);
  EXPECT_EQ(tgtest::ReadFileBytes(path + L".unreadable"), damaged);
  CLibraryList loaded;
  ASSERT_EQ(storage.Load(path, loaded), 0);
  EXPECT_EQ(loaded.GetCount(), 1);
}

TEST_F(LibraryListTest, KilledWriterLeavesThePreviousFileWhole) {
  const std::wstring path = folder.File("Library.xml");
  CLibraryList small, large;
  AddBook(small, L"only", DaysAgo(now, 0));
  // The numbers 0 to 2999 serve as names, so each add creates an entry of its own.
  for (int i = 0; i < 3000; ++i) AddBook(large, std::to_wstring(i), DaysAgo(now, 0));
  CLibraryListStorage storage;
  ASSERT_EQ(storage.Save(path, small), 0);
  for (int delay : {5, 20, 60}) {
    ASSERT_TRUE(tgtest::KillChildDuringSaves([&] { CLibraryListStorage().Save(path, large); }, delay));
    CLibraryList loaded;
    ASSERT_EQ(storage.Load(path, loaded), 0) << "delay " << delay;
    // Any other count would be a mixture of the two lists. Either one is a valid outcome,
    // depending on whether a save was completed before the child was killed.
    EXPECT_TRUE(loaded.GetCount() == 1 || loaded.GetCount() == 3000) << loaded.GetCount();
  }
}

}  // namespace
