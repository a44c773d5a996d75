/*
 * Tests the zip reader on archives written for each case, from opening over lookup to unpacking.
 * Most tests take the same path: write entries to a temporary folder, open a handle, ask for
 * entries by index or name, and unpack them to a descriptor. Opening gives a null handle on
 * failure and leaves the reason in GetLastZipResult, which has to be read before another call
 * replaces it. The other functions return their code directly. Damaged, misleading and unusual
 * archives are built by changing the bytes or the claims of ordinary ones.
 */
#include "engine/formats/zip/archive.h"

#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/formats/zip/archive_entry.h"
#include "engine/formats/zip/archive_names.h"
#include "engine/formats/zip_test_archive.h"

namespace {

namespace fs = std::filesystem;
using ziptest::Entry;

class ZipArchiveTest : public ::testing::Test {
 protected:
  // A second call with the same name replaces the first archive, so a test that needs two at once
  // must name them.
  fs::path Archive(const std::vector<Entry>& entries, const char* name = "book.zip") {
    fs::path path = folder_.path() / name;
    ziptest::Write(path, entries);
    return path;
  }

  // The temporary wide string lives until the call returns, which is long enough for opening.
  static ZipHandle OpenFile(const fs::path& path) { return OpenZipHandle(path.wstring().c_str(), 0, kZipFromFileName); }

