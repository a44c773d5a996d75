/*
 * Reads and writes RIFF files as a stack of open chunks: m_chunks holds them and m_level is the
 * index of the innermost, -1 when there is none. OpenWave checks the format and leaves the data
 * chunk entered, after which reads and seeks keep m_bytesLeft and the ADPCM state in step. For
 * writing, SetFormat comes first, then CreateWave, WriteSamples and Close, which ends the chunks
 * from the inside out.
 */
#include "engine/media/wave_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>

using audio::FOURCC;
using audio::MakeFourCC;
using audio::MMCKINFO;

namespace {

constexpr FOURCC kWave = MakeFourCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = MakeFourCC('f', 'm', 't', ' ');
constexpr FOURCC kData = MakeFourCC('d', 'a', 't', 'a');

bool HasWavExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".wav";
}

bool IsAdpcmTag(uint16_t tag) { return tag == WAVE_TAG_ADPCM_STREAM || tag == WAVE_TAG_ADPCM_BLOCKS; }

uint8_t AdpcmFlagsFor(uint16_t tag) {
  return tag == WAVE_TAG_ADPCM_BLOCKS ? static_cast<uint8_t>(ADPCM_FLAG_BLOCKED | 0x08) : 0;
}

}  // namespace

// ---- reading --------------------------------------------------------------------------

int DaisyReadIO::Open(const std::string& fileName, FOURCC formType) {
  Close();
  if (!m_file.Open(fileName, audio::RiffFile::Mode::Read)) return 0;
  m_level = 0;
  m_chunks[0] = MMCKINFO{};
  m_chunks[0].fccType = formType;
  if (!m_file.Descend(&m_chunks[0], nullptr, audio::MMIO_FINDRIFF)) {
    Close();
    return 0;
  }
  m_filePos = m_file.Tell();
  return 1;
}

uint16_t DaisyReadIO::OpenWave(const std::string& fileName) {
  Close();
  std::memset(m_format, 0, sizeof m_format);
  m_wfx = WAVEFORMATEX{};
  if (!HasWavExtension(fileName) || !Open(fileName, kWave)) return 0;

  MMCKINFO fmt;
  fmt.ckid = kFmt;
  if (!Enter(&fmt, audio::MMIO_FINDCHUNK, 0)) {
    Close();
    return 0;
  }
  // The area was zeroed and the read is limited to its 128 bytes, so a short chunk leaves zeros
  // and a long one cannot overrun it. A chunk cut off by the end of the file reads as 0 and is
  // refused below.
  const long fmtBytes = static_cast<long>(std::min<uint32_t>(fmt.cksize, kFormatAreaSize));
  const long got = ReadData(m_format, fmtBytes);
  std::memcpy(static_cast<void*>(&m_wfx), m_format, audio::kWaveFormatBytes);
  CloseChunk();

  // A format that cannot describe any audio would later divide by zero in the player.
  const WAVEFORMATEX& f = m_wfx;
  if (got < 16 || f.wFormatTag == 0 || f.nChannels == 0 || f.nChannels > 8 || f.nSamplesPerSec == 0 ||
      f.nSamplesPerSec > 384000) {
    Close();
    return 0;
  }

  MMCKINFO data;
  data.ckid = kData;
  if (!Enter(&data, audio::MMIO_FINDCHUNK, 0)) {
    Close();
    return 0;
  }
  m_dataStart = data.dwDataOffset;
  // A truncated file keeps what it has: the chunk is taken as ending with the file.
  const long fileSize = m_file.Size();
  // With data starting at byte 44 of a 50044-byte file, a chunk that claims 100000 bytes is taken
  // as 50000.
  const long present = std::max(0L, fileSize - static_cast<long>(m_dataStart));
  m_dataSize = static_cast<uint32_t>(std::min<long>(data.cksize, present));
  m_bytesLeft = m_dataSize;

  const uint16_t tag = f.wFormatTag;
  if (tag == WAVE_TAG_PCM || tag == WAVE_TAG_PLAIN || tag == WAVE_TAG_ADPCM_BLOCKS) m_blockSize = 1152;
  return tag;
}

// Takes the wanted id or list type in ck and hands back the found chunk in it. An offset of 0
// means the current position; a sixth level is refused, and a failed search leaves the parent as
// the innermost chunk.
bool DaisyReadIO::Enter(MMCKINFO* ck, audio::UINT flags, long fileOffset) {
  if (!m_file.IsOpen() || m_level + 1 >= kMaxLevels) return false;
  if (fileOffset != 0 && m_file.Seek(fileOffset, SEEK_SET) != fileOffset) return false;
  const MMCKINFO* parent = m_level >= 0 ? &m_chunks[m_level] : nullptr;
  ++m_level;
  m_chunks[m_level] = *ck;
  if (!m_file.Descend(&m_chunks[m_level], parent, flags)) {
    --m_level;
    return false;
  }
  *ck = m_chunks[m_level];
  m_bytesLeft = ck->cksize;
  m_adpcm.Clear();
  m_filePos = m_file.Tell();
  return true;
}

