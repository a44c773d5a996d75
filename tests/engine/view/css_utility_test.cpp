/*
 * Checks the style sheet model: text is parsed into rule sets, selectors and tokens, and written
 * back in one normal form. Most cases compare the written text, since a parsing mistake shows up
 * there; others look at token kinds, the parts of a simple selector and the copying of selectors
 * between rule sets. The file tests read the same sheet in three encodings and save it again. A
 * larger sheet is written, parsed and written once more to show that the normal form no longer
 * changes.
 */
#include "engine/view/css_utility.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/text_functions.h"

namespace {

namespace fs = std::filesystem;

std::wstring Written(const std::string& css) {
  CCSSUtility sheet;
  EXPECT_EQ(sheet.ParseText(css), 0);
  return sheet.GetText();
}

// Kinds of the tokens of the only selector of a one-rule sheet.
std::vector<int> TokenKinds(const std::string& selector) {
  // Only the integer kinds are kept, so the result does not depend on the parsed selector after
  // the return.
  std::vector<int> kinds;
  auto parsed = CCSSUtility::ParseSelectorText(ToWide(selector));
  for (auto* token : parsed->GetTokens()) kinds.push_back(token->GetKind());
  return kinds;
}

struct WriteCase {
  const char* css;
  const wchar_t* written;
};

class CssWriting : public ::testing::TestWithParam<WriteCase> {};

TEST_P(CssWriting, WritesTheSheetBack) { EXPECT_EQ(Written(GetParam().css), GetParam().written); }

// Written selectors follow a fixed order of parts: name, id, classes, pseudo-class, attributes. So
// a.one.two#main:hover[href] comes back as a#main.one.two:hover[href], and a selector that starts
// with a class or id gains a leading *. Comments between selectors are dropped, but one inside a
// declaration block stays, because the block is carried as text.
INSTANTIATE_TEST_SUITE_P(
    Sheets, CssWriting,
    ::testing::Values(
        WriteCase{"h1 , h2 {color:red}", L"h1, h2 {color:red}\r\n\r\n"},
        WriteCase{"div  >  p+a  b {}", L"div > p + a b {}\r\n\r\n"},
        WriteCase{"a.one.two#main:hover[href] {}", L"a#main.one.two:hover[href] {}\r\n\r\n"},
        WriteCase{".note {} #x {} * {}", L"*.note {}\r\n\r\n*#x {}\r\n\r\n* {}\r\n\r\n"},
        WriteCase{"a[title='x > y'] {}", L"a[title='x > y'] {}\r\n\r\n"},
        WriteCase{"a[title=\"it's, {}\"] {x:y}", L"a[title=\"it's, {}\"] {x:y}\r\n\r\n"},
        WriteCase{"@import url(x.css); p {}", L"@import url(x.css);\r\n\r\np {}\r\n\r\n"},
        WriteCase{"/* head */ p {a:b} /*mid*/ q/*x*/.b {c:d /* in */}", L"p {a:b}\r\n\r\nq.b {c:d /* in */}\r\n\r\n"},
        WriteCase{"a /*x*/ b {}", L"a  b {}\r\n\r\n"},
        // A conditional group keeps its block and every rule after it.
        WriteCase{"@media screen { p { color: red; } h1 {x:y} } div {a:b}",
                  L"@media screen {\r\np { color: red; }\r\n\r\nh1 {x:y}\r\n\r\n}\r\n\r\ndiv {a:b}\r\n\r\n"},
        // Other at-rules with a block are carried whole and swallow nothing.
        WriteCase{"@font-face { font-family: X; src: url(x.ttf); } p {}",
                  L"@font-face { font-family: X; src: url(x.ttf); }\r\n\r\np {}\r\n\r\n"},
        WriteCase{"@page :first { margin: 1in; } @charset \"utf-8\"; p{}",
                  L"@page :first { margin: 1in; }\r\n\r\n@charset \"utf-8\";\r\n\r\np {}\r\n\r\n"},
        WriteCase{"li:nth-child(2n+1) {}", L"li:nth-child(2n+1) {}\r\n\r\n"},
        WriteCase{"p:not(.a, .b) > span {}", L"p:not(.a, .b) > span {}\r\n\r\n"},
        WriteCase{"::selection {} p::first-line {}", L"::selection {}\r\n\r\np::first-line {}\r\n\r\n"},
        WriteCase{"a:hover:focus {}", L"a:hover:focus {}\r\n\r\n"},
        // A pseudo-element must stay last.
        WriteCase{"a[x]::before {}", L"a[x]::before {}\r\n\r\n"}, WriteCase{"a[x]:hover {}", L"a:hover[x] {}\r\n\r\n"},
        WriteCase{"p ~ span {}", L"p ~ span {}\r\n\r\n"}, WriteCase{".md\\:flex {}", L"*.md\\:flex {}\r\n\r\n"},
        WriteCase{"p.café, h1.日本 {}", L"p.café, h1.日本 {}\r\n\r\n"},
        // A stray closing brace drops only the broken statement.
        WriteCase{"p {} q } r {}", L"p {}\r\n\r\nr {}\r\n\r\n"}, WriteCase{"p {} q {", L"p {}\r\n\r\n"},
        WriteCase{"   \n\t ", L""}));

TEST(CssTokens, CombinatorsAndSimpleSelectorsComeApart) {
  using T = CSSRuleTokenBase;
  struct Case {
    const char* selector;
    std::vector<int> kinds;
  } cases[] = {
      {"div  >  p+a  b",
       {T::kElement, T::kChild, T::kElement, T::kAdjacentSibling, T::kElement, T::kDescendant, T::kElement}},
      {"a /*x*/ b", {T::kElement, T::kDescendant, T::kElement, T::kDescendant, T::kElement}},
      {"li:nth-child(2n+1)", {T::kElement}},
      {"[title='x > y']", {T::kWildcard}},
      {"*", {T::kWildcard}},
  };
  for (const auto& c : cases) EXPECT_EQ(TokenKinds(c.selector), c.kinds) << c.selector;
}

TEST(CssTokens, PartsOfASimpleSelector) {
  auto selector = CCSSUtility::ParseSelectorText(L"a.one.two#main:hover[href][x='1']");
  // The cast holds only because the first token is a simple selector; a combinator token has no
  // such parts. The getters differ in what they keep: classes come with their dots and attributes
  // with their brackets, but id and pseudo come without # and colon.
  auto* token = static_cast<CSSRuleTokenElementBase*>(selector->GetTokens().at(0));
  EXPECT_EQ(token->GetElementName(), L"a");
  EXPECT_EQ(token->GetClass(), L".one.two");
  EXPECT_EQ(token->GetId(), L"main");
  EXPECT_EQ(token->GetPseudo(), L"hover");
  EXPECT_EQ(token->GetAttribute(), L"[href][x='1']");
}

TEST(CssModel, CopiesAreDeepAndExclusionLeavesOutRuleSets) {
  CCSSUtility sheet;
  sheet.AddExcludedElement(L"body");
  // An empty name must exclude nothing; the * rule below still has to be written.
  sheet.AddExcludedElement(L"");
  ASSERT_EQ(sheet.ParseText("html, body {margin:0} * {a:b} p {c:d} @media print { body {x:y} em {z:w} }"), 0);
  // One excluded selector drops its whole rule set, so html goes along with body. Exclusion
  // reaches into the @media block too.
  EXPECT_EQ(sheet.GetText(), L"* {a:b}\r\n\r\np {c:d}\r\n\r\n@media print {\r\nem {z:w}\r\n\r\n}\r\n\r\n");
  // Exclusion affects writing only. The model still holds all five rule sets, counting the two
  // inside @media, and their 2 + 1 + 1 + 1 + 1 = 6 selectors.
  ASSERT_EQ(sheet.GetRuleSets().size(), 5u);
  ASSERT_EQ(sheet.GetAllSelectors().size(), 6u);

  // Index 2 is p {c:d}, as the excluded first rule set still takes a place. Its declarations must
  // survive the change of selectors.
  auto* ruleSet = sheet.GetRuleSets()[2];
  auto source = CCSSUtility::ParseRuleSetText(L"div.a > span, em");
  ruleSet->SetSelectors(source->GetSelectors());
  source.reset();  // the rule set must hold copies
  EXPECT_EQ(ruleSet->GetText(), L"div.a > span, em {c:d}\r\n");
  // Fetched after SetSelectors, which replaced the selectors the rule set had before.
  auto* selector = ruleSet->GetSelectors()[0];
  // The argument is the list being replaced, so the copies must be made before the old tokens are
  // cleared, or the selector would come out empty.
  selector->SetTokens(selector->GetTokens());  // replacing by its own tokens
  EXPECT_EQ(selector->GetText(), L"div.a > span");
}

TEST(CssModel, FailedLoadsKeepTheSheet) {
  CCSSUtility sheet;
  // The sheet needs content first, so that a failed load has something it could destroy.
  ASSERT_EQ(sheet.ParseText("p {}"), 0);
  EXPECT_EQ(sheet.ParseText(""), 1);
  EXPECT_EQ(sheet.LoadFile(L""), 1);
  EXPECT_EQ(sheet.LoadFile(L"/nonexistent/x.css"), 1);
  EXPECT_EQ(sheet.GetText(), L"p {}\r\n\r\n");
}

class CssFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tg_css_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = fs::path(pattern) / "ŝtilo";
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_.parent_path()); }
  std::wstring Path(const std::string& name) const { return ToWide((dir_ / name).string()); }
  std::wstring Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return Path(name);
  }
  fs::path dir_;
};

