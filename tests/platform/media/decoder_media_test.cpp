/*
 * Writes small 16-bit PCM WAVE files into a temporary directory and decodes them through
 * media::AudioDecoder, comparing channel counts, byte counts and sample values with what was
 * written. The fixture gives each test a directory of its own and removes it afterwards. The last
 * test does its work in child processes, which look through the mapped shared objects before and
 * after a decode or a probe and report the outcome as an exit code.
 */
#include "platform/media/audio_decoder.h"

#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/riff_file.h"
#include "platform/media/video_surface.h"

namespace {

// A PCM WAVE file of `channels` channels where channel c carries the value 1000 * (c + 1).
bool WriteLevels(const std::string& path, int channels, int rate, int frames) {
  audio::RiffFile f;
  // The fmt and data chunks lie inside the RIFF chunk, so each is closed by Ascend before its next
  // sibling is made, and the RIFF chunk is closed last.
  if (!f.Open(path, audio::RiffFile::Mode::Create)) return false;
  audio::MMCKINFO riff;
  riff.fccType = audio::MakeFourCC('W', 'A', 'V', 'E');
  f.CreateChunk(&riff, audio::MMIO_CREATERIFF);
  audio::MMCKINFO fmt;
  fmt.ckid = audio::MakeFourCC('f', 'm', 't', ' ');
  f.CreateChunk(&fmt, 0);
  const audio::WAVEFORMATEX format =
      audio::MakePcmFormat(static_cast<audio::WORD>(channels), static_cast<audio::DWORD>(rate), 16);
  f.Write(&format, 16);
  f.Ascend(&fmt);
  audio::MMCKINFO data;
  data.ckid = audio::MakeFourCC('d', 'a', 't', 'a');
  f.CreateChunk(&data, 0);
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const int16_t v = static_cast<int16_t>(1000 * (c + 1));
      f.Write(&v, 2);
    }
  }
  f.Ascend(&data);
  f.Ascend(&riff);
  return f.Close();
}

int FindDecodingLibrary(dl_phdr_info* info, size_t, void*) {
  // A nonzero return stops dl_iterate_phdr and becomes its result, so the first match ends the
  // walk.
  return info->dlpi_name && std::strstr(info->dlpi_name, "libavformat.so") ? 1 : 0;
}

bool DecodingLibraryMapped() { return dl_iterate_phdr(FindDecodingLibrary, nullptr) != 0; }

class MediaDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tgmediaXXXXXX";
    // mkdtemp fills in the X's in place, so the pattern is a writable array and is copied into
    // dir_ only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(MediaDecoderTest, ChannelsAreKeptUpToStereoAndMixedDownBeyond) {
  struct Case {
    int channels;
    int expected;
  };
  for (const Case c : {Case{1, 1}, Case{2, 2}, Case{6, 2}}) {
    SCOPED_TRACE(c.channels);
    const std::string path = dir_ + "/levels:" + std::to_string(c.channels) + ".wav";
    ASSERT_TRUE(WriteLevels(path, c.channels, 16000, 16000));
    media::AudioDecoder d;
    ASSERT_EQ(d.Open(path, 0), 0) << "a colon in the name is part of the file name";
    EXPECT_EQ(d.GetFormat().channels, c.expected);
    EXPECT_EQ(d.GetFormat().sampleRate, 16000);
    // Ten samples more than a second of stereo, so the read always asks for more than the file
    // holds. Six channels mixed to two give 16000 * 2 * 2 = 64000 bytes.
    std::vector<int16_t> samples(16000 * 2 + 10);
    size_t got = 0;
    EXPECT_EQ(d.Read(samples.data(), samples.size() * 2, &got), media::AudioDecoder::kEndOfStream);
    EXPECT_EQ(got, static_cast<size_t>(16000 * 2 * c.expected));
    if (c.channels <= 2) {
      EXPECT_EQ(samples[0], 1000);
      EXPECT_EQ(samples[c.expected - 1], 1000 * c.expected);
    } else {
      EXPECT_NE(samples[1000], 0);
    }
  }
}

TEST_F(MediaDecoderTest, ReopeningTheOpenFileSeeksAndAnotherFileReopens) {
  const std::string a = dir_ + "/a.wav";
  const std::string b = dir_ + "/b.wav";
  ASSERT_TRUE(WriteLevels(a, 1, 8000, 8000));
  ASSERT_TRUE(WriteLevels(b, 1, 8000, 8000));
  media::AudioDecoder d;
  ASSERT_EQ(d.Open(a, 0), 0);
  ASSERT_EQ(d.Open(a, 500), 0);
  EXPECT_EQ(d.GetOpenCount(), 1);
  std::vector<int16_t> samples(8000);
  size_t got = 0;
  // At 8000 mono samples a second, 500 ms skips 4000 samples and leaves 4000.
  d.Read(samples.data(), samples.size() * 2, &got);
  EXPECT_EQ(got, 4000u * 2) << "half a second is left after 500 ms";
  ASSERT_EQ(d.Open(b, 0), 0);
  EXPECT_EQ(d.GetOpenCount(), 2);
  EXPECT_EQ(d.GetPath(), b);
  d.Close();
  EXPECT_FALSE(d.IsOpen());
  // The failed read must also overwrite the count left by the earlier one.
  EXPECT_EQ(d.Read(samples.data(), 2, &got), media::AudioDecoder::kFailed);
  EXPECT_EQ(got, 0u);
}

}  // namespace

// A program that only reads WAVE and MP3 files never maps FFmpeg and what it pulls in: the
// first file that needs it loads it, for decoding and for probing a video alike.
TEST_F(MediaDecoderTest, TheDecodingLibraryIsLoadedByTheFirstFileThatNeedsIt) {
  const std::string path = dir_ + "/levels.wav";
  ASSERT_TRUE(WriteLevels(path, 1, 8000, 800));
  // In a process of its own, so that no test before it has loaded the library.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit codes: 2 when the library was mapped beforehand, 3 when the decode or probe went
  // otherwise than expected, 4 when it is still unmapped afterwards. Probing a WAVE file has to
  // report a problem, as it holds no video.
  for (const bool probe : {false, true}) {
    SCOPED_TRACE(probe ? "probe" : "decode");
    EXPECT_EXIT(
        {
          if (DecodingLibraryMapped()) std::_Exit(2);
          if (probe) {
            if (media::ProbeVideoFile(path).problem.empty()) std::_Exit(3);
          } else {
            media::AudioDecoder d;
            if (d.Open(path, 0) != 0 || d.GetFormat().sampleRate != 8000) std::_Exit(3);
          }
          std::_Exit(DecodingLibraryMapped() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
  }
}
