/*
 * Feeds small sample blocks through CConvertAudioFile and compares the bytes that come out. The
 * output format is set on the converter, while the source format is passed with each block, so one
 * converter can serve several conversions in turn.
 */
#include "engine/media/sample_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using audio::MakePcmFormat;

// Copies the result at once, because the returned pointer belongs to the converter or, when
// nothing has to change, is the input itself.
std::vector<uint8_t> Convert(CConvertAudioFile& c, const std::vector<uint8_t>& in, const WAVEFORMATEX& from) {
  long n = 0;
  const uint8_t* out = c.Convert(in.data(), static_cast<long>(in.size()), from, &n);
  return std::vector<uint8_t>(out, out + n);
}

std::vector<uint8_t> Bytes16(const std::vector<int16_t>& s) {
  std::vector<uint8_t> b(s.size() * 2);
  std::memcpy(b.data(), s.data(), b.size());
  return b;
}

TEST(SampleConversionTest, SameFormatHandsBackTheSourceBlock) {
  CConvertAudioFile c;
  const WAVEFORMATEX f = MakePcmFormat(2, 44100, 16);
  c.SetOutputFormat(f);
  const std::vector<uint8_t> in(16, 5);
  long n = 0;
  // Compares addresses, not contents: with equal formats nothing is copied, so the source has to
  // outlive the use of the result.
  EXPECT_EQ(c.Convert(in.data(), 16, f, &n), in.data());
  EXPECT_EQ(n, 16);
}

TEST(SampleConversionTest, SixteenBitStereoToMonoKeepsTheLeftChannel) {
  CConvertAudioFile c;
  c.SetOutputFormat(MakePcmFormat(1, 22050, 16));
  const auto out = Convert(c, Bytes16({100, -1, 200, -2, -300, -3}), MakePcmFormat(2, 22050, 16));
  EXPECT_EQ(out, Bytes16({100, 200, -300}));
}

TEST(SampleConversionTest, EightBitStereoToMonoMixesWithinRange) {
  CConvertAudioFile c;
  c.SetOutputFormat(MakePcmFormat(1, 11025, 8));
  struct Case {
    uint8_t left, right, mono;
  };
  // 8-bit samples rest at 128, so the mix is left + right - 128, held within 0..255. 160 and 130
  // give 162; 200 and 200 would give 272 and stop at 255.
  for (const Case& k :
       {Case{128, 128, 128}, Case{200, 200, 255}, Case{0, 0, 0}, Case{138, 118, 128}, Case{160, 130, 162}}) {
    // Converted to int, since a uint8_t would be printed as a character.
    SCOPED_TRACE(testing::Message() << int{k.left} << "+" << int{k.right});
    const auto out = Convert(c, {k.left, k.right, k.left, k.right}, MakePcmFormat(2, 11025, 8));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], k.mono);
  }
}

TEST(SampleConversionTest, OtherPathsKeepTheSignal) {
  CConvertAudioFile c;
  c.SetOutputFormat(MakePcmFormat(1, 8000, 16));
  // From 8 to 16 bits, 128 is subtracted and the rest moved up by eight bits, so 255 becomes 127 *
  // 256 = 32512 and not 32767.
  EXPECT_EQ(Convert(c, {0, 128, 255}, MakePcmFormat(1, 8000, 8)), Bytes16({-32768, 0, 127 << 8}));
  c.SetOutputFormat(MakePcmFormat(1, 8000, 8));
  // The way back keeps the high byte and adds 128: 256 becomes 1 + 128 = 129.
  EXPECT_EQ(Convert(c, Bytes16({-32768, 0, 32767, 256}), MakePcmFormat(1, 8000, 16)),
            (std::vector<uint8_t>{0, 128, 255, 129}));
  c.SetOutputFormat(MakePcmFormat(2, 8000, 16));
  EXPECT_EQ(Convert(c, Bytes16({7, -9}), MakePcmFormat(1, 8000, 16)), Bytes16({7, 7, -9, -9}));
  c.SetOutputFormat(MakePcmFormat(1, 16000, 16));
  const auto doubled = Convert(c, Bytes16({0, 1000, 2000, 3000}), MakePcmFormat(1, 8000, 16));
  ASSERT_EQ(doubled.size(), 16u);
  int16_t second;
  std::memcpy(&second, doubled.data() + 2, 2);
  // Doubling the rate puts a new sample halfway between its neighbours: 500 between 0 and 1000.
  EXPECT_EQ(second, 500);
}

TEST(SampleConversionTest, SourceBytesForAnOutputSize) {
  CConvertAudioFile c;
  c.SetOutputFormat(MakePcmFormat(1, 22050, 16));
  EXPECT_EQ(c.GetSourceBytes(MakePcmFormat(2, 22050, 16), 0x18000), 0x30000);
  EXPECT_EQ(c.GetSourceBytes(MakePcmFormat(1, 22050, 16), 0x18000), 0x18000);
  // The source has 11025 bytes a second and the output 44100, a quarter; the fraction is dropped.
  EXPECT_EQ(c.GetSourceBytes(MakePcmFormat(1, 11025, 8), 1001), 250) << "1001 / 4 = 250.25";
}

}  // namespace
