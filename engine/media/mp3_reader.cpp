#include "engine/media/mp3_reader.h"

#include <fcntl.h>
#include <lame/lame.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

namespace {

// The decoder's own delay on top of the encoder's.
constexpr int kDecoderDelay = 529;
// A seek decodes unheard from this far back, so that the bit reservoir the first heard
// frame draws on and the overlap of its transform are in place.
constexpr size_t kPrimeMinFrames = 3;
constexpr size_t kPrimeMaxFrames = 24;
constexpr size_t kPrimeBytes = 1536;
// Frames indexed ahead of the one decoded, so that the end padding is known in time.
constexpr size_t kLookAhead = 4;
constexpr size_t kOutputFrames = 8;

constexpr int kBitRates[2][16] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
                                  {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
constexpr int kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

struct FrameHeader {
  int version = 0;  // the header's bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  int rateIndex = 0;
  bool mono = false;
  int bitrate = 0;
  int sampleRate = 0;
  int length = 0;
  int samples = 0;
  int mode = 0;
  int modeExtension = 0;
};

// A Layer III header with a known bit rate (free format is left to the other decoder).
bool ParseFrameHeader(const uint8_t* b, FrameHeader* h) {
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  const int version = (b[1] >> 3) & 3;
  if (version == 1 || ((b[1] >> 1) & 3) != 1) return false;
  const int bitrateIndex = b[2] >> 4;
  const int rateIndex = (b[2] >> 2) & 3;
  if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 || (b[3] & 3) == 2) return false;
  const bool mpeg1 = version == 3;
  h->version = version;
  h->rateIndex = rateIndex;
  h->mode = b[3] >> 6;
  h->modeExtension = (b[3] >> 4) & 3;
  h->mono = h->mode == 3;
  h->bitrate = kBitRates[mpeg1 ? 0 : 1][bitrateIndex];
  h->sampleRate = kSampleRates[mpeg1 ? 0 : (version == 2 ? 1 : 2)][rateIndex];
  h->samples = mpeg1 ? 1152 : 576;
  h->length = (mpeg1 ? 144000 : 72000) * h->bitrate / h->sampleRate + ((b[2] >> 1) & 1);
  return true;
}

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void Quiet(const char*, va_list) {}

}  // namespace

CMp3FileReader::~CMp3FileReader() {
  UnmapFile();
  ShutDecoder();
  Release();
}

int CMp3FileReader::Init() {
  if (!m_lame) m_lame = lame_init();
  if (!m_lame) return MP3_ERR_LAME;
  lame_set_decode_only(m_lame, 1);
  m_lameInitialised = false;
  return 0;
}

void CMp3FileReader::Release() {
  if (m_lame) lame_close(m_lame);
  m_lame = nullptr;
  m_lameInitialised = false;
}

void CMp3FileReader::StartDecoder() {
  ShutDecoder();
  m_hip = hip_decode_init();
  if (m_hip) {
    // A damaged frame is expected here and handled; the decoder's complaints are noise.
    hip_set_errorf(m_hip, Quiet);
    hip_set_debugf(m_hip, Quiet);
    hip_set_msgf(m_hip, Quiet);
  }
}

void CMp3FileReader::ShutDecoder() {
  if (m_hip) hip_decode_exit(m_hip);
  m_hip = nullptr;
}

void CMp3FileReader::UnmapFile() {
  if (m_data) munmap(const_cast<uint8_t*>(m_data), m_fileSize);
  m_data = nullptr;
  m_fileSize = 0;
  m_open = false;
}

long CMp3FileReader::GetFilePosition() const {
  if (!m_open) return -1;
  const size_t frame = m_aligned ? m_nextFrame : m_alignFrame;
  return frame < m_frames.size() ? static_cast<long>(m_frames[frame]) : static_cast<long>(m_fileSize);
}

