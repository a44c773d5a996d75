// The open book's bookmarks and the library's reading positions, over a real engine: a
// DAISY 2.02 book in a non-Latin folder, its bookmarks added in position order, edited,
// gone to, removed and read back from their file; a book reopened by a new engine
// resumes where the library says it was left.

#include <gtest/gtest.h>

#include "foundation/path_functions.h"
#include "tests/ui/bookpane/engine_bridge_host.h"
#include "ui/bookpane/bookmark_keeper.h"
#include "ui/bookpane/library_position_store.h"
#include "ui/library/bookmark_file_name.h"

namespace {

using bookpanetest::DaisyBook;
using bookpanetest::EngineHost;
using bookpanetest::PumpUntil;
using bookpanetest::Recorder;

// The highlight alone can match while work is still queued, so the waits below also ask the
// wrapper, the engine thread and the command queue: all three must be idle at the same moment.
bool Settled(EngineHost& host) {
  return !host.wrapper.IsOpenInProgress() && !host.thread->IsBusy() && !host.Conductor().engine.IsCommandPending();
}

// A failed ASSERT returns only from this helper. The calling test is marked as failed but carries
// on with its next line, so later failures there may just follow from this one.
void OpenAndWait(EngineHost& host, const DaisyBook& book, const std::string& highlight) {
  ASSERT_EQ(host.wrapper.OpenBook(book.ncc), 0);
  ASSERT_TRUE(PumpUntil([&] { return Settled(host) && host.CurrentHighlight() == highlight; }))
      << "the highlight is on " << host.CurrentHighlight();
}

void MoveAndWait(EngineHost& host, int code, const std::string& highlight) {
  // Earlier work has to finish before the post, so that the highlight awaited afterwards is the
  // result of this command and not of one still running.
  ASSERT_TRUE(PumpUntil([&] { return Settled(host); }));
  ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, code), 1) << code;
  ASSERT_TRUE(PumpUntil([&] { return Settled(host) && host.CurrentHighlight() == highlight; }))
      << "after command " << code << " the highlight is on " << host.CurrentHighlight();
}

std::vector<std::wstring> Titles(const CBookmarkList& list) {
  std::vector<std::wstring> titles;
  // Entries flagged as deleted can still be in the item list, so they are skipped here; the titles
  // keep the list's order.
  for (const CBookmarkItem& item : list.GetItems())
    if (!item.GetDeleted()) titles.push_back(item.GetTitle());
  return titles;
}

int IdOf(const CBookmarkList& list, const std::wstring& title) {
  // Unlike Titles, this does not skip deleted entries, and the first match wins when two bookmarks
  // share a title. An unknown title gives -1.
  for (const CBookmarkItem& item : list.GetItems())
    if (item.GetTitle() == title) return item.GetId();
  return -1;
}

