#include "engine/media/mp3_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/media/audio_fixtures.h"

namespace {

// Every second has its own tone: 200 Hz, 250 Hz, ...
std::vector<int16_t> SteppedTones(int seconds, int rate, int channels) {
  std::vector<int16_t> out;
  double phase = 0;
  for (int s = 0; s < seconds; ++s) {
    for (int i = 0; i < rate; ++i) {
      const auto v = static_cast<int16_t>(10000 * std::sin(phase));
      phase += 2 * M_PI * (200 + 50 * s) / rate;
      for (int c = 0; c < channels; ++c) out.push_back(c == 0 ? v : static_cast<int16_t>(-v));
    }
  }
  return out;
}

// Smoothed noise: unlike a tone it matches itself at one shift only.
std::vector<int16_t> Noise(int seconds, int rate, int channels) {
  std::vector<int16_t> out;
  uint32_t seed = 12345;
  double smooth = 0;
  for (int i = 0; i < seconds * rate; ++i) {
    seed = seed * 1664525u + 1013904223u;
    smooth = 0.6 * smooth + 0.4 * (static_cast<int>(seed >> 16) % 16000 - 8000);
    for (int c = 0; c < channels; ++c) out.push_back(static_cast<int16_t>(c == 0 ? smooth : -smooth));
  }
  return out;
}

std::vector<int16_t> ReadAll(CMp3FileReader& reader, int piece = 4096) {
  std::vector<int16_t> out;
  std::vector<uint8_t> buffer(static_cast<size_t>(piece));
  while (reader.IsDecoding()) {
    const int n = reader.Read(buffer.data(), piece);
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) / 2);
    std::memcpy(out.data() + at, buffer.data(), static_cast<size_t>(n) / 2 * 2);
  }
  return out;
}