int CMp3FileReader::Open(const std::string& fileName) {
  if (!m_lame) return MP3_ERR_LAME;
  // LAME's parameters are set up once per object: that takes milliseconds, and a
  // player opens a file for nearly every clip. The stream's own values come from our
  // header parsing, so nothing of a former file carries over.
  if (!m_lameInitialised) {
    id3tag_init(m_lame);
    lame_set_num_channels(m_lame, 2);
    if (lame_init_params(m_lame) < 0) return MP3_ERR_LAME;
    m_lameInitialised = true;
  }
  if (!lame_get_decode_only(m_lame)) return MP3_ERR_CHANNELS;
  if (lame_get_framesize(m_lame) > kFrameSamples) return MP3_ERR_LAME;

  UnmapFile();
  m_state = 0;
  m_carryBytes = 0;
  if (const int error = OpenFile(fileName)) {
    UnmapFile();
    ShutDecoder();
    return error;
  }

  m_channels = m_header.channels;
  const int rate = m_header.sampleRate;
  if (m_channels != 1 && m_channels != 2) {
    UnmapFile();
    ShutDecoder();
    return MP3_ERR_CHANNELS;
  }
  m_format = audio::MakePcmFormat(static_cast<audio::WORD>(m_channels), static_cast<audio::DWORD>(rate), 16);
  // The file's own LAME tag knows the encoder's delay; otherwise LAME's usual one.
  if (m_skip < 0) m_skip = lame_get_encoder_delay(m_lame) + kDecoderDelay;
  m_decoded = -m_skip;
  // The start-up delay is dropped as a seek to the first sample of the audio would.
  Reposition(m_skip);
  m_state = 1;
  return 0;
}

int CMp3FileReader::OpenFile(const std::string& fileName) {
  lame_set_num_samples(m_lame, ~0UL);
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return MP3_ERR_OPEN;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return MP3_ERR_OPEN;
  }
  m_fileSize = static_cast<size_t>(info.st_size);
  if (m_fileSize > 0) {
    void* mapped = mmap(nullptr, m_fileSize, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
      ::close(fd);
      m_fileSize = 0;
      return MP3_ERR_OPEN;
    }
    m_data = static_cast<const uint8_t*>(mapped);
  }
  ::close(fd);
  m_open = true;
  if (!ParseHeaders()) return MP3_ERR_NO_FRAME;
  if (lame_set_num_channels(m_lame, m_header.channels) < 0) return MP3_ERR_LAME_CHANNELS;
  lame_set_in_samplerate(m_lame, m_header.sampleRate);
  lame_set_num_samples(m_lame, m_header.totalSamples);

  m_duration = 0;
  if (m_header.totalFrames > 0) {
    const long samples = static_cast<long>(m_header.totalFrames) * m_header.frameSize -
                         (m_skip >= 0 ? m_skip - kDecoderDelay : 0) - std::max(m_padding, 0);
    m_duration = std::max(0L, samples) / static_cast<double>(m_header.sampleRate);
  } else if (m_header.bitrate > 0) {
    // Only the audio counts, not the ID3 tag before it.
    m_duration = static_cast<double>(m_fileSize - static_cast<size_t>(m_audioStart)) * 8 / (m_header.bitrate * 1000.0);
  }
  if (m_header.bitrate > 0) {
    lame_set_num_samples(
        m_lame, static_cast<unsigned long>(std::floor(m_duration)) * static_cast<unsigned long>(m_header.sampleRate));
  }
  return 0;
}

