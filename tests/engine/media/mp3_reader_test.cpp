/*
 * Checks an MP3 decoder against sound the tests make themselves: samples are generated, written as
 * a WAVE file, run through an encoder and read back through CMp3FileReader, then compared with the
 * input by length, by shift and by pitch. The fixture keeps the generated samples and the path of
 * the encoded file for the test body. A reader goes through Init and Open before Read or Seek, and
 * IsDecoding ends the read loops. Tests that need an encoder skip themselves when encoding fails;
 * the one on error codes writes its files byte by byte.
 */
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
  // The phase runs on over the second boundaries, so the pitch changes without a jump in the
  // waveform.
  double phase = 0;
  for (int s = 0; s < seconds; ++s) {
    for (int i = 0; i < rate; ++i) {
      const auto v = static_cast<int16_t>(10000 * std::sin(phase));
      // Second s sounds at 200 + 50 * s Hz, so the pitch alone tells which second is being heard:
      // s = 10 gives 700 Hz.
      phase += 2 * M_PI * (200 + 50 * s) / rate;
      // The second channel is the first one inverted, which makes swapped or merged channels
      // visible.
      for (int c = 0; c < channels; ++c) out.push_back(c == 0 ? v : static_cast<int16_t>(-v));
    }
  }
  return out;
}

// Smoothed noise: unlike a tone it matches itself at one shift only.
std::vector<int16_t> Noise(int seconds, int rate, int channels) {
  std::vector<int16_t> out;
  // A fixed seed gives the same noise on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  double smooth = 0;
  for (int i = 0; i < seconds * rate; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The random term lies in -8000..7999, and the weights 0.6 and 0.4 add up to 1, so the
    // smoothed value stays in that range and fits 16 bits even when inverted.
    smooth = 0.6 * smooth + 0.4 * (static_cast<int>(seed >> 16) % 16000 - 8000);
    for (int c = 0; c < channels; ++c) out.push_back(static_cast<int16_t>(c == 0 ? smooth : -smooth));
  }
  return out;
}

// Reads `piece` bytes at a time until the reader says it is done, and returns interleaved samples.
// The loop has no other exit, so it relies on IsDecoding turning false at the end of the stream.
std::vector<int16_t> ReadAll(CMp3FileReader& reader, int piece = 4096) {
  std::vector<int16_t> out;
  std::vector<uint8_t> buffer(static_cast<size_t>(piece));
  while (reader.IsDecoding()) {
    const int n = reader.Read(buffer.data(), piece);
    const size_t at = out.size();
    // Grows by what was really read, not by what was asked for: the last read may be short. A
    // count in bytes becomes half as many samples.
    out.resize(at + static_cast<size_t>(n) / 2);
    std::memcpy(out.data() + at, buffer.data(), static_cast<size_t>(n) / 2 * 2);
  }
  return out;
}