// Writes a byte-order mark and then two bytes per character, so it suits only characters below
// U+10000; higher bits are cut off. The letter é (U+00E9) becomes E9 00 in little-endian order and
// 00 E9 in big-endian order.
std::string Utf16(const std::wstring& text, bool little) {
  std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
  for (wchar_t c : text) {
    char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>((c >> 8) & 0xFF);
    bytes += little ? std::string{lo, hi} : std::string{hi, lo};
  }
  return bytes;
}

TEST_F(CssFiles, Utf16AndUtf8FilesReadAlike) {
  const std::wstring css = L"p.ñandú > em {content:\"é\"}\n@media print { h1 {} }";
  CCSSUtility utf8, le, be;
  // The three mark bytes must not end up in the first selector, which has to read as p.
  ASSERT_EQ(utf8.LoadFile(Write("a.css", "\xEF\xBB\xBF" + ToNarrow(css))), 0);
  ASSERT_EQ(le.LoadFile(Write("b.css", Utf16(css, true))), 0);
  ASSERT_EQ(be.LoadFile(Write("c.css", Utf16(css, false))), 0);
  EXPECT_EQ(utf8.GetText(), L"p.ñandú > em {content:\"é\"}\r\n\r\n@media print {\r\nh1 {}\r\n\r\n}\r\n\r\n");
  EXPECT_EQ(le.GetText(), utf8.GetText());
  EXPECT_EQ(be.GetText(), utf8.GetText());
}

