/*
 * Checks charset lookup and the conversions between code pages, UTF-8, UTF-16 and wide text.
 * Unknown names and pages must give no value or null, which differs from the empty string that
 * empty input gives. Characters that cannot be converted are replaced, and the text around them
 * survives.
 */
#include "platform/encoding/convert.h"
#include "platform/encoding/code_pages.h"
#include "platform/win/utf8.h"

#include <gtest/gtest.h>

namespace {

// Case, outer spaces and quotes must not matter: " Shift_JIS " and shift-jis both give 932.
TEST(CodePageFromCharset, KnowsWebNamesAliasesAndConverterNames) {
  struct Case {
    const char* name;
    uint32_t codePage;
  } cases[] = {
      {"utf-8", 65001},       {"UTF8", 65001},    {" Shift_JIS ", 932},  {"shift-jis", 932},
      {"windows-1252", 1252}, {"cp1252", 1252},   {"ISO-8859-1", 28591}, {"latin1", 28591},
      {"koi8-r", 20866},      {"GB18030", 54936}, {"gb2312", 936},       {"big5", 950},
      {"unicode", 1200},      {"utf-16be", 1201}, {"us-ascii", 20127},   {"\"iso-8859-2\"", 28592},
  };
  for (const Case& c : cases) {
    auto cp = encoding::CodePageFromCharset(c.name);
    ASSERT_TRUE(cp.has_value()) << c.name;
    EXPECT_EQ(*cp, c.codePage) << c.name;
  }
  EXPECT_FALSE(encoding::CodePageFromCharset("").has_value());
  EXPECT_FALSE(encoding::CodePageFromCharset("no-such-charset").has_value());
}

TEST(FindCodePage, AnsiIsUtf8AndUnknownIsNull) {
  ASSERT_NE(encoding::FindCodePage(0), nullptr);
  EXPECT_EQ(encoding::FindCodePage(0)->codePage, 65001u);
  EXPECT_EQ(encoding::FindCodePage(3)->webCharset, L"utf-8");
  EXPECT_EQ(encoding::FindCodePage(1252)->webCharset, L"windows-1252");
  EXPECT_EQ(encoding::FindCodePage(4242), nullptr);
}

TEST(ConvertBytes, BetweenCodePages) {
  // Strings with a zero byte pass their length, or they would end at that byte. In 1252, 0x93 is
  // U+201C, which little-endian UTF-16 stores as 1C 20. The four UTF-8 bytes of one character
  // become one question mark, not four.
  struct Case {
    std::string from;
    uint32_t fromCp;
    uint32_t toCp;
    std::string to;
  } cases[] = {
      {"caf\xE9", 1252, 65001, "caf\xC3\xA9"},
      {"caf\xC3\xA9", 65001, 1252, "caf\xE9"},
      {"\x93q\x94", 1252, 1200, std::string("\x1C\x20q\0\x1D\x20", 6)},
      {std::string("\x20\x1C\0q", 4), 1201, 65001, "\xE2\x80\x9Cq"},
      {"\xF0\x9F\x93\x96", 65001, 1252, "?"},  // no such character in the target
      {"", 1252, 65001, ""},
  };
  for (const Case& c : cases) {
    auto out = encoding::ConvertBytes(c.from.data(), c.from.size(), c.fromCp, c.toCp);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, c.to);
  }
  EXPECT_FALSE(encoding::ConvertBytes("a", 1, 4242, 65001).has_value());
}

TEST(WideText, RoundTripsOutsideTheBasicPlane) {
  const std::wstring text = L"a\U0001F4D6\u00E9";
  EXPECT_EQ(win::WideFromUtf8(win::Utf8FromWide(text)), text);
  EXPECT_EQ(encoding::Utf16ToWide(encoding::WideToUtf16(text)), text);
  // One unit for the a, two for the surrogate pair and one for the accented letter.
  EXPECT_EQ(encoding::WideToUtf16(text).size(), 4u);
  EXPECT_EQ(encoding::Utf16ToWide(std::u16string(1, u'\xD800')), L"\uFFFD");
}

TEST(BytesToWide, MalformedUtf8BecomesReplacementCharacters) {
  // The literal is split because \xFF would otherwise take the b as another hex digit.
  auto text = encoding::BytesToWide(
      "a\xFF"
      "b",
      3, 65001);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, L"a\uFFFDb");
}

}  // namespace