TEST(BookmarkKeeper, AddsInPositionOrderEditsGoesToRemovesAndReadsItsFileBack) {
  DaisyBook book("Закладки");
  tgtest::TempFolder store("tg_bookmarks_");
  const std::wstring folder = store.File("закладки");
  EngineHost host;
  ASSERT_TRUE(host.started);
  CBookmarkKeeper keeper(host.wrapper, folder);
  ASSERT_TRUE(keeper.Create());
  // The wrapper holds a callback that refers to the local keeper. The keeper is declared after the
  // host and so is destroyed before it, which is why the callback is cleared at the end of the
  // test.
  host.wrapper.positionReached = [&](const std::wstring& position) { keeper.OnPositionReached(position); };
  Recorder recorder({ZEP_ON_BRIOWRAPPER_ADDBOOKMARK, ZEP_ON_BRIOWRAPPER_ACTIVEBOOKMARK,
                     ZEP_ON_BRIOWRAPPER_DEACTIVATEBOOKMARK, ZEP_ON_BRIOWRAPPER_BOOKMARKUPDATED});
  int edits = 0;
  // Stands in for the edit dialog: it changes the item it is handed and returns true, as a user
  // who confirms would. The suffix makes the edited bookmark recognisable when the file is read
  // back.
  keeper.editBookmarkDialog = [&](CBookmarkItem& item) {
    ++edits;
    item.SetTitle(item.GetTitle() + L" (изменена)");
    return true;
  };
  OpenAndWait(host, book, "c1a");
  EXPECT_EQ(keeper.GetList().GetUid(), L"id-Закладки");
  EXPECT_EQ(keeper.GetList().GetCount(), 0);

  // Added out of order; each lands before the first bookmark after it.
  struct Move {
    int code;
    std::string highlight;
  };
  struct Step {
    std::vector<Move> moves;
    std::wstring title;
    int index;
  };
  // The index is the place of insertion, or -1 when the bookmark goes to the end. The first, at
  // c2a, finds an empty list: -1. The one at c1a goes before it: 0. The one at c3c has nothing
  // after it: -1. The one at c2b then finds c1a, c2a, c3c and goes before c3c: 2.
  const Step steps[] = {{{{EC_NEXT_HEADING, "c2a"}}, L"два", -1},
                        {{{EC_GO_TO_TOP, "c1a"}}, L"один", 0},
                        {{{EC_GO_TO_LAST, "c3c"}}, L"три", -1},
                        {{{EC_GO_TO_TOP, "c1a"}, {EC_NEXT_HEADING, "c2a"}, {EC_NEXT_PAGE, "c2b"}}, L"между", 2}};
  for (const Step& step : steps) {
    for (const Move& move : step.moves) MoveAndWait(host, move.code, move.highlight);
    EXPECT_EQ(keeper.AddBookmark(step.title, L"заметка", L"", 0), step.index);
    // Stops the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(recorder.notices.empty());
    EXPECT_EQ(recorder.notices.back().message, ZEP_ON_BRIOWRAPPER_ADDBOOKMARK);
    // wParam is unsigned, so the cast goes through a signed integer of pointer width to bring -1
    // back as -1.
    EXPECT_EQ(static_cast<int>(static_cast<std::intptr_t>(recorder.notices.back().wParam)), step.index);
  }
  EXPECT_EQ(Titles(keeper.GetList()), (std::vector<std::wstring>{L"один", L"два", L"между", L"три"}));
  // Ids follow the order of adding, not the position: the front bookmark was the second one added,
  // hence 1.
  EXPECT_EQ(keeper.GetList().GetItems().front().GetId(), 1) << "ids count up from the first bookmark's 0";
  // Each bookmark keeps the playing time of its place in the book.
  const auto timeOf = [&keeper](const std::wstring& title) {
    for (const CBookmarkItem& item : keeper.GetList().GetItems())
      if (item.GetTitle() == title) return item.GetTime();
    // A negative time cannot pass the checks below, so a missing title fails them instead of
    // looking like a bookmark at the very start.
    return -1.0;
  };
  EXPECT_EQ(timeOf(L"один"), 0.0);
  EXPECT_GT(timeOf(L"два"), 0.0);
  EXPECT_GT(timeOf(L"между"), timeOf(L"два"));
  EXPECT_GT(timeOf(L"три"), timeOf(L"между"));

  // A quick bookmark where one exists edits that one instead of adding another.
  keeper.OnAddBookmarkCommand(true);
  // Reading still stands at c2b after the last step, where the fourth bookmark was put, so that is
  // the one edited. The count stays at four.
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(keeper.GetList().GetCount(), 4);
  EXPECT_EQ(recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKMARKUPDATED), 1);

  // Going to a bookmark moves reading there and reports it active.
  const int two = IdOf(keeper.GetList(), L"два");
  keeper.OnBookmarkPinClick(two, false);
  ASSERT_TRUE(PumpUntil([&] { return Settled(host) && host.CurrentHighlight() == "c2a"; }));
  // The notice is awaited on its own, since it need not have come by the time the highlight has
  // moved.
  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(ZEP_ON_BRIOWRAPPER_ACTIVEBOOKMARK) > 0; }));
  // Here wParam carries the bookmark's id, whereas the notice of an added bookmark carried its
  // index.
  EXPECT_EQ(static_cast<int>(recorder.notices.back().wParam), two);

  keeper.RemoveBookmark(IdOf(keeper.GetList(), L"один"));
  // An id that no bookmark has must change nothing; the three titles read back below would show
  // it.
  keeper.RemoveBookmark(12345);

  // A keeper of the next start reads the same bookmarks from the book's file.
  EXPECT_EQ(keeper.GetBookmarkFile(), BookmarkFilePath(folder, L"id-Закладки"));
  CBookmarkKeeper next(host.wrapper, folder);
  next.LoadForOpenBook();
  // The test never asks for a save, so the adds, the edit and the removal must each have reached
  // the file by themselves.
  EXPECT_EQ(Titles(next.GetList()), (std::vector<std::wstring>{L"два", L"между (изменена)", L"три"}));
  host.wrapper.positionReached = nullptr;
}

