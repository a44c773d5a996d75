// Every file the program keeps for the user (the library, a book's bookmarks with their
// audio notes, the settings, the registry) keeps any text a book can bring and gives it
// back equal, and a writer killed in the middle of a save leaves the old file or the new
// one whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/text_functions.h"
#include "platform/win/registry.h"
#include "store_test_support.h"
#include "temp_folder.h"
#include "ui/library/bookmark_list.h"
#include "ui/library/library_list.h"
#include "ui/library/note_file.h"

namespace {

// One text to carry through the files; `what` names it in the messages of a failed check.
struct BookValue {
  const char* what;
  std::wstring text;
};

std::wstring Chars(std::initializer_list<unsigned> codes) {
  std::wstring text;
  for (unsigned code : codes) text += static_cast<wchar_t>(code);
  return text;
}

// What books bring into titles, authors, chapters, positions and paths.
std::vector<BookValue> BookValues() {
  // 32 characters from 0x00 to 0x1F and 33 from 0x7F to 0x9F make 65. The very first is a zero, so
  // code that treats the text as a C string would see it as empty.
  std::wstring controls;
  for (unsigned c = 0; c < 0x20; ++c) controls += static_cast<wchar_t>(c);
  for (unsigned c = 0x7F; c <= 0x9F; ++c) controls += static_cast<wchar_t>(c);
  std::wstring longTitle;
  while (longTitle.size() < 10000) longTitle += L"Глава \U0001F4D6 <&> ";
  // The loop stops at or past 10000, and this cuts the rest. Where wchar_t has four bytes the
  // piece is 12 characters long, so 834 copies make 10008.
  longTitle.resize(10000);
  return {
      {"every control character", controls},
      {"U+0001 in a first line", L"\x01Chapter one"},
      {"form feed in a chapter", L"Part one\fPart two"},
      {"lone high surrogate", Chars({'a', 0xD800, 'b'})},
      {"lone low surrogate at the end", Chars({'x', 0xDFFF})},
      {"surrogates in the wrong order", Chars({0xDC00, 0xD800})},
      {"non-characters", Chars({0xFFFE, 0xFFFF, 'z'})},
      {"4-byte characters", L"\U0001F600 \U00010348 \U0010FFFD"},
      {"10,000-character title", longTitle},
      {"text that looks like an escape", L"\\x1; C:\\books\\x41; \\\\ \\"},
      {"blanks and line ends kept", L"  \t padded \r\n line\r end \n"},
      {"markup", L"<a href=\"x\">&amp;</a> ]]> '"},
      {"empty", L""},
  };
}

// Values the registry's string values carry: a string value ends at its first zero there,
// as it always has.
std::wstring WithoutZeros(std::wstring text) {
  // Takes out the zeros and keeps everything else in order: the 65 control characters become 64.
  std::erase(text, L'\0');
  return text;
}

// Puts the same text into every string field set here, so that one item tries a value in all of
// them. The number keeps items of equal text apart: "even" and 59 give the uid "even59" and 59
// pages.
CLibraryItem LibraryItemOf(const std::wstring& text, int number) {
  CLibraryItem item;
  item.SetUid(text + std::to_wstring(number));
  item.SetTitle(text);
  item.SetRel(text);
  item.SetAuthor(text);
  item.SetBookformat(text);
  item.SetLength(text);
  item.SetPages(number);
  item.SetPath(L"/books/" + text);
  item.SetAbsolutePosition(text);
  item.SetTimeInBook(text);
  item.SetThumbnail(text);
  return item;
}

// Like LibraryItemOf, but for a bookmark. The numeric fields come from the number: 3 gives the
// time 3.5, the note length 10003 and the shortcut 3. A half is exact in binary, so the time can
// be compared after a reload.
CBookmarkItem BookmarkOf(const std::wstring& text, int number) {
  CBookmarkItem item;
  item.SetTitle(text);
  item.SetNote(text);
  item.SetCreated(text);
  item.SetSFile(text);
  item.SetSid(text);
  item.SetHFile(text);
  item.SetHid(text);
  item.SetAid(text);
  item.SetAbsolutePosition(text);
  item.SetChapter(text);
  item.SetTime(number + 0.5);
  item.SetAudioNotePath(text + L".wav");
  item.SetAudioNoteLength(10000 + number);
  item.SetShortCutNo(number);
  return item;
}

// Gives each test its own temporary folder and points the registry's file into it before the test
// body runs. TearDown sets the path again while the folder member still exists. The Cyrillic
// folder name makes the registry work with a path outside ASCII too.
class UserFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { win::SetRegistryFilePath(folder.File("Настройки/registry.xml")); }
  void TearDown() override { win::SetRegistryFilePath(L""); }
  tgtest::TempFolder folder{"tg_user_files_"};
};

