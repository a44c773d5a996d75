#include "engine/media/mp3_reader.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool IsLayer3Header(const uint8_t* b) {
  return b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && ((b[1] >> 3) & 3) != 1 && ((b[1] >> 1) & 3) == 1 &&
         (b[2] >> 4) != 15 && ((b[2] >> 2) & 3) != 3 && (b[3] & 3) != 2;
}

}  // namespace

CMp3FileReader::~CMp3FileReader() {
  m_file.reset();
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
  m_heldSamples = 0;
}

void CMp3FileReader::ShutDecoder() {
  if (m_hip) hip_decode_exit(m_hip);
  m_hip = nullptr;
}

int CMp3FileReader::Open(const std::string& fileName) {
  if (!m_lame) return MP3_ERR_LAME;
  // LAME takes its parameters only once per object, so every file after the first
  // gets a fresh one.
  if (m_lameInitialised) {
    Release();
    if (Init() != 0) return MP3_ERR_LAME;
  }
  id3tag_init(m_lame);
  lame_set_num_channels(m_lame, 2);
  if (lame_init_params(m_lame) < 0) return MP3_ERR_LAME;
  m_lameInitialised = true;
  if (!lame_get_decode_only(m_lame)) return MP3_ERR_CHANNELS;

  m_file.reset();
  m_state = 0;
  m_carryBytes = 0;
  if (const int error = OpenFile(fileName)) {
    m_file.reset();
    ShutDecoder();
    return error;
  }

  m_channels = lame_get_num_channels(m_lame);
  const int rate = lame_get_in_samplerate(m_lame);
  if (m_channels != 1 && m_channels != 2) {
    m_file.reset();
    ShutDecoder();
    return MP3_ERR_CHANNELS;
  }
  m_format = audio::MakePcmFormat(static_cast<audio::WORD>(m_channels), static_cast<audio::DWORD>(rate), 16);
  m_skip = lame_get_encoder_delay(m_lame) + 529;
  m_decoded = -m_skip;

  // Drop the start-up delay; what follows it is the first audio delivered.
  int toSkip = m_skip;
  while (toSkip > 0) {
    const int samples = DecodeFrame();
    if (samples <= 0) break;
    m_decoded += samples;
    if (samples <= toSkip) {
      toSkip -= samples;
      continue;
    }
    Deliver(nullptr, 0, samples, toSkip);
    toSkip = 0;
  }
  m_state = 1;
  return 0;
}

int CMp3FileReader::OpenFile(const std::string& fileName) {
  lame_set_num_samples(m_lame, ~0UL);
  m_file.reset(std::fopen(fileName.c_str(), "rb"));
  if (!m_file) return MP3_ERR_OPEN;
  if (!ParseHeaders()) return MP3_ERR_NO_FRAME;
  if (lame_set_num_channels(m_lame, m_header.channels) < 0) return MP3_ERR_LAME_CHANNELS;
  lame_set_in_samplerate(m_lame, m_header.sampleRate);
  lame_set_num_samples(m_lame, m_header.totalSamples);

  // The read position stays where the header parsing left it.
  const long position = std::ftell(m_file.get());
  std::fseek(m_file.get(), 0, SEEK_END);
  m_fileSize = std::ftell(m_file.get());
  std::fseek(m_file.get(), position, SEEK_SET);
  m_duration = 0;
  if (m_header.bitrate > 0) {
    // The duration and seeking count only the audio, not the ID3 tag before it.
    m_duration = static_cast<double>(m_fileSize - m_audioStart) * 8 / (m_header.bitrate * 1000.0);
    lame_set_num_samples(m_lame, static_cast<unsigned long>(std::floor(m_duration)) *
                                     static_cast<unsigned long>(m_header.sampleRate));
  }
  return 0;
}

int CMp3FileReader::ParseHeaders() {
  std::FILE* f = m_file.get();
  for (;;) {
    m_header = Header{};
    StartDecoder();
    uint8_t window[8];
    long start = std::ftell(f);
    if (std::fread(window, 1, 4, f) != 4) return 0;
    if (std::memcmp(window, "ID3", 3) == 0) {
      uint8_t rest[6];
      if (std::fread(rest, 1, 6, f) != 6) return 0;
      const long size = ((rest[2] & 0x7F) << 21) | ((rest[3] & 0x7F) << 14) | ((rest[4] & 0x7F) << 7) |
                        (rest[5] & 0x7F);
      // The tag began with the four bytes already read and its six header bytes.
      if (std::fseek(f, start + 10 + size, SEEK_SET) != 0) return 0;
      start = std::ftell(f);
      if (std::fread(window, 1, 4, f) != 4) return 0;
    }
    if (std::memcmp(window, "AiD", 3) == 0 && window[3] == 1) {
      uint8_t length[2];
      if (std::fread(length, 1, 2, f) != 2) return 0;
      const long skip = (length[0] | (length[1] << 8)) - 6;
      if (skip > 0 && std::fseek(f, skip, SEEK_CUR) != 0) return 0;
      if (std::fread(window, 1, 4, f) != 4) return 0;
    }
    if (std::fread(window + 4, 1, 4, f) != 4) return 0;
    while (!IsLayer3Header(window)) {
      std::memmove(window, window + 1, 7);
      if (std::fread(window + 7, 1, 1, f) != 1) return 0;
    }
    m_audioStart = std::ftell(f) - 8;
    m_freeFormat = (window[2] >> 4) == 0;

    mp3data_struct data{};
    int delay = 0, padding = 0;
    int got = hip_decode1_headersB(m_hip, window, 8, m_left, m_right, &data, &delay, &padding);
    uint8_t piece[100];
    while (got >= 0 && !data.header_parsed) {
      const size_t n = std::fread(piece, 1, sizeof piece, f);
      if (n != sizeof piece) return 0;
      got = hip_decode1_headersB(m_hip, piece, n, m_left, m_right, &data, &delay, &padding);
    }
    if (got < 0) return 0;
    // Samples decoded while looking for the header are the stream's first.
    m_heldSamples = got;
    m_header.parsed = true;
    m_header.channels = data.stereo;
    m_header.sampleRate = data.samplerate;
    m_header.bitrate = data.bitrate;
    m_header.mode = data.mode;
    m_header.modeExtension = data.mode_ext;
    m_header.frameSize = data.framesize;
    m_header.totalSamples = data.nsamp;
    m_header.totalFrames = data.totalframes;
    m_header.frameNumber = data.framenum;
    if (m_header.totalFrames < 1) m_header.totalSamples = ~0UL;
    if (m_header.bitrate == 0 && !m_freeFormat) continue;
    return 1;
  }
}

