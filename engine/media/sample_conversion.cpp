/*
 * Converts blocks of 8- or 16-bit PCM to the output format by bit depth, channel count and sample
 * rate. A block that already matches, or that cannot be converted, is handed back as the caller's
 * own pointer. The rest is widened to 16-bit frames in the output's channel count, resampled if
 * the rates differ, then narrowed into a buffer whose size was worked out beforehand. Both working
 * buffers are refilled on each conversion, so a result has to be used before the next one.
 */
#include "engine/media/sample_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Rounds to the nearest whole number and moves an odd result up by one, so 4.5 gives 5 and then 6.
// An even byte count always holds whole 16-bit samples.
long RoundEven(double value) {
  long n = std::lround(value);
  if (n & 1) ++n;
  return n;
}

}  // namespace

// Scales by the ratio of sample width, channels and rate. For 16-bit stereo at 44100 from 8-bit
// mono at 22050, 4000 output bytes need 4000 / 8 = 500. An output format with a zero field would
// divide by zero, so the count comes back unchanged.
long CConvertAudioFile::GetSourceBytes(const WAVEFORMATEX& source, long outputBytes) const {
  if (!m_output.wBitsPerSample || !m_output.nChannels || !m_output.nSamplesPerSec) return outputBytes;
  const double bits = static_cast<double>(source.wBitsPerSample) / m_output.wBitsPerSample;
  const double channels = static_cast<double>(source.nChannels) / m_output.nChannels;
  const double rate = static_cast<double>(source.nSamplesPerSec) / m_output.nSamplesPerSec;
  return static_cast<long>(std::floor(outputBytes * bits * channels * rate + 0.5));
}

const uint8_t* CConvertAudioFile::Convert(const uint8_t* source, long byteCount, const WAVEFORMATEX& src,
                                          long* outputBytes) {
  const WAVEFORMATEX& out = m_output;
  const bool sameBits = src.wBitsPerSample == out.wBitsPerSample;
  const bool sameChannels = src.nChannels == out.nChannels;
  const bool sameRate = src.nSamplesPerSec == out.nSamplesPerSec;
  if ((sameBits && sameChannels && sameRate) || byteCount <= 0 || !src.wBitsPerSample || !src.nChannels ||
      !src.nSamplesPerSec || !out.wBitsPerSample || !out.nChannels || !out.nSamplesPerSec) {
    *outputBytes = std::max(0L, byteCount);
    return source;
  }
  if ((src.wBitsPerSample != 8 && src.wBitsPerSample != 16) || (out.wBitsPerSample != 8 && out.wBitsPerSample != 16)) {
    // Only 8- and 16-bit samples are ever played; anything else passes unchanged.
    *outputBytes = byteCount;
    return source;
  }

  long size = RoundEven(static_cast<double>(byteCount) * out.wBitsPerSample / src.wBitsPerSample);
  size = RoundEven(static_cast<double>(size) * out.nChannels / src.nChannels);
  size = RoundEven(static_cast<double>(size) * out.nSamplesPerSec / src.nSamplesPerSec);
  // Prefilled with silence, which is 128 for 8-bit and 0 for 16-bit, because rounding can make the
  // buffer longer than the samples. Three 8-bit stereo frames mixed to mono give a size of 4, and
  // the fourth byte stays 128.
  m_buffer.assign(static_cast<size_t>(size), out.wBitsPerSample == 8 ? 128 : 0);

  // Integer division drops an incomplete frame at the end: 7 bytes of 16-bit stereo count as one
  // frame.
  const size_t srcFrames = static_cast<size_t>(byteCount) / (src.wBitsPerSample / 8) / src.nChannels;
  const int inCh = src.nChannels;
  const int outCh = out.nChannels;

  if (src.wBitsPerSample == 8 && out.wBitsPerSample == 8 && inCh == 2 && outCh == 1 && sameRate) {
    // 8-bit stereo to mono mixes both channels, centred on 128 and held to the 8-bit range.
    const size_t n = std::min<size_t>(srcFrames, m_buffer.size());
    for (size_t i = 0; i < n; ++i) {
      // Samples 200 and 220 are 72 and 92 above the centre; their sum of 164 is held to 127 and
      // stored as 255.
      const int sum = std::clamp((source[2 * i] - 128) + (source[2 * i + 1] - 128), -128, 127);
      m_buffer[i] = static_cast<uint8_t>(sum + 128);
    }
    *outputBytes = size;
    return m_buffer.data();
  }

  // Everything else goes through 16-bit frames in the output's channel count.
  m_work.assign(srcFrames * static_cast<size_t>(outCh), 0);
  for (size_t f = 0; f < srcFrames; ++f) {
    for (int c = 0; c < outCh; ++c) {
      // Fewer output channels keep the first ones (stereo to mono keeps the left);
      // more repeat the last source channel (mono to stereo doubles each sample).
      const size_t index = f * inCh + std::min(c, inCh - 1);
      int16_t value;
      if (src.wBitsPerSample == 8) {
        value = static_cast<int16_t>((source[index] - 128) << 8);
      } else {
        std::memcpy(&value, source + 2 * index, 2);
      }
      m_work[f * outCh + c] = value;
    }
  }

  if (!sameRate && srcFrames > 0) {
    // Linear interpolation; the system itself never changes the rate here.
    const size_t outFrames =
        static_cast<size_t>(std::llround(static_cast<double>(srcFrames) * out.nSamplesPerSec / src.nSamplesPerSec));
    std::vector<int16_t> resampled(outFrames * outCh);
    const double stepSize = static_cast<double>(src.nSamplesPerSec) / out.nSamplesPerSec;
    for (size_t f = 0; f < outFrames; ++f) {
      const double pos = f * stepSize;
      // At 22050 to 44100 the step is 0.5, so output frame 3 lies at 1.5 and averages source
      // frames 1 and 2. Past the last frame both indexes stay on it, which repeats its value.
      const size_t i0 = std::min(static_cast<size_t>(pos), srcFrames - 1);
      const size_t i1 = std::min(i0 + 1, srcFrames - 1);
      const double t = pos - static_cast<double>(i0);
      for (int c = 0; c < outCh; ++c) {
        const double v = m_work[i0 * outCh + c] * (1 - t) + m_work[i1 * outCh + c] * t;
        resampled[f * outCh + c] = static_cast<int16_t>(std::lround(v));
      }
    }
    m_work.swap(resampled);
  }

  const size_t bytesPer = out.wBitsPerSample / 8;
  const size_t n = std::min(m_work.size(), m_buffer.size() / bytesPer);
  for (size_t i = 0; i < n; ++i) {
    if (bytesPer == 1) {
      // Shifts the signed range up before keeping the high byte: -32768 gives 0, 0 gives 128 and
      // 32767 gives 255.
      m_buffer[i] = static_cast<uint8_t>((m_work[i] + 0x8000) >> 8);
    } else {
      std::memcpy(&m_buffer[2 * i], &m_work[i], 2);
    }
  }
  *outputBytes = size;
  return m_buffer.data();
}
