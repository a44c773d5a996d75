/*
 * Opens files with CDecodeAudio at a given time and checks the samples, the position and the
 * result codes it returns. A tone that rises by 50 Hz each second shows where in the file a read
 * began. ReadFor wraps Read, so the tests work in samples rather than bytes.
 */
#include "engine/media/dshow_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/media/audio_fixtures.h"
#include "foundation/text_functions.h"

namespace {

std::vector<int16_t> SteppedTones(int seconds, int rate) {
  std::vector<int16_t> out;
  double phase = 0;
  for (int s = 0; s < seconds; ++s) {
    for (int i = 0; i < rate; ++i) {
      out.push_back(static_cast<int16_t>(10000 * std::sin(phase)));
      phase += 2 * M_PI * (200 + 50 * s) / rate;
    }
  }
  return out;
}

std::vector<int16_t> ReadFor(CDecodeAudio& d, size_t samples, int* result = nullptr) {
  std::vector<int16_t> out(samples);
  // Goes in as the bytes wanted and comes back as the bytes delivered; the vector is cut to match,
  // so a short read shows in its size.
  uint32_t bytes = static_cast<uint32_t>(samples * 2);
  const int r = d.Read(out.data(), &bytes);
  if (result) *result = r;
  out.resize(bytes / 2);
  return out;
}

class DecodeAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wave_ = dir_.Path("tones.wav");
    ASSERT_TRUE(audiotest::WriteWave(wave_, SteppedTones(4, 22050), 22050, 1));
  }
  audiotest::TempDir dir_;
  std::string wave_;
};

TEST_F(DecodeAudioTest, OpensAtAStartTimeAndRepositionsTheOpenFile) {
  CDecodeAudio d;
  // The start is in milliseconds: 2000 opens the 300 Hz second.
  ASSERT_EQ(d.Open(ToWide(wave_), 2000), 0);
  EXPECT_EQ(d.GetFormat().nChannels, 1);
  EXPECT_EQ(d.GetFormat().nSamplesPerSec, 22050u);
  EXPECT_EQ(d.GetFormat().wBitsPerSample, 16);
  EXPECT_NEAR(audiotest::EstimateFrequency(ReadFor(d, 11025), 22050), 300, 6);
  // Half a second was read after the start at 2000.
  EXPECT_EQ(d.GetPosition(), 2500);

  ASSERT_EQ(d.Open(ToWide(wave_), 1000), 0);
  EXPECT_EQ(d.GetOpenCount(), 1) << "the same file is only repositioned";
  EXPECT_NEAR(audiotest::EstimateFrequency(ReadFor(d, 11025), 22050), 250, 6);

  int result = 0;
  // Asks for more than is left. Reading stands at 1.5 s of 4, so 2.5 s come back together with the
  // end-of-stream result.
  const auto rest = ReadFor(d, 22050 * 4, &result);
  EXPECT_EQ(result, DECODE_END_OF_STREAM);
  EXPECT_EQ(rest.size(), static_cast<size_t>(22050 * 2.5));
  d.Close();
  EXPECT_EQ(d.GetPosition(), -1);
  EXPECT_EQ(ReadFor(d, 10, &result).size(), 0u);
  // A closed decoder answers 1 and delivers no bytes.
  EXPECT_EQ(result, 1);
}

TEST_F(DecodeAudioTest, Mp3WithAnyNameIsDecoded) {
  const std::string mp3 = dir_.Path("tönes ünd spaces.mp3");
  if (!audiotest::EncodeMp3(wave_, mp3, {"-b", "64"})) GTEST_SKIP() << "no MP3 encoder";
  CDecodeAudio d;
  ASSERT_EQ(d.Open(ToWide(mp3), 3200), 0);
  const auto samples = ReadFor(d, 4410);
  ASSERT_EQ(samples.size(), 4410u);
  // 3200 ms plus 4410 samples stays inside the fourth second, at 350 Hz.
  EXPECT_NEAR(audiotest::EstimateFrequency(samples, d.GetFormat().nSamplesPerSec), 350, 10);
}

TEST_F(DecodeAudioTest, WhatCannotBeDecodedFailsToOpen) {
  const std::string text = dir_.Path("notes.mp3");
  audiotest::WriteFileBytes(text, std::vector<uint8_t>(3000, 'x'));
  const std::string empty = dir_.Path("empty.mp3");
  audiotest::WriteFileBytes(empty, {});
  // The prefixed name ends in a path that opens under its plain name, so the prefix itself must
  // make Open fail.
  for (const std::string& name : {text, empty, dir_.Path("missing.mp3"), std::string("http://127.0.0.1:9/x.mp3"),
                                  std::string("concat:") + wave_}) {
    SCOPED_TRACE(name);
    CDecodeAudio d;
    EXPECT_EQ(d.Open(ToWide(name), 0), 1);
    EXPECT_FALSE(d.IsOpen());
  }
}

}  // namespace
