/*
 * Guesses a buffer's encoding by counting byte patterns, decoding nothing and keeping nothing
 * between calls. The UTF-16 and UTF-8 tests weigh sequences that fit against those that don't; the
 * text test looks at the offsets of control bytes.
 */
#include "engine/synch/text_encoding.h"

#include <cstdint>

namespace {

uint16_t ReadUnit(const unsigned char* p, bool bigEndian) {
  return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

}  // namespace

bool IsUtf16Text(const unsigned char* bytes, size_t length, bool* littleEndian) {
  size_t evenZeros = 0, oddZeros = 0, good = 0, bad = 0;
  if (bytes) {
    for (size_t i = 0; i < length; ++i) {
      if (bytes[i] == 0) ++(i % 2 ? oddZeros : evenZeros);
      if (i % 2 || i + 1 >= length) continue;
      // The byte order is judged from the zero bytes seen so far, so it can settle only
      // after the first unit with a zero byte.
      if (evenZeros == oddZeros) continue;
      const bool bigEndian = evenZeros > oddZeros;
      const uint16_t unit = ReadUnit(bytes + i, bigEndian);
      // A high surrogate needs a low one after it: D83D DE00 counts once as good, and both units
      // are stepped over.
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (i + 3 >= length) continue;
        const uint16_t next = ReadUnit(bytes + i + 2, bigEndian);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          ++good;
          i += 3;
        } else {
          ++bad;
        }
      } else if (unit > 0xFF && unit < 0xDBFF) {
        ++good;
      }
    }
  }
  if (littleEndian) *littleEndian = oddZeros >= evenZeros;
  // The bytes 41 00 42 00 hold no unit above FF, so good and bad tie at 0 and the zero bytes
  // decide.
  return good >= bad && evenZeros + oddZeros > 0;
}

bool IsUtf8Text(const unsigned char* bytes, size_t length) {
  if (!bytes) return false;
  size_t good = 0, bad = 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char byte = bytes[i], before = bytes[i - 1];
    const bool beforeIsLead = (before & 0xC0) == 0xC0;
    // C3 A9 scores good and 41 A9 bad; in E2 82 AC only 82 scores, since AC follows another
    // continuation byte. Plain ASCII scores nothing and so answers false.
    if ((byte & 0xC0) == 0x80) {
      if (beforeIsLead)
        ++good;
      else if ((before & 0x80) == 0)
        ++bad;
    } else if (beforeIsLead) {
      ++bad;
    }
  }
  return good > bad;
}

bool IsControlByte(unsigned char byte) { return byte < 32 && byte != 9 && byte != 10 && byte != 13; }

bool LooksLikeText(const unsigned char* bytes, int length) {
  if (!bytes || length <= 0) return false;
  if (length >= 4 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF) ||
                      (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)))
    return true;
  // In 41 00 42 00 the control bytes stand at offsets 1 and 3, so parity stays 1 and the buffer
  // passes.
  int parity = -1;
  for (int i = 0; i < length; ++i) {
    if (!IsControlByte(bytes[i])) continue;
    if (parity == -1)
      parity = i % 2;
    else if (parity != i % 2)
      return false;
  }
  return true;
}
