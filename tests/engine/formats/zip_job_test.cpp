/*
 * Runs the unpacking job on archives written to a temporary folder and compares the resulting tree
 * and file contents with what went in. The job answers 0 on success, 1 for an archive it cannot
 * read and 0x700 for one it refuses. The first tests cover names, folders, refusals and blocked
 * files in small archives. The later ones use 400 entries, where failures and repeated names must
 * end as if the entries had been written one after the other.
 */
#include "engine/formats/zip/zep_zip_job.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine/formats/zip_test_archive.h"
#include "platform/win/utf8.h"
#include "platform/win/win.h"

namespace {

namespace fs = std::filesystem;
using ziptest::Entry;

// The text depends only on the size, so it can be made again for comparison. The i / 7 term keeps
// it from simply repeating every 26 letters: index 0 gives 'a', 1 gives 'f' and 7 gives 'k'. A
// shorter text is always the start of a longer one.
std::string Pattern(std::size_t size) {
  std::string data;
  data.reserve(size);
  for (std::size_t i = 0; i < size; ++i) data.push_back(static_cast<char>('a' + (i * 31 + i / 7) % 26));
  return data;
}

// Every path under the folder, relative to it, folders with a trailing "/".
std::set<std::string> Tree(const fs::path& folder) {
  // A set makes the order in which the folder is walked irrelevant.
  std::set<std::string> paths;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    std::string relative = fs::relative(item.path(), folder).string();
    paths.insert(item.is_directory() ? relative + "/" : relative);
  }
  return paths;
}

class ZipJobTest : public ::testing::Test {
 protected:
  ZipJobTest() { fs::create_directory(target_); }

  fs::path Archive(const std::vector<Entry>& entries) {
    // The archive lies beside the target and not in it, so it never shows up in Tree. Each call
    // replaces the one before.
    fs::path path = work_.path() / "book.epub";
    ziptest::Write(path, entries);
    return path;
  }

  // Pass a job to set its limits beforehand or to question it afterwards; otherwise a new one is
  // used for this run.
  int Run(const fs::path& archive, std::wstring target, bool keepSubFolders, CZEPZIPJob* job = nullptr) {
    CZEPZIPJob local;
    return (job ? *job : local).Run(archive.wstring(), target, keepSubFolders);
  }

  ziptest::TempFolder work_;
  // Has to follow work_, from whose path it is made.
  fs::path target_ = work_.path() / "unpacked";
};

// The folder OEBPS/text/ has no entry of its own and must be made from the chapter's name, while
// OEBPS/images/ holds nothing and must still appear.
std::vector<Entry> BookEntries() {
  return {Entry("mimetype", "application/epub+zip").Stored(),
          Entry("META-INF/container.xml", "<container/>"),
          Entry("OEBPS/").Attributes(0x10),
          Entry("OEBPS/text/chapter1.xhtml", Pattern(300000)),
          Entry("OEBPS/images/"),
          Entry("empty.txt")};
}

TEST_F(ZipJobTest, ExtractsTheWholeTreeWithOrWithoutTrailingSeparator) {
  for (const std::wstring suffix : {L"", L"/"}) {
    fs::remove_all(target_);
    fs::create_directory(target_);
    ASSERT_EQ(Run(Archive(BookEntries()), target_.wstring() + suffix, true), 0);
    EXPECT_EQ(Tree(target_),
              (std::set<std::string>{"mimetype", "META-INF/", "META-INF/container.xml", "OEBPS/", "OEBPS/text/",
                                     "OEBPS/text/chapter1.xhtml", "OEBPS/images/", "empty.txt"}));
    EXPECT_EQ(ziptest::ReadFile(target_ / "mimetype"), "application/epub+zip");
    EXPECT_EQ(ziptest::ReadFile(target_ / "OEBPS/text/chapter1.xhtml"), Pattern(300000));
    EXPECT_EQ(fs::file_size(target_ / "empty.txt"), 0u);
  }
}

TEST_F(ZipJobTest, NonAsciiNamesLandInANonAsciiFolderWhateverTheEntryOrder) {
  // This folder is not created beforehand; the job has to do it.
  const fs::path target = work_.path() / "Bücher 書籍";
  // Entries of one folder are not always listed together.
  ASSERT_EQ(
      Run(Archive({Entry("OEBPS/Text/表紙.xhtml", "cover").Utf8(), Entry("OEBPS/Bilder/übersicht.svg", "svg").Utf8(),
                   Entry("OEBPS/Text/zwei.xhtml", "two"), Entry("OEBPS/Bilder/")}),
          win::WideFromPath(target), true),
      0);
  EXPECT_EQ(Tree(target),
            (std::set<std::string>{"OEBPS/", "OEBPS/Text/", "OEBPS/Text/表紙.xhtml", "OEBPS/Text/zwei.xhtml",
                                   "OEBPS/Bilder/", "OEBPS/Bilder/übersicht.svg"}));
  EXPECT_EQ(ziptest::ReadFile(target / "OEBPS/Text/表紙.xhtml"), "cover");
  EXPECT_EQ(ziptest::ReadFile(target / "OEBPS/Text/zwei.xhtml"), "two");
}

