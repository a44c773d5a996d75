/*
 * Checks the WAVE reader DaisyReadIO and the writer DaisyWriteIO against files made in a temporary
 * folder. Valid files come from the audio fixtures, while odd or broken ones are assembled byte by
 * byte with the helpers below, so that each length field can be chosen. OpenWave returns the
 * format tag, or 0 for a refusal, and reads and seeks follow on the same reader. The writer needs
 * SetFormat before CreateWave, and its files are checked after Close, when the lengths are in
 * place.
 */
#include "engine/media/wave_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/media/audio_fixtures.h"

using audio::MakeFourCC;

namespace {

// The top byte is cast first because shifting a promoted int left by 24 could reach the sign bit.
// The caller must make sure that four bytes exist at that offset.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void PutLe32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

// A WAVE file laid out by hand: RIFF, the given fmt bytes, optional junk, data.
std::vector<uint8_t> HandMadeWave(const std::vector<uint8_t>& fmt, const std::vector<uint8_t>& data,
                                  bool junkBetween = false) {
  std::vector<uint8_t> b;
  PutTag(b, "RIFF");
  // A placeholder for the RIFF length, filled in once the whole file is laid out.
  PutLe32(b, 0);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  PutLe32(b, static_cast<uint32_t>(fmt.size()));
  b.insert(b.end(), fmt.begin(), fmt.end());
  // RIFF chunks start on even offsets. The pad byte is not counted in the chunk's size.
  if (fmt.size() & 1) b.push_back(0);
  if (junkBetween) {
    PutTag(b, "LIST");
    // Five bytes are declared and six written: an odd-sized chunk, so a reader that forgets the
    // pad byte misses the data chunk by one.
    PutLe32(b, 5);
    b.insert(b.end(), {'I', 'N', 'F', 'O', 'x', 0});
  }
  PutTag(b, "data");
  PutLe32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  // The RIFF length leaves out the tag and the length field themselves, 8 bytes together. Copying
  // it straight from memory relies on a little-endian host.
  const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  std::memcpy(b.data() + 4, &riff, 4);
  return b;
}

// A size below the structure's cuts the format short, which makes the "short fmt" case; a larger
// one leaves zeros behind it.
std::vector<uint8_t> FormatBytes(const WAVEFORMATEX& f, size_t size) {
  std::vector<uint8_t> b(size, 0);
  std::memcpy(b.data(), &f, std::min(size, audio::kWaveFormatBytes));
  return b;
}

class WaveFileTest : public ::testing::Test {
 protected:
  audiotest::TempDir dir_;
};

TEST_F(WaveFileTest, OnlyTheWavExtensionOpensWhateverItsCase) {
  const auto samples = audiotest::Sine(440, 8000, 0.1);
  struct Case {
    const char* name;
    bool opens;
  };
  for (const Case& c : {Case{"a.wav", true}, Case{"b.WAV", true}, Case{"c.Wav", true}, Case{"d.wave", false},
                        Case{"e.mp3", false}, Case{"wav", false}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Path(c.name);
    // The content is a valid wave file each time, so only the name can decide whether it opens.
    ASSERT_TRUE(audiotest::WriteWave(dir_.Path("source.wav"), samples, 8000, 1));
    std::filesystem::copy_file(dir_.Path("source.wav"), path, std::filesystem::copy_options::overwrite_existing);
    DaisyReadIO reader;
    EXPECT_EQ(reader.OpenWave(path) == WAVE_TAG_PCM, c.opens);
  }
}

TEST_F(WaveFileTest, PcmRoundTripsAndReadsStopAtTheDataChunksEnd) {
  const auto samples = audiotest::Sine(440, 16000, 0.25, 2);
  const std::string path = dir_.Path("stereo.wav");
  ASSERT_TRUE(audiotest::WriteWave(path, samples, 16000, 2));
  // Another chunk after the data must never be read as samples.
  auto bytes = audiotest::ReadFileBytes(path);
  // The extra chunk is 12 bytes, or six samples if misread. The spare room in the read buffer
  // below lets such an overrun show up as a wrong total.
  PutTag(bytes, "note");
  PutLe32(bytes, 4);
  PutTag(bytes, "XXXX");
  audiotest::WriteFileBytes(path, bytes);

  DaisyReadIO reader;
  ASSERT_EQ(reader.OpenWave(path), WAVE_TAG_PCM);
  WAVEFORMATEX f;
  reader.GetFormat(&f);
  EXPECT_EQ(f.nChannels, 2);
  EXPECT_EQ(f.nSamplesPerSec, 16000u);
  EXPECT_EQ(reader.GetDataSize(), samples.size() * 2);
  std::vector<int16_t> read(samples.size() + 100);
  long total = 0;
  // ReadSamples counts bytes, so the offset is added to a byte pointer and not to the sample
  // pointer.
  for (long n; (n = reader.ReadSamples(reinterpret_cast<uint8_t*>(read.data()) + total, 1000)) > 0;) total += n;
  EXPECT_EQ(static_cast<size_t>(total), samples.size() * 2);
  read.resize(samples.size());
  EXPECT_EQ(read, samples);
}

TEST_F(WaveFileTest, OneAdpcmBlockGivesItsSamplesAndSeekingLandsOnBlockHeaders) {
  const auto tone = audiotest::Sine(300, 22050, 1.0);
  const std::string path = dir_.Path("blocks.wav");
  ASSERT_TRUE(audiotest::WriteAdpcmWave(path, tone, 22050, WAVE_TAG_ADPCM_BLOCKS));
  DaisyReadIO reader;
  ASSERT_EQ(reader.OpenWave(path), WAVE_TAG_ADPCM_BLOCKS);
  EXPECT_GT(reader.GetDataSize(), 4u * ADPCM_BLOCK_BYTES);

  std::vector<int16_t> block(ADPCM_BLOCK_SAMPLES + 8);
  // 1152 code bytes are asked for with four times the byte count.
  EXPECT_EQ(reader.ReadSamples(block.data(), ADPCM_BLOCK_BYTES * 4), ADPCM_BLOCK_SAMPLES * 2);
  EXPECT_EQ(block[0], static_cast<int16_t>(tone[0] / 2.144));

  const long start = reader.SeekBlock(0);
  const long third = reader.SeekBlock(3);
  // Seeks return absolute file positions. Comparing two of them keeps the check independent of the
  // header's length.
  EXPECT_EQ(third - start, 3 * ADPCM_BLOCK_BYTES);
  // Asking for 16 bytes reads 16 / 4 = 4 code bytes, and the block header uses up all of them.
  EXPECT_EQ(reader.ReadSamples(block.data(), 16), 0) << "the first 4 bytes are the header: no sample";
  // The previous read consumed the header, so the block has to be sought again. Asking for 64 then
  // reads 16 code bytes, leaving 12 after the header to decode.
  reader.SeekBlock(3);
  ASSERT_GT(reader.ReadSamples(block.data(), 64), 0);
  EXPECT_EQ(block[0], static_cast<int16_t>(tone[3 * ADPCM_BLOCK_SAMPLES] / 2.144))
      << "the predictor restarts from block 3's header, with a fresh filter";
  EXPECT_EQ(reader.SeekBlock(1000), 0) << "past the data";
}

TEST_F(WaveFileTest, SeekBytesIsCheckedAndClamped) {
  const std::string path = dir_.Path("pcm.wav");
  ASSERT_TRUE(audiotest::WriteWave(path, audiotest::Sine(440, 8000, 0.1), 8000, 1));
  DaisyReadIO reader;
  EXPECT_EQ(reader.SeekBytes(0), 0) << "no file";
  ASSERT_EQ(reader.OpenWave(path), WAVE_TAG_PCM);
  // Positions count from the start of the file and the data lies behind the headers, so a valid
  // position is above 0 and 0 can stand for failure.
  const long start = reader.SeekBytes(0);
  EXPECT_GT(start, 0);
  EXPECT_EQ(reader.SeekBytes(-2), 0);
  // Too large an offset is clamped to the end of the data, where the next read gives nothing,
  // whereas a negative one is refused.
  EXPECT_EQ(reader.SeekBytes(1 << 30), start + static_cast<long>(reader.GetDataSize()));
  uint8_t byte;
  EXPECT_EQ(reader.ReadData(&byte, 1), 0);

  WAVEFORMATEX mpeg = audio::MakePcmFormat(1, 8000, 16);
  mpeg.wFormatTag = WAVE_TAG_MPEG;
  const std::string mp = dir_.Path("mpeg.wav");
  audiotest::WriteFileBytes(mp, HandMadeWave(FormatBytes(mpeg, 18), std::vector<uint8_t>(100, 1)));
  ASSERT_EQ(reader.OpenWave(mp), WAVE_TAG_MPEG);
  // The file opens and its tag is reported, but byte seeking is refused for this format.
  EXPECT_EQ(reader.SeekBytes(10), 0);
  EXPECT_EQ(reader.ReadSamples(&byte, 1), 0) << "a tag the reader does not decode gives no data";
}

TEST_F(WaveFileTest, ALongFmtChunkIsReadUpTo128BytesAndTheDataStillFound) {
  const WAVEFORMATEX f = audio::MakePcmFormat(1, 8000, 16);
  auto fmt = FormatBytes(f, 200);
  // The filler makes a wrong skip visible: a reader that looks for the next chunk before the 200
  // declared bytes are over lands on 0xAB instead of a tag. The LIST chunk must then be passed as
  // well.
  for (size_t i = 18; i < fmt.size(); ++i) fmt[i] = 0xAB;
  const std::vector<uint8_t> data = {1, 0, 2, 0, 3, 0};
  const std::string path = dir_.Path("longfmt.wav");
  audiotest::WriteFileBytes(path, HandMadeWave(fmt, data, true));
  DaisyReadIO reader;
  ASSERT_EQ(reader.OpenWave(path), WAVE_TAG_PCM);
  std::vector<uint8_t> read(6);
  // The buffer holds just 6 bytes although 100 are requested, so this relies on the reader
  // stopping at the chunk's end.
  EXPECT_EQ(reader.ReadData(read.data(), 100), 6);
  EXPECT_EQ(read, data);
}

TEST_F(WaveFileTest, BrokenFilesAreRefusedOrReadAsFarAsTheyGo) {
  const WAVEFORMATEX good = audio::MakePcmFormat(1, 8000, 16);
  WAVEFORMATEX noChannels = good;
  noChannels.nChannels = 0;
  WAVEFORMATEX noRate = good;
  noRate.nSamplesPerSec = 0;
  const std::vector<uint8_t> data(400, 7);
  auto noData = HandMadeWave(FormatBytes(good, 16), {});
  // With empty data the file ends in the 8-byte header of the data chunk, so this removes that
  // chunk entirely.
  noData.resize(noData.size() - 8);
  auto truncated = HandMadeWave(FormatBytes(good, 16), data);
  auto headerOnly = truncated;
  // Twelve bytes leave the RIFF tag, the length and the WAVE tag. The copy is taken before the
  // original is shortened below.
  headerOnly.resize(12);
  // The header still promises 400 bytes but 250 remain, so the read loop gets 100, 100, 50 and
  // then 0.
  truncated.resize(truncated.size() - 150);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t tag;
    long readable;
  };
  const std::vector<Case> cases = {
      {"empty", {}, 0, 0},
      {"text", {'h', 'e', 'l', 'l', 'o'}, 0, 0},
      {"header only", headerOnly, 0, 0},
      {"short fmt", HandMadeWave(FormatBytes(good, 10), data), 0, 0},
      {"no channels", HandMadeWave(FormatBytes(noChannels, 16), data), 0, 0},
      {"no rate", HandMadeWave(FormatBytes(noRate, 16), data), 0, 0},
      {"no data chunk", noData, 0, 0},
      {"truncated data", truncated, WAVE_TAG_PCM, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Path("broken.wav");
    audiotest::WriteFileBytes(path, c.bytes);
    DaisyReadIO reader;
    EXPECT_EQ(reader.OpenWave(path), c.tag);
    std::vector<uint8_t> read(1000);
    long total = 0;
    for (long n; (n = reader.ReadSamples(read.data() + total, 100)) > 0;) total += n;
    EXPECT_EQ(total, c.readable);
  }
}

TEST_F(WaveFileTest, DamagedFilesNeverReadPastWhatTheyHold) {
  const std::string good = dir_.Path("good.wav");
  ASSERT_TRUE(audiotest::WriteAdpcmWave(good, audiotest::Sine(300, 8000, 0.4), 8000, WAVE_TAG_ADPCM_BLOCKS));
  const auto original = audiotest::ReadFileBytes(good);
  // The fixed seed repeats the same damage on every run, so a failing round can be reproduced. The
  // unsigned arithmetic wraps by design.
  uint32_t seed = 99;
  for (int round = 0; round < 300; ++round) {
    auto bytes = original;
    // Even rounds change only the first 64 bytes, odd rounds any byte of the file. Two of the four
    // changes may hit the same place.
    for (int k = 0; k < 4; ++k) {
      seed = seed * 1664525u + 1013904223u;
      // Mostly the headers: that is where sizes, tags and block headers live.
      const size_t at = (seed >> 8) % (round % 2 ? bytes.size() : 64);
      bytes[at] = static_cast<uint8_t>(seed >> 24);
    }
    // Every seventh round also cuts the file, possibly down to nothing.
    if (round % 7 == 0) bytes.resize((seed >> 4) % bytes.size());
    const std::string path = dir_.Path("damaged.wav");
    audiotest::WriteFileBytes(path, bytes);
    DaisyReadIO reader;
    // Refusing a damaged file is a fine result. Past this point no values are checked; the test
    // passes if reading and seeking neither crash nor hang.
    if (!reader.OpenWave(path)) continue;
    std::vector<uint8_t> buffer(4096);
    long total = 0;
    // Each read overwrites the same buffer. The cap of 4 MiB ends the loop even if a damaged
    // header leads to endless data.
    for (long n; (n = reader.ReadSamples(buffer.data(), 4096)) > 0 && total < (1 << 22);) total += n;
    reader.SeekBlock(2);
    reader.SeekBytes(1000);
    reader.ReadSamples(buffer.data(), 4096);
  }
}

TEST_F(WaveFileTest, WriterFmtSizesByTagAndPatchedLengths) {
  struct Case {
    uint16_t tag;
    uint16_t bits;
    uint32_t fmtSize;
  };
  // Plain PCM has the bare 16 bytes, the next two add a 2-byte field for the size of extra data,
  // and the block format has 2 more bytes behind that.
  for (const Case& c : {Case{WAVE_TAG_PCM, 16, 16}, Case{WAVE_TAG_PLAIN, 16, 18}, Case{WAVE_TAG_ADPCM_STREAM, 4, 18},
                        Case{WAVE_TAG_ADPCM_BLOCKS, 4, 20}}) {
    SCOPED_TRACE(c.tag);
    WAVEFORMATEX f = audio::MakePcmFormat(1, 22050, 16);
    f.wFormatTag = c.tag;
    f.wBitsPerSample = c.bits;
    const std::string path = dir_.Path("out.wav");
    DaisyWriteIO writer;
    writer.SetFormat(f);
    ASSERT_EQ(writer.CreateWave(path), 1);
    const std::vector<uint8_t> payload(1001, 3);
    EXPECT_EQ(writer.WriteData(payload.data(), 1001), 1001);
    EXPECT_EQ(writer.Close(), 1);
    const auto b = audiotest::ReadFileBytes(path);
    EXPECT_EQ(Le32(b, 4), b.size() - 8);
    EXPECT_EQ(Le32(b, 16), c.fmtSize);
    // The RIFF header takes 12 bytes and the fmt chunk's own header 8. For PCM the data tag is
    // thus at 36, the payload at 44, and the file is 44 + 1002 = 1046 bytes long with a RIFF
    // length of 1038.
    const size_t data = 20 + c.fmtSize;
    EXPECT_EQ(std::string(b.begin() + static_cast<long>(data), b.begin() + static_cast<long>(data) + 4), "data");
    // The data length stays at 1001, without the pad byte, while the RIFF length includes it.
    EXPECT_EQ(Le32(b, data + 4), 1001u);
    EXPECT_EQ(b.size(), data + 8 + 1002) << "odd data gets its pad byte";
  }
}

TEST_F(WaveFileTest, WriterRefusesWhatItCannotCreate) {
  WAVEFORMATEX refused = audio::MakePcmFormat(1, 22050, 16);
  refused.wFormatTag = WAVE_TAG_REFUSED;
  DaisyWriteIO writer;
  writer.SetFormat(refused);
  EXPECT_EQ(writer.CreateWave(dir_.Path("refused.wav")), 0);
  // The tag is refused before a file is created, so nothing is left on disk.
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("refused.wav")));
  writer.SetFormat(audio::MakePcmFormat(1, 22050, 16));
  // The format is valid now, so it is the missing folder that makes this fail: the writer does not
  // create folders.
  EXPECT_EQ(writer.CreateWave(dir_.Path("missing/folder/x.wav")), 0);
  // With no file open after the failures, a write reports 0 bytes.
  EXPECT_EQ(writer.WriteData("ab", 2), 0);
}

}  // namespace
