/*
 * Checks RIFF writing and reading through real temporary files. The fixture gives each test its
 * own path and can read or replace the raw bytes, so a test can look past RiffFile at what landed
 * on disk. One helper writes a fixed nested sample; tests then check its bytes, walk it with
 * Descend or reopen it read-only. Damaged files go the other way, from raw bytes into the reader.
 * A writer must be closed or leave its scope before the file is read back.
 */
#include "platform/audio/riff_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace audio;

namespace {

class RiffFileTest : public ::testing::Test {
 protected:
  // mkstemp fills in the X letters in place, so the pattern has to be a writable array. It also
  // creates the file; the descriptor is closed because only the path is used from here on.
  void SetUp() override {
    char pattern[] = "/tmp/tgriffXXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = pattern;
  }
  void TearDown() override { std::remove(path_.c_str()); }

  std::vector<uint8_t> Bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void SetBytes(const std::vector<uint8_t>& bytes) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Does no bounds check, so assert the file size first. The top byte is cast before its shift
  // because a value of 0x80 or more would not fit a signed int.
  static uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
  }

  std::string path_;
};

// RIFF(TEST){ "one " (3 bytes + pad), LIST(info){ "name" (4 bytes) }, "two " (2 bytes) }
void WriteSample(RiffFile& f) {
  // A failed ASSERT leaves only this helper, and the calling test carries on. Inner chunks ascend
  // before outer ones, so that an outer size can count them.
  MMCKINFO riff;
  riff.fccType = MakeFourCC('T', 'E', 'S', 'T');
  ASSERT_TRUE(f.CreateChunk(&riff, MMIO_CREATERIFF));
  MMCKINFO one;
  one.ckid = MakeFourCC('o', 'n', 'e', ' ');
  ASSERT_TRUE(f.CreateChunk(&one, 0));
  ASSERT_EQ(f.Write("abc", 3), 3);
  ASSERT_TRUE(f.Ascend(&one));
  MMCKINFO list;
  list.fccType = MakeFourCC('i', 'n', 'f', 'o');
  ASSERT_TRUE(f.CreateChunk(&list, MMIO_CREATELIST));
  MMCKINFO name;
  name.ckid = MakeFourCC('n', 'a', 'm', 'e');
  ASSERT_TRUE(f.CreateChunk(&name, 0));
  ASSERT_EQ(f.Write("tome", 4), 4);
  ASSERT_TRUE(f.Ascend(&name));
  ASSERT_TRUE(f.Ascend(&list));
  MMCKINFO two;
  two.ckid = MakeFourCC('t', 'w', 'o', ' ');
  ASSERT_TRUE(f.CreateChunk(&two, 0));
  ASSERT_EQ(f.Write("xy", 2), 2);
  ASSERT_TRUE(f.Ascend(&two));
  ASSERT_TRUE(f.Ascend(&riff));
}

TEST_F(RiffFileTest, WrittenSizesArePatchedAndOddChunksPadded) {
  {
    RiffFile f;
    ASSERT_TRUE(f.Open(path_, RiffFile::Mode::Create));
    WriteSample(f);
    ASSERT_TRUE(f.Close());
  }
  const auto b = Bytes();
  // 12 RIFF header + (8+3+1 pad) + (12 LIST + 8+4) + (8+2)
  ASSERT_EQ(b.size(), 12u + 12 + 24 + 10);
  // The RIFF size leaves out its own 8-byte header: 58 - 8 = 50. "one " starts at 12, with its
  // size at 16, its data at 20 to 22 and its pad at 23, so LIST starts at 24.
  EXPECT_EQ(Le32(b, 4), b.size() - 8);
  EXPECT_EQ(Le32(b, 16), 3u);
  EXPECT_EQ(b[23], 0) << "pad byte after an odd chunk";
  EXPECT_EQ(Le32(b, 28), 16u) << "LIST size covers its type and its chunk";
}