int CMp3FileReader::ParseHeaders() {
  m_header = Header{};
  m_frames.clear();
  m_lengths.clear();
  m_firstAudio = 0;
  m_scanDone = false;
  m_skip = -1;
  m_padding = -1;
  m_version = -1;
  const uint8_t* d = m_data;
  size_t at = 0;
  // One or more ID3v2 tags, each ten bytes of header and a synchsafe size.
  while (at + 10 <= m_fileSize && std::memcmp(d + at, "ID3", 3) == 0) {
    const size_t size = (size_t{d[at + 6] & 0x7Fu} << 21) | (size_t{d[at + 7] & 0x7Fu} << 14) |
                        (size_t{d[at + 8] & 0x7Fu} << 7) | (d[at + 9] & 0x7Fu);
    at += 10 + size + ((d[at + 5] & 0x10) ? 10 : 0);
  }
  if (at + 6 <= m_fileSize && std::memcmp(d + at, "AiD", 3) == 0 && d[at + 3] == 1) {
    const size_t length = d[at + 4] | (d[at + 5] << 8);
    at += std::max<size_t>(length, 6);
  }
  // The first header from which a chain of headers of one stream runs on.
  for (; at + 4 <= m_fileSize; ++at) {
    if (d[at] != 0xFF) {
      const void* next = std::memchr(d + at, 0xFF, m_fileSize - at);
      if (!next) return 0;
      at = static_cast<size_t>(static_cast<const uint8_t*>(next) - d);
      if (at + 4 > m_fileSize) return 0;
    }
    FrameHeader h;
    if (!ParseFrameHeader(d + at, &h)) continue;
    m_version = h.version;
    m_rateIndex = h.rateIndex;
    m_mono = h.mono;
    if (FrameAt(at) && ChainsOn(at)) break;
    m_version = -1;
  }
  if (at + 4 > m_fileSize) return 0;
  m_audioStart = static_cast<long>(at);
  FrameHeader first;
  ParseFrameHeader(d + at, &first);
  m_scanPos = at;
  ReadLameTag(at, first.length);

  FrameHeader audio = first;
  if (ScanTo(m_firstAudio)) ParseFrameHeader(d + m_frames[m_firstAudio], &audio);
  m_header.parsed = true;
  m_header.channels = first.mono ? 1 : 2;
  m_header.sampleRate = first.sampleRate;
  m_header.bitrate = audio.bitrate;
  m_header.mode = audio.mode;
  m_header.modeExtension = audio.modeExtension;
  m_header.frameSize = first.samples;
  if (m_header.totalFrames < 1) m_header.totalSamples = ~0UL;
  return 1;
}

void CMp3FileReader::ReadLameTag(size_t frame, int length) {
  const uint8_t* f = m_data + frame;
  const bool mpeg1 = m_version == 3;
  const size_t sideInfo = mpeg1 ? (m_mono ? 17 : 32) : (m_mono ? 9 : 17);
  const size_t at = 4 + ((f[1] & 1) ? 0 : 2) + sideInfo;
  if (at + 8 > static_cast<size_t>(length)) return;
  const uint8_t* x = f + at;
  if (std::memcmp(x, "Xing", 4) != 0 && std::memcmp(x, "Info", 4) != 0) return;
  // A frame of description only: the audio starts after it. It is still given to the
  // decoder first, since the first audio frame may draw on its bytes.
  m_firstAudio = 1;
  const uint32_t flags = BigEndian32(x + 4);
  size_t p = 8;
  if (flags & 1) {
    if (at + p + 4 > static_cast<size_t>(length)) return;
    m_header.totalFrames = static_cast<int>(BigEndian32(x + p));
    m_header.totalSamples = static_cast<unsigned long>(m_header.totalFrames) * (mpeg1 ? 1152 : 576);
    p += 4;
  }
  if (flags & 2) p += 4;
  if (flags & 4) p += 100;
  if (flags & 8) p += 4;
  // The encoder's tag: delay and padding in twelve bits each, 21 bytes in.
  if (at + p + 24 > static_cast<size_t>(length)) return;
  const uint8_t* tag = x + p;
  if (std::memcmp(tag, "LAME", 4) != 0 && std::memcmp(tag, "Lavc", 4) != 0 && std::memcmp(tag, "Lavf", 4) != 0) return;
  const int delay = (tag[21] << 4) | (tag[22] >> 4);
  const int padding = ((tag[22] & 0x0F) << 8) | tag[23];
  m_skip = delay + kDecoderDelay;
  m_padding = padding;
}

int CMp3FileReader::FrameAt(size_t at) const {
  if (at + 4 > m_fileSize) return 0;
  FrameHeader h;
  if (!ParseFrameHeader(m_data + at, &h)) return 0;
  if (h.version != m_version || h.rateIndex != m_rateIndex || h.mono != m_mono) return 0;
  if (at + static_cast<size_t>(h.length) > m_fileSize) return 0;
  return h.length;
}

bool CMp3FileReader::ChainsOn(size_t at) const {
  // The end of the data, or a tag that follows the audio, ends a chain as well as a header.
  auto endsHere = [this](size_t p) {
    if (p + 4 > m_fileSize) return true;
    return std::memcmp(m_data + p, "TAG", 3) == 0 ||
           std::memcmp(m_data + p, "APETAGEX", std::min<size_t>(8, m_fileSize - p)) == 0 ||
           std::memcmp(m_data + p, "ID3", 3) == 0;
  };
  size_t p = at;
  for (int link = 0; link < 3; ++link) {
    const int length = FrameAt(p);
    if (!length) return link > 0 && endsHere(p);
    p += static_cast<size_t>(length);
  }
  return true;
}

