#pragma once
// Decodes an audio file to PCM from a start time in milliseconds; the player's decoder
// for MP3 files that the MP3 reader cannot open, and for any other format the platform's
// general decoder knows.

#include <cstdint>
#include <string>

#include "platform/audio/wave_format.h"
#include "platform/media/audio_decoder.h"

using audio::WAVEFORMATEX;

constexpr int DECODE_END_OF_STREAM = 0x40003;

class CDecodeAudio {
 public:
  // 0 on success, 1 on failure. The file that is already open is only repositioned.
  int Open(const std::wstring& fileName, long long startMs);
  // *bytes: in, the count wanted; out, the count delivered. 0, or the code that ended
  // reading (DECODE_END_OF_STREAM, or 1 when nothing is open).
  int Read(void* buffer, uint32_t* bytes);
  const WAVEFORMATEX& GetFormat() const { return m_format; }
  void Close();

  bool IsOpen() const { return m_opened; }
  long long GetPosition() const { return m_position; }
  int GetOpenCount() const { return m_decoder.GetOpenCount(); }

 private:
  media::AudioDecoder m_decoder;
  std::wstring m_fileName;
  bool m_opened = false;
  WAVEFORMATEX m_format{};
  long long m_position = -1;
};
