/*
 * Checks how text encodings are detected, listed and converted, using small files in a temporary
 * directory that each test gets for itself. Detection returns the number of candidates or a
 * negative code, and GetDetectedCodePage then reads those candidates by index, so it has to follow
 * the detection it asks about. A length of 0 sets no limit: a file is read whole and a buffer up
 * to its zero byte. Listing gives results only after Create, which the fixture calls.
 */
#include "engine/synch/text_encoding_code_pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class CodePages : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tg_codepage_XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs a writable buffer, and pattern holds the
    // real directory name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ASSERT_EQ(pages_.Create(), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::wstring Write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is handed out. Writing the same name again replaces the content.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).wstring();
  }

  fs::path dir_;
  CMLangCodePages pages_;
};

TEST_F(CodePages, ByteOrderMarkDecidesAlone) {
  // The UTF-16 samples give their length of 4 because they contain a zero byte. The first of them
  // is split into two literals, since the A would otherwise be read as one more hex digit of the
  // escape.
  struct Case {
    std::string bytes;
    uint32_t codePage;
  } cases[] = {
      {"\xEF\xBB\xBFplain", 65001},
      {std::string("\xFF\xFE"
                   "A\0",
                   4),
       1200},
      {std::string("\xFE\xFF\0A", 4), 1201},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(pages_.DetectFileCodePage(Write("marked.txt", c.bytes), 0), 1);
    DetectEncodingInfo info;
    ASSERT_EQ(pages_.GetDetectedCodePage(0, &info), 0);
    EXPECT_EQ(info.nCodePage, c.codePage);
    EXPECT_EQ(info.nDocPercent, 100);
    EXPECT_EQ(info.nConfidence, 100);
    EXPECT_EQ(info.nLangID, 0xFFFFFFFFu);
    EXPECT_EQ(pages_.GetDetectedCodePage(1, &info), -1);
  }
}

TEST_F(CodePages, FileErrors) {
  EXPECT_EQ(pages_.DetectFileCodePage(Write("empty.txt", ""), 0), -2);
  EXPECT_EQ(pages_.DetectFileCodePage((dir_ / "missing.txt").wstring(), 0), -1);
  EXPECT_EQ(pages_.DetectFileCodePage(dir_.wstring(), 0), -1);
}

TEST_F(CodePages, DetectionReadsNoMoreThanAsked) {
  // UTF-8 text in the first bytes, a Latin-1 byte after them.
  const std::wstring path =
      Write("mixed.txt", "caf\xC3\xA9 au lait, cr\xC3\xA8me " + std::string(40, 'x') + "\xE9\xE8");
  // The limit of 30 covers the 22 bytes of accented text and 8 of the 40 fillers. Read whole, the
  // file ends in 0xE9 0xE8, which is not valid UTF-8.
  ASSERT_GT(pages_.DetectFileCodePage(path, 30), 0);
  DetectEncodingInfo info;
  ASSERT_EQ(pages_.GetDetectedCodePage(0, &info), 0);
  EXPECT_EQ(info.nCodePage, 65001u);
  ASSERT_GT(pages_.DetectFileCodePage(path, 0), 0);
  ASSERT_EQ(pages_.GetDetectedCodePage(0, &info), 0);
  EXPECT_NE(info.nCodePage, 65001u);
}

TEST_F(CodePages, ReadFileStart) {
  const std::wstring path = Write("data.bin", "0123456789");
  std::vector<unsigned char> buffer;
  uint32_t size = 4;
  ASSERT_EQ(CMLangCodePages::ReadFileStart(path, &buffer, &size), 0);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "0123");
  // The size goes in as a limit and comes back as the number of bytes read: 100 are asked for, 10
  // are there.
  size = 100;
  ASSERT_EQ(CMLangCodePages::ReadFileStart(path, &buffer, &size), 0);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(CMLangCodePages::ReadFileStart(path, nullptr, &size), 0);
}

TEST_F(CodePages, DetectCodePageStopsAtZeroWhenNoLength) {
  const unsigned char text[] = "caf\xC3\xA9\0\xE9\xE9\xE9";
  // Only the five bytes before the zero count, and they are valid UTF-8; the 0xE9 bytes behind it
  // are not.
  ASSERT_EQ(pages_.DetectCodePage(text, 0), 1);
  DetectEncodingInfo info;
  ASSERT_EQ(pages_.GetDetectedCodePage(0, &info), 0);
  EXPECT_EQ(info.nCodePage, 65001u);
  EXPECT_EQ(pages_.DetectCodePage(nullptr, 5), 0);
}

TEST_F(CodePages, EnumerationListsWebCharsetsEveryTime) {
  const int count = pages_.EnumCodePages();
  ASSERT_GT(count, 20);
  // A second listing must not add its entries to those of the first.
  EXPECT_EQ(pages_.EnumCodePages(), count);
  ASSERT_NE(pages_.FindCodePageInfo(932), nullptr);
  EXPECT_EQ(pages_.FindCodePageInfo(932)->wszWebCharset, L"shift_jis");
  EXPECT_EQ(pages_.FindCodePageInfo(4242), nullptr);

  CMLangCodePages notCreated;
  EXPECT_EQ(notCreated.EnumCodePages(), 0);
  EXPECT_EQ(notCreated.FindCodePageInfo(932), nullptr);
}

TEST_F(CodePages, Convert) {
  const unsigned char cafe1252[] = {'c', 'a', 'f', 0xE9};
  unsigned char out[16] = {};
  // Goes in as the capacity and comes back as the bytes written, so it is set anew before the next
  // conversion. Here four bytes become five, as 0xE9 turns into C3 A9.
  uint32_t outLength = sizeof out;
  ASSERT_EQ(pages_.Convert(cafe1252, 4, 1252, out, &outLength, 65001, 0), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), outLength), "caf\xC3\xA9");

  const unsigned char cafe16[] = {'c', 0, 'a', 0, 'f', 0, 0xE9, 0};
  outLength = sizeof out;
  ASSERT_EQ(pages_.Convert(cafe16, 8, 1200, out, &outLength, 1252, 0), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), outLength), "caf\xE9");

  outLength = 2;  // too small: nothing is written
  EXPECT_EQ(pages_.Convert(cafe1252, 4, 1252, out, &outLength, 65001, 0), -1);
  EXPECT_EQ(outLength, 2u);
  outLength = sizeof out;
  EXPECT_EQ(pages_.Convert(nullptr, 4, 1252, out, &outLength, 65001, 0), -1);
  EXPECT_EQ(pages_.Convert(cafe1252, 4, 1252, out, nullptr, 65001, 0), -1);
  EXPECT_EQ(pages_.Convert(cafe1252, 4, 4242, out, &outLength, 65001, 0), -1);
}

}  // namespace