  // Decompresses one entry into a new file and returns its bytes.
  std::string UnzipToFile(ZipHandle zip, int index, int* code) {
    // One output file serves the whole test; O_TRUNC empties it, so bytes from a longer entry
    // before can't show up after a shorter one.
    fs::path out = folder_.path() / "out.bin";
    int fd = ::open(out.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    *code = UnzipItem(zip, index, ZipFd(fd), 0, kZipFromDescriptor);
    ::close(fd);
    // Reads what was written even when unpacking failed. The caller has to look at code to know
    // which it was.
    return ziptest::ReadFile(out);
  }

  ziptest::TempFolder folder_;
};

// Closes the handle at the end of a test, whatever the test asserted.
struct ZipCloser {
  ZipHandle handle;
  ~ZipCloser() {
    // Null is skipped because CloseZipHandle answers it with kZipErrArgs.
    if (handle) CloseZipHandle(handle);
  }
};

// The contents have 20, 3000 and 22 bytes, and the summary test relies on these sizes. The first
// entry is stored, the others are compressed.
std::vector<Entry> ThreeEntries() {
  return {Entry("mimetype", "application/epub+zip").Stored(), Entry("META-INF/container.xml", std::string(3000, 'c')),
          Entry("OEBPS/text.xhtml", "<html>some text</html>")};
}

TEST_F(ZipArchiveTest, SummaryCountsEntriesAndSumsTheirSizes) {
  ZipHandle zip = OpenFile(Archive(ThreeEntries()));
  ASSERT_NE(zip, nullptr) << GetLastZipResult();
  ZipCloser closer{zip};

  ZipEntry summary;
  // Index -1 asks for the archive as a whole; the index field of the answer then carries the
  // number of entries.
  ASSERT_EQ(GetZipItem(zip, -1, &summary), kZipOk);
  EXPECT_EQ(summary.index, 3);
  EXPECT_EQ(summary.uncompressedSize, 20u + 3000u + 22u);
  ZipEntry e0, e1, e2;
  ASSERT_EQ(GetZipItem(zip, 0, &e0), kZipOk);
  ASSERT_EQ(GetZipItem(zip, 1, &e1), kZipOk);
  ASSERT_EQ(GetZipItem(zip, 2, &e2), kZipOk);
  // Compared with the sum over the entries and not with a number, because the compressed size
  // depends on the compressor.
  EXPECT_EQ(summary.compressedSize, e0.compressedSize + e1.compressedSize + e2.compressedSize);
  EXPECT_TRUE(summary.name.empty());

  // The summary asked again after an entry was cached still describes the archive.
  ZipEntry again;
  ASSERT_EQ(GetZipItem(zip, -1, &again), kZipOk);
  EXPECT_EQ(again.index, 3);
}

TEST_F(ZipArchiveTest, EntriesReadInAnyOrder) {
  ZipHandle zip = OpenFile(Archive(ThreeEntries()));
  ASSERT_NE(zip, nullptr);
  ZipCloser closer{zip};
  const std::wstring expected[] = {L"mimetype", L"META-INF/container.xml", L"OEBPS/text.xhtml"};
  // Goes backwards, forwards and to the same entry twice, so an answer kept from the entry before
  // would be seen.
  for (int index : {2, 0, 1, 1, 2}) {
    ZipEntry entry;
    ASSERT_EQ(GetZipItem(zip, index, &entry), kZipOk);
    EXPECT_EQ(entry.index, index);
    EXPECT_EQ(entry.name, expected[index]);
  }
}

TEST_F(ZipArchiveTest, BadIndexesAndHandlesAreArgumentErrors) {
  ZipHandle zip = OpenFile(Archive(ThreeEntries()));
  ASSERT_NE(zip, nullptr);
  ZipCloser closer{zip};
  ZipEntry entry;
  // -1 is left out because it asks for the summary; 3 is the first index past the end.
  for (int index : {-2, 3, 1000}) {
    EXPECT_EQ(GetZipItem(zip, index, &entry), kZipErrArgs) << index;
    EXPECT_EQ(GetLastZipResult(), kZipErrArgs);
    // Descriptor 1 is standard output. The index has to be refused before anything is written.
    EXPECT_EQ(UnzipItem(zip, index, ZipFd(1), 0, kZipFromDescriptor), kZipErrArgs) << index;
  }
  EXPECT_EQ(UnzipItem(zip, 0, ZipFd(1), 0, kZipFromFileName), kZipErrArgs);
  EXPECT_EQ(GetZipItem(nullptr, 0, &entry), kZipErrArgs);
  EXPECT_EQ(CloseZipHandle(nullptr), kZipErrArgs);
  EXPECT_EQ(GetLastZipResult(), kZipErrArgs);
  // True for null as well, so this function doesn't tell whether a handle can be used.
  EXPECT_TRUE(IsZipHandle(nullptr));
  EXPECT_TRUE(IsZipHandle(zip));
}

TEST_F(ZipArchiveTest, FindEntryHonoursTheIgnoreCaseFlag) {
  ZipHandle zip = OpenFile(Archive(ThreeEntries()));
  ASSERT_NE(zip, nullptr);
  ZipCloser closer{zip};
  struct Case {
    const wchar_t* name;
    bool ignoreCase;
    int expected;
  } cases[] = {
      {L"META-INF/container.xml", false, 1},
      {L"META-INF/container.xml", true, 1},
      {L"meta-inf/CONTAINER.XML", true, 1},
      {L"meta-inf/container.xml", false, -1},
      {L"META-INF/container", true, -1},
      {L"META-INF/container.xml2", true, -1},
      {L"", true, -1},
  };
  for (const Case& c : cases) {
    // Starts at a value that is neither an index here nor -1, which shows that a failed search
    // sets it to -1 itself.
    int index = 99;
    ZipEntry entry;
    const int rc = FindZipEntry(zip, c.name, c.ignoreCase, &index, &entry);
    EXPECT_EQ(index, c.expected) << c.name;
    EXPECT_EQ(rc, c.expected < 0 ? kZipErrNotFound : kZipOk) << c.name;
    if (c.expected >= 0) {
      // The entry carries the archive's own spelling, even when it was found as
      // meta-inf/CONTAINER.XML.
      EXPECT_EQ(entry.name, L"META-INF/container.xml");
    }
  }
}

TEST_F(ZipArchiveTest, SourceKindsReadTheSameArchive) {
  const fs::path path = Archive(ThreeEntries());
  const std::string bytes = ziptest::ReadFile(path);
  // The descriptor source starts at the descriptor's offset: the archive follows a prefix.
  const fs::path embedded = folder_.path() / "embedded.bin";
  ziptest::WriteFile(embedded, std::string(777, 'x') + bytes);
  const int fd = ::open(embedded.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Puts the descriptor on the first byte of the archive, behind the 777 bytes of prefix. Offsets
  // inside the zip count from its own start, so the reader has to add 777 to each.
  ASSERT_EQ(::lseek(fd, 777, SEEK_SET), 777);

  struct Case {
    const char* label;
    ZipHandle handle;
  } cases[] = {
      {"file name", OpenFile(path)},
      {"descriptor", OpenZipHandle(ZipFd(fd), 0, kZipFromDescriptor)},
      {"memory", OpenZipHandle(bytes.data(), bytes.size(), kZipFromMemory)},
  };
  // The caller's descriptor keeps its offset and stays open.
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 777);
  ::close(fd);
  // The caller's descriptor is closed by now, so the handle opened from it must be reading through
  // a descriptor of its own.
  for (const Case& c : cases) {
    ASSERT_NE(c.handle, nullptr) << c.label;
    ZipCloser closer{c.handle};
    int index = -1;
    ZipEntry entry;
    ASSERT_EQ(FindZipEntry(c.handle, L"OEBPS/text.xhtml", false, &index, &entry), kZipOk) << c.label;
    int code = -1;
    EXPECT_EQ(UnzipToFile(c.handle, index, &code), "<html>some text</html>") << c.label;
    EXPECT_EQ(code, kZipOk) << c.label;
  }
}

TEST_F(ZipArchiveTest, OpenFailuresGiveTheirCodes) {
  const fs::path garbage = folder_.path() / "garbage.zip";
  ziptest::WriteFile(garbage, std::string(5000, 'g'));
  const fs::path empty = folder_.path() / "empty.zip";
  ziptest::WriteFile(empty, "");
  const std::string whole = ziptest::ReadFile(Archive(ThreeEntries()));
  const fs::path truncated = folder_.path() / "truncated.zip";
  // The record that ends a zip stands at the end of the file, so the first half has none.
  ziptest::WriteFile(truncated, whole.substr(0, whole.size() / 2));
  // The end record survives but the directory it points to is overwritten.
  std::string smashed = whole;
  // The search from the back finds the last directory header; the two before it stay whole.
  // Opening fails all the same, so the directory is checked to its end at that point and not when
  // an entry is asked for.
  const std::size_t directory = smashed.rfind("PK\x01\x02", std::string::npos);
  ASSERT_NE(directory, std::string::npos);
  smashed.replace(directory, 4, "XXXX");
  const fs::path broken = folder_.path() / "broken.zip";
  ziptest::WriteFile(broken, smashed);
  const fs::path fifo = folder_.path() / "fifo";
  // Opening a fifo for reading normally waits for a writer, and there is none here. The open must
  // come back without waiting, or the test would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    const char* label;
    fs::path path;
    int code;
  } cases[] = {
      {"missing file", folder_.path() / "missing.zip", kZipErrOpen},
      {"not an archive", garbage, kZipErrCorrupt},
      {"empty file", empty, kZipErrCorrupt},
      {"truncated", truncated, kZipErrCorrupt},
      {"damaged directory", broken, kZipErrCorrupt},
      {"folder", folder_.path(), kZipErrNoSeek},
      {"fifo", fifo, kZipErrNoSeek},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenFile(c.path), nullptr) << c.label;
    // Read straight after the failed open, since the next call sets it anew.
    EXPECT_EQ(GetLastZipResult(), c.code) << c.label;
  }

