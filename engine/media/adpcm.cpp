/*
 * Converts 16-bit samples to 4-bit codes and back by tracking a predictor and a step index.
 * Encoder and decoder both move them through ApplyCode, which keeps the two sides in step.
 * Decoding passes each predictor through FilterOutput, while encoding chooses each code against
 * the current state. All progress lives in the AdpcmState, so a stream may be cut into calls at
 * any point, but one state serves one stream in one direction.
 */
#include "engine/media/adpcm.h"

#include <algorithm>

namespace {

constexpr int kStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// The step is read before the index moves, so a code is scaled by the step it was chosen with. At
// index 0 (step 7) code 7 gives 0 + 7 + 3 + 1 = 11 and moves the index to 8.
void ApplyCode(int code, AdpcmState& s) {
  const int step = kStepTable[s.stepIndex];
  s.stepIndex = static_cast<int16_t>(std::clamp(s.stepIndex + kIndexTable[code & 15], 0, 88));
  int diff = step >> 3;
  if (code & 4) diff += step;
  if (code & 2) diff += step >> 1;
  if (code & 1) diff += step >> 2;
  if (code & 8) diff = -diff;
  s.predictor = static_cast<int16_t>(std::clamp(s.predictor + diff, -32767, 32766));
}

int16_t FilterOutput(AdpcmState& s) {
  const bool blocked = s.flags & ADPCM_FLAG_BLOCKED;
  if (!blocked) {
    s.dcSum += s.predictor;
    if (++s.dcCount == 1151) {
      s.dcValue = s.dcSum / 1152;
      s.dcSum = 0;
      s.dcCount = 0;
    }
  }
  int x = s.predictor;
  if (!blocked && !(s.flags & ADPCM_FLAG_NO_DC)) x -= s.dcValue;
  const double yd = x + 2.0 * s.x1 + s.x2 - 0.2525788325 * s.y2 - 0.6720691397 * s.y1;
  const int y = static_cast<int>(yd);
  s.x2 = s.x1;
  s.x1 = x;
  s.y2 = s.y1;
  s.y1 = y;
  // A steady input settles at about 4 / 1.925 = 2.08 times its level in the recursion, and this
  // division brings it back to just under the original.
  const int sample = static_cast<int>(y / 2.144);
  if (sample > 32766) return 32767;
  if (sample < -32767) return -32768;
  return static_cast<int16_t>(sample);
}

// Tries the step, its half and its quarter in turn: a difference of 11 at step 7 leaves 4, then 1,
// then 0, which is code 7.
int EncodeCode(int target, const AdpcmState& s) {
  int diff = target - s.predictor;
  int code = 0;
  if (diff < 0) {
    code = 8;
    diff = -diff;
  }
  int step = kStepTable[s.stepIndex];
  for (int mask = 4; mask; mask >>= 1) {
    if (diff >= step) {
      code |= mask;
      diff -= step;
    }
    step >>= 1;
  }
  return code;
}

}  // namespace

size_t AdpcmDecode(const uint8_t* codes, int16_t* samples, size_t byteCount, AdpcmState& s) {
  const bool blocked = s.flags & ADPCM_FLAG_BLOCKED;
  size_t produced = 0;
  for (size_t i = 0; i < byteCount; ++i) {
    const uint8_t byte = codes[i];
    if (blocked && s.blockBytes < 4) {
      // A header may be split over two reads, so it is gathered byte by byte.
      s.header[s.blockBytes++] = byte;
      if (s.blockBytes == 4) {
        s.predictor = static_cast<int16_t>(s.header[0] | (s.header[1] << 8));
        // A damaged header must not index past the step table.
        const int index = static_cast<int16_t>(s.header[2] | (s.header[3] << 8));
        s.stepIndex = static_cast<int16_t>(std::clamp(index, 0, 88));
        s.dcSum = 0;
      }
      continue;
    }
    for (const int code : {byte >> 4, byte & 15}) {
      // The predictor goes out before its code is applied, so a block's header sample comes first
      // and its 1148 code bytes give 2296 samples.
      samples[produced++] = FilterOutput(s);
      ApplyCode(code, s);
    }
    if (blocked && ++s.blockBytes >= ADPCM_BLOCK_BYTES) s.blockBytes = 0;
  }
  return produced;
}

size_t AdpcmEncode(const int16_t* samples, size_t count, uint8_t* codes, AdpcmState& s) {
  const bool blocked = s.flags & ADPCM_FLAG_BLOCKED;
  size_t written = 0;
  auto putCode = [&](int code) {
    if (s.pendingCode < 0) {
      s.pendingCode = code;
      return;
    }
    codes[written++] = static_cast<uint8_t>((s.pendingCode << 4) | code);
    s.pendingCode = -1;
    if (blocked && ++s.blockBytes >= ADPCM_BLOCK_BYTES) s.blockBytes = 0;
  };
  for (size_t i = 0; i < count; ++i) {
    // The sample that opens a block is stored whole in the header and gets no code; the step index
    // carries over from the block before.
    if (blocked && s.blockBytes == 0) {
      s.predictor = samples[i];
      const uint16_t p = static_cast<uint16_t>(samples[i]);
      codes[written++] = static_cast<uint8_t>(p);
      codes[written++] = static_cast<uint8_t>(p >> 8);
      codes[written++] = static_cast<uint8_t>(s.stepIndex);
      codes[written++] = static_cast<uint8_t>(s.stepIndex >> 8);
      s.blockBytes = 4;
      continue;
    }
    const int code = EncodeCode(samples[i], s);
    ApplyCode(code, s);
    putCode(code);
    // The block's last code only moves the predictor that the next header replaces.
    if (blocked && s.blockBytes == ADPCM_BLOCK_BYTES - 1 && s.pendingCode >= 0) putCode(0);
  }
  return written;
}

size_t AdpcmFinish(uint8_t* codes, AdpcmState& s) {
  if (s.pendingCode < 0) return 0;
  codes[0] = static_cast<uint8_t>(s.pendingCode << 4);
  s.pendingCode = -1;
  // The flushed byte counts towards the block, so later headers keep their distance.
  if ((s.flags & ADPCM_FLAG_BLOCKED) && ++s.blockBytes >= ADPCM_BLOCK_BYTES) s.blockBytes = 0;
  return 1;
}