// The shift of `decoded` against `original` (one channel) that matches best.
int BestLag(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded, int channels) {
  int best = 0;
  double bestScore = -1e300;
  for (int lag = -1300; lag <= 1300; ++lag) {
    double score = 0;
    for (int i = 3000; i < 5000; ++i) {
      score += static_cast<double>(original[static_cast<size_t>(i) * channels]) *
               decoded[static_cast<size_t>(i + lag) * channels];
    }
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

class Mp3ReaderTest : public ::testing::Test {
 protected:
  // An MP3 of stepped tones; false (test skipped) without an encoder.
  bool Make(const std::string& name, int seconds, int rate, int channels, const std::vector<std::string>& options,
            bool noise = false) {
    original_ = noise ? Noise(seconds, rate, channels) : SteppedTones(seconds, rate, channels);
    const std::string wave = dir_.Path(name + ".wav");
    if (!audiotest::WriteWave(wave, original_, rate, channels)) return false;
    path_ = dir_.Path(name + ".mp3");
    return audiotest::EncodeMp3(wave, path_, options);
  }

  audiotest::TempDir dir_;
  std::string path_;
  std::vector<int16_t> original_;
};

TEST_F(Mp3ReaderTest, DecodesAlignedWithTheOriginalAtBothFrameSizes) {
  struct Case {
    int rate;
    int channels;
    std::vector<std::string> options;
  };
  for (const Case& c : {Case{44100, 2, {"-b", "192", "--resample", "44.1"}},
                        Case{22050, 1, {"-b", "96", "--resample", "22.05"}}}) {
    SCOPED_TRACE(c.rate);
    if (!Make("noise", 3, c.rate, c.channels, c.options, true)) GTEST_SKIP() << "no MP3 encoder";
    CMp3FileReader reader;
    ASSERT_EQ(reader.Init(), 0);
    ASSERT_EQ(reader.Open(path_), 0);
    const WAVEFORMATEX& f = reader.GetFormat();
    EXPECT_EQ(f.nChannels, c.channels);
    EXPECT_EQ(f.nSamplesPerSec, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(f.nBlockAlign, c.channels * 2);
    const auto decoded = ReadAll(reader);
    EXPECT_FALSE(reader.IsDecoding());
    EXPECT_NEAR(static_cast<double>(decoded.size()), static_cast<double>(original_.size()), 1152.0 * c.channels);
    EXPECT_EQ(BestLag(original_, decoded, c.channels), 0) << "the start-up delay is removed exactly";
    if (c.channels == 2) {
      EXPECT_NEAR(decoded[8000], -decoded[8001], 1500) << "left and right alternate";
    }
    EXPECT_EQ(reader.Close(), 0);
  }
}

TEST_F(Mp3ReaderTest, SmallReadsKeepTheRestOfTheFrameForTheNextRead) {
  if (!Make("tones", 1, 44100, 2, {})) GTEST_SKIP() << "no MP3 encoder";
  CMp3FileReader whole;
  whole.Init();
  ASSERT_EQ(whole.Open(path_), 0);
  const auto expected = ReadAll(whole);
  CMp3FileReader pieces;
  pieces.Init();
  ASSERT_EQ(pieces.Open(path_), 0);
  EXPECT_EQ(ReadAll(pieces, 6), expected);
}

TEST_F(Mp3ReaderTest, AnId3TagIsSkippedAndSeekingCountsFromTheAudio) {
  if (!Make("tones", 12, 22050, 1, {"-b", "64", "--cbr"})) GTEST_SKIP() << "no MP3 encoder";
  const auto plain = audiotest::ReadFileBytes(path_);
  std::vector<uint8_t> tagged = {'I', 'D', '3', 3, 0, 0, 0x00, 0x00, 0x07, 0x0F};
  tagged.resize(10 + 911, 0xFF);  // tag content that looks like frame syncs must not be taken as audio
  tagged.insert(tagged.end(), plain.begin(), plain.end());
  const std::string taggedPath = dir_.Path("tagged.mp3");
  audiotest::WriteFileBytes(taggedPath, tagged);

  struct Case {
    std::string path;
    long start;
  };
  std::vector<int16_t> first;
  for (const Case& c : {Case{path_, 0}, Case{taggedPath, 921}}) {
    SCOPED_TRACE(c.start);
    CMp3FileReader reader;
    reader.Init();
    ASSERT_EQ(reader.Open(c.path), 0);
    EXPECT_EQ(reader.GetAudioStart(), c.start);
    EXPECT_EQ(reader.GetBitRate(), 64);
    std::vector<int16_t> head(4000);
    ASSERT_EQ(reader.Read(head.data(), 8000), 8000);
    if (first.empty()) {
      first = head;
    } else {
      EXPECT_EQ(head, first);
    }
    ASSERT_EQ(reader.Seek(10.0), 0);
    EXPECT_EQ(reader.GetFilePosition(), c.start + 80000);
    std::vector<int16_t> later(22050 / 2);
    reader.Read(later.data(), static_cast<int>(later.size() * 2));
    EXPECT_NEAR(audiotest::EstimateFrequency(std::vector<int16_t>(later.begin() + 2000, later.end()), 22050), 700, 10)
        << "the eleventh second, with nothing left over from before the seek";
  }
}

TEST_F(Mp3ReaderTest, ErrorsHaveTheirCodes) {
  CMp3FileReader reader;
  EXPECT_EQ(reader.Open(dir_.Path("x.mp3")), MP3_ERR_LAME) << "Init not called";
  ASSERT_EQ(reader.Init(), 0);
  EXPECT_EQ(reader.Close(), MP3_ERR_CHANNELS) << "never opened";
  EXPECT_EQ(reader.Open(dir_.Path("missing.mp3")), MP3_ERR_OPEN);

  // Layer II frame headers only: no Layer III frame to be found.
  std::vector<uint8_t> layer2;
  for (int i = 0; i < 50; ++i) {
    const uint8_t frame[4] = {0xFF, 0xFD, 0x90, 0x04};
    layer2.insert(layer2.end(), frame, frame + 4);
    layer2.resize(layer2.size() + 413, 0);
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {{"empty", {}},
                                   {"text", std::vector<uint8_t>(5000, 'a')},
                                   {"layer II", layer2},
                                   {"tag only", {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}},
                                   {"header then nothing", {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Path("bad.mp3");
    audiotest::WriteFileBytes(path, c.bytes);
    EXPECT_EQ(reader.Open(path), MP3_ERR_NO_FRAME);
    EXPECT_FALSE(reader.IsDecoding());
  }
}

TEST_F(Mp3ReaderTest, DamagedStreamsDecodeWithoutHarm) {
  if (!Make("tones", 1, 22050, 1, {"-b", "32"})) GTEST_SKIP() << "no MP3 encoder";
  const auto original = audiotest::ReadFileBytes(path_);
  CMp3FileReader reader;
  reader.Init();
  uint32_t seed = 7;
  for (int round = 0; round < 60; ++round) {
    auto bytes = original;
    for (int k = 0; k < 20; ++k) {
      seed = seed * 1664525u + 1013904223u;
      bytes[(seed >> 8) % bytes.size()] = static_cast<uint8_t>(seed >> 24);
    }
    const std::string path = dir_.Path("damaged.mp3");
    audiotest::WriteFileBytes(path, bytes);
    if (reader.Open(path) != 0) continue;
    const auto decoded = ReadAll(reader, 1000);
    EXPECT_LE(decoded.size(), 3u * 22050);
    reader.Seek(0.5);
    std::vector<uint8_t> buffer(2000);
    reader.Read(buffer.data(), 2000);
    reader.Close();
  }
}

TEST_F(Mp3ReaderTest, ATruncatedStreamEndsInSilenceAndTheReaderOpensAgain) {
  if (!Make("tones", 2, 44100, 1, {})) GTEST_SKIP() << "no MP3 encoder";
  auto bytes = audiotest::ReadFileBytes(path_);
  bytes.resize(bytes.size() / 2);
  const std::string cut = dir_.Path("cut.mp3");
  audiotest::WriteFileBytes(cut, bytes);
  CMp3FileReader reader;
  reader.Init();
  ASSERT_EQ(reader.Open(cut), 0);
  const auto decoded = ReadAll(reader);
  EXPECT_NEAR(static_cast<double>(decoded.size()), 44100.0, 2 * 1152.0);
  std::vector<int16_t> after(100, 5);
  EXPECT_EQ(reader.Read(after.data(), 200), 0);
  EXPECT_EQ(after, std::vector<int16_t>(100, 0));
  EXPECT_EQ(reader.Close(), 0);
  EXPECT_EQ(reader.Close(), MP3_ERR_NOT_OPEN);
  // The same reader takes the next file.
  ASSERT_EQ(reader.Open(path_), 0);
  EXPECT_NEAR(static_cast<double>(ReadAll(reader).size()), 2 * 44100.0, 1152.0);
}

}  // namespace