TEST(BookmarkKeeper, NoteFilesOfNewBookmarksNeverNameAnExistingNote) {
  DaisyBook book("Ноты");
  tgtest::TempFolder store("tg_bookmarks_");
  const std::wstring folder = store.File("ноты");
  EngineHost host;
  ASSERT_TRUE(host.started);
  CBookmarkKeeper keeper(host.wrapper, folder);
  ASSERT_TRUE(keeper.Create());
  OpenAndWait(host, book, "c1a");
  const std::wstring first = keeper.GetAudioNotePath();
  ASSERT_FALSE(first.empty());
  // rfind with start 0 can match only at the beginning, so this checks that the path starts with
  // the folder.
  EXPECT_EQ(first.rfind(folder + L"/", 0), 0u);
  // A note left by a removed bookmark keeps its file: the next note takes another name.
  store.Write("ноты/" + ToNarrow(GetFileName(first)), "RIFF");
  EXPECT_NE(keeper.GetAudioNotePath(), first);
}

// Saves fail when the folder of the file is not a folder (whoever runs the test, root too).
void BreakFolder(const tgtest::TempFolder& root, const std::string& name) {
  // remove_all accepts a name that does not exist, so this works both before the folder is first
  // made and after a save has created it.
  std::filesystem::remove_all(root.Path() / name);
  root.Write(name, "not a folder");
}

TEST(BookmarkKeeper, AFailedSaveIsToldOnceUntilASaveSucceedsAgain) {
  DaisyBook book("Сбой");
  tgtest::TempFolder store("tg_bookmarks_");
  const std::wstring folder = store.File("закладки");
  BreakFolder(store, "закладки");
  EngineHost host;
  ASSERT_TRUE(host.started);
  CBookmarkKeeper keeper(host.wrapper, folder);
  ASSERT_TRUE(keeper.Create());
  std::vector<std::wstring> told;
  keeper.saveFailed = [&](const std::wstring& path) { told.push_back(path); };
  OpenAndWait(host, book, "c1a");
  // Each added bookmark tries to save at once: the first failure is told, the second stays silent.
  keeper.AddBookmark(L"eins", L"", L"", 0);
  keeper.AddBookmark(L"zwei", L"", L"", 0);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], BookmarkFilePath(folder, L"id-Сбой"));

  // Only the blocking file is removed. The test makes no folder in its place, so the keeper has to
  // create it for the next save to succeed.
  std::filesystem::remove(store.Path() / "закладки");
  keeper.AddBookmark(L"drei", L"", L"", 0);
  EXPECT_EQ(told.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(win::PathFromWide(keeper.GetBookmarkFile())));

  BreakFolder(store, "закладки");
  // The successful save in between has armed the report again, so the first of these two failures
  // is told and the second is not: two in all.
  keeper.AddBookmark(L"vier", L"", L"", 0);
  keeper.AddBookmark(L"fünf", L"", L"", 0);
  EXPECT_EQ(told.size(), 2u);
}

