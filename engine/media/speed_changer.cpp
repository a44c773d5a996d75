/*
 * Changes the speed of 16-bit mono speech by working on whole pitch segments. Init turns the
 * percentage and format into a step, a filter index and a mode. Process hands blocks of up to 1024
 * samples to ProcessBlock, which looks for marks in a filtered copy but plays the original
 * samples, through the faster or the slower handlers. A segment cut off by the end of a block is
 * finished by the next one, with its samples and class held in members, so blocks must arrive in
 * order.
 */
#include "engine/media/speed_changer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A stage's gain at zero frequency is 4g / (1 + a1 + a2); for 16000 Hz that is 0.005842 /
// 0.005841, about 1.
struct Coefficients {
  float g, a1, a2;
};

// Second-order Butterworth low-pass at 200 Hz, by rate index.
constexpr Coefficients kFilters[5] = {{0.0014605f, -1.889033f, 0.894874f},    // 16000 Hz
                                      {0.0007805f, -1.919445f, 0.922566f},    // 22050 Hz
                                      {0.000375f, -1.944478f, 0.945978f},     // 32000 Hz
                                      {0.000199f, -1.959707f, 0.960503f},     // 44100 Hz
                                      {0.00300289f, -1.839117f, 0.851128f}};  // 11025 Hz

// The counter modulo cycle picks the letter. With "dkf" the counters 1, 2, 3 give keep, fade,
// drop, so one segment in three is heard: 300 percent. Between two f there is a k, so two segments
// never meet in m_fade.
struct Pattern {
  int cycle;
  const char* classes;  // one letter per counter value: k keep, f fade, d drop
};

// Steps 2 to 9 (125 to 300 percent).
constexpr Pattern kPatterns[10] = {{1, "k"},  {3, "kkk"},       {5, "kkkfk"}, {3, "kkf"},          {7, "fkfkkfk"},
                                   {2, "fk"}, {9, "dkfkfkfkf"}, {5, "dkfkf"}, {11, "dkfdkfdkfkf"}, {3, "dkf"}};

// Share of a block without marks that is kept, steps 2 to 9.
constexpr double kBlockRatios[10] = {1,   1.33333333, 0.8, 0.66666666, 0.57142857,
                                     0.5, 0.44444444, 0.4, 0.36363636, 0.33333333};

}  // namespace

// Samples beyond the buffer's 2048 are left out, so an overlong segment is cut short.
void CITC::Buffer::Append(const int16_t* data, int n) {
  const int room = kBufferSamples - count;
  n = std::clamp(n, 0, room);
  if (n) std::memcpy(samples.data() + count, data, static_cast<size_t>(n) * 2);
  count += n;
}

CITC::CITC()
    : m_table{{{75, 1}, {100, 0}, {125, 2}, {150, 3}, {175, 4}, {200, 5}, {225, 6}, {250, 7}, {275, 8}, {300, 9}}} {}

// Percentages are rounded down to a multiple of 25, with 75 as the floor: 110 gives 100, 99 gives
// 75. For 100 percent in a supported format the result is 1, although Process then only copies.
int CITC::Init(int percent, const WAVEFORMATEX& format) {
  const int n = percent / 25;
  m_speed = n > 3 ? n * 25 : 75;
  const auto entry =
      std::find_if(m_table.begin(), m_table.end(), [this](const SpeedEntry& e) { return e.percent == m_speed; });
  m_fade.count = 0;
  m_keep.count = 0;
  m_counter = 0;
  m_toggle = 1;
  if (entry == m_table.end()) {
    m_step = 0;
    m_mode = Mode::Silent;
    return 0;
  }
  m_step = entry->step;
  m_rateIndex = -1;
  if (format.nChannels == 1 && format.wBitsPerSample == 16) {
    switch (format.nSamplesPerSec) {
      case 16000: m_rateIndex = 0; break;
      case 22050: m_rateIndex = 1; break;
      case 32000: m_rateIndex = 2; break;
      case 44100: m_rateIndex = 3; break;
      case 11025: m_rateIndex = 4; break;
      default: break;
    }
  }
  if (m_rateIndex < 0) {
    m_mode = Mode::Copy;
    return 0;
  }
  m_mode = m_step == 0 ? Mode::Copy : Mode::Change;
  return 1;
}

