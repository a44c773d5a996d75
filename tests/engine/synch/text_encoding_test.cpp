/*
 * Checks the guesses made about raw bytes: whether they are UTF-16 and in which byte order,
 * whether they are UTF-8, and whether they look like text at all. The tests run tables of byte
 * strings through each function and add the null or empty inputs.
 */
#include "engine/synch/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

TEST(IsUtf16Text, JudgesByteOrderAndUnits) {
  struct Case {
    const char* label;
    // Strings with zero bytes are built with an explicit length, since a plain literal would end
    // at the first zero.
    std::string bytes;
    bool utf16;
    bool littleEndian;
  } cases[] = {
      {"ascii little-endian", std::string("A\0B\0", 4), true, true},
      {"ascii big-endian", std::string("\0A\0B", 4), true, false},
      {"plain ascii", "plain text", false, true},
      // U+4E2D U+6587 after an ASCII unit that settles the byte order
      {"cjk little-endian", std::string("A\0\x2D\x4E\x87\x65", 6), true, true},
      // a correct pair (U+1F4D6) counts good; the lone high surrogate before 'B' counts bad
      {"surrogate pair", std::string("A\0\x3D\xD8\xD6\xDC", 6), true, true},
      {"broken pair outweighs",
       std::string("A\0\x3D\xD8"
                   "B\0\x3D\xD8"
                   "C\0",
                   10),
       false, true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected order, so a function that left it unset would fail.
    // Plain ASCII and null input report little-endian along with the negative answer.
    bool le = !c.littleEndian;
    EXPECT_EQ(IsUtf16Text(Bytes(c.bytes), c.bytes.size(), &le), c.utf16) << c.label;
    EXPECT_EQ(le, c.littleEndian) << c.label;
  }
  bool le = false;
  EXPECT_FALSE(IsUtf16Text(nullptr, 4, &le));
  EXPECT_TRUE(le);
}

// A9 counts after the lead byte C3 but not after the letter 41. Pure ASCII is answered with false,
// as nothing in it speaks for UTF-8.
TEST(IsUtf8Text, WeighsContinuationBytes) {
  struct Case {
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"\xC3\xA9", true},          {"\x41\xA9", false}, {"caf\xC3\xA9 cr\xC3\xA8me", true},
      {"caf\xE9 cr\xE8me", false}, {"plain", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUtf8Text(Bytes(c.bytes), c.bytes.size()), c.utf8) << c.bytes;
  EXPECT_FALSE(IsUtf8Text(nullptr, 3));
}

// Control bytes at even offsets only, as 01 and 02 around "A", still pass as text. At offsets 0
// and 1 they lie on both sides and fail. Tab, CR and LF are not counted.
TEST(LooksLikeText, ControlBytesOnOneSideOnly) {
  struct Case {
    std::string bytes;
    bool text;
  } cases[] = {
      {"\xFF\xFE\x01\x02", true},  // a byte-order mark decides whatever follows
      {"\xEF\xBB\xBF\x01\x02", true},
      {"\x01"
       "A\x02",
       true},
      {"\x01\x02", false},
      {"line\r\n\tend", true},
      {std::string("A\0B\0", 4), true},
      {std::string("\xFF\xFE\0", 3), true},  // too short for the mark test, zero at an even offset only
  };
  for (const Case& c : cases) EXPECT_EQ(LooksLikeText(Bytes(c.bytes), int(c.bytes.size())), c.text);
  EXPECT_FALSE(LooksLikeText(nullptr, 3));
  EXPECT_FALSE(LooksLikeText(Bytes("abc"), 0));
  EXPECT_TRUE(IsControlByte(0));
  EXPECT_FALSE(IsControlByte('\t'));
  EXPECT_FALSE(IsControlByte(' '));
}

}  // namespace