// Writes all the values to the four stores first and compares them in one loop at the end. The
// index i ties them together: item i of the library, bookmark i and the names ending in i all
// belong to values[i].
TEST_F(UserFilesTest, EveryValueABookCanBringComesBackEqual) {
  const std::vector<BookValue> values = BookValues();

  CLibraryList library;
  for (size_t i = 0; i < values.size(); ++i) library.AppendItem(LibraryItemOf(values[i].text, static_cast<int>(i)));
  const std::wstring libraryPath = folder.File("Library.xml");
  CLibraryListStorage libraryStorage;
  ASSERT_EQ(libraryStorage.Save(libraryPath, library), 0);
  // Loading goes into a new, empty list, so what is compared can come from the file alone. The
  // ASSERT checks stop the test early, because the loop below indexes into the loaded items.
  CLibraryList libraryBack;
  ASSERT_EQ(libraryStorage.Load(libraryPath, libraryBack), 0);
  ASSERT_EQ(libraryBack.GetCount(), static_cast<int>(values.size()));

  CBookmarkList bookmarks;
  // The list has a title and a uid of its own, apart from its bookmarks. They get the text
  // starting with U+0001 and the one with a lone high surrogate.
  bookmarks.SetTitle(values[1].text);
  bookmarks.SetUid(values[3].text);
  for (size_t i = 0; i < values.size(); ++i) bookmarks.AddItem(BookmarkOf(values[i].text, static_cast<int>(i)));
  const std::wstring bookmarkPath = folder.File("book.xml");
  CBookmarkListStorage bookmarkStorage;
  ASSERT_EQ(bookmarkStorage.Save(bookmarkPath, bookmarks), 0);
  CBookmarkList bookmarksBack;
  ASSERT_EQ(bookmarkStorage.Load(bookmarkPath, bookmarksBack), 0);
  EXPECT_EQ(bookmarksBack.GetTitle(), values[1].text);
  EXPECT_EQ(bookmarksBack.GetUid(), values[3].text);
  ASSERT_EQ(bookmarksBack.GetCount(), static_cast<int>(values.size()));

  CSettings settings;
  for (size_t i = 0; i < values.size(); ++i) {
    // Here the text is the group, the name and the value at once, so names must survive as well as
    // values. The next line keeps the group and the names plain, value0 to value12, and puts the
    // text into the value alone.
    settings.SetSetting(values[i].text, CSetting(values[i].text, values[i].text));
    settings.SetSetting(L"Settings", CSetting(L"value" + std::to_wstring(i), values[i].text));
  }
  const std::wstring settingsPath = folder.File("tgsettings.xml");
  ASSERT_EQ(settings.Save(settingsPath, L"group"), 0);
  CSettings settingsBack;
  ASSERT_EQ(settingsBack.Load(settingsPath, L"group"), 0);

  win::HKEY key = nullptr;
  ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_CURRENT_USER, L"Software\\Brennix\\Tomeglider", &key), win::ERROR_SUCCESS);
  for (size_t i = 0; i < values.size(); ++i)
    ASSERT_TRUE(win::RegSetString(key, (L"value" + std::to_wstring(i)).c_str(), WithoutZeros(values[i].text)));

  for (size_t i = 0; i < values.size(); ++i) {
    const std::wstring& text = values[i].text;
    // Names the value in each failure below; without it a failed comparison of unprintable text
    // would be hard to place.
    SCOPED_TRACE(values[i].what);
    const CLibraryItem& book = *libraryBack.GetItem(static_cast<int>(i));
    EXPECT_EQ(book.GetUid(), text + std::to_wstring(i));
    for (const std::wstring& field :
         {book.GetTitle(), book.GetRel(), book.GetAuthor(), book.GetBookformat(), book.GetLength(),
          book.GetAbsolutePosition(), book.GetTimeInBook(), book.GetThumbnail()})
      EXPECT_EQ(field, text);
    EXPECT_EQ(book.GetPath(), L"/books/" + text);
    EXPECT_EQ(book.GetPages(), static_cast<int>(i));

    const CBookmarkItem& mark = bookmarksBack.GetItems()[i];
    for (const std::wstring& field :
         {mark.GetTitle(), mark.GetNote(), mark.GetCreated(), mark.GetSFile(), mark.GetSid(), mark.GetHFile(),
          mark.GetHid(), mark.GetAid(), mark.GetAbsolutePosition(), mark.GetChapter()})
      EXPECT_EQ(field, text);
    EXPECT_EQ(mark.GetAudioNotePath(), text + L".wav");
    EXPECT_EQ(mark.GetAudioNoteLength(), 10000 + static_cast<int>(i));
    EXPECT_DOUBLE_EQ(mark.GetTime(), i + 0.5);

    EXPECT_EQ(settingsBack.GetSetting(text, text).GetString(), text);
    // The type must come back too, so that no text is taken for another kind of setting on
    // loading.
    EXPECT_EQ(settingsBack.GetSetting(text, text).GetTypeId(), CSetting::String);
    EXPECT_EQ(settingsBack.GetSetting(L"Settings", L"value" + std::to_wstring(i)).GetString(), text);

    std::wstring stored;
    EXPECT_TRUE(win::RegQueryString(key, (L"value" + std::to_wstring(i)).c_str(), stored));
    // Compared with the same reduced text that was written, since the zeros were taken out before
    // the store saw them.
    EXPECT_EQ(stored, WithoutZeros(text));
  }
  win::RegCloseKey(key);

  // Files of ordinary values stay as readers of any version know them: nothing is marked.
  CLibraryList plain;
  // The backslash sequence looks like an escape but is ordinary text here, so it must reach the
  // file unchanged.
  plain.AppendItem(LibraryItemOf(L"Война и мир \\x41;", 1));
  ASSERT_EQ(libraryStorage.Save(libraryPath, plain), 0);
  // The raw bytes are searched, not a loaded list, because a list would come back equal whether or
  // not the file was marked.
  const std::string bytes = tgtest::ReadFileBytes(libraryPath);
  EXPECT_EQ(bytes.find("escaped"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("<title>Война и мир \\x41;</title>"), std::string::npos) << bytes;
}