int CITC::Process(int16_t* output, const int16_t* input, int count) {
  if (count <= 0) return 0;
  if (m_mode == Mode::Silent) return 0;
  if (m_mode == Mode::Copy) {
    std::memcpy(output, input, static_cast<size_t>(count) * 2);
    return count * 2;
  }
  m_out = output;
  m_outCount = 0;
  int done = 0;
  while (count - done > 1) {
    const int n = std::min(kBlockSamples, count - done);
    ProcessBlock(input + done, n);
    done += n;
  }
  if (count - done == 1) m_out[m_outCount] = input[done];
  return m_outCount * 2;
}

void CITC::ProcessBlock(const int16_t* block, int n) {
  const Coefficients& c = kFilters[m_rateIndex];
  for (int i = 0; i < n; ++i) {
    float x = block[i];
    // Both stages run in series, and their state outlives the block, so the low-pass copy has no
    // break between blocks.
    for (Stage& s : m_stages) {
      const float y = c.g * x + 2 * c.g * s.x1 + c.g * s.x2 - c.a1 * s.y1 - c.a2 * s.y2;
      s.x2 = s.x1;
      s.x1 = x;
      s.y2 = s.y1;
      s.y1 = y;
      x = y;
    }
    m_filtered[i] = static_cast<int16_t>(std::clamp(std::trunc(x), -32768.0f, 32767.0f));
  }
  int marks = 0;
  for (int j = 1; j < n; ++j) {
    if (m_filtered[j - 1] < 0 && m_filtered[j] >= 0) {
      if (m_toggle && marks < static_cast<int>(m_marks.size())) m_marks[marks++] = j;
      m_toggle = !m_toggle;
    }
  }
  if (marks > 0) {
    if (m_step == 1) {
      SegmentsSlower(block, n, marks);
    } else {
      SegmentsFaster(block, n, marks);
    }
  } else if (m_step == 1) {
    BlockSlower(block, n);
  } else {
    BlockFaster(block, n);
  }
}

CITC::SegmentClass CITC::ClassOf(int counter) const {
  const Pattern& p = kPatterns[m_step];
  switch (p.classes[counter % p.cycle]) {
    case 'k': return kKeep;
    case 'f': return kFade;
    default: return kDrop;
  }
}

void CITC::Emit(const int16_t* data, int n) {
  if (n <= 0) return;
  std::memcpy(m_out + m_outCount, data, static_cast<size_t>(n) * 2);
  m_outCount += n;
}

// Writes the kept segment, its start blended with the waiting fade segment. The keep weight rises
// as i / (b - 1), hence the b > 1 test: with b = 101, sample 25 is a quarter keep and three
// quarters fade. The output is b samples long; the rest of a longer fade is lost.
void CITC::Flush(bool keepSamples) {
  const int b = m_keep.count;
  const int f = m_fade.count;
  if (f > 0 && b > 1) {
    const int mix = std::min(f, b);
    for (int i = 0; i < mix; ++i) {
      const float w = static_cast<float>(i) / static_cast<float>(b - 1);
      m_out[m_outCount + i] = static_cast<int16_t>(m_keep.samples[i] * w + m_fade.samples[i] * (1 - w));
    }
    if (b > mix) std::memcpy(m_out + m_outCount + mix, m_keep.samples.data() + mix, static_cast<size_t>(b - mix) * 2);
    m_outCount += b;
  } else {
    Emit(m_keep.samples.data(), b);
  }
  m_fade.count = 0;
  if (!keepSamples) m_keep.count = 0;
}

void CITC::TreatFaster(const int16_t* segment, int n, SegmentClass cls) {
  if (cls == kKeep) {
    m_keep.Append(segment, n);
    Flush();
  } else if (cls == kFade) {
    m_fade.Append(segment, n);
  }
}