TEST(LibraryPositionStore, AReopenedBookResumesWhereItWasLeft) {
  DaisyBook book("Память");
  tgtest::TempFolder folder("tg_library_");
  const std::wstring libraryFile = folder.File("библиотека/Library.xml");
  std::filesystem::create_directories(folder.Path() / "библиотека");
  {
    EngineHost host;
    ASSERT_TRUE(host.started);
    CLibraryPositionStore store(libraryFile, folder.File("миниатюры"));
    // The library file does not exist yet, so the result is not checked here.
    store.Load();
    host.wrapper.SetPositionStore(&store);
    OpenAndWait(host, book, "c1a");
    MoveAndWait(host, EC_NEXT_HEADING, "c2a");
    MoveAndWait(host, EC_NEXT_PAGE, "c2b");
    host.wrapper.SaveReadingPosition();
    // The store is destroyed before the host, so the wrapper must let go of its pointer first.
    host.wrapper.SetPositionStore(nullptr);
  }
  CLibraryPositionStore store(libraryFile, folder.File("миниатюры"));
  ASSERT_EQ(store.Load(), 0);
  ASSERT_EQ(store.GetList().GetCount(), 1);
  const CLibraryItem* entry = store.GetList().GetItem(0);
  EXPECT_EQ(entry->GetTitle(), L"Память");
  EXPECT_EQ(entry->GetPath(), book.ncc);
  EXPECT_TRUE(entry->HasLastUsed());
  EXPECT_FALSE(entry->GetAbsolutePosition().empty());

  EngineHost host;
  ASSERT_TRUE(host.started);
  host.wrapper.SetPositionStore(&store);
  // No command is given after the open: landing on c2b instead of c1a, where the first open began,
  // comes from the stored position alone.
  OpenAndWait(host, book, "c2b");
  host.wrapper.SetPositionStore(nullptr);
}

