#pragma once
// WAVE files: DaisyReadIO reads the format and the samples (PCM, and the program's own
// ADPCM tags, decoded to 16-bit samples) for the audio player; DaisyWriteIO writes a
// WAVE file chunk by chunk for the recorder.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/media/adpcm.h"
#include "platform/audio/riff_file.h"
#include "platform/audio/wave_format.h"

using audio::WAVEFORMATEX;

constexpr uint16_t WAVE_TAG_PCM = 1;
constexpr uint16_t WAVE_TAG_ADPCM_STREAM = 0xDA01;
constexpr uint16_t WAVE_TAG_PLAIN = 0xDA02;
constexpr uint16_t WAVE_TAG_ADPCM_BLOCKS = 0xDA03;
constexpr uint16_t WAVE_TAG_REFUSED = 0xDA05;
constexpr uint16_t WAVE_TAG_MPEG = 0x50;

class BaseIO {
 public:
  static constexpr int kMaxLevels = 5;
  static constexpr int kFormatAreaSize = 128;

  BaseIO() = default;
  virtual ~BaseIO() = default;
  BaseIO(const BaseIO&) = delete;
  BaseIO& operator=(const BaseIO&) = delete;

  uint16_t GetFormatTag() const { return m_wfx.wFormatTag; }
  const WAVEFORMATEX& Format() const { return m_wfx; }
  bool IsOpen() const { return m_file.IsOpen(); }

 protected:
  audio::RiffFile m_file;
  audio::MMCKINFO m_chunks[kMaxLevels];
  int m_level = -1;
  // The fmt chunk as stored: the format record and whatever a codec appends to it.
  uint8_t m_format[kFormatAreaSize] = {};
  WAVEFORMATEX m_wfx{};
  uint32_t m_bytesLeft = 0;
  long m_filePos = 0;
  AdpcmState m_adpcm;
  double m_blockSize = 0;
};

class DaisyReadIO : public BaseIO {
 public:
  ~DaisyReadIO() override { Close(); }

  int Open(const std::string& fileName, audio::FOURCC formType);
  uint16_t OpenWave(const std::string& fileName);
  virtual uint32_t GotoChunk(audio::FOURCC id, long fileOffset);
  virtual uint32_t DescendList(audio::FOURCC listType, long fileOffset);
  virtual int CloseChunk();
  virtual long ReadData(void* buffer, long count);
  long ReadSamples(void* buffer, long count);
  long SeekBytes(long offset);
  long SeekBlock(long block);
  void GetFormat(WAVEFORMATEX* destination) const;
  void Close();

  // The data chunk of the open WAVE file.
  uint32_t GetDataSize() const { return m_dataSize; }

 private:
  bool Enter(audio::MMCKINFO* ck, audio::UINT flags, long fileOffset);

  uint32_t m_dataStart = 0;
  uint32_t m_dataSize = 0;
  std::vector<uint8_t> m_codes;
};

// Reads like DaisyReadIO.
class DaisyReverseIO : public DaisyReadIO {
 public:
  ~DaisyReverseIO() override = default;
};

class DaisyWriteIO : public BaseIO {
 public:
  ~DaisyWriteIO() override { Close(); }

  void SetFormat(const WAVEFORMATEX& format);
  int CreateWave(const std::string& fileName);
  int Create(const std::string& fileName, const std::string& formType);
  int CreateChunk(audio::FOURCC id);
  int CreateFmtChunk(const void* format, long byteCount);
  int CloseChunk();
  virtual long WriteData(const void* data, long count);
  // Plain tags take the bytes as they are; the ADPCM tags (4 bits) are encoded.
  virtual long WriteSamples(const void* samples, long byteCount);
  virtual void Flush() {}
  // 1 when every chunk size was written and the file closed cleanly.
  int Close();
};