TEST_F(UserFilesTest, AudioNoteFilesAreCopiedWholeToAnyName) {
  // 16 bytes of header and 5000 of filling make 5016. The copy is compared byte by byte and is not
  // played, so the header's size field need not be true.
  const std::string note = "RIFF\x01\x02\x03\x04WAVEfmt " + std::string(5000, '\x7F');
  const std::wstring recorded = folder.Write("recorded.wav", note);
  // The file name holds a control character, a character beyond 16 bits and a form feed, in a
  // folder with a Cyrillic name. This folder is made before the copy, unlike the one further down.
  const std::wstring target = folder.File("Заметки") + L"/\x01 note \U0001F600\f.wav";
  std::filesystem::create_directories(folder.Path() / "Заметки");
  ASSERT_TRUE(CopyFileAtomically(recorded, target));
  EXPECT_EQ(tgtest::ReadFileBytes(target), note);
  EXPECT_TRUE(NoteFileExists(target));
  // A book's first note, before its bookmarks folder exists.
  const std::wstring first = folder.File("Bookmarks") + L"/book_1.wav";
  ASSERT_TRUE(CopyFileAtomically(recorded, first));
  EXPECT_EQ(tgtest::ReadFileBytes(first), note);
}

// Two contents of each kind of file, saved by parity of the save's number; after each kill
// the file must read back as exactly one of them. One test a kind: a fork of a sanitizer
// build costs much, and the kinds then run side by side.
class KilledWriterTest : public UserFilesTest, public ::testing::WithParamInterface<std::string> {};