TEST_F(RiffFileTest, DescendFindsChunksListsAndStopsAtParentEnd) {
  {
    RiffFile f;
    ASSERT_TRUE(f.Open(path_, RiffFile::Mode::Create));
    WriteSample(f);
  }
  RiffFile f;
  ASSERT_TRUE(f.Open(path_, RiffFile::Mode::Read));
  MMCKINFO riff;
  riff.fccType = MakeFourCC('T', 'E', 'S', 'T');
  ASSERT_TRUE(f.Descend(&riff, nullptr, MMIO_FINDRIFF));

  MMCKINFO two;
  two.ckid = MakeFourCC('t', 'w', 'o', ' ');
  ASSERT_TRUE(f.Descend(&two, &riff, MMIO_FINDCHUNK)) << "skips a padded chunk and a LIST";
  char data[2];
  ASSERT_EQ(f.Read(data, 2), 2);
  EXPECT_EQ(std::string(data, 2), "xy");
  ASSERT_TRUE(f.Ascend(&two));

  // Back to the first chunk after the form type, since the search for "two " has already passed
  // the list.
  ASSERT_EQ(f.Seek(12, SEEK_SET), 12);
  MMCKINFO list;
  list.fccType = MakeFourCC('i', 'n', 'f', 'o');
  ASSERT_TRUE(f.Descend(&list, &riff, MMIO_FINDLIST));
  MMCKINFO name;
  name.ckid = MakeFourCC('n', 'a', 'm', 'e');
  ASSERT_TRUE(f.Descend(&name, &list, MMIO_FINDCHUNK));
  EXPECT_EQ(name.cksize, 4u);
  ASSERT_TRUE(f.Ascend(&name));
  // Nothing named "two " inside the list: the search must not run on into the parent.
  MMCKINFO missing;
  missing.ckid = MakeFourCC('t', 'w', 'o', ' ');
  // Starts right behind the 4-byte list type, on the "name" chunk, so the search has to pass one
  // whole chunk before it meets the end of the list.
  ASSERT_EQ(f.Seek(static_cast<long>(list.dwDataOffset) + 4, SEEK_SET), static_cast<long>(list.dwDataOffset) + 4);
  EXPECT_FALSE(f.Descend(&missing, &list, MMIO_FINDCHUNK));
}

TEST_F(RiffFileTest, BrokenFilesFailWithoutLooping) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"short header", {'R', 'I', 'F', 'F', 4, 0}},
      {"riff without form type", {'R', 'I', 'F', 'F', 2, 0, 0, 0, 'W', 'A'}},
      {"chunk size past the end", {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'T',  'E', 'S',
                                   'T', 'j', 'u', 'n', 'k',  0xFF, 0xFF, 0xFF, 0x7F, 1,   2}},
      {"other form type", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBytes(c.bytes);
    RiffFile f;
    ASSERT_TRUE(f.Open(path_, RiffFile::Mode::Read));
    MMCKINFO riff;
    riff.fccType = MakeFourCC('T', 'E', 'S', 'T');
    // Either result will do for the outer chunk, as some of these files have a complete RIFF
    // header. What counts is that no "data" chunk turns up and the search ends, even where a chunk
    // claims 0x7FFFFFFF bytes and has 2.
    if (f.Descend(&riff, nullptr, MMIO_FINDRIFF)) {
      MMCKINFO wanted;
      wanted.ckid = MakeFourCC('d', 'a', 't', 'a');
      EXPECT_FALSE(f.Descend(&wanted, &riff, MMIO_FINDCHUNK));
    }
  }
}

TEST_F(RiffFileTest, ReadOnlyFileRefusesWrites) {
  {
    RiffFile f;
    ASSERT_TRUE(f.Open(path_, RiffFile::Mode::Create));
    WriteSample(f);
  }
  RiffFile f;
  ASSERT_TRUE(f.Open(path_, RiffFile::Mode::Read));
  MMCKINFO chunk;
  EXPECT_EQ(f.Write("x", 1), 0);
  EXPECT_FALSE(f.CreateChunk(&chunk, 0));
  EXPECT_FALSE(RiffFile().Open("/nonexistent/folder/file.wav", RiffFile::Mode::Read));
}

}  // namespace