TEST(LibraryPositionStore, TheExcludedPageAndUnknownBooksLeaveTheListAlone) {
  tgtest::TempFolder folder("tg_library_");
  CLibraryPositionStore store(folder.File("Library.xml"), L"");
  store.SetExcludedPath(L"/share/StartScreen/start.html");
  BookSummary summary;
  summary.title = L"Start";
  summary.identifier = L"start";
  store.AddRecentBook(summary, L"/share/StartScreen/start.html");
  store.AddRecentBook(summary, L"");
  EXPECT_EQ(store.GetList().GetCount(), 0);
  std::wstring position = L"untouched";
  // A failed lookup must leave the caller's string as it was; the last output may be null.
  EXPECT_FALSE(store.FindPosition(L"/books/x.txt", L"x", &position, nullptr));
  EXPECT_EQ(position, L"untouched");
  // Saving a place does not create an entry: a book has to be added first.
  store.SavePosition(L"/books/x.txt", L"x", L"1:2");
  EXPECT_EQ(store.GetList().GetCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Library.xml"));
}

TEST(LibraryPositionStore, AFailedSaveIsToldOnceUntilASaveSucceedsAgain) {
  tgtest::TempFolder folder("tg_library_");
  const std::wstring libraryFile = folder.File("библиотека/Library.xml");
  BreakFolder(folder, "библиотека");
  CLibraryPositionStore store(libraryFile, L"");
  std::vector<std::wstring> told;
  store.saveFailed = [&](const std::wstring& path) { told.push_back(path); };
  BookSummary summary;
  summary.title = L"Buch";
  summary.identifier = L"buch";
  store.AddRecentBook(summary, L"/books/buch.txt");
  for (const wchar_t* position : {L"1", L"2", L"3"}) {
    store.SavePosition(L"/books/buch.txt", L"buch", position);
    // Waiting after each place makes each one a write of its own. Without it, several places could
    // end in a single write, and one report would prove nothing about repeated failures.
    store.Flush();
  }
  EXPECT_EQ(told, std::vector<std::wstring>{libraryFile});

  std::filesystem::remove(folder.Path() / "библиотека");
  // Unlike in the bookmark test, the folder is made here by the test itself.
  std::filesystem::create_directories(folder.Path() / "библиотека");
  store.SavePosition(L"/books/buch.txt", L"buch", L"4");
  EXPECT_EQ(store.Flush(), 0);
  EXPECT_EQ(told.size(), 1u);
  BreakFolder(folder, "библиотека");
  store.SavePosition(L"/books/buch.txt", L"buch", L"5");
  store.Flush();
  store.SavePosition(L"/books/buch.txt", L"buch", L"6");
  store.Flush();
  EXPECT_EQ(told.size(), 2u);
}

TEST(LibraryPositionStore, ADamagedFileIsSetAsideWhenRead) {
  tgtest::TempFolder folder("tg_library_");
  const std::string damaged = "<?xml version=\"1.0\"?><books><book><title>Krieg";
  const std::wstring libraryFile = folder.Write("Library.xml", damaged);
  CLibraryPositionStore store(libraryFile, L"");
  // Load gives 1 both for a damaged and for a missing file; only the set-aside path tells the two
  // apart.
  EXPECT_EQ(store.Load(), 1);
  EXPECT_EQ(store.GetSetAsidePath(), libraryFile + L".unreadable");
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Library.xml"));
  std::ifstream aside(folder.Path() / "Library.xml.unreadable", std::ios::binary);
  // Read in binary and compared whole: the damaged content must survive the move byte for byte.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), damaged);

  // A missing file is no damage: nothing is set aside.
  CLibraryPositionStore fresh(folder.File("none/Library.xml"), L"");
  EXPECT_EQ(fresh.Load(), 1);
  EXPECT_TRUE(fresh.GetSetAsidePath().empty());
}

// The list is written aside from the window: places stored in a row end as the last of
// them on disk, both once the writer is waited for and when the store goes.
TEST(LibraryPositionStore, PlacesStoredInARowAreWrittenAsTheLast) {
  tgtest::TempFolder folder("tg_library_");
  const std::wstring libraryFile = folder.File("Library.xml");
  const auto reread = [&] {
    CLibraryPositionStore store(libraryFile, L"");
    // A fresh store reads the file each time, so the answer comes from disk and not from memory.
    // EXPECT is used because ASSERT cannot stand in a lambda that returns a value.
    EXPECT_EQ(store.Load(), 0);
    EXPECT_EQ(store.GetList().GetCount(), 2);
    for (int i = 0; i < store.GetList().GetCount(); ++i)
      if (store.GetList().GetItem(i)->GetPath() == L"/books/first.txt")
        return store.GetList().GetItem(i)->GetAbsolutePosition();
    return std::wstring(L"no entry");
  };
  {
    CLibraryPositionStore store(libraryFile, L"");
    BookSummary summary;
    summary.title = L"Первая";
    summary.identifier = L"first";
    store.AddRecentBook(summary, L"/books/first.txt");
    summary.title = L"Вторая";
    summary.identifier = L"second";
    store.AddRecentBook(summary, L"/books/second.txt");
    // Stores 0:0 to 0:199 with no wait in between, so writes may still be outstanding when Flush
    // is called.
    for (int k = 0; k < 200; ++k) store.SavePosition(L"/books/first.txt", L"first", L"0:" + std::to_wstring(k));
    ASSERT_EQ(store.Flush(), 0);
    EXPECT_EQ(reread(), L"0:199");
    // No Flush follows: the store's destructor at the end of the block must see that 0:399 reaches
    // the disk.
    for (int k = 200; k < 400; ++k) store.SavePosition(L"/books/first.txt", L"first", L"0:" + std::to_wstring(k));
  }
  EXPECT_EQ(reread(), L"0:399");
}

}  // namespace
