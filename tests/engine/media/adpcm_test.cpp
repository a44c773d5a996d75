/*
 * Checks the ADPCM codec in its two forms, blocks with a header each and a bare stream, using
 * hand-made codes and sines that are encoded and decoded again. The decoder keeps its place in an
 * AdpcmState between calls, so the tests can cut the input anywhere or look at the state midway.
 */
#include "engine/media/adpcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/media/audio_fixtures.h"

namespace {

// The header is the first sample, then the step index, both low byte first: 10000 (0x2710) is
// stored as 10 27. Each later byte is fill, which holds two codes.
std::vector<uint8_t> Block(int16_t first, int16_t stepIndex, uint8_t fill) {
  std::vector<uint8_t> block(ADPCM_BLOCK_BYTES, fill);
  block[0] = static_cast<uint8_t>(first);
  block[1] = static_cast<uint8_t>(static_cast<uint16_t>(first) >> 8);
  block[2] = static_cast<uint8_t>(stepIndex);
  block[3] = static_cast<uint8_t>(static_cast<uint16_t>(stepIndex) >> 8);
  return block;
}

// Feeds the codes in reads of piece bytes through one state; 0 means a single read. The buffer
// allows two samples a byte and is cut to what was produced.
std::vector<int16_t> Decode(const std::vector<uint8_t>& codes, uint8_t flags, size_t piece = 0) {
  AdpcmState state;
  state.flags = flags;
  std::vector<int16_t> out(codes.size() * 2);
  size_t produced = 0;
  if (piece == 0) piece = codes.size();
  for (size_t at = 0; at < codes.size(); at += piece) {
    const size_t n = std::min(piece, codes.size() - at);
    produced += AdpcmDecode(codes.data() + at, out.data() + produced, n, state);
  }
  out.resize(produced);
  return out;
}

TEST(AdpcmTest, ABlockYieldsItsHeaderSampleAndOneSamplePerCodeButTheLast) {
  const auto block = Block(10000, 20, 0x00);
  const auto samples = Decode(block, ADPCM_FLAG_BLOCKED | 0x08);
  ASSERT_EQ(samples.size(), static_cast<size_t>(ADPCM_BLOCK_SAMPLES));
  // 10000 / 2.144 is 4664.2, cut to 4664.
  EXPECT_EQ(samples[0], static_cast<int16_t>(10000 / 2.144));
}

TEST(AdpcmTest, AHeaderSplitOverTwoReadsDecodesAsInOne) {
  const auto sine = audiotest::Sine(440, 22050, 0.3);
  AdpcmState enc;
  enc.flags = ADPCM_FLAG_BLOCKED;
  std::vector<uint8_t> codes(sine.size());
  size_t n = AdpcmEncode(sine.data(), sine.size(), codes.data(), enc);
  // Finish writes behind the bytes already encoded, so both counts add up to the length.
  n += AdpcmFinish(codes.data() + n, enc);
  codes.resize(n);
  ASSERT_GT(codes.size(), 2u * ADPCM_BLOCK_BYTES);
  const auto whole = Decode(codes, ADPCM_FLAG_BLOCKED);
  // Pieces of 1 and 3 bytes cut through the first four-byte header.
  for (const size_t piece : {1u, 3u, 1150u, 1153u}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(Decode(codes, ADPCM_FLAG_BLOCKED, piece), whole);
  }
}

TEST(AdpcmTest, EncodedSpeechBandSignalsComeBackClose) {
  struct Case {
    const char* name;
    uint8_t flags;
  };
  for (const Case c : {Case{"blocks", ADPCM_FLAG_BLOCKED}, Case{"stream", 0}}) {
    SCOPED_TRACE(c.name);
    const auto sine = audiotest::Sine(300, 22050, 0.5);
    AdpcmState enc;
    enc.flags = c.flags;
    std::vector<uint8_t> codes(sine.size());
    size_t n = AdpcmEncode(sine.data(), sine.size(), codes.data(), enc);
    n += AdpcmFinish(codes.data() + n, enc);
    codes.resize(n);
    const auto decoded = Decode(codes, c.flags);
    ASSERT_GE(decoded.size(), sine.size() - 2);
    // The decoder's output filter has a gain just under 1 and a delay of about a sample.
    double err = 0, energy = 0;
    // The sine has 11025 samples, so the last i is 11014 and i + 1 stays inside the decoded ones.
    for (size_t i = 2000; i < sine.size() - 10; ++i) {
      const double d = decoded[i + 1] / 0.97 - sine[i];
      err += d * d;
      energy += static_cast<double>(sine[i]) * sine[i];
    }
    EXPECT_LT(err / energy, 0.05);
  }
}

TEST(AdpcmTest, DamagedStepIndexIsHeldToTheTable) {
  // The header holds 16 bits, so -5 is written as FB FF.
  for (const int16_t index : {int16_t{-5}, int16_t{89}, int16_t{0x7FFF}}) {
    SCOPED_TRACE(index);
    const auto samples = Decode(Block(0, index, 0x77), ADPCM_FLAG_BLOCKED);
    EXPECT_EQ(samples.size(), static_cast<size_t>(ADPCM_BLOCK_SAMPLES));
  }
}

TEST(AdpcmTest, StreamDcValueIsRenewedEvery1151Samples) {
  // Codes 0x7 push the predictor up to its limit, giving a large DC part.
  const std::vector<uint8_t> codes(2000, 0x77);
  AdpcmState state;
  std::vector<int16_t> out(codes.size() * 2);
  AdpcmDecode(codes.data(), out.data(), 575, state);  // 1150 samples
  EXPECT_EQ(state.dcValue, 0);
  // One byte is two samples, taking the count from 1150 to 1152. The state carries on, while out
  // is overwritten from its start.
  AdpcmDecode(codes.data(), out.data(), 1, state);  // 1152: the 1151st was summed
  const int first = state.dcValue;
  EXPECT_GT(first, 0);
  AdpcmDecode(codes.data(), out.data(), 575, state);  // 2302: the 2302nd sample starts the next sum
  EXPECT_NE(state.dcValue, first);
  // Whole-number arithmetic, multiplied first: 37713666 / 1152 gives 32737.
  EXPECT_EQ(state.dcValue, 32766 * 1151 / 1152);
}

}  // namespace