TEST_F(CssFiles, SavesEveryByteOfNonAsciiText) {
  CCSSUtility sheet;
  ASSERT_EQ(sheet.ParseText("h1.日本語 {font-family:\"Noto Serif CJK\"}"), 0);
  ASSERT_EQ(sheet.SaveToFile(Path("out.css")), 0);
  std::ifstream in(dir_ / "out.css", std::ios::binary);
  // The extra parentheses keep this from being read as a function declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file holds the converted text and nothing else, with no mark in front. The three
  // characters 日本語 take nine bytes, so a writer that used the character count as the length would
  // lose the end of the sheet.
  EXPECT_EQ(bytes, ToNarrow(sheet.GetText()));
  // Saving does not create a missing folder; it fails.
  EXPECT_EQ(sheet.SaveToFile(Path("missing/out.css")), 1);
  CCSSUtility empty;
  // An empty file loads with 0, unlike the empty string given to ParseText, which returns 1.
  EXPECT_EQ(empty.LoadFile(Write("empty.css", "")), 0);
  EXPECT_TRUE(empty.IsEmpty());
}

// A style sheet of the kind books carry, written back and parsed again: the second pass
// must give the same text.
TEST(CssRoundTrip, RealWorldSheetIsStable) {
  // The raw string needs its own delimiter, because the sheet contains a closing parenthesis
  // followed by a quote, which would end a plain one.
  const char* sheet = R"css(@charset "UTF-8";
@namespace epub "http://www.idpf.org/2007/ops";
@import url("fonts.css") screen;
/* Body text */
html, body { margin: 0; padding: 0 }
body { font-family: "Georgia", serif; line-height: 1.4; }
p + p { text-indent: 1.5em; }
h1 ~ p:first-of-type::first-letter { float: left; font-size: 3em; }
a[href^="http://"]::after { content: " (" attr(href) ")"; }
table > tbody > tr:nth-child(2n+1) td { background: #eee; }
section[epub|type~="chapter"] > h2 { page-break-before: always; }
@font-face { font-family: "Libre"; src: url(../fonts/libre.otf) format("opentype"); }
@media screen and (max-width: 600px) {
  body { font-size: 90%; }
  .sidebar, aside { display: none; }
}
@supports (display: grid) { .grid { display: grid; } }
@page { margin: 5%; }
::selection { background: yellow; }
li:not(:last-child)::marker { color: gray }
)css";
  CCSSUtility first;
  ASSERT_EQ(first.ParseText(sheet), 0);
  std::wstring once = first.GetText();
  // Each piece is given in its written form: .sidebar gains its *, while ::selection must follow
  // the line end directly, without one.
  for (const wchar_t* kept :
       {L"@charset \"UTF-8\";", L"@import url(\"fonts.css\") screen;", L"tr:nth-child(2n+1) td", L"\r\n::selection {",
        L"@media screen and (max-width: 600px) {", L"*.sidebar, aside {", L"@supports (display: grid) {",
        L"src: url(../fonts/libre.otf)", L"a[href^=\"http://\"]::after", L"li:not(:last-child)::marker",
        L"h1 ~ p:first-of-type::first-letter"})
    EXPECT_NE(once.find(kept), std::wstring::npos) << ToNarrow(kept);
  CCSSUtility second;
  ASSERT_EQ(second.ParseText(ToNarrow(once)), 0);
  EXPECT_EQ(second.GetText(), once);
  // Rules inside @media and @supports count, @font-face and @page do not: 8 before the @media
  // block, 3 in it, 1 in @supports and 2 after it.
  EXPECT_EQ(second.GetAllSelectors().size(), 14u);
}

}  // namespace
