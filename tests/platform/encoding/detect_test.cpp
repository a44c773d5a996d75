/*
 * Checks how the code page of a byte buffer is found, with the first entry of the returned list
 * taken as the verdict. Fixture pages cover detection on whole HTML files and are decoded as well,
 * while short byte strings pin down single rules: byte-order marks, zero bytes, cut or malformed
 * UTF-8. The stricter yes-or-no UTF-8 check is held against the detector, so that the two cannot
 * disagree on what it accepts. The last tests cover charsets declared in XML or meta tags and how
 * far they steer detection.
 */
#include "platform/encoding/detect.h"
#include "platform/encoding/convert.h"
#include "platform/encoding/declared_charset.h"
#include "platform/win/utf8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// Reads in binary, so the bytes reach the detector unchanged. A missing file gives an empty string
// rather than an error, which is why the page test first asserts that there are bytes.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TG_FIXTURES_DIR) + "/encoding/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct PageCase {
  const char* file;
  uint32_t codePage;
  const wchar_t* phrase;  // a phrase the page holds, to prove the decoding too
};

class DetectPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(DetectPage, FindsTheCodePageAndDecodesTheText) {
  const PageCase& c = GetParam();
  const std::string bytes = ReadFixture(c.file);
  ASSERT_FALSE(bytes.empty()) << c.file;
  auto found = encoding::DetectCodePages(bytes.data(), bytes.size(), {.html = true});
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].codePage, c.codePage);
  // Decodes with the page just found, not the expected one, so a wrong guess also shows up as a
  // missing phrase.
  auto text = encoding::BytesToWide(bytes.data(), bytes.size(), found[0].codePage);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find(c.phrase), std::wstring::npos) << win::Utf8FromWide(*text);
  EXPECT_NE(text->front(), L'\xFEFF') << "byte-order mark kept";
}

INSTANTIATE_TEST_SUITE_P(
    Pages, DetectPage,
    ::testing::Values(PageCase{"utf8_bom.html", 65001, L"библиотекарь"}, PageCase{"utf8.html", 65001, L"библиотекарь"},
                      PageCase{"utf16le_bom.html", 1200, L"d\u2019air"},
                      PageCase{"utf16be_bom.html", 1201, L"d\u2019air"}, PageCase{"utf16le.html", 1200, L"Größere"},
                      PageCase{"utf16be.html", 1201, L"Größere"},
                      PageCase{"windows1252.html", 1252, L"\u201cLes livres ont besoin d\u2019air\u201d"},
                      PageCase{"iso8859_1.html", 28591, L"Größere Veränderungen"},
                      PageCase{"iso8859_2.html", 28592, L"książki potrzebują świeżego"},
                      PageCase{"iso8859_7.html", 28597, L"βιβλιοθηκάριος"},
                      PageCase{"windows1251.html", 1251, L"библиотекарь"},
                      PageCase{"koi8r.html", 20866, L"библиотекарь"}, PageCase{"shift_jis.html", 932, L"図書館の司書"},
                      PageCase{"gb18030.html", 54936, L"图书管理员"}),
    [](const ::testing::TestParamInfo<PageCase>& info) {
      // The test name is the file name up to its first dot: utf8_bom.html becomes utf8_bom.
      // GoogleTest takes only letters, digits and underscores here and wants unique names, so new
      // fixture files must follow that.
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

struct BytesCase {
  const char* label;
  // A std::string rather than a C string, because some cases hold zero bytes and their length must
  // be kept.
  std::string bytes;
  uint32_t codePage;  // 0: nothing detected
};

class DetectBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(DetectBytes, DecidesByTheCertainRules) {
  const BytesCase& c = GetParam();
  auto found = encoding::DetectCodePages(c.bytes.data(), c.bytes.size());
  if (c.codePage == 0) {
    EXPECT_TRUE(found.empty());
    return;
  }
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].codePage, c.codePage);
}

// The UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so the longer one has to win:
// 12000, not 1200. Without a mark, the side on which the zeros fall gives the byte order. In
// Utf8CutShort the last byte, C3, opens a two-byte sequence that never ends; a buffer cut there
// still counts as UTF-8.
INSTANTIATE_TEST_SUITE_P(Rules, DetectBytes,
                         ::testing::Values(BytesCase{"Empty", "", 0},
                                           BytesCase{"PlainAscii", "Just a plain sentence.", 20127},
                                           BytesCase{"Utf8MarkOnly", "\xEF\xBB\xBF", 65001},
                                           BytesCase{"Utf8CutShort", "caf\xC3\xA9 na\xC3", 65001},
                                           BytesCase{"Utf16LeMarkOnly", "\xFF\xFE", 1200},
                                           BytesCase{"Utf32LeMark", std::string("\xFF\xFE\0\0A\0\0\0", 8), 12000},
                                           BytesCase{"Utf16LeNoMark", std::string("A\0B\0C\0D\0", 8), 1200},
                                           BytesCase{"Utf16BeNoMark", std::string("\0A\0B\0C\0D", 8), 1201}),
                         [](const ::testing::TestParamInfo<BytesCase>& info) { return info.param.label; });