TEST_F(ZipJobTest, WithoutSubFoldersOnlyTopLevelEntriesAreExtracted) {
  ASSERT_EQ(Run(Archive(BookEntries()), target_.wstring(), false), 0);
  // Entries in folders are left out entirely, not moved up to the top level.
  EXPECT_EQ(Tree(target_), (std::set<std::string>{"mimetype", "empty.txt"}));
}

TEST_F(ZipJobTest, EmptyArchiveSucceedsAndCreatesNothing) {
  EXPECT_EQ(Run(Archive({}), target_.wstring(), true), 0);
  EXPECT_TRUE(Tree(target_).empty());
}

TEST_F(ZipJobTest, UnreadableArchiveFailsAndCreatesNothing) {
  const fs::path garbage = work_.path() / "garbage.epub";
  ziptest::WriteFile(garbage, std::string(4096, 'x'));
  EXPECT_EQ(Run(work_.path() / "missing.epub", target_.wstring(), true), 1);
  EXPECT_EQ(Run(garbage, target_.wstring(), true), 1);
  EXPECT_TRUE(Tree(target_).empty());
}

TEST_F(ZipJobTest, HostileArchivesAreRefusedBeforeAnythingIsWritten) {
  // The flag tells the entries refused for their size from those refused for where they lead or
  // what they are.
  struct Case {
    const char* label;
    Entry hostile;
    bool tooLarge = false;
  } cases[] = {
      {"parent folder", Entry("../escaped.txt", "x")},
      {"deeper parent", Entry("OEBPS/../../escaped.txt", "x")},
      {"absolute", Entry((work_.path() / "escaped.txt").string(), "x")},
      {"symbolic link", Entry("link", (work_.path() / "escaped.txt").string())
                            .Attributes((S_IFLNK | 0777u) << 16, ziptest::kMadeByUnix)},
      {"over the limit", Entry("huge.bin", std::string(5000, '\0')), true},
      {"one entry over its own bound", Entry("chapter.xhtml", std::string(3000, ' ')), true},
      {"an entry claiming to be over its bound", Entry("chapter.xhtml", "small").Claim(3000, 0), true},
  };
  for (const Case& c : cases) {
    CZEPZIPJob job;
    // The limits are 4096 bytes for the whole archive and 2048 for an entry. The 3000 spaces fit
    // the first with first.txt but not the second. The "small" entry holds five bytes and is
    // refused for the size it claims.
    job.SetExtractionLimit(4096);
    job.SetEntryLimit(2048);
    // The harmless entry comes first, so an empty target shows that all entries are checked before
    // the first is written.
    const fs::path archive = Archive({Entry("first.txt", "innocent"), c.hostile});
    EXPECT_EQ(Run(archive, target_.wstring(), true, &job), 0x700) << c.label;
    EXPECT_EQ(job.RefusedForSize(), c.tooLarge) << c.label;
    EXPECT_TRUE(Tree(target_).empty()) << c.label;
    // Relative to the target, both "../escaped.txt" and "OEBPS/../../escaped.txt" come out at this
    // path in the work folder.
    EXPECT_FALSE(fs::exists(work_.path() / "escaped.txt")) << c.label;
  }
}

TEST_F(ZipJobTest, FileThatCannotBeCreatedFailsTheRunWithoutHanging) {
  // A folder already stands where the first file should go.
  fs::create_directories(target_ / "blocked.txt");
  // The 1 MiB entry gives the job more to do after the first file has failed. Either of two codes
  // is accepted, but the last entry must not appear.
  const int result =
      Run(Archive({Entry("blocked.txt", "x"), Entry("big.bin", Pattern(1 << 20)), Entry("after.txt", "y")}),
          target_.wstring(), true);
  EXPECT_TRUE(result == 1 || result == 0x400) << result;
  EXPECT_FALSE(fs::exists(target_ / "after.txt"));
}

TEST_F(ZipJobTest, EntriesBeforeAFailureStay) {
  fs::create_directories(target_ / "second.txt");
  // The folder standing at second.txt makes that entry fail; nothing written before it is taken
  // back.
  EXPECT_NE(Run(Archive({Entry("first.txt", "kept"), Entry("second.txt", "x")}), target_.wstring(), true), 0);
  EXPECT_EQ(ziptest::ReadFile(target_ / "first.txt"), "kept");
}

// A publication of hundreds of entries, enough for the job to share them out: chapters
// in a few folders, some large, each with text of its own.
std::string EntryName(std::size_t i) {
  // Spreads the entries over five folders: entry 7 becomes OEBPS/part2/c7.xhtml.
  return "OEBPS/part" + std::to_string(i % 5) + "/c" + std::to_string(i) + ".xhtml";
}
// The number in front keeps the texts apart, since patterns of different lengths begin alike.
// Every fiftieth entry has 200000 letters and the others seven times their index, so entry 3 has
// 21.
std::string EntryText(std::size_t i) { return "chapter " + std::to_string(i) + Pattern(i % 50 == 0 ? 200000 : i * 7); }