bool CMp3FileReader::ScanTo(size_t frame) {
  while (m_frames.size() <= frame && !m_scanDone) {
    size_t at = m_scanPos;
    int length = FrameAt(at);
    if (!length) {
      // Damaged bytes: go on where a chain of headers starts again.
      length = 0;
      for (++at; at + 4 <= m_fileSize; ++at) {
        const void* next = std::memchr(m_data + at, 0xFF, m_fileSize - at);
        if (!next) break;
        at = static_cast<size_t>(static_cast<const uint8_t*>(next) - m_data);
        if ((length = FrameAt(at)) && ChainsOn(at)) break;
        length = 0;
      }
      if (!length) {
        m_scanDone = true;
        break;
      }
    }
    if (at > UINT32_MAX) {
      m_scanDone = true;
      break;
    }
    m_frames.push_back(static_cast<uint32_t>(at));
    m_lengths.push_back(static_cast<uint16_t>(length));
    m_scanPos = at + static_cast<size_t>(length);
  }
  return frame < m_frames.size();
}

void CMp3FileReader::Reposition(int64_t sample) {
  const int spf = m_header.frameSize;
  sample = std::max<int64_t>(sample, 0);
  const size_t target = m_firstAudio + static_cast<size_t>(sample / spf);
  size_t first = target;
  if (ScanTo(target)) {
    size_t bytes = 0;
    while (first > 0 && target - first < kPrimeMaxFrames && (target - first < kPrimeMinFrames || bytes < kPrimeBytes)) {
      --first;
      bytes += m_lengths[first];
    }
  }
  m_nextFrame = first;
  m_alignFrame = target;
  m_aligned = false;
  m_drop = static_cast<int>(sample % spf);
  if (first == 0) {
    // From the start of the stream every sample out counts: the decoder may hold back a
    // frame at first, so the frame given last is not always the one that came out.
    m_alignFrame = 0;
    m_aligned = true;
    m_drop = static_cast<int>(std::min<int64_t>(sample, INT32_MAX));
  }
  m_position = sample;
  m_outFirst = m_outLast = 0;
  StartDecoder();
}

int CMp3FileReader::FeedFrame(size_t frame) {
  const size_t at = m_frames[frame];
  const int length = m_lengths[frame];
  if (m_left.size() < kOutputFrames * kFrameSamples) {
    m_left.assign(kOutputFrames * kFrameSamples, 0);
    m_right.assign(kOutputFrames * kFrameSamples, 0);
  }
  mp3data_struct data{};
  int delay = 0, padding = 0;
  int total = 0;
  const uint8_t* input = m_data + at;
  int inputLength = length;
  // One frame in may bring out more than one when the decoder was a frame behind.
  for (;;) {
    if (total + kFrameSamples > static_cast<int>(m_left.size())) break;
    const int got = hip_decode1_headersB(m_hip, const_cast<unsigned char*>(input), static_cast<size_t>(inputLength),
                                         m_left.data() + total, m_right.data() + total, &data, &delay, &padding);
    input = nullptr;
    inputLength = 0;
    if (got < 0) return -1;
    if (got == 0) break;
    total += std::min(got, static_cast<int>(kFrameSamples));
  }
  return total;
}

