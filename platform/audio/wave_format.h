#pragma once
// The PCM format record shared by the devices, the WAVE files and the decoders. Its
// fields sit where a WAVE file's fmt chunk has them, so its first kWaveFormatBytes bytes
// are copied to and from files as they stand (the platforms we build for are
// little-endian); the struct itself keeps natural alignment.

#include <cstddef>
#include <cstdint>

namespace audio {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using DWORD_PTR = uintptr_t;

struct WAVEFORMATEX {
  WORD wFormatTag = 0;
  WORD nChannels = 0;
  DWORD nSamplesPerSec = 0;
  DWORD nAvgBytesPerSec = 0;
  WORD nBlockAlign = 0;
  WORD wBitsPerSample = 0;
  WORD cbSize = 0;
};
constexpr size_t kWaveFormatBytes = 18;
static_assert(offsetof(WAVEFORMATEX, cbSize) + sizeof(WORD) == kWaveFormatBytes);

constexpr WORD WAVE_FORMAT_PCM = 1;

// Integer PCM with the block align and byte rate that follow from the other fields.
inline WAVEFORMATEX MakePcmFormat(WORD channels, DWORD samplesPerSec, WORD bitsPerSample) {
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = samplesPerSec;
  f.wBitsPerSample = bitsPerSample;
  f.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * samplesPerSec;
  f.cbSize = 0;
  return f;
}

}  // namespace audio