int CMp3FileReader::DecodeFrame() {
  if (lame_get_framesize(m_lame) > kFrameSamples || !m_hip) return 0;
  if (m_heldSamples > 0) {
    const int held = m_heldSamples;
    m_heldSamples = 0;
    return held;
  }
  mp3data_struct data{};
  int delay = 0, padding = 0;
  int got = hip_decode1_headersB(m_hip, nullptr, 0, m_left, m_right, &data, &delay, &padding);
  uint8_t piece[1024];
  while (got == 0) {
    const size_t n = m_file ? std::fread(piece, 1, sizeof piece, m_file.get()) : 0;
    if (n == 0) break;
    got = hip_decode1_headersB(m_hip, piece, n, m_left, m_right, &data, &delay, &padding);
  }
  if (got <= 0) {
    ShutDecoder();
    std::memset(m_left, 0, sizeof m_left);
    std::memset(m_right, 0, sizeof m_right);
    return 0;
  }
  if (data.stereo != m_header.channels || data.samplerate != m_header.sampleRate) return 0;
  return std::min(got, static_cast<int>(kFrameSamples));
}

int CMp3FileReader::Deliver(uint8_t* buffer, int room, int samples, int first) {
  uint8_t frame[kCarryBytes];
  int bytes = 0;
  for (int i = first; i < samples; ++i) {
    std::memcpy(frame + bytes, &m_left[i], 2);
    bytes += 2;
    if (m_channels == 2) {
      std::memcpy(frame + bytes, &m_right[i], 2);
      bytes += 2;
    }
  }
  const int direct = std::min(room, bytes);
  if (direct > 0) std::memcpy(buffer, frame, static_cast<size_t>(direct));
  const int carry = std::min(bytes - direct, kCarryBytes - m_carryBytes);
  std::memcpy(m_carry + m_carryBytes, frame + direct, static_cast<size_t>(carry));
  m_carryBytes += carry;
  return direct;
}

int CMp3FileReader::Read(void* buffer, int count) {
  if (count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  if (m_carryBytes >= count) {
    std::memcpy(out, m_carry, static_cast<size_t>(count));
    m_carryBytes -= count;
    std::memmove(m_carry, m_carry + count, static_cast<size_t>(m_carryBytes));
    return count;
  }
  int delivered = m_carryBytes;
  std::memcpy(out, m_carry, static_cast<size_t>(m_carryBytes));
  m_carryBytes = 0;
  while (m_state == 1 && delivered < count) {
    const int samples = DecodeFrame();
    if (samples <= 0) break;
    m_decoded += samples;
    delivered += Deliver(out + delivered, count - delivered, samples, 0);
  }
  if (delivered < count) {
    std::memset(out + delivered, m_format.wBitsPerSample == 8 ? 128 : 0, static_cast<size_t>(count - delivered));
    m_state = 2;
  }
  return delivered;
}

int CMp3FileReader::Seek(double seconds) {
  if (!m_file || m_duration <= 0) return 0;
  long target = m_audioStart + static_cast<long>(std::floor((m_fileSize - m_audioStart) * seconds / m_duration));
  target = std::clamp(target, m_audioStart, m_fileSize);
  std::FILE* f = m_file.get();
  if (std::fseek(f, target, SEEK_SET) != 0) {
    const long here = std::ftell(f);
    if (here < 0 || here > target) return MP3_ERR_SEEK;
    uint8_t piece[4096];
    for (long left = target - here; left > 0;) {
      const size_t n = std::fread(piece, 1, static_cast<size_t>(std::min<long>(left, sizeof piece)), f);
      if (n == 0) return MP3_ERR_SEEK;
      left -= static_cast<long>(n);
    }
  }
  // What was decoded or buffered before the seek belongs to the old position.
  m_carryBytes = 0;
  StartDecoder();
  m_state = 1;
  return 0;
}

int CMp3FileReader::Close() {
  if (m_channels == 0) return MP3_ERR_CHANNELS;
  if (!m_file) return MP3_ERR_NOT_OPEN;
  const int result = std::fclose(m_file.release()) == 0 ? 0 : MP3_ERR_CLOSE;
  ShutDecoder();
  m_state = 0;
  m_carryBytes = 0;
  return result;
}
