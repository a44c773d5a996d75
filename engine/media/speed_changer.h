#pragma once
// Makes recorded speech faster or slower without changing its pitch: the signal is cut
// into pitch segments at every second rising zero crossing of a 200 Hz low-pass copy,
// and segments are played, dropped, faded into the next kept one, or repeated, in a
// fixed pattern per speed. Blocks without any crossing are cut or stretched whole.

#include <array>
#include <cstdint>

#include "platform/audio/wave_format.h"

using audio::WAVEFORMATEX;

class CITC {
 public:
  static constexpr int kBlockSamples = 1024;
  static constexpr int kBufferSamples = 2048;

  CITC();

  // 1 when both the speed and the format are supported. An unsupported format leaves
  // Process copying its input; an unsupported speed (325 percent or more) leaves it
  // producing nothing.
  int Init(int percent, const WAVEFORMATEX& format);
  // 16-bit mono samples in, the changed samples out; returns the output's byte count.
  // `output` needs room for about 4/3 of the input plus 2 x kBufferSamples.
  int Process(int16_t* output, const int16_t* input, int count);

  int GetSpeed() const { return m_speed; }
  int GetStep() const { return m_step; }

 private:
  enum class Mode { Copy, Silent, Change };
  enum SegmentClass : uint8_t { kKeep, kFade, kDrop };

  struct Buffer {
    std::array<int16_t, kBufferSamples> samples{};
    int count = 0;
    void Append(const int16_t* data, int n);
    void Assign(const int16_t* data, int n) {
      count = 0;
      Append(data, n);
    }
  };

  struct Stage {
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  };

  void ProcessBlock(const int16_t* block, int n);
  void SegmentsFaster(const int16_t* block, int n, int markCount);
  void SegmentsSlower(const int16_t* block, int n, int markCount);
  void BlockFaster(const int16_t* block, int n);
  void BlockSlower(const int16_t* block, int n);
  SegmentClass ClassOf(int counter) const;
  void TreatFaster(const int16_t* segment, int n, SegmentClass cls);
  void SlowClassZero(const int16_t* segment, int n);
  void Emit(const int16_t* data, int n);
  void Flush(bool keepSamples = false);

  struct SpeedEntry {
    int percent;
    int step;
  };
  std::array<SpeedEntry, 10> m_table;
  Mode m_mode = Mode::Copy;
  int m_step = 0;
  int m_speed = 100;
  int m_rateIndex = -1;
  Stage m_stages[2];
  std::array<int16_t, kBlockSamples> m_filtered{};
  std::array<int, kBlockSamples / 2> m_marks{};
  uint8_t m_toggle = 1;
  int m_counter = 0;
  uint8_t m_pending = 0;
  int m_pendingClass = 0;
  Buffer m_fade;
  Buffer m_keep;

  int16_t* m_out = nullptr;
  int m_outCount = 0;
};
