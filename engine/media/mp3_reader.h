#pragma once
// Turns an MP3 file into 16-bit PCM through LAME's decoder: finds the first Layer III
// frame after any ID3v2 tag, drops the coder's start-up delay, interleaves stereo, keeps
// what does not fit the caller's buffer for the next read, and seeks by the bit rate.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/audio/wave_format.h"

using audio::WAVEFORMATEX;

struct lame_global_struct;
struct hip_global_struct;

constexpr int MP3_ERR_LAME = 1025;
constexpr int MP3_ERR_CLOSE = 1026;
constexpr int MP3_ERR_CHANNELS = 1027;
constexpr int MP3_ERR_OPEN = 1028;
constexpr int MP3_ERR_NOT_OPEN = 1030;
constexpr int MP3_ERR_LAME_CHANNELS = 1031;
constexpr int MP3_ERR_SEEK = 1032;
constexpr int MP3_ERR_NO_FRAME = 1035;

class CMp3FileReader {
 public:
  static constexpr int kFrameSamples = 1152;
  static constexpr int kCarryBytes = 4608;

  CMp3FileReader() = default;
  ~CMp3FileReader();
  CMp3FileReader(const CMp3FileReader&) = delete;
  CMp3FileReader& operator=(const CMp3FileReader&) = delete;

  int Init();
  int Open(const std::string& fileName);
  // Bytes delivered; fewer than asked only at the end of the stream (the rest of the
  // buffer is then silence).
  int Read(void* buffer, int count);
  int Seek(double seconds);
  int Close();
  bool IsDecoding() const { return m_state == 1; }
  const WAVEFORMATEX& GetFormat() const { return m_format; }
  void Release();

  double GetDuration() const { return m_duration; }
  int GetBitRate() const { return m_header.bitrate; }
  long GetAudioStart() const { return m_audioStart; }
  long GetFilePosition() const { return m_file ? std::ftell(m_file.get()) : -1; }

 private:
  struct Header {
    bool parsed = false;
    int channels = 0;
    int sampleRate = 0;
    int bitrate = 0;
    int mode = 0;
    int modeExtension = 0;
    int frameSize = 0;
    unsigned long totalSamples = 0;
    int totalFrames = 0;
    int frameNumber = 0;
  };
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  int OpenFile(const std::string& fileName);
  int ParseHeaders();
  int DecodeFrame();
  void ShutDecoder();
  void StartDecoder();
  // Appends up to `frames` decoded frames (from sample `first` on) to the buffer and
  // the rest to the carry-over buffer; returns the bytes written to the buffer.
  int Deliver(uint8_t* buffer, int room, int samples, int first);

  lame_global_struct* m_lame = nullptr;
  bool m_lameInitialised = false;
  hip_global_struct* m_hip = nullptr;
  std::unique_ptr<std::FILE, FileCloser> m_file;
  long m_fileSize = 0;
  long m_audioStart = 0;
  Header m_header;
  bool m_freeFormat = false;
  int m_channels = 0;
  int m_skip = 0;
  double m_decoded = 0;
  WAVEFORMATEX m_format{};
  uint8_t m_carry[kCarryBytes] = {};
  int m_carryBytes = 0;
  int m_state = 0;
  double m_duration = 0;
  short m_left[kFrameSamples] = {};
  short m_right[kFrameSamples] = {};
  int m_heldSamples = 0;  // a frame the header parsing already decoded
};