void CITC::SegmentsFaster(const int16_t* block, int n, int markCount) {
  const int m0 = m_marks[0];
  // The samples before the first mark complete the segment left open by the previous block and
  // take the class chosen there. With none open they are played as they are and count as a
  // segment.
  if (m_pending == 1) {
    TreatFaster(block, m0, static_cast<SegmentClass>(m_pendingClass));
  } else {
    ++m_counter;
    Emit(block, m0);
  }
  for (int i = 0; i + 1 < markCount; ++i) {
    ++m_counter;
    TreatFaster(block + m_marks[i], m_marks[i + 1] - m_marks[i], ClassOf(m_counter));
  }
  // The tail is only stored, as its end lies in a later block; for a dropped one the class alone
  // is remembered.
  ++m_counter;
  const int last = m_marks[markCount - 1];
  const SegmentClass tailClass = ClassOf(m_counter);
  if (tailClass == kKeep) {
    m_keep.Append(block + last, n - last);
  } else if (tailClass == kFade) {
    m_fade.Append(block + last, n - last);
  }
  m_pending = 1;
  m_pendingClass = tailClass;
}

// Handles the third segment of each cycle: the second is repeated before it, so three segments
// come out as four, which is 75 percent speed. If the third is at most half as long as the kept
// one there is no repeat: with 160 samples kept, 80 gives none and 81 does.
void CITC::SlowClassZero(const int16_t* segment, int n) {
  if (n > m_keep.count / 2) {
    // The kept segment is heard again, starting as this one and fading into it.
    m_fade.Assign(segment, n);
    Flush();
  } else {
    m_fade.count = 0;
    m_keep.count = 0;
  }
  Emit(segment, n);
}

void CITC::SegmentsSlower(const int16_t* block, int n, int markCount) {
  const int m0 = m_marks[0];
  if (m_pending == 1) {
    if (m_pendingClass == 0) {
      m_fade.Append(block, m0);
      // The segment is copied out: handling it rewrites the fade buffer.
      Buffer segment = m_fade;
      SlowClassZero(segment.samples.data(), segment.count);
    } else {
      m_keep.Append(block, m0);
      // Class 2 must stay in m_keep after it is played, because the next segment repeats it.
      Flush(m_pendingClass == 2);
    }
  } else {
    ++m_counter;
    Emit(block, m0);
  }
  for (int i = 0; i + 1 < markCount; ++i) {
    ++m_counter;
    const int16_t* s = block + m_marks[i];
    const int len = m_marks[i + 1] - m_marks[i];
    switch (m_counter % 3) {
      case 1: Emit(s, len); break;
      case 2:
        Emit(s, len);
        m_keep.Assign(s, len);
        break;
      default: SlowClassZero(s, len); break;
    }
  }
  ++m_counter;
  const int last = m_marks[markCount - 1];
  m_pendingClass = m_counter % 3;
  // A class 0 tail goes to m_fade, since m_keep still holds the segment to be repeated.
  if (m_pendingClass == 0) {
    m_fade.Assign(block + last, n - last);
  } else {
    m_keep.Assign(block + last, n - last);
  }
  m_pending = 1;
}

// An open kept segment is played out first, then the start of the block: 512 of 1024 samples at
// 200 percent. Setting m_pending to 2 makes the next marked block begin a new cycle.
void CITC::BlockFaster(const int16_t* block, int n) {
  if (m_pending == 1) Flush();
  m_fade.count = 0;
  Emit(block, static_cast<int>(std::floor(n * kBlockRatios[m_step])));
  m_counter = 0;
  m_pending = 2;
}

void CITC::BlockSlower(const int16_t* block, int n) {
  if (m_pending == 1) {
    if (m_fade.count > 0) {
      Buffer segment = m_fade;
      SlowClassZero(segment.samples.data(), segment.count);
    } else {
      Flush();
    }
  }
  // For 1024 samples k is 341. Those are played, then the whole block again, starting as its own
  // samples from 341 on so that the join is smooth: 1365 samples in all.
  const int k = static_cast<int>(std::floor(n * (kBlockRatios[1] - 1)));
  Emit(block, k);
  m_fade.Assign(block + k, n - k);
  m_keep.Assign(block, n);
  Flush();
  m_counter = 0;
  m_pending = 2;
}
