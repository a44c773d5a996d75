/*
 * Checks how bookmark times become text, how a book's identifier becomes a file name, how the
 * list's cursor moves and how bookmarks survive a trip through their XML file. The naming tests
 * follow one path: the identifier is reduced to readable characters, gets a suffix where that
 * loses something, and is joined to a folder, where a file already written for the same book takes
 * precedence. The storage tests share a fixture with a temporary folder, save a list there and
 * read it back into another one. Cursor moves, Load and Save answer 0 for success and 1 for
 * failure, so a changed return code breaks many tests at once.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/text_functions.h"
#include "numeric_locale.h"
#include "store_test_support.h"
#include "temp_folder.h"
#include "ui/library/bookmark_file_name.h"
#include "ui/library/bookmark_list.h"

namespace {

// Sets title and time alone, so a test that uses the item as it comes also covers the defaults of
// the remaining fields.
CBookmarkItem Mark(const std::wstring& title, double time) {
  CBookmarkItem item;
  item.SetTitle(title);
  item.SetTime(time);
  return item;
}

// The text form has six decimals, so 0.000001 is the smallest step that survives the trip. Each
// case is formatted and parsed back while the process runs under a numeric locale with a decimal
// comma.
TEST(BookmarkTimeTest, TimesKeepTheirFractionsUnderAnyLocale) {
  struct Case {
    double seconds;
    const wchar_t* text;
  };
  const Case cases[] = {{12.5, L"12,500000"}, {-1.0, L"-1,000000"}, {0.000001, L"0,000001"}, {3600.25, L"3600,250000"}};
  tgtest::CommaNumericLocale comma;
  for (const Case& c : cases) {
    EXPECT_EQ(FormatBookmarkTime(c.seconds), c.text);
    EXPECT_DOUBLE_EQ(ParseBookmarkTime(c.text), c.seconds);
  }
  // Text with a point must parse as well, although the active locale expects a comma; a parser
  // that followed the locale would stop at 7. Empty text counts as time zero.
  EXPECT_DOUBLE_EQ(ParseBookmarkTime(L"7.25"), 7.25);
  EXPECT_DOUBLE_EQ(ParseBookmarkTime(L""), 0.0);
}

// Characters that are dropped leave no replacement: "  urn:isbn 12" loses its leading blanks and
// the colon but keeps the inner blank. If nothing remains, as with "::///" or a Cyrillic
// identifier, the name is "no_name", while an empty identifier stays empty. The length is cut at
// 256. Existing files carry these names, so changing a result would leave them unfound.
TEST(BookmarkFileNameTest, SafeNamesAsTheFilesAlwaysHadThem) {
  struct Case {
    std::wstring uid;
    std::wstring safe;
  };
  const Case cases[] = {
      {L"::///", L"no_name"},
      {L"  urn:isbn 12", L"urnisbn 12"},
      {std::wstring(300, L'x'), std::wstring(256, L'x')},
      {L"Книга", L"no_name"},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeSafeFileName(c.uid), c.safe) << ToNarrow(c.uid);
}

// The first three identifiers all reduce to "urnx" and the last three to "no_name", so the stems
// can differ only through what is added to the readable part. An identifier that loses nothing,
// such as "plain-uid_1", gets no addition.
TEST(BookmarkFileNameTest, TwoBooksNeverShareAFile) {
  EXPECT_EQ(BookmarkFileStem(L"plain-uid_1"), L"plain-uid_1");
  const std::wstring colliding[] = {L"urn:x", L"urnx:", L"urn/x", L"Книга", L"Буква", L"::"};
  for (const auto& a : colliding)
    for (const auto& b : colliding) {
      if (a == b) continue;
      EXPECT_NE(BookmarkFileStem(a), BookmarkFileStem(b)) << ToNarrow(a) << " " << ToNarrow(b);
    }
  EXPECT_NE(BookmarkFileStem(L"urnx"), BookmarkFileStem(L"urn:x"));
  // Without an identifier there is no path, so callers must be ready for an empty result here; the
  // variant that also takes the book's path does give such a book a file.
  EXPECT_EQ(BookmarkFilePath(L"/f", L""), L"");
  EXPECT_NE(AudioNoteFileName(L"urn:x", 1), AudioNoteFileName(L"urnx:", 1));
}

// A file name holds at most 255 bytes: the stem leaves room for ".xml" and for a note's
// "_<number>.wav", and for what the writers add beside them, whatever the identifier.
TEST(BookmarkFileNameTest, NamesStayWithinAFileNamesLengthAndEveryBookGetsOne) {
  const std::wstring kept300(300, L'x');
  const std::wstring kept240(240, L'y');
  const std::wstring mixed = std::wstring(150, L'z') + L":" + std::wstring(150, L'z');
  for (const std::wstring& uid : {kept300, kept240, mixed}) {
    SCOPED_TRACE(uid.size());
    for (const std::wstring& stem : {BookmarkFileStem(uid), BookmarkFileStemAt(uid, L"/книги/a.html")}) {
      // The longest note ending, "_2147483647.wav.XXXXXX", takes 22 bytes, which leaves 233 of the
      // 255 for the stem. Even the identifier of 240 plain characters therefore cannot be used
      // whole. The number is the largest 32-bit int.
      EXPECT_LE(stem.size(), kMaxBookmarkStem);
      // With the writers' temporary names and a damaged file's set-aside name beside them.
      EXPECT_LE(ToNarrow(stem + L"_2147483647.wav.XXXXXX").size(), 255u);
      EXPECT_LE(ToNarrow(stem + L".xml.unreadable.99").size(), 255u);
    }
  }
  // 300 and 301 letters x look the same once cut, so the hash has to be taken from the identifier
  // before the cut.
  EXPECT_NE(BookmarkFileStem(kept300), BookmarkFileStem(kept300 + L"x"))
      << "a cut name keeps the whole identifier's hash";
  // Known by path as well: one name in two folders, and a book without an identifier.
  EXPECT_NE(BookmarkFilePathAt(L"/f", L"index", L"/a/index.html"),
            BookmarkFilePathAt(L"/f", L"index", L"/b/index.html"));
  EXPECT_NE(BookmarkFilePathAt(L"/f", L"", L"/a/ncc.html"), BookmarkFilePathAt(L"/f", L"", L"/b/ncc.html"));
  // Searching backwards from position 0 can match at the start alone, which makes this a prefix
  // test. The part after the underscore differs by book path and is not spelled out here.
  EXPECT_EQ(BookmarkFileStemAt(L"", L"/a/ncc.html").rfind(L"no_name_", 0), 0u);
  // "index" would need no suffix by itself, yet it gets one here, because many folders may hold a
  // book of that name.
  EXPECT_EQ(BookmarkFilePathAt(L"/f", L"index", L"/a/index.html").rfind(L"/f/index_", 0), 0u);
}

TEST(BookmarkFileNameTest, AnOlderFileOfTheSameBookIsStillUsed) {
  tgtest::TempFolder folder("tg_bookmarks_");
  const std::wstring dir = folder.File("Закладки");
  std::filesystem::create_directories(folder.Path() / "Закладки");
  const std::wstring legacy = dir + L"/urnx.xml";
  CBookmarkList list;
  // The identifier saved inside the file decides whose file it is. Both "urn:x" and "urnx:" reduce
  // to "urnx", but the file holds "urn:x", so the lookup returns it for the first and refuses it
  // for the second.
  list.SetUid(L"urn:x");
  ASSERT_EQ(CBookmarkListStorage().Save(legacy, list), 0);
  EXPECT_EQ(BookmarkFilePath(dir, L"urn:x"), legacy);
  // The same readable name belongs to another book: this one gets its own file.
  EXPECT_NE(BookmarkFilePath(dir, L"urnx:"), legacy);
  // A long identifier's file from before names were kept short.
  const std::wstring longUid = L"urn:" + std::wstring(222, L'n');
  // Builds the uncut name: 225 readable characters, an underscore and the same suffix the current
  // stem ends with. The suffix is cut out of the stem after its last underscore, so the test does
  // not depend on how it is computed.
  const std::wstring uncut = dir + L"/" + MakeSafeFileName(longUid) + L"_" +
                             BookmarkFileStem(longUid).substr(BookmarkFileStem(longUid).rfind(L'_') + 1) + L".xml";
  list.SetUid(longUid);
  ASSERT_EQ(CBookmarkListStorage().Save(uncut, list), 0);
  EXPECT_EQ(BookmarkFilePath(dir, longUid), uncut);
}

// Follows the cursor through the items m0, m4, m2, in the order they were added. Ids play no part
// in that order, and the highest id is 4 although the last one added is 2.
TEST(BookmarkListTest, CursorOperations) {
  CBookmarkList list;
  EXPECT_EQ(list.GetMaxId(), -1);
  EXPECT_EQ(list.MoveFirst(), 1);
  // With an empty list there is no current item, so the insertion is dropped without an error.
  list.InsertAtCurrent(Mark(L"nothing", 0));
  EXPECT_EQ(list.GetCount(), 0);
  for (int id : {0, 4, 2}) {
    CBookmarkItem item = Mark(L"m" + std::to_wstring(id), id);
    item.SetId(id);
    list.AddItem(item);
  }
  EXPECT_EQ(list.GetMaxId(), 4);
  ASSERT_EQ(list.MoveFirst(), 0);
  ASSERT_EQ(list.MoveNext(), 0);
  // The new item goes in front of the current m4 and becomes current itself: m0, inserted, m4, m2.
  // Removing it makes its successor m4 current again, so the two calls undo each other.
  list.InsertAtCurrent(Mark(L"inserted", 1));
  CBookmarkItem* current = nullptr;
  ASSERT_EQ(list.GetCurrent(&current), 0);
  EXPECT_EQ(current->GetTitle(), L"inserted");
  list.RemoveCurrent();
  ASSERT_EQ(list.GetCurrent(&current), 0);
  EXPECT_EQ(current->GetTitle(), L"m4");
  EXPECT_EQ(list.MoveNext(), 0);
  EXPECT_EQ(list.MoveNext(), 1);
  // The failed MoveNext has left the cursor behind m2, and inserting there adds nothing: the count
  // stays at 3.
  list.InsertAtCurrent(Mark(L"at end", 9));
  EXPECT_EQ(list.GetCount(), 3);
}

// GoogleTest builds a new fixture for each test, so no test sees files left by another.
class BookmarkStorageTest : public ::testing::Test {
 protected:
  tgtest::TempFolder folder{"tg_bookmarks_"};
  CBookmarkListStorage storage;
};

TEST_F(BookmarkStorageTest, SavedBookmarksLoadBack) {
  CBookmarkList list;
  list.SetTitle(L"Война и мир");
  list.SetUid(L"urn:ß");
  CBookmarkItem item = Mark(L" Глава 1 ", 12.5);
  item.SetNote(L"note <&>");
  item.SetCreated(L"2024-03-05 10:11:12");
  item.SetSFile(L"a.smil");
  item.SetSid(L"s1");
  item.SetHFile(L"a.html");
  item.SetHid(L"h1");
  item.SetAid(L"au1");
  item.SetAbsolutePosition(L"12:34");
  item.SetChapter(L"Chapter");
  item.SetAudioNoteLength(1500);
  item.SetAudioNotePath(L"/notes/x.wav");
  item.SetShortCutNo(3);
  // The id is not kept by the file: this 7 comes back as 0, since loading numbers the items by
  // their position.
  item.SetId(7);
  list.AddItem(item);
  list.AddItem(Mark(L"second", -1.0));
  const std::wstring path = BookmarkFilePath(folder.File("Закладки"), list.GetUid());
  std::filesystem::create_directories(folder.Path() / "Закладки");
  // In force for both Save and Load, so the times 12.5 and -1 have to pass through the file under
  // a decimal comma.
  tgtest::CommaNumericLocale comma;
  ASSERT_EQ(storage.Save(path, list), 0);

  CBookmarkList loaded;
  ASSERT_EQ(storage.Load(path, loaded), 0);
  EXPECT_EQ(loaded.GetTitle(), L"Война и мир");
  EXPECT_EQ(loaded.GetUid(), L"urn:ß");
  ASSERT_EQ(loaded.GetCount(), 2);
  const CBookmarkItem& back = loaded.GetItems()[0];
  EXPECT_EQ(back.GetTitle(), L" Глава 1 ");
  EXPECT_EQ(back.GetNote(), L"note <&>");
  EXPECT_EQ(back.GetCreated(), L"2024-03-05 10:11:12");
  EXPECT_EQ(back.GetSFile(), L"a.smil");
  EXPECT_EQ(back.GetSid(), L"s1");
  EXPECT_EQ(back.GetHFile(), L"a.html");
  EXPECT_EQ(back.GetHid(), L"h1");
  EXPECT_EQ(back.GetAid(), L"au1");
  EXPECT_EQ(back.GetAbsolutePosition(), L"12:34");
  EXPECT_EQ(back.GetChapter(), L"Chapter");
  EXPECT_DOUBLE_EQ(back.GetTime(), 12.5);
  EXPECT_EQ(back.GetAudioNoteLength(), 1500);
  EXPECT_EQ(back.GetAudioNotePath(), L"/notes/x.wav");
  EXPECT_EQ(back.GetShortCutNo(), 3);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(loaded.GetItems()[i].GetId(), i);
    EXPECT_TRUE(loaded.GetItems()[i].GetPinPending());
    EXPECT_FALSE(loaded.GetItems()[i].GetDeleted());
  }
  EXPECT_DOUBLE_EQ(loaded.GetItems()[1].GetTime(), -1.0);
}

TEST_F(BookmarkStorageTest, EmptyTitleIsNotWrittenAndMissingFieldsReadAsZero) {
  CBookmarkList list;
  list.AddItem(Mark(L"x", 1));
  const std::wstring path = folder.File("b.xml");
  ASSERT_EQ(storage.Save(path, list), 0);
  EXPECT_EQ(tgtest::ReadFileBytes(path).find("bookTitle"), std::string::npos);
  CBookmarkList loaded;
  // A title missing from the file leaves the list's own title alone, so a caller reusing a list
  // keeps the old one.
  loaded.SetTitle(L"kept");
  ASSERT_EQ(storage.Load(path, loaded), 0);
  EXPECT_EQ(loaded.GetTitle(), L"kept");

  const std::wstring sparse =
      folder.Write("sparse.xml", "<bookMarks><bookMark><title>t</title></bookMark></bookMarks>");
  ASSERT_EQ(storage.Load(sparse, loaded), 0);
  // The list already held one bookmark from the previous Load; a count of 1 shows that loading
  // replaces the items instead of appending.
  ASSERT_EQ(loaded.GetCount(), 1);
  EXPECT_DOUBLE_EQ(loaded.GetItems()[0].GetTime(), 0.0);
  EXPECT_EQ(loaded.GetItems()[0].GetAudioNoteLength(), 0);
  EXPECT_EQ(loaded.GetItems()[0].GetShortCutNo(), 0);
  EXPECT_EQ(storage.Load(L"", loaded), 1);
  EXPECT_EQ(storage.Save(L"", loaded), 1);
}

TEST_F(BookmarkStorageTest, DamagedFileIsKeptAsideNotOverwritten) {
  const std::string damaged = "<bookMarks><bookMark><title>precious";
  const std::wstring path = folder.Write("b.xml", damaged);
  CBookmarkList list;
  list.SetTitle(L"t");
  EXPECT_EQ(storage.Load(path, list), 1);
  EXPECT_EQ(list.GetTitle(), L"t");
  list.AddItem(Mark(L"new", 1));
  ASSERT_EQ(storage.Save(path, list), 0);
  // The second Save finds a readable file and replaces it, so no further copy may be set aside;
  // the first copy still has the damaged bytes.
  ASSERT_EQ(storage.Save(path, list), 0);
  EXPECT_EQ(tgtest::ReadFileBytes(path + L".unreadable"), damaged);
  EXPECT_FALSE(std::filesystem::exists(ToNarrow(path + L".unreadable.1")));
}

TEST_F(BookmarkStorageTest, KilledWriterLeavesThePreviousFileWhole) {
  const std::wstring path = folder.File("b.xml");
  CBookmarkList small, large;
  small.AddItem(Mark(L"only", 1));
  for (int i = 0; i < 4000; ++i) large.AddItem(Mark(L"mark " + std::to_wstring(i), i));
  ASSERT_EQ(storage.Save(path, small), 0);
  for (int delay : {5, 20, 60}) {
    ASSERT_TRUE(tgtest::KillChildDuringSaves([&] { CBookmarkListStorage().Save(path, large); }, delay));
    CBookmarkList loaded;
    ASSERT_EQ(storage.Load(path, loaded), 0) << "delay " << delay;
    // The file holds either the old list or the whole new one; a count in between would mean a
    // partly written file was accepted. A round may begin with 4000 already in place, if a save of
    // an earlier round was completed.
    EXPECT_TRUE(loaded.GetCount() == 1 || loaded.GetCount() == 4000) << loaded.GetCount();
  }
}

}  // namespace