struct Utf8Case {
  const char* label;
  std::string bytes;
  bool readsAsUtf8;
};

class ReadsAsUtf8 : public ::testing::TestWithParam<Utf8Case> {};

// Whatever ReadsAsUtf8 accepts, detection must read as UTF-8 or ASCII.
TEST_P(ReadsAsUtf8, AcceptsOnlyWhatEveryReaderTakesForUtf8) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(encoding::ReadsAsUtf8(c.bytes.data(), c.bytes.size()), c.readsAsUtf8);
  // A refusal says nothing about detection. Text cut inside its last character is refused here,
  // yet the detector may still call it UTF-8, as the Utf8CutShort case above shows.
  if (!c.readsAsUtf8) return;
  const auto found = encoding::DetectCodePages(c.bytes.data(), c.bytes.size(), {.html = true});
  ASSERT_FALSE(found.empty());
  EXPECT_TRUE(found[0].codePage == 65001u || found[0].codePage == 20127u) << found[0].codePage;
}

// A complete four-byte character at the very end passes, a cut one does not. C0 AF spells a slash
// in two bytes and ED A0 80 spells the surrogate D800; UTF-8 forbids both. Zero bytes are refused
// at index 11 and as the last byte. ESC $B and ~{ are plain ASCII bytes, but ISO-2022 and HZ use
// them to switch character sets, so pure ASCII holding them is refused. A real UTF-8 sequence
// beside them settles the matter, and the text is accepted.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ReadsAsUtf8,
    ::testing::Values(Utf8Case{"PlainAscii", "<p>Just a plain sentence, long enough for words.</p>", true},
                      Utf8Case{"Cyrillic", "<p>\xD0\xBA\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0 and more text</p>", true},
                      Utf8Case{"MarkThenAscii", "\xEF\xBB\xBF<p>text</p>", true},
                      Utf8Case{"FourByteAtTheEnd", "<p>an emoji \xF0\x9F\x98\x80", true},
                      Utf8Case{"CutShortAtTheEnd", "<p>caf\xC3\xA9 na\xC3", false},
                      Utf8Case{"Latin1", "<p>caf\xE9 au lait, with a long enough tail</p>", false},
                      Utf8Case{"Overlong", "<p>\xC0\xAF plain text here</p>", false},
                      Utf8Case{"EncodedSurrogate", "<p>\xED\xA0\x80 text</p>", false},
                      Utf8Case{"ZeroAfterEightAscii", std::string("<p>abcdefgh\0ijklmnop</p>", 22), false},
                      Utf8Case{"ZeroNearTheEnd", std::string("<p>x</p>\0", 9), false},
                      Utf8Case{"AsciiWithIso2022Escape", "<p>\x1B$B text</p>", false},
                      Utf8Case{"AsciiWithHzEscape", "<p>~{ text ~}</p>", false},
                      Utf8Case{"EscapeBesideUtf8", "<p>~{ caf\xC3\xA9</p>", true}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return info.param.label; });

TEST(DetectCodePages, OverlongSequenceIsNotUtf8) {
  const std::string bytes = "\xC0\xAF plain text here";
  auto found = encoding::DetectCodePages(bytes.data(), bytes.size());
  ASSERT_FALSE(found.empty());
  EXPECT_NE(found[0].codePage, 65001u);
}

// The length of 10 is deliberate: the null pointer has to be noticed before any byte is read.
TEST(DetectCodePages, NullBufferGivesNothing) { EXPECT_TRUE(encoding::DetectCodePages(nullptr, 10).empty()); }

