#pragma once
// Converts blocks of PCM samples from a source format to the player's output format.

#include <cstdint>
#include <vector>

#include "platform/audio/wave_format.h"

using audio::WAVEFORMATEX;

class CConverter {
 public:
  virtual ~CConverter() = default;
  void SetOutputFormat(const WAVEFORMATEX& format) { m_output = format; }
  const WAVEFORMATEX& GetOutputFormat() const { return m_output; }

 protected:
  WAVEFORMATEX m_output{};
};

class CConvertAudioFile : public CConverter {
 public:
  // Source bytes that give `outputBytes` bytes in the output format.
  long GetSourceBytes(const WAVEFORMATEX& source, long outputBytes) const;
  // The block in the output format: `source` itself when nothing changes, otherwise this
  // converter's own buffer, valid until the next call. *outputBytes receives its size.
  const uint8_t* Convert(const uint8_t* source, long byteCount, const WAVEFORMATEX& sourceFormat, long* outputBytes);

 private:
  std::vector<uint8_t> m_buffer;
  std::vector<int16_t> m_work;
};