std::vector<Entry> ManyEntries(std::size_t count) {
  std::vector<Entry> entries{Entry("mimetype", "application/epub+zip").Stored()};
  // Index 0 is the mimetype and counting starts at 1, so entries[i] is the entry named
  // EntryName(i). The tests rely on this when they replace one.
  for (std::size_t i = 1; i < count; ++i) entries.emplace_back(EntryName(i), EntryText(i));
  return entries;
}

TEST_F(ZipJobTest, ManyEntriesAllLandWithTheirOwnText) {
  constexpr std::size_t kCount = 400;
  ASSERT_EQ(Run(Archive(ManyEntries(kCount)), target_.wstring(), true), 0);
  std::set<std::string> expected{"mimetype", "OEBPS/"};
  for (std::size_t i = 1; i < kCount; ++i) {
    expected.insert(EntryName(i));
    expected.insert("OEBPS/part" + std::to_string(i % 5) + "/");
  }
  EXPECT_EQ(Tree(target_), expected);
  for (std::size_t i = 1; i < kCount; ++i) ASSERT_EQ(ziptest::ReadFile(target_ / EntryName(i)), EntryText(i)) << i;
}

TEST_F(ZipJobTest, AFailureAmongManyEntriesKeepsThoseBeforeAndLeavesNoneAfter) {
  constexpr std::size_t kCount = 400;
  // A file that cannot be created fails at once; a large entry whose checksum is wrong
  // fails only once it is decompressed, while the entries after it are being written.
  struct Case {
    std::size_t failing;
    bool damaged;
  } cases[] = {{3, false}, {200, false}, {kCount - 1, false}, {5, true}, {200, true}};
  for (const Case& c : cases) {
    fs::remove_all(target_);
    fs::create_directories(target_);
    std::vector<Entry> entries = ManyEntries(kCount);
    if (c.damaged) {
      const std::string large = Pattern(8u << 20);
      // The size is claimed correctly and one bit of the checksum is flipped, so the fault shows
      // only after all 8 MiB are decompressed.
      entries[c.failing] = Entry(EntryName(c.failing), large).Claim(large.size(), ziptest::Crc(large) ^ 1u);
    } else {
      // A folder already stands where the file should go.
      fs::create_directories(target_ / EntryName(c.failing));
    }
    EXPECT_NE(Run(Archive(entries), target_.wstring(), true), 0) << c.failing;
    for (std::size_t i = 1; i < kCount; ++i) {
      // Earlier entries must be complete and later ones absent, even those already written when
      // the failure was found. The failing entry itself is not checked.
      if (i < c.failing)
        ASSERT_EQ(ziptest::ReadFile(target_ / EntryName(i)), EntryText(i)) << c.failing << " " << i;
      else if (i > c.failing)
        ASSERT_FALSE(fs::exists(target_ / EntryName(i))) << c.failing << " " << i;
    }
  }
}

// A name given twice (also spelt differently) ends as its last copy, as when the entries
// are written one after the other.
TEST_F(ZipJobTest, AnEntryRepeatedInALargeArchiveEndsAsItsLastCopy) {
  constexpr std::size_t kCount = 400;
  std::vector<Entry> entries = ManyEntries(kCount);
  const std::string large = Pattern(8u << 20);
  // The first copy is large and the second tiny, so if both were written at the same time the
  // second could finish first; it must still win.
  entries[100] = Entry(EntryName(100), large);
  // Without the "." and the doubled slash this is EntryName(100), because 100 % 5 is 0.
  entries[101] = Entry("OEBPS/./part0//c100.xhtml", "the last copy");
  ASSERT_EQ(Run(Archive(entries), target_.wstring(), true), 0);
  EXPECT_EQ(ziptest::ReadFile(target_ / EntryName(100)), "the last copy");
  EXPECT_EQ(ziptest::ReadFile(target_ / EntryName(kCount - 1)), EntryText(kCount - 1));
}

TEST_F(ZipJobTest, CallerKeepsDispatchingItsMessagesWhileWaiting) {
  int delivered = 0;
  win::WNDCLASSW windowClass;
  windowClass.lpszClassName = L"ZipJobTestWindow";
  // Counts through a reference to the local variable, so the window is destroyed before the test
  // ends.
  windowClass.lpfnWndProc = [&delivered](win::HWND hwnd, win::UINT message, win::WPARAM w, win::LPARAM l) {
    if (message == win::WM_USER + 7) ++delivered;
    return win::DefWindowProcW(hwnd, message, w, l);
  };
  win::RegisterClassW(&windowClass);
  win::HWND window = win::CreateWindowExW(0, L"ZipJobTestWindow", L"", 0, 0, 0, 0, 0, nullptr, 0, nullptr);
  ASSERT_NE(window, nullptr);
  // Posted before the run and only queued. The test has no message loop of its own, so the count
  // can reach 1 only if Run dispatches messages while it waits.
  win::PostMessageW(window, win::WM_USER + 7, 0, 0);
  EXPECT_EQ(Run(Archive(BookEntries()), target_.wstring(), true), 0);
  EXPECT_EQ(delivered, 1);
  win::DestroyWindow(window);
}

}  // namespace