  // A descriptor that can't be duplicated has a code of its own, different from the one for a file
  // name that can't be opened.
  EXPECT_EQ(OpenZipHandle(ZipFd(-1), 0, kZipFromDescriptor), nullptr);
  EXPECT_EQ(GetLastZipResult(), kZipErrDuplicate);
  // 7 is none of the three kinds of source.
  EXPECT_EQ(OpenZipHandle(whole.data(), whole.size(), 7), nullptr);
  EXPECT_EQ(GetLastZipResult(), kZipErrArgs);
  EXPECT_EQ(OpenZipHandle(nullptr, 0, kZipFromFileName), nullptr);
  EXPECT_EQ(GetLastZipResult(), kZipErrArgs);
  int pipeEnds[2];
  // A pipe can be duplicated but not positioned, and a zip is read from its end.
  ASSERT_EQ(::pipe(pipeEnds), 0);
  EXPECT_EQ(OpenZipHandle(ZipFd(pipeEnds[0]), 0, kZipFromDescriptor), nullptr);
  EXPECT_EQ(GetLastZipResult(), kZipErrNoSeek);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

TEST_F(ZipArchiveTest, DamagedLocalHeaderSpoilsOnlyItsEntry) {
  std::string bytes = ziptest::ReadFile(Archive(ThreeEntries()));
  // The second entry's local header loses its signature; the directory still lists it.
  const std::size_t second = bytes.find("PK\x03\x04", 1);
  // The search began at 1 to pass over the first entry's header, which stands at offset 0.
  ASSERT_NE(second, std::string::npos);
  bytes.replace(second, 4, "XXXX");
  ZipHandle zip = OpenZipHandle(bytes.data(), bytes.size(), kZipFromMemory);
  // Opening works because only the directory is read for it; the local header matters when the
  // entry itself is asked for.
  ASSERT_NE(zip, nullptr) << GetLastZipResult();
  ZipCloser closer{zip};
  ZipEntry entry;
  EXPECT_EQ(GetZipItem(zip, 1, &entry), kZipErrCorrupt);
  EXPECT_EQ(UnzipItem(zip, 1, ZipFd(1), 0, kZipFromDescriptor), kZipErrCorrupt);
  EXPECT_EQ(GetZipItem(zip, 2, &entry), kZipOk);
  int code = -1;
  EXPECT_EQ(UnzipToFile(zip, 2, &code), "<html>some text</html>");
  EXPECT_EQ(code, kZipOk);
}

TEST_F(ZipArchiveTest, EmptyArchiveHasNoEntries) {
  ZipHandle zip = OpenFile(Archive({}));
  ASSERT_NE(zip, nullptr) << GetLastZipResult();
  ZipCloser closer{zip};
  ZipEntry summary;
  ASSERT_EQ(GetZipItem(zip, -1, &summary), kZipOk);
  EXPECT_EQ(summary.index, 0);
  // The count is 0, so even the first index is out of range.
  EXPECT_EQ(GetZipItem(zip, 0, &summary), kZipErrArgs);
}

TEST_F(ZipArchiveTest, NamesFollowTheUtf8Flag) {
  ZipHandle zip = OpenFile(
      Archive({Entry("caf\x82.txt", "a"), Entry("caf\xC3\xA9.txt", "b").Utf8(), Entry("bad\xFF.txt", "c").Utf8()}));
  ASSERT_NE(zip, nullptr);
  ZipCloser closer{zip};
  // Without the flag the byte 82 is read in the old DOS code page, where it is é. With the flag
  // the bytes are UTF-8, and FF, which can't occur there, becomes the replacement character.
  const std::wstring expected[] = {L"caf\u00E9.txt", L"caf\u00E9.txt", L"bad\uFFFD.txt"};
  for (int i = 0; i < 3; ++i) {
    ZipEntry entry;
    ASSERT_EQ(GetZipItem(zip, i, &entry), kZipOk);
    EXPECT_EQ(entry.name, expected[i]) << i;
  }
}

TEST_F(ZipArchiveTest, TimesComeFromTheExtendedTimestampWhenPresent) {
  // Three values far apart, so a mixed-up field can't pass by chance.
  const std::int32_t modified = 1500000000, accessed = 1600000000, created = 1400000000;
  ZipHandle zip = OpenFile(Archive({
      Entry("dos-only.txt", "x"),
      Entry("all-three.txt", "x").LocalExtra(ziptest::ExtendedTimestamp(7, {modified, accessed, created})),
      Entry("modified-only.txt", "x").LocalExtra(ziptest::ExtendedTimestamp(1, {modified})),
      // Flags that promise more times than the block holds keep what is there.
      Entry("short-block.txt", "x").LocalExtra(ziptest::ExtendedTimestamp(3, {modified})),
  }));
  ASSERT_NE(zip, nullptr);
  ZipCloser closer{zip};
  // The month counts from zero as in tm_mon, so 4 is May. DOS times are local time without a zone;
  // localtime_r below confirms that the conversion returns to the same clock reading.
  const std::int64_t dos = zipentry::DosTimeToUnix(2020, 4, 17, 10, 30, 42);
  struct Case {
    std::int64_t modify, access, creation;
  } cases[] = {
      {dos, dos, dos},
      {modified, accessed, created},
      {modified, dos, dos},
      {modified, dos, dos},
  };
  for (int i = 0; i < 4; ++i) {
    ZipEntry entry;
    ASSERT_EQ(GetZipItem(zip, i, &entry), kZipOk);
    EXPECT_EQ(entry.modifyTime, cases[i].modify) << i;
    EXPECT_EQ(entry.accessTime, cases[i].access) << i;
    EXPECT_EQ(entry.creationTime, cases[i].creation) << i;
  }
  std::tm local{};
  const std::time_t t = static_cast<std::time_t>(dos);
  localtime_r(&t, &local);
  EXPECT_EQ(local.tm_year + 1900, 2020);
  EXPECT_EQ(local.tm_mon, 4);
  EXPECT_EQ(local.tm_hour, 10);
  EXPECT_EQ(local.tm_sec, 42);

  int code = -1;
  // Entry 1 is used because its extended time differs from its DOS time, so the file's time shows
  // which of the two was set.
  UnzipToFile(zip, 1, &code);
  EXPECT_EQ(code, kZipOk);
  struct stat info {};
  ASSERT_EQ(::stat((folder_.path() / "out.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, modified);
}

TEST(ZipEntryAttributes, FromDosBitsAndUnixMode) {
  // The low byte of the external field holds DOS bits and the upper 16 bits a Unix mode. A mode
  // without write permission gives read-only, as 0444 against 0644, and a name ending in a slash
  // makes a folder even when no bit says so. kZipAttrNormal is set in each result.
  struct Case {
    std::uint32_t external;
    const wchar_t* name;
    std::uint32_t expected;
  } cases[] = {
      {0, L"a.txt", kZipAttrNormal},
      {0x10, L"folder", kZipAttrNormal | kZipAttrDirectory},
      {0, L"folder/", kZipAttrNormal | kZipAttrDirectory},
      {0x01 | 0x02 | 0x04 | 0x20, L"a",
       kZipAttrNormal | kZipAttrReadOnly | kZipAttrHidden | kZipAttrSystem | kZipAttrArchive},
      {(S_IFREG | 0644u) << 16, L"a", kZipAttrNormal},
      {(S_IFREG | 0444u) << 16, L"a", kZipAttrNormal | kZipAttrReadOnly},
      {(S_IFDIR | 0755u) << 16, L"d", kZipAttrNormal | kZipAttrDirectory},
      {(S_IFLNK | 0777u) << 16, L"link", kZipAttrNormal | kZipAttrSymlink},
  };
  for (const Case& c : cases) EXPECT_EQ(zipentry::Attributes(c.external, c.name), c.expected) << std::hex << c.external;
}

TEST_F(ZipArchiveTest, FolderEntryWritesNothing) {
  // One folder is marked by attribute and name, the other by the slash at the end of its name
  // alone.
  ZipHandle zip = OpenFile(Archive({Entry("OEBPS/").Attributes(0x10), Entry("bare/")}));
  ASSERT_NE(zip, nullptr);
  ZipCloser closer{zip};
  for (int i = 0; i < 2; ++i) {
    ZipEntry entry;
    ASSERT_EQ(GetZipItem(zip, i, &entry), kZipOk);
    EXPECT_TRUE(entry.attributes & kZipAttrDirectory) << i;
    int code = -1;
    EXPECT_EQ(UnzipToFile(zip, i, &code), "") << i;
    EXPECT_EQ(code, kZipOk) << i;
  }
}

TEST_F(ZipArchiveTest, ContentsSurviveTheRoundTrip) {
  std::string large;
  // The pattern repeats after 251 bytes, so it compresses well, yet lost or shifted bytes still
  // show. The largest product, 199999 * 7919, fits in an int.
  for (int i = 0; i < 200000; ++i) large += static_cast<char>((i * 7919) % 251);
  ZipHandle zip =
      OpenFile(Archive({Entry("stored.bin", large).Stored(), Entry("deflated.bin", large), Entry("empty.txt")}));
  ASSERT_NE(zip, nullptr);
  ZipCloser closer{zip};
  const std::string expected[] = {large, large, ""};
  for (int i = 0; i < 3; ++i) {
    int code = -1;
    EXPECT_EQ(UnzipToFile(zip, i, &code), expected[i]) << i;
    EXPECT_EQ(code, kZipOk) << i;
  }
}

// Entries spread over many read-ahead blocks of the file, reached out of order, as an
// extraction does when it goes between the central directory and the entries.
TEST_F(ZipArchiveTest, EntriesAcrossManyBlocksReadInAnyOrder) {
  constexpr int kCount = 40;
  std::vector<Entry> entries;
  std::vector<std::string> expected;
  for (int i = 0; i < kCount; ++i) {
    std::string data;
    // Lengths run from 9000 to 10443 bytes, and each entry starts the pattern at another point, so
    // data from a neighbouring entry would not compare equal.
    for (int b = 0; b < 9000 + i * 37; ++b) data += static_cast<char>((b * 7919 + i * 104729) % 251);
    entries.push_back(i % 3 == 0 ? Entry("e" + std::to_string(i), data)
                                 : Entry("e" + std::to_string(i), data).Stored());
    expected.push_back(data);
  }
  ZipHandle zip = OpenFile(Archive(entries));
  ASSERT_NE(zip, nullptr);
  ZipCloser closer{zip};
  for (int step = 0; step < kCount; ++step) {
    // Alternates between the two ends and moves inwards: 39, 0, 38, 1 and so on, until each of the
    // 40 has been read once.
    const int index = step % 2 == 0 ? kCount - 1 - step / 2 : step / 2;
    ZipEntry entry;
    ASSERT_EQ(GetZipItem(zip, index, &entry), kZipOk) << index;
    int code = -1;
    EXPECT_EQ(UnzipToFile(zip, index, &code), expected[index]) << index;
    EXPECT_EQ(code, kZipOk) << index;
  }
}

TEST_F(ZipArchiveTest, DamagedOrLyingEntriesAreBounded) {
  const std::string data(100000, 'z');
  ZipHandle zip = OpenFile(Archive({
      // Claims far less than its stream inflates to: a decompression bomb.
      Entry("bomb.txt", data).Claim(1000, ziptest::Crc(data.substr(0, 1000))),
      Entry("bad-crc.txt", "hello").Claim(5, 1234),
  }));
  ASSERT_NE(zip, nullptr);
  ZipCloser closer{zip};
  int code = -1;
  // The stream would give 100000 bytes, but output stops at the 1000 claimed. The claimed checksum
  // fits those 1000 bytes, so the result is kZipOk.
  EXPECT_EQ(UnzipToFile(zip, 0, &code).size(), 1000u);
  EXPECT_EQ(code, kZipOk);
  UnzipToFile(zip, 1, &code);
  // The size is right here and only the checksum is wrong. What was written is not looked at,
  // since the code is what tells the caller to discard it.
  EXPECT_EQ(code, kZipErrCorrupt);
}

TEST_F(ZipArchiveTest, WritingIntoAClosedPipeFailsWithoutEndingTheProcess) {
  ZipHandle zip = OpenFile(Archive({Entry("big.bin", std::string(1 << 20, 'p'))}));
  ASSERT_NE(zip, nullptr);
  ZipCloser closer{zip};
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  // Writing to a pipe with no reader raises SIGPIPE, which ends a process by default. Reaching
  // this comparison at all shows that the signal was held off and the failure came back as a code.
  EXPECT_EQ(UnzipItem(zip, 0, ZipFd(ends[1]), 0, kZipFromDescriptor), kZipErrWrite);
  ::close(ends[1]);
}

// A name is refused when it is empty, starts with a slash or has .. as a whole part, even where
// the path would stay inside, as in a/.. here. Dots within a longer part, as in ..a or b.., are
// ordinary letters of a name.
TEST(ZipEntryNames, UnsafeNamesAreRecognised) {
  struct Case {
    const wchar_t* name;
    bool safe;
  } cases[] = {
      {L"OEBPS/text.xhtml", true}, {L"a/./b", true}, {L"..a/b..", true}, {L"dir/", true},       {L"", false},
      {L"/etc/passwd", false},     {L"..", false},   {L"../x", false},   {L"a/../../x", false}, {L"a/..", false},
      {L"a\\..\\b", true},  // a literal backslash stays in the name
  };
  for (const Case& c : cases) EXPECT_EQ(zipnames::IsSafeEntryName(c.name), c.safe) << c.name;
}

}  // namespace
