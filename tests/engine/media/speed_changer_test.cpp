/*
 * Runs the speed changer CITC on generated tones, silence and synthesised speech. Each test calls
 * Init with a percentage and a format, then feeds samples to Process, mostly through Change, which
 * splits the input into chunks as a player would. Table entries, pass-through and silence are
 * checked exactly, while tones and speech are checked for length and pitch within a tolerance.
 */
#include "engine/media/speed_changer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/media/audio_fixtures.h"

namespace {

const WAVEFORMATEX kMono22 = audio::MakePcmFormat(1, 22050, 16);

// Process takes a count of samples but returns a count of bytes, hence the division by two. The
// buffer has room for doubled output plus what CITC may hold back between calls. The last chunk
// may be shorter than the rest.
std::vector<int16_t> Change(CITC& itc, const std::vector<int16_t>& input, int chunk = 8192) {
  std::vector<int16_t> out;
  std::vector<int16_t> buffer(chunk * 2 + 2 * CITC::kBufferSamples + 2);
  for (size_t at = 0; at < input.size(); at += static_cast<size_t>(chunk)) {
    const int n = static_cast<int>(std::min<size_t>(chunk, input.size() - at));
    const int bytes = itc.Process(buffer.data(), input.data() + at, n);
    // The player's wave buffers hold 0x8000 bytes for its 8192-sample chunks.
    EXPECT_LE(bytes, 0x8000);
    out.insert(out.end(), buffer.begin(), buffer.begin() + bytes / 2);
  }
  return out;
}

TEST(SpeedChangerTest, PercentagesAreNormalisedToTheTable) {
  struct Case {
    int percent;
    int speed;
    int step;
    int result;
  };
  // Speeds round down to a multiple of 25 with 75 as the floor: 90 gives 75, 124 gives 100, 299
  // gives 275. Steps rise by one per 25 from 125, so 200 is step 5. Above 300, Init returns 0 but
  // GetSpeed still reports the value asked for.
  const Case cases[] = {{50, 75, 1, 1},   {90, 75, 1, 1},   {100, 100, 0, 1}, {124, 100, 0, 1}, {125, 125, 2, 1},
                        {149, 125, 2, 1}, {200, 200, 5, 1}, {299, 275, 8, 1}, {300, 300, 9, 1}, {325, 325, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    CITC itc;
    EXPECT_EQ(itc.Init(c.percent, kMono22), c.result);
    EXPECT_EQ(itc.GetSpeed(), c.speed);
    EXPECT_EQ(itc.GetStep(), c.step);
  }
}

TEST(SpeedChangerTest, UnchangedAudioWhereNoChangeIsAskedOrPossible) {
  const auto sine = audiotest::Sine(100, 22050, 0.5);
  struct Case {
    const char* name;
    int percent;
    WAVEFORMATEX format;
  };
  // 110 rounds down to 100, and the last two formats are ones CITC does not change. The output
  // must match sample for sample.
  const Case cases[] = {{"speed 100", 100, kMono22},
                        {"speed 110", 110, kMono22},
                        {"stereo", 200, audio::MakePcmFormat(2, 22050, 16)},
                        {"48 kHz", 200, audio::MakePcmFormat(1, 48000, 16)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CITC itc;
    itc.Init(c.percent, c.format);
    EXPECT_EQ(Change(itc, sine), sine);
  }
}

TEST(SpeedChangerTest, UnsupportedSpeedGivesNoOutputAndSingleSamplesAreNotCounted) {
  const auto sine = audiotest::Sine(100, 22050, 0.1);
  CITC fast;
  fast.Init(400, kMono22);
  EXPECT_TRUE(Change(fast, sine).empty());
  CITC one;
  one.Init(200, kMono22);
  int16_t out[4] = {};
  EXPECT_EQ(one.Process(out, sine.data() + 10, 1), 0);
}

TEST(SpeedChangerTest, SilenceIsCutAsABlock) {
  const std::vector<int16_t> silence(1024, 0);
  CITC itc;
  itc.Init(150, kMono22);
  std::vector<int16_t> out(4096);
  // At 150%, 1024 * 100 / 150 gives 682 whole samples, at two bytes each.
  EXPECT_EQ(itc.Process(out.data(), silence.data(), 1024), 682 * 2);
  CITC slow;
  slow.Init(75, kMono22);
  // At 75% a third is added: 1024 / 3 gives 341 extra samples before the 1024.
  EXPECT_EQ(slow.Process(out.data(), silence.data(), 1024), (341 + 1024) * 2);
}

TEST(SpeedChangerTest, ToneKeepsItsPitchAtEverySpeed) {
  for (const int rate : {11025, 16000, 22050, 32000, 44100}) {
    const WAVEFORMATEX format = audio::MakePcmFormat(1, static_cast<uint32_t>(rate), 16);
    const auto tone = audiotest::Sine(100, rate, 4.0);
    for (const int speed : {75, 125, 150, 175, 200, 225, 250, 275, 300}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz at " << speed << "%");
      CITC itc;
      ASSERT_EQ(itc.Init(speed, format), 1);
      const auto out = Change(itc, tone);
      const double expected = static_cast<double>(tone.size()) * 100 / speed;
      EXPECT_NEAR(static_cast<double>(out.size()), expected, expected * 0.06);
      // Plain resampling would also give the right length, but at 200% it would turn 100 Hz into
      // 200 Hz.
      EXPECT_NEAR(audiotest::EstimateFrequency(out, rate), 100, 3);
    }
  }
}

TEST(SpeedChangerTest, SpeechKeepsRoughlyItsLengthRatio) {
  audiotest::TempDir dir;
  const std::string wave = dir.Path("speech.wav");
  if (!audiotest::Speak("Reading a talking book faster should not make the narrator squeak.", wave)) {
    GTEST_SKIP() << "no speech synthesiser";
  }
  const auto bytes = audiotest::ReadFileBytes(wave);
  ASSERT_GT(bytes.size(), 44u);
  // The 44 bytes skipped are the header of a plain PCM wave file; the rest is taken as 16-bit mono
  // at 22050 Hz.
  std::vector<int16_t> speech((bytes.size() - 44) / 2);
  std::memcpy(speech.data(), bytes.data() + 44, speech.size() * 2);
  const WAVEFORMATEX format = audio::MakePcmFormat(1, 22050, 16);
  for (const int speed : {75, 150, 200, 300}) {
    SCOPED_TRACE(speed);
    CITC itc;
    ASSERT_EQ(itc.Init(speed, format), 1);
    const double expected = static_cast<double>(speech.size()) * 100 / speed;
    EXPECT_NEAR(static_cast<double>(Change(itc, speech).size()), expected, expected * 0.15);
  }
}

}  // namespace