TEST(DetectCodePages, MarkupDoesNotOutweighTheTextWhenHtml) {
  // Long English markup around a short Russian KOI8-R text.
  std::string page =
      "<html><head><title>Title</title><style>body { margin: 0 }</style></head>"
      "<body class=\"chapter main\"><div id=\"content\"><p class=\"para\">";
  const std::string bytes = ReadFixture("koi8r.html");
  // Takes the text of the first paragraph, with 3 skipping the <p> itself, so the fixture must
  // keep a plain <p> and its </p>. The page built around it declares no charset, so 20866 can come
  // only from the Russian bytes.
  const size_t start = bytes.find("<p>") + 3;
  page += bytes.substr(start, bytes.find("</p>") - start) + "</p></div></body></html>";
  auto found = encoding::DetectCodePages(page.data(), page.size(), {.html = true});
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].codePage, 20866u);
}

}  // namespace

namespace {

TEST(FindDeclaredCharset, ReadsXmlAndMetaDeclarations) {
  // Names come back in lower case, and an empty string means none was found. Quotes may be double,
  // single or absent, and a missing closing quote still gives big5. Comments hide what they hold,
  // to the end of the buffer if never closed. The tag name must be exactly meta, so metadata does
  // not count. The last case puts kDeclarationScanBytes spaces first, so its tag starts just past
  // the scanned part.
  struct Case {
    std::string bytes;
    const char* charset;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?><root/>", "koi8-r"},
      {"<?xml version='1.0' encoding='windows-1250'?>", "windows-1250"},
      {"<html><head><meta charset=\"Shift_JIS\"></head>", "shift_jis"},
      {"<html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-2\">", "iso-8859-2"},
      {"<meta charset=gb18030/>", "gb18030"},
      {"<!-- <meta charset=\"big5\"> --><p>nothing declared</p>", ""},
      {"<metadata charset=\"big5\">", ""},
      {"<p>charset=big5</p>", ""},
      {"<meta name=\"author\" content=\"A. Writer\">", ""},
      {"<meta charset=\"big5", "big5"},
      {"<!-- unterminated comment <meta charset=big5>", ""},
      {std::string(encoding::kDeclarationScanBytes, ' ') + "<meta charset=big5>", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(encoding::FindDeclaredCharset(c.bytes.data(), c.bytes.size()), c.charset) << c.bytes;
  EXPECT_EQ(encoding::FindDeclaredCharset(nullptr, 10), "");
}

// Short pages, where statistics alone go wrong, are read as they declare.
TEST(DetectCodePages, DeclarationDecidesShortPages) {
  // A codePage of 0 here means only that the first guess must not be UTF-8; some guess is still
  // required. Bytes 0x93 and 0x94 are control codes in ISO-8859-1 but curly quotes in 1252, so a
  // page that declares Latin-1 and uses them is read as 1252. With only E9, the declared 28591
  // stands. A false utf-8 declaration must not override bytes that are not valid UTF-8.
  struct Case {
    const char* label;
    std::string bytes;
    uint32_t codePage;
  } cases[] = {
      {"windows-1250", "<meta charset=\"windows-1250\"><p>Za\xBF\xF3\xB3\xE6 g\xEA\x9C\x6C\xB9</p>", 1250},
      {"windows-1251", "<meta charset=\"windows-1251\"><p>\xCF\xF0\xE8\xE2\xE5\xF2</p>", 1251},
      {"euc-kr", "<?xml version=\"1.0\" encoding=\"EUC-KR\"?><p>\xBE\xC8\xB3\xE7</p>", 51949},
      {"big5", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=big5\"><p>\xA7\x41\xA6\x6E</p>", 950},
      {"latin1 with C1 is 1252", "<meta charset=\"iso-8859-1\"><p>\x93quoted\x94 caf\xE9</p>", 1252},
      {"latin1 without C1", "<meta charset=\"iso-8859-1\"><p>caf\xE9</p>", 28591},
      {"utf-8 declared but not",
       "<meta charset=\"utf-8\"><p>caf\xE9 cr\xE8me br\xFBl\xE9"
       "e</p>",
       0},
      {"unknown charset", "<meta charset=\"x-unknown\"><p>caf\xE9</p>", 0},
  };
  for (const Case& c : cases) {
    auto found = encoding::DetectCodePages(c.bytes.data(), c.bytes.size(), {.html = true});
    ASSERT_FALSE(found.empty()) << c.label;
    if (c.codePage)
      EXPECT_EQ(found[0].codePage, c.codePage) << c.label;
    else
      EXPECT_NE(found[0].codePage, 65001u) << c.label;
    // Looks at the whole list, not just the first guess, so these pages may not appear even as a
    // late alternative.
    for (const auto& d : found) EXPECT_TRUE(d.codePage != 20420 && d.codePage != 20424) << c.label << " guessed EBCDIC";
  }
}

}  // namespace