int CMp3FileReader::DecodeFrame() {
  m_outFirst = m_outLast = 0;
  if (!m_hip) return 0;
  const int spf = m_header.frameSize;
  for (;;) {
    if (!ScanTo(m_nextFrame)) return 0;
    const size_t frame = m_nextFrame++;
    const int got = FeedFrame(frame);
    if (got < 0) {
      if (frame < m_alignFrame) {
        StartDecoder();
        continue;
      }
      // The decoder is in no state to go on: it starts again from the next frame, and
      // this frame is heard as silence so that what follows keeps its time.
      const int64_t start = static_cast<int64_t>(frame - m_firstAudio) * spf;
      const int64_t from = std::max<int64_t>(m_position, start);
      const int64_t resume = start + spf;
      Reposition(resume);
      const int silent = static_cast<int>(std::max<int64_t>(0, resume - from));
      if (silent == 0) continue;
      std::fill_n(m_left.begin(), silent, int16_t{0});
      std::fill_n(m_right.begin(), silent, int16_t{0});
      m_outLast = silent;
      return silent;
    }
    if (frame < m_alignFrame) continue;
    int first = 0;
    if (!m_aligned) {
      // The frame just given is the last one out; what came before it is priming.
      first = std::max(0, got - spf);
      m_aligned = true;
    }
    const int skip = std::min(m_drop, got - first);
    first += skip;
    m_drop -= skip;
    int last = got;
    // The end of the audio, once the index has reached the last frame.
    ScanTo(m_nextFrame + kLookAhead);
    if (m_scanDone) {
      int64_t end = static_cast<int64_t>(m_frames.size() - m_firstAudio) * spf;
      if (m_padding >= 0) end = std::min(end, end - m_padding + kDecoderDelay);
      last = static_cast<int>(std::clamp<int64_t>(end - m_position + first, first, got));
    }
    if (last <= first) continue;
    m_position += last - first;
    m_outFirst = first;
    m_outLast = last;
    return last - first;
  }
}

void CMp3FileReader::Interleave(uint8_t* out, int from, int to) const {
  if (m_channels == 1) {
    std::memcpy(out, m_left.data() + from, static_cast<size_t>(to - from) * 2);
    return;
  }
  if (reinterpret_cast<uintptr_t>(out) % alignof(int16_t) == 0) {
    auto* samples = reinterpret_cast<int16_t*>(out);
    for (int i = from; i < to; ++i) {
      *samples++ = m_left[static_cast<size_t>(i)];
      *samples++ = m_right[static_cast<size_t>(i)];
    }
    return;
  }
  for (int i = from; i < to; ++i, out += 4) {
    std::memcpy(out, &m_left[static_cast<size_t>(i)], 2);
    std::memcpy(out + 2, &m_right[static_cast<size_t>(i)], 2);
  }
}

int CMp3FileReader::Read(void* buffer, int count) {
  if (count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int delivered = std::min(m_carryBytes, count);
  std::memcpy(out, m_carry, static_cast<size_t>(delivered));
  m_carryBytes -= delivered;
  std::memmove(m_carry, m_carry + delivered, static_cast<size_t>(m_carryBytes));
  const int frameBytes = m_channels * 2;
  while (m_state == 1 && delivered < count) {
    if (m_outFirst == m_outLast && DecodeFrame() <= 0) break;
    const int room = count - delivered;
    const int n = std::min(m_outLast - m_outFirst, room / frameBytes);
    if (n > 0) {
      Interleave(out + delivered, m_outFirst, m_outFirst + n);
      m_outFirst += n;
      delivered += n * frameBytes;
      m_decoded += n;
      continue;
    }
    // Less room than one sample of each channel: the rest of it waits in the carry-over.
    Interleave(m_carry, m_outFirst, m_outFirst + 1);
    ++m_outFirst;
    ++m_decoded;
    std::memcpy(out + delivered, m_carry, static_cast<size_t>(room));
    m_carryBytes = frameBytes - room;
    std::memmove(m_carry, m_carry + room, static_cast<size_t>(m_carryBytes));
    delivered += room;
  }
  if (delivered < count) {
    std::memset(out + delivered, m_format.wBitsPerSample == 8 ? 128 : 0, static_cast<size_t>(count - delivered));
    m_state = 2;
  }
  return delivered;
}

int CMp3FileReader::Seek(double seconds) {
  if (!m_open || !m_hip) return 0;
  if (!std::isfinite(seconds)) return MP3_ERR_SEEK;
  const double sample = std::max(0.0, seconds) * m_header.sampleRate + m_skip;
  // What was decoded or buffered before the seek belongs to the old position.
  m_carryBytes = 0;
  Reposition(static_cast<int64_t>(std::llround(std::min(sample, 9e15))));
  m_decoded = static_cast<double>(m_position - m_skip);
  m_state = 1;
  return 0;
}

int CMp3FileReader::Close() {
  if (m_channels == 0) return MP3_ERR_CHANNELS;
  if (!m_open) return MP3_ERR_NOT_OPEN;
  UnmapFile();
  ShutDecoder();
  m_state = 0;
  m_carryBytes = 0;
  return 0;
}