// Prepares both contents of all five kinds, then runs the kind named by the test's parameter. That
// kind's reader must recognise one of the two contents after every kill.
TEST_P(KilledWriterTest, LeavesTheOldOrTheNewFileWhole) {
  constexpr int kKills = 100;
  // The 65 control characters followed by " odd", so the odd content of the library, bookmarks and
  // settings is full of characters that are hard to store.
  const std::wstring oddText = BookValues()[0].text + L" odd";

  struct Kind {
    const char* name;
    std::function<void(int)> save;
    // The content read back from the file: 0 or 1, or -1 for anything else.
    std::function<int()> read;
  };

  const std::wstring libraryPath = folder.File("Library.xml");
  CLibraryList libraries[2];
  // The two lists differ in count as well as in text, 60 against 90. The reader checks the count
  // and the last item's title, so a file cut short is not taken for a whole one.
  for (int i = 0; i < 60; ++i) libraries[0].AppendItem(LibraryItemOf(L"even", i));
  for (int i = 0; i < 90; ++i) libraries[1].AppendItem(LibraryItemOf(oddText, i));

  const std::wstring bookmarkPath = folder.File("BookMarks/book.xml");
  // The bookmark file and the audio note both go into this folder, so it must be there for either
  // kind.
  std::filesystem::create_directories(folder.Path() / "BookMarks");
  CBookmarkList bookmarks[2];
  for (int i = 0; i < 40; ++i) bookmarks[0].AddItem(BookmarkOf(L"even", i));
  for (int i = 0; i < 60; ++i) bookmarks[1].AddItem(BookmarkOf(oddText, i));

  const std::wstring settingsPath = folder.File("tgsettings.xml");
  CSettings settings[2];
  // The two contents use different groups. The reader looks up v399, the last one set, in each
  // group.
  for (int i = 0; i < 400; ++i) {
    settings[0].SetSetting(L"Even", CSetting(L"v" + std::to_wstring(i), i));
    settings[1].SetSetting(L"Odd", CSetting(L"v" + std::to_wstring(i), oddText));
  }

  // 20000 characters against 30068: the 64 control characters left without the zero, " odd" and
  // 30000 letters. The different lengths let a leftover tail of the longer value show up in the
  // comparison.
  const std::wstring registryValues[2] = {std::wstring(20000, L'e'), WithoutZeros(oddText) + std::wstring(30000, L'o')};
  win::HKEY key = nullptr;
  // Opened before the first fork, so each child writes through its inherited copy of the key while
  // the parent reads through its own.
  ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_CURRENT_USER, L"Software\\Brennix", &key), win::ERROR_SUCCESS);

  // 200004 and 300004 bytes, large enough to make a copy take some time.
  const std::string notes[2] = {"RIFF" + std::string(200000, 'e'), "RIFF" + std::string(300000, 'o')};
  const std::wstring noteSources[2] = {folder.Write("even.wav", notes[0]), folder.Write("odd.wav", notes[1])};
  const std::wstring notePath = folder.File("BookMarks/note.wav");

  // The lambdas hold references to the locals above, so they must not outlive this test. A forked
  // child works on its own copy of that memory, and what it does there reaches the parent through
  // the files.
  const Kind kinds[] = {
      {"library", [&](int n) { CLibraryListStorage().Save(libraryPath, libraries[n % 2]); },
       [&] {
         CLibraryList back;
         // A file that does not load counts as -1, the same as one that loads with unexpected
         // content.
         if (CLibraryListStorage().Load(libraryPath, back) != 0) return -1;
         if (back.GetCount() == 60 && back.GetItem(59)->GetTitle() == L"even") return 0;
         if (back.GetCount() == 90 && back.GetItem(89)->GetTitle() == oddText) return 1;
         return -1;
       }},
      {"bookmarks", [&](int n) { CBookmarkListStorage().Save(bookmarkPath, bookmarks[n % 2]); },
       [&] {
         CBookmarkList back;
         if (CBookmarkListStorage().Load(bookmarkPath, back) != 0) return -1;
         if (back.GetCount() == 40 && back.GetItems().back().GetNote() == L"even") return 0;
         if (back.GetCount() == 60 && back.GetItems().back().GetNote() == oddText) return 1;
         return -1;
       }},
      {"settings", [&](int n) { settings[n % 2].Save(settingsPath, L"group"); },
       [&] {
         CSettings back;
         if (back.Load(settingsPath, L"group") != 0) return -1;
         if (back.GetSetting(L"Even", L"v399").GetInt() == 399) return 0;
         if (back.GetSetting(L"Odd", L"v399").GetString() == oddText) return 1;
         return -1;
       }},
      {"registry", [&](int n) { win::RegSetString(key, L"big", registryValues[n % 2]); },
       [&] {
         std::wstring value;
         if (!win::RegQueryString(key, L"big", value)) return -1;
         // Both values are compared whole, so a mixture of the two or a shortened one gives -1.
         return value == registryValues[0] ? 0 : value == registryValues[1] ? 1 : -1;
       }},
      {"audio_note", [&](int n) { CopyFileAtomically(noteSources[n % 2], notePath); },
       [&] {
         const std::string bytes = tgtest::ReadFileBytes(notePath);
         return bytes == notes[0] ? 0 : bytes == notes[1] ? 1 : -1;
       }},
  };
  for (const Kind& kind : kinds) {
    if (GetParam() != kind.name) continue;
    // Proves before any kill that a finished save is recognised. Otherwise a reader that knows
    // neither content would look like a broken writer.
    kind.save(1);
    ASSERT_EQ(kind.read(), 1);
    int whole = 0;
    tgtest::KillWriterAtRandomPoints(
        kind.save,
        [&](int round) {
          const int content = kind.read();
          // An EXPECT, not an ASSERT, so that the remaining rounds still run and each bad one is
          // named.
          EXPECT_NE(content, -1) << "kill " << round;
          whole += content != -1;
        },
        kKills, 31);
    // Also catches rounds that did not take place: the helper returns early when a pipe or fork
    // fails, and then fewer than 100 checks have added to the count.
    EXPECT_EQ(whole, kKills);
  }
  win::RegCloseKey(key);
}

// Each name must equal the name of a Kind in the test, which picks its kind by comparing them. The
// names also end the tests' own names, where googletest takes letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryKindOfUserFile, KilledWriterTest,
                         ::testing::Values("library", "bookmarks", "settings", "registry", "audio_note"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