uint32_t DaisyReadIO::GotoChunk(FOURCC id, long fileOffset) {
  MMCKINFO ck;
  ck.ckid = id;
  return Enter(&ck, audio::MMIO_FINDCHUNK, fileOffset) ? ck.cksize : 0;
}

uint32_t DaisyReadIO::DescendList(FOURCC listType, long fileOffset) {
  MMCKINFO ck;
  ck.fccType = listType;
  return Enter(&ck, audio::MMIO_FINDLIST, fileOffset) ? ck.cksize : 0;
}

int DaisyReadIO::CloseChunk() {
  if (m_level < 0) return 0;
  const bool ok = m_file.Ascend(&m_chunks[m_level]);
  --m_level;
  m_filePos = m_file.Tell();
  return ok ? 1 : 0;
}

long DaisyReadIO::ReadData(void* buffer, long count) {
  if (!m_file.IsOpen() || count <= 0) return 0;
  // A request is cut to what the chunk still holds: with 100 bytes left, asking for 4096 returns
  // 100 and the next call 0. A read that falls short of the cut request counts as failed and
  // returns 0.
  const long wanted = std::min<long>(count, m_bytesLeft);
  const long got = m_file.Read(buffer, wanted);
  m_bytesLeft -= static_cast<uint32_t>(std::max(0L, got));
  m_filePos += std::max(0L, got);
  return got == wanted ? got : 0;
}

long DaisyReadIO::ReadSamples(void* buffer, long count) {
  const uint16_t tag = GetFormatTag();
  if (tag == WAVE_TAG_PCM || tag == WAVE_TAG_PLAIN) return ReadData(buffer, count);
  if (!IsAdpcmTag(tag) || m_wfx.wBitsPerSample != 4 || count <= 0) return 0;
  m_adpcm.flags = AdpcmFlagsFor(tag);
  // Room is made for two 16-bit samples from each code byte, so a count of 4096 bytes asks for
  // 1024 code bytes. A count below 4 reads nothing.
  m_codes.resize(static_cast<size_t>(count / 4));
  const long codes = ReadData(m_codes.data(), static_cast<long>(m_codes.size()));
  if (codes <= 0) return 0;
  std::vector<int16_t> samples(static_cast<size_t>(codes) * 2);
  const size_t produced = AdpcmDecode(m_codes.data(), samples.data(), static_cast<size_t>(codes), m_adpcm);
  std::memcpy(buffer, samples.data(), produced * 2);
  return static_cast<long>(produced * 2);
}

// The offset counts stored bytes from the start of the data, not decoded ones, and is cut to the
// data's size. The result is the position in the file: with data at 44, offset 1000 gives 1044,
// while 0 means failure.
long DaisyReadIO::SeekBytes(long offset) {
  if (!m_file.IsOpen() || offset < 0 || GetFormatTag() == WAVE_TAG_MPEG) return 0;
  offset = std::min<long>(offset, m_dataSize);
  const long target = static_cast<long>(m_dataStart) + offset;
  if (m_file.Tell() != target && m_file.Seek(target, SEEK_SET) != target) return 0;
  m_bytesLeft = m_dataSize - static_cast<uint32_t>(offset);
  m_adpcm.Clear();
  m_filePos = target;
  return target;
}

long DaisyReadIO::SeekBlock(long block) {
  // m_blockSize is a double, so the product cannot overflow a long: block 10 of 1152 bytes gives
  // 11520. A block at or past the end is refused, unlike in SeekBytes, which cuts the offset.
  const double offset = block * m_blockSize;
  if (!m_file.IsOpen() || block < 0 || offset >= m_dataSize) return 0;
  return SeekBytes(static_cast<long>(offset));
}

void DaisyReadIO::GetFormat(WAVEFORMATEX* destination) const {
  if (destination) *destination = m_wfx;
}

// The format stays, so Format and GetFormatTag still answer after closing.
void DaisyReadIO::Close() {
  m_file.Close();
  m_level = -1;
  m_bytesLeft = 0;
  m_filePos = 0;
  m_dataStart = 0;
  m_dataSize = 0;
  m_adpcm = AdpcmState{};
}

// ---- writing --------------------------------------------------------------------------

void DaisyWriteIO::SetFormat(const WAVEFORMATEX& format) {
  std::memset(m_format, 0, sizeof m_format);
  std::memcpy(m_format, &format, audio::kWaveFormatBytes);
  m_wfx = format;
}

