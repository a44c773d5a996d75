#pragma once
// The program's own 4-bit ADPCM: IMA codes, two per byte with the high nibble first,
// either as one continuous stream (format tag 0xDA01, with DC removal) or in blocks of
// 1152 bytes that each start with a 4-byte header holding the first sample and the step
// index (format tag 0xDA03). Decoded samples pass through a small low-pass filter.

#include <cstddef>
#include <cstdint>

constexpr uint8_t ADPCM_FLAG_BLOCKED = 0x80;
constexpr uint8_t ADPCM_FLAG_NO_DC = 0x40;
constexpr int ADPCM_BLOCK_BYTES = 1152;
// Samples a block yields: the header sample and one per code but the last.
constexpr int ADPCM_BLOCK_SAMPLES = 2296;

struct AdpcmState {
  int16_t predictor = 0;
  int16_t stepIndex = 0;
  int blockBytes = 0;  // bytes taken of the current block, header included
  int dcSum = 0;
  int dcCount = 0;
  int dcValue = 0;
  int x1 = 0, x2 = 0;  // the filter's previous two inputs
  int y1 = 0, y2 = 0;  // and its previous two outputs
  uint8_t flags = 0;
  uint8_t header[4] = {};
  int pendingCode = -1;  // the encoder's high nibble waiting for its low one

  // Back to the start of a stream; the flags stay.
  void Clear() {
    const uint8_t keep = flags;
    *this = AdpcmState{};
    flags = keep;
  }
};

// Decodes `byteCount` bytes of codes; returns the number of 16-bit samples written
// (at most 2 per byte).
size_t AdpcmDecode(const uint8_t* codes, int16_t* samples, size_t byteCount, AdpcmState& state);

// The inverse, for writing such files: encodes `count` samples and returns the bytes
// written to `codes` (at most count / 2 + 5 per started block). A blocked stream gets a
// header every 1152 bytes. A trailing odd code stays pending until AdpcmFinish.
size_t AdpcmEncode(const int16_t* samples, size_t count, uint8_t* codes, AdpcmState& state);
// Writes a pending code with a zero low nibble; returns the bytes written (0 or 1).
size_t AdpcmFinish(uint8_t* codes, AdpcmState& state);
