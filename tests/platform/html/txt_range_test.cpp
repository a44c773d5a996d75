// Text ranges: rendered text, unit moves, end points and parent elements.
#include <gtest/gtest.h>

#include "platform/html/document.h"
#include "platform/html/txt_range.h"
#include "search_walks.h"

namespace {

using html::EndPoints;
using html::TextUnit;
using html::TxtRange;

using search_walks::Load;

// Loads small pages from markup strings, lays ranges over them and checks the text read back, the
// counts that moves return, the order of end points and the parent elements. Rendered text and
// unit moves are driven by tables whose rows become tests of their own. The move tests mostly
// collapse the body's range to its start and let its end grow, so that text() shows what was
// passed. The last test needs a layout provider and puts in a fake one.
struct TextCase {
  const char* name;
  std::wstring markup;
  std::wstring text;
};

// GoogleTest finds this by argument lookup and prints the case's name on a failure; without it the
// struct would be shown as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class HtmlRenderedText : public testing::TestWithParam<TextCase> {};

TEST_P(HtmlRenderedText, BodyRangeReadsAsRendered) {
  EXPECT_EQ(Load(GetParam().markup)->createTextRange().text(), GetParam().text);
}

// Breaks between blocks stand only between texts, so the last block adds none, while a br gives
// its own even at the end: a, br, b, br reads as "a\r\nb\r\n". Plain blanks collapse to one, but
// two non-breaking spaces stay two.
const TextCase kTextCases[] = {
    {"BlocksReadAsLineBreaks", L"<h1>Head</h1><p>One</p><div><p>Two</p></div>", L"Head\r\nOne\r\nTwo"},
    {"EmptyBlocksAddNothing", L"<p>One</p><p></p><div> </div><p>Two</p>", L"One\r\nTwo"},
    {"WhiteSpaceCollapses", L"<p>  a \n\t b  <b> c </b> d </p>", L"a b c d"},
    {"LineBreakElement", L"<p>a<br>b<br></p>", L"a\r\nb\r\n"},
    {"PreformattedKeepsSpacing", L"<pre>a  b\nc</pre>", L"a  b\r\nc"},
    {"NonBreakingSpaceReadsAsBlank", L"<p>a&nbsp;&nbsp;b</p>", L"a  b"},
    {"HiddenContent", L"<head><style>x</style></head><body><script>s</script><p>v<noscript>n</noscript></p></body>",
     L"v"},
    {"PicturesReadAsNothing", L"<p>a<img alt=\"x\">b</p>", L"ab"},
    {"ObjectFallbackIsNotText", L"<p>a<object data=\"x.svg\">fallback</object>b</p>", L"ab"},
    {"Entities", L"<p>&lt;tag&gt; &amp; &#x4E2D;&#25991;</p>", L"<tag> & 中文"},
};

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlRenderedText, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(HtmlTxtRange, CharacterMovesCrossBlockBoundariesWithoutText) {
  auto doc = Load(L"<p>ab</p><p>cd</p>");
  TxtRange range = doc->createTextRange();
  range.collapse(true);
  // Four letters take five steps: the third carries the end into the second paragraph and leaves
  // the text at "ab". The line break shows only once a letter after it is in the range.
  const std::wstring expected[] = {L"a", L"ab", L"ab", L"ab\r\nc", L"ab\r\ncd"};
  for (const std::wstring& text : expected) {
    EXPECT_EQ(range.moveEnd(TextUnit::Character, 1), 1);
    EXPECT_EQ(range.text(), text);
  }
  // Nothing is left to pass, so the count is 0. The way back, asked for 100 steps, makes just the
  // same five.
  EXPECT_EQ(range.moveEnd(TextUnit::Character, 1), 0);
  EXPECT_EQ(range.moveEnd(L"character", -100), -5);
  EXPECT_EQ(range.text(), L"");
  // Backwards the same steps, from the end.
  TxtRange back = doc->createTextRange();
  back.collapse(false);
  // The third step is again the one over the block boundary, with no change to the text.
  const std::wstring backwards[] = {L"d", L"cd", L"cd", L"b\r\ncd"};
  for (const std::wstring& text : backwards) {
    EXPECT_EQ(back.moveStart(TextUnit::Character, -1), -1);
    EXPECT_EQ(back.text(), text);
  }
}

TEST(HtmlTxtRange, TextLengthAndCharactersAgreeWithTheText) {
  // Every range between two positions, over blocks, breaks, pictures and characters beyond
  // the basic plane.
  auto doc = Load(L"<h1>Hé</h1><p>a<img>b<br>c\U0001F600</p><div><p></p>d<input>.</div>");
  // Both ends run up to and including MarkupEnd(), so collapsed ranges and the one over the whole
  // markup are tried too, as are positions inside tags.
  for (long start = 0; start <= doc->MarkupEnd(); ++start) {
    for (long end = start; end <= doc->MarkupEnd(); ++end) {
      const TxtRange range(doc, start, end);
      const std::wstring text = range.text();
      ASSERT_EQ(range.textLength(), text.size()) << start << ".." << end;
      // The index goes one past the last character on purpose: there textCharAt must give the null
      // character.
      for (std::size_t i = 0; i <= text.size(); ++i)
        ASSERT_EQ(range.textCharAt(i), i < text.size() ? text[i] : L'\0') << start << ".." << end << " at " << i;
    }
  }
}

TEST(HtmlTxtRange, AHiddenInputTakesNoCharacterStep) {
  // The type is written in capitals, so the hidden input is known whatever the case of its value.
  // Were it counted, the move below would return 5.
  auto doc = Load(L"<p>a<input type=\"HIDDEN\" value=\"x\">b<input value=\"y\">c</p>");
  TxtRange range = doc->createTextRange();
  range.collapse(true);
  // a, b, the shown input, c.
  EXPECT_EQ(range.moveEnd(TextUnit::Character, 100), 4);
}

TEST(HtmlTxtRange, InlineTagsAreNotUnits) {
  auto doc = Load(L"<p>a<b><i>b</i></b>c</p>");
  TxtRange range = doc->createTextRange();
  range.collapse(true);
  // Three steps pass three letters although four tags lie between them; a stop at a tag would
  // leave the text short of "abc".
  EXPECT_EQ(range.moveEnd(TextUnit::Character, 3), 3);
  EXPECT_EQ(range.text(), L"abc");
}

struct MoveCase {
  const char* name;
  TextUnit unit;
  long count;
  std::wstring expected;  // text from the body start to the moved end
  // Units really moved, less than count when the text ends first.
  long moved;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class HtmlUnitMoves : public testing::TestWithParam<MoveCase> {};

TEST_P(HtmlUnitMoves, EndMovesByUnits) {
  auto doc = Load(L"<p>Hello, big world. Next one?</p><p>Last part</p>");
  const MoveCase& c = GetParam();
  TxtRange range = doc->createTextRange();
  range.collapse(true);
  EXPECT_EQ(range.moveEnd(c.unit, c.count), c.moved);
  EXPECT_EQ(range.text(), c.expected);
}

// Punctuation is a word of its own and blanks belong to the word before them. The ten words are
// "Hello", ", ", "big ", "world", ". ", "Next ", "one", "?", "Last " and "part", so asking for 100
// moves 10. A sentence ends at its block even without a full stop, which makes three.
const MoveCase kMoveCases[] = {
    {"OneWord", TextUnit::Word, 1, L"Hello", 1},
    {"WordsTakeTheirBlanks", TextUnit::Word, 3, L"Hello, big ", 3},
    {"WordsRunOverBlocks", TextUnit::Word, 9, L"Hello, big world. Next one?\r\nLast ", 9},
    {"WordsStopAtTheEnd", TextUnit::Word, 100, L"Hello, big world. Next one?\r\nLast part", 10},
    {"OneSentence", TextUnit::Sentence, 1, L"Hello, big world. ", 1},
    {"SentencesEndAtBlocks", TextUnit::Sentence, 2, L"Hello, big world. Next one?", 2},
    {"SentencesStopAtTheEnd", TextUnit::Sentence, 10, L"Hello, big world. Next one?\r\nLast part", 3},
    {"WholeText", TextUnit::TextEdit, 1, L"Hello, big world. Next one?\r\nLast part", 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, HtmlUnitMoves, testing::ValuesIn(kMoveCases),
                         [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST(HtmlTxtRange, StartMovesAndExpand) {
  auto doc = Load(L"<p>Hello, big world. Next one?</p>");
  TxtRange range = doc->createTextRange();
  // The found "i" lies in the middle of a word, so expanding must move both ends outwards. Each
  // check below works on a copy and leaves this range as it is.
  ASSERT_TRUE(range.findText(L"i"));  // inside "big"
  TxtRange word = range;
  EXPECT_TRUE(word.expand(TextUnit::Word));
  EXPECT_EQ(word.text(), L"big ");
  TxtRange sentence = range;
  EXPECT_TRUE(sentence.expand(L"sentence"));
  EXPECT_EQ(sentence.text(), L"Hello, big world. ");
  TxtRange collapsed = range;
  collapsed.collapse(true);
  EXPECT_TRUE(collapsed.expand(TextUnit::Character));
  EXPECT_EQ(collapsed.text(), L"i");

  TxtRange start = range;
  start.collapse(true);
  start.setEndPoint(EndPoints::EndToEnd, doc->createTextRange());
  // From inside "big " the rest of the word counts as one whole unit, so the start lands on
  // "world".
  EXPECT_EQ(start.moveStart(TextUnit::Word, 1), 1);
  EXPECT_EQ(start.text(), L"world. Next one?");
  // Back over "big " and then ", ", which is a unit too.
  EXPECT_EQ(start.moveStart(TextUnit::Word, -2), -2);
  EXPECT_EQ(start.text(), L", big world. Next one?");

  TxtRange moved = range;
  // move() leaves the range collapsed, unlike moveStart and moveEnd, which shift one end.
  EXPECT_EQ(moved.move(TextUnit::Word, 1), 1);
  EXPECT_TRUE(moved.IsCollapsed());
  // An unknown unit name is answered with 0 or false and is no error.
  EXPECT_EQ(moved.move(L"no such unit", 1), 0);
  EXPECT_FALSE(moved.expand(L"no such unit"));
}

TEST(HtmlTxtRange, WordsAndSentencesInOtherScripts) {
  auto doc =
      Load(L"<html lang=\"th\"><body><p>สวัสดีครับ</p><p lang=\"ja\">今日は晴れです。明日は雨です。</p></body></html>");
  TxtRange range = doc->createTextRange();
  range.collapse(true);
  // Thai puts no blanks between words, so the first word must end inside an unbroken run of
  // letters.
  EXPECT_EQ(range.moveEnd(TextUnit::Word, 1), 1);
  EXPECT_EQ(range.text(), L"สวัสดี");
  TxtRange japanese = doc->createTextRange();
  ASSERT_TRUE(japanese.findText(L"今日"));
  japanese.collapse(true);
  EXPECT_EQ(japanese.moveEnd(TextUnit::Sentence, 1), 1);
  EXPECT_EQ(japanese.text(), L"今日は晴れです。");
}

struct EndPointCase {
  EndPoints how;
  std::wstring name;
  int compared;       // a compared with b
  std::wstring text;  // a after setting its end point from b
};

TEST(HtmlTxtRange, EndPointsInAllFourKinds) {
  auto doc = Load(L"<p>0123456789</p>");
  TxtRange body = doc->createTextRange();
  TxtRange a = body, b = body;
  ASSERT_TRUE(a.findText(L"2345"));
  ASSERT_TRUE(b.findText(L"456789"));
  // The first word of a kind names the end point of a, the second that of b. Here a covers digits
  // 2 to 5 and b covers 4 to 9. EndToStart compares a's end, after 5, with b's start, before 4,
  // giving 1; setting it cuts a to "23".
  const EndPointCase cases[] = {
      {EndPoints::StartToStart, L"StartToStart", -1, L"45"},
      {EndPoints::StartToEnd, L"StartToEnd", -1, L""},
      {EndPoints::EndToStart, L"EndToStart", 1, L"23"},
      {EndPoints::EndToEnd, L"EndToEnd", -1, L"23456789"},
  };
  for (const EndPointCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(a.compareEndPoints(c.how, b), c.compared);
    EXPECT_EQ(a.compareEndPoints(c.name, b), c.compared);
    TxtRange set = a;
    ASSERT_TRUE(set.setEndPoint(c.name, b));
    EXPECT_EQ(set.text(), c.text);
    // StartToEnd puts a's start behind its own end; the range must then collapse and not stay
    // reversed.
    EXPECT_LE(set.start(), set.end());
  }
  EXPECT_FALSE(a.compareEndPoints(L"Sideways", b).has_value());
  EXPECT_FALSE(a.setEndPoint(L"Sideways", b));
  EXPECT_TRUE(body.inRange(a));
  EXPECT_FALSE(a.inRange(b));
  EXPECT_TRUE(a.inRange(a));
  // The same markup gives the same positions, yet ranges of different documents neither contain
  // each other nor compare.
  auto other = Load(L"<p>0123456789</p>");
  EXPECT_FALSE(other->createTextRange().inRange(a));
  EXPECT_FALSE(a.compareEndPoints(L"StartToStart", other->createTextRange()).has_value());
}

TEST(HtmlTxtRange, ParentElement) {
  auto doc = Load(
      L"<body><p id=\"p1\">plain <b id=\"b\">bold <i id=\"i\">both</i></b> <img id=\"img\" alt=\"x\"></p>"
      L"<p id=\"p2\">two</p></body>");
  struct Case {
    const wchar_t* find;
    bool collapseToStart;
    const wchar_t* parent;
  };
  // The parent is the innermost element holding the whole range: "plain bold" begins outside the b
  // element and so gives p1. A range collapsed before "bold" still belongs to b.
  const Case cases[] = {{L"both", false, L"i"},
                        {L"bold both", false, L"b"},
                        {L"plain bold", false, L"p1"},
                        {L"bold", true, L"b"},
                        {L"two", false, L"p2"}};
  for (const Case& c : cases) {
    TxtRange range = doc->createTextRange();
    ASSERT_TRUE(range.findText(c.find));
    if (c.collapseToStart) range.collapse(true);
    ASSERT_NE(range.parentElement(), nullptr);
    EXPECT_EQ(range.parentElement()->id(), c.parent) << testing::PrintToString(std::wstring(c.find));
  }
  TxtRange picture = doc->createTextRange();
  ASSERT_TRUE(picture.moveToElementText(doc->getElementById(L"img")));
  EXPECT_EQ(picture.parentElement()->id(), L"img");
  TxtRange across = doc->createTextRange();
  ASSERT_TRUE(across.findText(L"plain"));
  TxtRange two = doc->createTextRange();
  ASSERT_TRUE(two.findText(L"two"));
  // The range now runs from the first paragraph into the second, and only the body holds both.
  across.setEndPoint(EndPoints::EndToEnd, two);
  EXPECT_EQ(across.parentElement(), doc->body());
  TxtRange element = doc->createTextRange();
  ASSERT_TRUE(element.moveToElementText(doc->getElementById(L"b")));
  EXPECT_EQ(element.text(), L"bold both");
  EXPECT_EQ(element.parentElement()->id(), L"b");
  EXPECT_FALSE(element.moveToElementText(nullptr));
  // The new element was never put into the page, so it has no place for a range to take.
  EXPECT_FALSE(element.moveToElementText(doc->createElement(L"p")));
}

// Answers from its arguments, so a test can tell what was passed on: a point's x is its text
// position, and a rectangle's left and right are the range's start and end.
class FakeLayout : public html::LayoutProvider {
 public:
  std::optional<html::LineInfo> GetLineInfo(long) override { return html::LineInfo{1, 2, 3, 4}; }
  std::optional<html::LayoutRect> GetBoundingClientRect(long start, long end) override {
    return html::LayoutRect{start, 0, end, 10};
  }
  std::optional<long> PositionFromPoint(long x, long) override { return x; }
  html::Element* ElementFromPoint(long, long) override { return element; }
  std::optional<html::ElementMetrics> GetElementMetrics(const html::Element&) override {
    return html::ElementMetrics{};
  }
  html::Element* element = nullptr;
};

TEST(HtmlTxtRange, LayoutQuestionsNeedAView) {
  auto doc = Load(L"<p id=\"p\">text</p>");
  TxtRange range = doc->createTextRange();
  // With no provider set, each layout question is answered with false, null or no value.
  EXPECT_FALSE(range.moveToPoint(5, 5));
  EXPECT_FALSE(range.getBoundingClientRect().has_value());
  EXPECT_EQ(doc->elementFromPoint(1, 1), nullptr);
  EXPECT_FALSE(doc->GetLineInfo(3).has_value());
  EXPECT_FALSE(doc->GetElementMetrics(*doc->body()).has_value());

  FakeLayout layout;
  layout.element = doc->getElementById(L"p");
  doc->SetLayoutProvider(&layout);
  EXPECT_TRUE(range.moveToPoint(6, 0));
  EXPECT_EQ(range.start(), 6);
  EXPECT_TRUE(range.IsCollapsed());
  ASSERT_TRUE(range.getBoundingClientRect().has_value());
  // The range is collapsed at 6, and the fake hands its start back as the left edge.
  EXPECT_EQ(range.getBoundingClientRect()->left, 6);
  EXPECT_EQ(doc->elementFromPoint(1, 1), layout.element);
  EXPECT_EQ(doc->GetLineInfo(0)->textHeight, 4);
  // The layout is declared after the document and destroyed before it, so the document must not
  // keep the pointer.
  doc->SetLayoutProvider(nullptr);
}

}  // namespace