// The shift of `decoded` against `original` (one channel) that matches best.
int BestLag(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded, int channels) {
  int best = 0;
  double bestScore = -1e300;
  // The range reaches a little beyond one 1152-sample frame either way, so a decoder that is a
  // whole frame early or late still gets its true lag reported.
  for (int lag = -1300; lag <= 1300; ++lag) {
    double score = 0;
    // With lags of up to 1300, samples 1700 to 6299 of `decoded` are touched, so both clips need
    // at least 6300 samples per channel. A positive result means the decoded sound comes late.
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

// Noise whose loudness swells and falls, so that a VBR encoder changes frame sizes.
std::vector<int16_t> SwellingNoise(int seconds, int rate, int channels) {
  std::vector<int16_t> out = Noise(seconds, rate, channels);
  for (size_t i = 0; i < out.size(); ++i) {
    // Dividing by the channel count first gives both samples of a stereo pair the same time and so
    // the same gain.
    const double t = static_cast<double>(i / static_cast<size_t>(channels)) / rate;
    // The gain moves between 0.05 and 1 and repeats every 1.7 s; it never reaches zero, so there
    // is something to match everywhere.
    out[i] = static_cast<int16_t>(out[i] * (0.05 + 0.95 * std::pow(std::sin(M_PI * t / 1.7), 2)));
  }
  return out;
}

// Where `piece` (its first samples) sits in `whole`, as an offset from `expected` in
// samples of one channel; searched within two frames either way.
int MatchOffset(const std::vector<int16_t>& whole, const std::vector<int16_t>& piece, int channels, long expected,
                int frame) {
  // A piece shorter than 1500 samples per channel is compared over its whole length.
  const long length = std::min<long>(1500, static_cast<long>(piece.size()) / channels);
  int best = 0;
  double bestScore = -1;
  for (int lag = -2 * frame; lag <= 2 * frame; ++lag) {
    const long at = expected + lag;
    // Shifts that would run over either end of `whole` are left out. With `expected` at 0, for
    // example, every negative lag falls away here.
    if (at < 0 || (at + length) * channels > static_cast<long>(whole.size())) continue;
    double dot = 0, a = 0, b = 0;
    for (long i = 0; i < length; ++i) {
      const double x = whole[static_cast<size_t>((at + i) * channels)];
      const double y = piece[static_cast<size_t>(i * channels)];
      dot += x * y;
      a += x * x;
      b += y * y;
    }
    // Dividing by the energy of both stretches makes the score independent of loudness. With
    // swelling noise a plain product would favour a loud stretch over the right one. Silence has
    // no energy and scores 0 instead of dividing by zero.
    const double score = a > 0 && b > 0 ? dot / std::sqrt(a * b) : 0;
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

// Each test gets its own temporary folder. Make or MakeFrom fills original_ and path_ together, so
// the two belong to the same clip; a further call replaces both.
class Mp3ReaderTest : public ::testing::Test {
 protected:
  // An MP3 of stepped tones; false (test skipped) without an encoder.
  bool Make(const std::string& name, int seconds, int rate, int channels, const std::vector<std::string>& options,
            bool noise = false) {
    return MakeFrom(name, noise ? Noise(seconds, rate, channels) : SteppedTones(seconds, rate, channels), rate,
                    channels, options);
  }
  bool MakeFrom(const std::string& name, std::vector<int16_t> samples, int rate, int channels,
                const std::vector<std::string>& options) {
    // Kept interleaved, with all channels, so its size has to be divided by the channel count
    // wherever a length in time is meant.
    original_ = std::move(samples);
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
  // The two rates stand for the two frame lengths of Layer III: 1152 samples per channel at 44.1
  // kHz and 576 at 22.05 kHz. The resample option keeps the encoder from picking another output
  // rate.
  for (const Case& c :
       {Case{44100, 2, {"-b", "192", "--resample", "44.1"}}, Case{22050, 1, {"-b", "96", "--resample", "22.05"}}}) {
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
    // The sizes count samples of all channels, so one frame of tolerance is 1152 times the channel
    // count.
    EXPECT_NEAR(static_cast<double>(decoded.size()), static_cast<double>(original_.size()), 1152.0 * c.channels);
    EXPECT_EQ(BestLag(original_, decoded, c.channels), 0) << "the start-up delay is removed exactly";
    if (c.channels == 2) {
      // Index 8000 is even and thus a left sample, 8001 its right partner, both at time 4000. They
      // were generated as opposites; the margin allows for coding loss.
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
  // Six bytes are three samples, one and a half stereo pairs, so every other read starts on a
  // right sample. The result must still equal that of the 4096-byte reads, sample for sample.
  EXPECT_EQ(ReadAll(pieces, 6), expected);
}

TEST_F(Mp3ReaderTest, AnId3TagIsSkippedAndSeekingCountsFromTheAudio) {
  if (!Make("tones", 12, 22050, 1, {"-b", "64", "--cbr"})) GTEST_SKIP() << "no MP3 encoder";
  const auto plain = audiotest::ReadFileBytes(path_);
  // The last four bytes hold the tag size with seven bits each: 7 * 128 + 15 = 911. The ten header
  // bytes are not counted in it, so audio starts at 921.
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
    // The plain file goes first and leaves its opening samples here; the tagged file must then
    // decode to exactly the same ones.
    if (first.empty()) {
      first = head;
    } else {
      EXPECT_EQ(head, first);
    }
    ASSERT_EQ(reader.Seek(10.0), 0);
    // The frame that holds 10 s (at 8000 bytes a second, behind the coder's delay): a
    // real frame start, not a byte in the middle of one.
    const long position = reader.GetFilePosition();
    // 64 kbit/s are 8000 bytes a second, so 10 s lie 80000 bytes into the audio. A frame takes 72
    // * 64000 / 22050, about 209 bytes, and three of them are allowed for.
    EXPECT_NEAR(position, c.start + 80000, 3 * 209);
    ASSERT_LT(static_cast<size_t>(position) + 1, tagged.size());
    const auto& bytes = c.start ? tagged : plain;
    EXPECT_EQ(bytes[static_cast<size_t>(position)], 0xFF);
    // A frame header starts with eleven set bits: the whole first byte and the top three bits of
    // the second.
    EXPECT_EQ(bytes[static_cast<size_t>(position) + 1] & 0xE0, 0xE0);
    std::vector<int16_t> later(22050 / 2);
    reader.Read(later.data(), static_cast<int>(later.size() * 2));
    // The first 2000 samples, about 90 ms, are left out so that the measurement does not depend on
    // the start of the frame that was sought.
    EXPECT_NEAR(audiotest::EstimateFrequency(std::vector<int16_t>(later.begin() + 2000, later.end()), 22050), 700, 10)
        << "the eleventh second, with nothing left over from before the seek";
  }
}

// One encoder setting to be tested. The name is more than a label: the length test compares it to
// find the case without a tag, so it must be changed in both places.
struct EncodedCase {
  const char* name;
  int rate;
  int channels;
  std::vector<std::string> options;
};

const std::vector<EncodedCase>& EncodedCases() {
  static const std::vector<EncodedCase> cases = {
      {"vbr 44.1 kHz stereo", 44100, 2, {"-V", "4", "--resample", "44.1"}},
      {"cbr 44.1 kHz stereo", 44100, 2, {"-b", "128", "--cbr", "--resample", "44.1"}},
      {"vbr 22.05 kHz mono", 22050, 1, {"-V", "6", "--resample", "22.05"}},
      {"cbr 22.05 kHz mono", 22050, 1, {"-b", "32", "--cbr", "--resample", "22.05"}},
      {"vbr without tag", 22050, 1, {"-V", "6", "-t", "--resample", "22.05"}},
  };
  return cases;
}

TEST_F(Mp3ReaderTest, TheWholeEncodedLengthIsDecodedToTheLastFrame) {
  for (const EncodedCase& c : EncodedCases()) {
    SCOPED_TRACE(c.name);
    if (!MakeFrom("whole", SwellingNoise(33, c.rate, c.channels), c.rate, c.channels, c.options)) {
      GTEST_SKIP() << "no MP3 encoder";
    }
    // Samples per channel in one frame: 1152 at 44.1 kHz, 576 at 22.05 kHz.
    const int frame = c.rate > 32000 ? 1152 : 576;
    CMp3FileReader reader;
    reader.Init();
    ASSERT_EQ(reader.Open(path_), 0);
    const auto decoded = ReadAll(reader);
    const double want = static_cast<double>(original_.size()) / c.channels;
    const double got = static_cast<double>(decoded.size()) / c.channels;
    // Without the encoder's tag its end padding is unknown and is heard as well.
    if (std::string(c.name) == "vbr without tag") {
      EXPECT_GE(got, want);
      EXPECT_LE(got, want + 3 * frame);
    } else {
      EXPECT_NEAR(got, want, frame) << "the last frames are flushed, the padding is not heard";
    }
    // In step with the original at both ends.
    const long tail = static_cast<long>(std::min(got, want)) - 3000;
    EXPECT_EQ(MatchOffset(original_, decoded, c.channels, 0, frame), 0);
    EXPECT_EQ(MatchOffset(original_, std::vector<int16_t>(decoded.begin() + tail * c.channels, decoded.end()),
                          c.channels, tail, frame),
              0);
  }
}

// Compares what follows a seek with a full decode of the same file, not with the original, so
// coding loss plays no part and any end padding is on both sides.
TEST_F(Mp3ReaderTest, SeeksResumeAtTheirTimeWithTheRightRemainingLength) {
  for (const EncodedCase& c : EncodedCases()) {
    SCOPED_TRACE(c.name);
    if (!MakeFrom("seek", SwellingNoise(8, c.rate, c.channels), c.rate, c.channels, c.options)) {
      GTEST_SKIP() << "no MP3 encoder";
    }
    const int frame = c.rate > 32000 ? 1152 : 576;
    CMp3FileReader reader;
    reader.Init();
    ASSERT_EQ(reader.Open(path_), 0);
    const auto whole = ReadAll(reader);
    const long total = static_cast<long>(whole.size()) / c.channels;
    // Offsets that fall anywhere in a frame: at its start, in its middle, near its end.
    for (double t = 0.013; t < 7.9; t += 0.377) {
      SCOPED_TRACE(t);
      // On the first round the reader still has the file open from the full decode, so this also
      // covers opening without a Close in between.
      ASSERT_EQ(reader.Open(path_), 0);
      ASSERT_EQ(reader.Seek(t), 0);
      const auto rest = ReadAll(reader, 3000);
      const long expected = std::lround(t * c.rate);
      ASSERT_GT(rest.size(), 1500u * c.channels) << "the clip plays after the seek";
      EXPECT_NEAR(static_cast<double>(rest.size()) / c.channels, static_cast<double>(total - expected), frame);
      EXPECT_EQ(MatchOffset(whole, rest, c.channels, expected, frame), 0);
      reader.Close();
    }
  }
}

TEST_F(Mp3ReaderTest, ErrorsHaveTheirCodes) {
  CMp3FileReader reader;
  // The order of these first calls matters: each one expects the code for the state the reader is
  // in at that moment.
  EXPECT_EQ(reader.Open(dir_.Path("x.mp3")), MP3_ERR_LAME) << "Init not called";
  ASSERT_EQ(reader.Init(), 0);
  EXPECT_EQ(reader.Close(), MP3_ERR_CHANNELS) << "never opened";
  EXPECT_EQ(reader.Open(dir_.Path("missing.mp3")), MP3_ERR_OPEN);

  // Layer II frame headers only: no Layer III frame to be found.
  std::vector<uint8_t> layer2;
  for (int i = 0; i < 50; ++i) {
    // In the second byte 0xFD the two layer bits read 10, which is Layer II; 0xFB, as used further
    // down, has 01 there for Layer III.
    const uint8_t frame[4] = {0xFF, 0xFD, 0x90, 0x04};
    layer2.insert(layer2.end(), frame, frame + 4);
    layer2.resize(layer2.size() + 413, 0);
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The tag of "tag only" declares 0x7F four times, or 268435455 bytes, in a file of ten. The last
  // case has a proper Layer III header but ends after eight bytes, so a header alone must not
  // count as a frame.
  const std::vector<Case> cases = {{"empty", {}},
                                   {"text", std::vector<uint8_t>(5000, 'a')},
                                   {"layer II", layer2},
                                   {"tag only", {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}},
                                   {"header then nothing", {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Path("bad.mp3");
    audiotest::WriteFileBytes(path, c.bytes);
    // One reader goes through all cases, so a refused file must not spoil the next Open.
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
    // Every round starts from the intact file, so damage does not pile up: at most 20 bytes
    // differ.
    auto bytes = original;
    for (int k = 0; k < 20; ++k) {
      seed = seed * 1664525u + 1013904223u;
      // Place and new value come from different bits of the same random number, and the fixed seed
      // repeats the same damage on each run.
      bytes[(seed >> 8) % bytes.size()] = static_cast<uint8_t>(seed >> 24);
    }
    const std::string path = dir_.Path("damaged.mp3");
    audiotest::WriteFileBytes(path, bytes);
    // Refusing a damaged file is a valid outcome; only files that open are decoded.
    if (reader.Open(path) != 0) continue;
    const auto decoded = ReadAll(reader, 1000);
    // The clip lasts one second. Damaged headers may change the length, but the output has to stay
    // bounded.
    EXPECT_LE(decoded.size(), 3u * 22050);
    // The results of this seek and read are left open; the point is that both return after the
    // damaged stream has been read to its end.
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
  // Half the bytes of a two-second clip are taken as about one second, give or take two frames.
  EXPECT_NEAR(static_cast<double>(decoded.size()), 44100.0, 2 * 1152.0);
  // Filled with 5 so that the zeros checked below can only come from Read, which clears the buffer
  // even though it reports 0 bytes.
  std::vector<int16_t> after(100, 5);
  EXPECT_EQ(reader.Read(after.data(), 200), 0);
  EXPECT_EQ(after, std::vector<int16_t>(100, 0));
  EXPECT_EQ(reader.Close(), 0);
  // A reader that was open once answers a needless Close with this code; one that was never opened
  // answers with MP3_ERR_CHANNELS.
  EXPECT_EQ(reader.Close(), MP3_ERR_NOT_OPEN);
  // The same reader takes the next file.
  ASSERT_EQ(reader.Open(path_), 0);
  EXPECT_NEAR(static_cast<double>(ReadAll(reader).size()), 2 * 44100.0, 1152.0);
}

}  // namespace
