/*
 * Feeds small files to CTidy and checks the bytes it writes back. The file-based tests share one
 * path: the fixture puts the input into a temporary folder, one of three cleaning methods turns it
 * into a second file there, and the test reads that file raw and searches it for an expected
 * fragment. A fragment is compared instead of the whole output, so indentation and added markup do
 * not matter. Return code 0 stands for success and 1 for the failures tried here. The charset
 * parser is tested on plain strings, without files.
 */
#include "engine/view/tidy.h"

#include "platform/encoding/convert.h"
#include "platform/win/utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Gives a test a folder of its own, removed with its contents afterwards. Input and output have
// fixed names in it, so a second Write in the same test replaces the first input.
class TidyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X characters in place, so it needs a writable string, and pattern holds
    // the real folder name only after the call.
    std::string pattern = (fs::temp_directory_path() / "tg_tidy_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
  // before the path is returned.
  std::wstring Write(const std::string& bytes) {
    std::ofstream(dir_ / "in.html", std::ios::binary) << bytes;
    return (dir_ / "in.html").wstring();
  }
  std::wstring Output() const { return (dir_ / "out.xml").wstring(); }
  // Binary mode keeps byte-order marks, zero bytes and line ends as they were written, which the
  // encoding checks depend on.
  std::string ReadOutput() const {
    std::ifstream in(dir_ / "out.xml", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

enum class Preset { Xhtml, Xml, HtmlToXml };

int Clean(CTidy& tidy, Preset preset, const std::wstring& in, const std::wstring& out) {
  switch (preset) {
    case Preset::Xhtml: return tidy.CleanHtmlToXhtml(in, out);
    case Preset::Xml: return tidy.CleanXml(in, out);
    case Preset::HtmlToXml: return tidy.CleanHtmlToXml(in, out);
  }
  // Reached only with a value outside the enumerators; -1 can never pass for the 0 that callers
  // assert.
  return -1;
}

// Puts a zero byte after each input byte, so "<" becomes 3C 00. This is correct UTF-16 only for
// ASCII input, and no byte-order mark is added.
std::string Utf16Le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

struct CharsetCase {
  const char* label;
  Preset preset;
  std::string input;
  std::string expected;  // bytes the output must hold
};

class TidyCharsets : public TidyFiles, public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(TidyCharsets, ReadsAndWritesInTheRightEncoding) {
  const CharsetCase& c = GetParam();
  CTidy tidy;
  // The messages are streamed only when the assertion fails, so they explain a non-zero result.
  ASSERT_EQ(Clean(tidy, c.preset, Write(c.input), Output()), 0) << tidy.Messages();
  const std::string out = ReadOutput();
  EXPECT_NE(out.find(c.expected), std::string::npos) << out;
}

const std::string kPage = "<html><head><title>T</title></head><body><p>caf\xC3\xA9</p></body></html>";

// The expected fragments tell a kept encoding from character references. Byte E9 is U+00E9,
// written as &#233;. Byte 93 must come out as &#8220;, the opening quote it stands for in
// Windows-1252, although the case name speaks of Latin-1. Bytes C4 E0 read as windows-1251 are
// U+0414 and U+0430, hence 1044 and 1072.
INSTANTIATE_TEST_SUITE_P(
    Encodings, TidyCharsets,
    ::testing::Values(
        CharsetCase{"Utf8MarkToXhtmlStaysUtf8", Preset::Xhtml, "\xEF\xBB\xBF" + kPage, "caf\xC3\xA9"},
        CharsetCase{"Utf8MarkToXmlIsAscii", Preset::HtmlToXml, "\xEF\xBB\xBF" + kPage, "caf&#233;"},
        CharsetCase{"ShiftJisMetaKeepsShiftJis", Preset::HtmlToXml,
                    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"
                    "</head><body><p>\x93\xFA\x96\x7B</p></body></html>",
                    "\x93\xFA\x96\x7B"},
        CharsetCase{"Windows1252ReadAsLatin1", Preset::HtmlToXml,
                    "<html><body><p>caf\xE9 \x93quoted\x94</p></body></html>", "caf&#233; &#8220;quoted&#8221;"},
        CharsetCase{"DeclaredWindows1251KeepsTheText", Preset::HtmlToXml,
                    "<html><head><meta http-equiv=\"content-type\" content=\"text/html;charset=windows-1251\">"
                    "</head><body><p>\xc4\xe0</p></body></html>",
                    "&#1044;&#1072;"}),
    [](const ::testing::TestParamInfo<CharsetCase>& info) { return info.param.label; });

TEST_F(TidyFiles, Utf16WithoutMarkIsReadInItsByteOrderAndWrittenWithMark) {
  CTidy tidy;
  // The a element is left open on purpose: finding "<a>text</a>" later proves that the input was
  // both decoded and repaired.
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><root><a>text</root>";
  ASSERT_EQ(tidy.CleanXml(Write(Utf16Le(xml)), Output()), 0);
  const std::string out = ReadOutput();
  ASSERT_GE(out.size(), 2u);
  // Either byte order is accepted in the output; the mark that is found selects the one used for
  // decoding.
  const bool le = out.substr(0, 2) == "\xFF\xFE", be = out.substr(0, 2) == "\xFE\xFF";
  ASSERT_TRUE(le || be) << "no byte-order mark";
  auto text = encoding::BytesToWide(out.data(), out.size(), le ? 1200 : 1201);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find(L"<a>text</a>"), std::wstring::npos) << win::Utf8FromWide(*text);
}

// Writes each wchar_t as a decimal reference, so U+0414 becomes "&#1044;".
std::string CharacterReferences(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += "&#" + std::to_string(static_cast<unsigned>(c)) + ";";
  return out;
}

// A file that cannot be opened reads as an empty string, so a missing fixture shows up only when
// the test's own checks fail.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TG_FIXTURES_DIR) + "/encoding/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pages in charsets Tidy has no decoder of its own for keep their text.
TEST_F(TidyFiles, LegacyCharsetsKeepTheirText) {
  struct Case {
    const char* file;
    const wchar_t* word;
  } cases[] = {
      {"koi8r.html", L"Каждое"},   {"windows1251.html", L"Каждое"}, {"iso8859_2.html", L"Każdego"},
      {"iso8859_7.html", L"Κάθε"}, {"gb18030.html", L"每天早上"},
  };
  for (const Case& c : cases) {
    CTidy tidy;
    ASSERT_EQ(tidy.CleanHtmlToXhtml(Write(ReadFixture(c.file)), Output()), 0) << c.file;
    const std::string out = ReadOutput();
    std::string expected;
    // ASCII letters are expected as they are and the rest as references: "Każdego" is searched for
    // as "Ka&#380;dego".
    for (wchar_t ch : std::wstring(c.word))
      expected += ch < 0x80 ? std::string(1, char(ch)) : CharacterReferences(std::wstring(1, ch));
    EXPECT_NE(out.find(expected), std::string::npos) << c.file << "\n" << out;
  }
}

TEST_F(TidyFiles, RepairsMalformedXml) {
  CTidy tidy;
  ASSERT_EQ(tidy.CleanXml(Write("<root><a>one<b>two</a></root>"), Output()), 0);
  const std::string out = ReadOutput();
  EXPECT_NE(out.find("<b>two</b>"), std::string::npos) << out;
}

TEST_F(TidyFiles, XhtmlPresetWritesXhtml) {
  CTidy tidy;
  ASSERT_EQ(tidy.CleanHtmlToXhtml(Write("<p>one<br>two<img src=a.png>"), Output()), 0);
  const std::string out = ReadOutput();
  EXPECT_NE(out.find("<?xml"), std::string::npos) << out;
  EXPECT_NE(out.find("<br />"), std::string::npos) << out;
  EXPECT_NE(out.find("alt=\"image\""), std::string::npos) << out;
}

TEST_F(TidyFiles, FailuresAreReported) {
  CTidy tidy;
  const std::wstring in = Write(kPage);
  EXPECT_EQ(tidy.CleanXml(L"", Output()), 1);
  EXPECT_EQ(tidy.CleanHtmlToXml(in, L""), 1);
  // Checked before the later calls, so it covers exactly the two with an empty path: neither may
  // leave an output file behind.
  EXPECT_FALSE(fs::exists(dir_ / "out.xml"));
  EXPECT_EQ(tidy.CleanHtmlToXhtml((dir_ / "missing.html").wstring(), Output()), 1);
  EXPECT_EQ(tidy.CleanHtmlToXml(in, (dir_ / "no" / "such" / "folder.xml").wstring()), 1);
  EXPECT_EQ(tidy.CleanHtmlToXhtml(dir_.wstring(), Output()), 1);
}

// The result is in lower case, loses the blanks around the equals sign and stops at the next
// semicolon. A missing parameter and an empty one both give an empty string.
TEST(TidyCharsetParameter, TakesTheCharsetOfAContentType) {
  struct Case {
    const wchar_t* value;
    const char* charset;
  } cases[] = {
      {L"text/html; charset=UTF-8", "utf-8"},
      {L"text/html; charset = utf-8", "utf-8"},
      {L"text/html;charset=Shift_JIS;level=1", "shift_jis"},
      {L"text/html; charset=", ""},
      {L"text/html", ""},
      {L"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CTidy::GetCharsetParameter(c.value), c.charset) << c.value;
}

}  // namespace