int DaisyWriteIO::CreateWave(const std::string& fileName) {
  const uint16_t tag = GetFormatTag();
  if (tag == WAVE_TAG_REFUSED) return 0;
  if (!Create(fileName, "WAVE")) return 0;
  // The length of the fmt chunk follows from the tag: 16 bytes for PCM, 20 for ADPCM blocks, 18
  // for the ADPCM stream and plain tags, and otherwise 18 plus cbSize, so 30 when cbSize is 12, up
  // to the area's 128.
  long fmtBytes = 18;
  if (tag == WAVE_TAG_PCM) {
    fmtBytes = 16;
  } else if (tag == WAVE_TAG_ADPCM_BLOCKS) {
    fmtBytes = 20;
  } else if (tag != WAVE_TAG_ADPCM_STREAM && tag != WAVE_TAG_PLAIN) {
    fmtBytes = std::min<long>(18 + m_wfx.cbSize, kFormatAreaSize);
  }
  if (!CreateFmtChunk(m_format, fmtBytes) || !CreateChunk(MakeFourCC('d', 'a', 't', 'a'))) {
    m_file.Close();
    m_level = -1;
    return 0;
  }
  m_adpcm = AdpcmState{};
  // Set after the assignment, which would wipe them.
  m_adpcm.flags = AdpcmFlagsFor(tag);
  return 1;
}

int DaisyWriteIO::Create(const std::string& fileName, const std::string& formType) {
  Close();
  if (!m_file.Open(fileName, audio::RiffFile::Mode::Create)) return 0;
  char type[4] = {' ', ' ', ' ', ' '};
  // A shorter type is padded with spaces and a longer one cut to four characters.
  std::memcpy(type, formType.data(), std::min<size_t>(4, formType.size()));
  m_level = 0;
  m_chunks[0] = MMCKINFO{};
  m_chunks[0].fccType = MakeFourCC(type[0], type[1], type[2], type[3]);
  if (!m_file.CreateChunk(&m_chunks[0], audio::MMIO_CREATERIFF)) {
    m_file.Close();
    m_level = -1;
    return 0;
  }
  return 1;
}

int DaisyWriteIO::CreateChunk(FOURCC id) {
  if (!m_file.IsOpen() || m_level + 1 >= kMaxLevels) return 0;
  MMCKINFO ck;
  ck.ckid = id;
  if (!m_file.CreateChunk(&ck, 0)) return 0;
  // The level rises only once the chunk exists, so a failure leaves the stack as it was.
  m_chunks[++m_level] = ck;
  m_adpcm.Clear();
  return 1;
}

int DaisyWriteIO::CreateFmtChunk(const void* format, long byteCount) {
  if (!CreateChunk(MakeFourCC('f', 'm', 't', ' '))) return 0;
  if (WriteData(format, byteCount) != byteCount) return 0;
  return CloseChunk();
}

int DaisyWriteIO::CloseChunk() {
  if (m_level < 0) return 0;
  const bool ok = m_file.Ascend(&m_chunks[m_level]);
  // Lowered even when Ascend fails, or the loop in Close would never end.
  --m_level;
  return ok ? 1 : 0;
}

long DaisyWriteIO::WriteData(const void* data, long count) {
  if (count <= 0) return 0;
  const long written = m_file.Write(data, count);
  return written == count ? written : 0;
}

long DaisyWriteIO::WriteSamples(const void* samples, long byteCount) {
  const uint16_t tag = GetFormatTag();
  if (!IsAdpcmTag(tag)) return WriteData(samples, byteCount);
  if (m_wfx.wBitsPerSample != 4 || byteCount <= 0) return 0;
  const size_t count = static_cast<size_t>(byteCount) / 2;
  std::vector<int16_t> pcm(count);
  std::memcpy(pcm.data(), samples, count * 2);
  // Half a byte for each sample, plus 8 bytes for each full block and for two more.
  std::vector<uint8_t> codes(count / 2 + 8 * (count / ADPCM_BLOCK_SAMPLES + 2));
  const size_t n = AdpcmEncode(pcm.data(), count, codes.data(), m_adpcm);
  if (n && WriteData(codes.data(), static_cast<long>(n)) != static_cast<long>(n)) return 0;
  // The answer is in bytes of input, even when the encoder has put out nothing yet.
  return byteCount;
}

int DaisyWriteIO::Close() {
  if (!m_file.IsOpen()) {
    m_level = -1;
    return 1;
  }
  bool ok = true;
  uint8_t last = 0;
  // What the encoder still holds has to go out while its chunk is open, before the chunks are
  // closed.
  if (AdpcmFinish(&last, m_adpcm)) ok = WriteData(&last, 1) == 1;
  while (m_level >= 0) ok = CloseChunk() && ok;
  ok = m_file.Close() && ok;
  m_adpcm = AdpcmState{};
  return ok ? 1 : 0;
}
