// The sentence reader's walks over documents of many shapes.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/html/document.h"
#include "reader_walks.h"

namespace {

using reader_walks::Load;

// sentences are the trimmed texts in forward order. Where backwardsToo is false, the backward test
// is skipped for that case.
struct ReadingCase {
  const char* name;
  std::wstring markup;
  std::vector<std::wstring> sentences;
  bool backwardsToo;
};

void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }

class HtmlSentenceReading : public testing::TestWithParam<ReadingCase> {};

TEST_P(HtmlSentenceReading, ForwardReadsTheExpectedSentences) {
  const ReadingCase& c = GetParam();
  EXPECT_EQ(reader_walks::ReadAll(Load(c.markup)), c.sentences);
}

// The forward list reversed is the expectation, so both walks must cut the text at the same
// places.
TEST_P(HtmlSentenceReading, BackwardReadsTheSameSentencesInReverse) {
  const ReadingCase& c = GetParam();
  if (!c.backwardsToo) GTEST_SKIP() << "backward reading differs by design here";
  std::vector<std::wstring> expected = c.sentences;
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(reader_walks::ReadAllBackwards(Load(c.markup)), expected);
}

// Some cases turn on a single rule of the reader: the dot in "3.14" has a digit behind it and does
// not end the sentence, while the one in "Dr. " has a blank and does. The picture text "A cat  "
// loses its trailing blanks, and a page of blanks and end marks alone yields no sentence at all.
const ReadingCase kReadingCases[] = {
    {"PointInsideNumber", L"<p>It costs 3.14 dollars. Next</p>", {L"It costs 3.14 dollars.", L"Next"}, true},
    {"AbbreviationEndsSentence", L"<p>Dr. Smith came.</p>", {L"Dr.", L"Smith came."}, true},
    {"HeadingWithoutPunctuation", L"<h1>Chapter one</h1><p>It begins here.</p>",
     {L"Chapter one", L"It begins here."}, true},
    {"LastSentenceWithoutPunctuation", L"<p>First. Last words</p>", {L"First.", L"Last words"}, true},
    {"ImageBetweenSentences", L"<p>Before it.<img src=\"c.png\" alt=\"A cat  \"> After it.</p>",
     {L"Before it.", L"A cat", L"After it."}, true},
    {"ImageWithoutAlt", L"<p>Text <img src=\"c.png\"> more.</p>", {L"Text", L"image. no text.", L"more."}, false},
    {"SvgObjectReadThroughAlt", L"<p>See.</p><object data=\"chart.SVG\" alt=\"Chart\"></object><p>Done.</p>",
     {L"See.", L"Chart", L"Done."}, true},
    {"NestedInlineElements", L"<p>Some <b>bold <i>and italic</i></b> text. More <span>here</span>.</p>",
     {L"Some bold and italic text.", L"More here."}, true},
    {"NonLatinText", L"<p>Привет мир. Второе предложение!</p><p>Ελληνικά εδώ.</p>",
     {L"Привет мир.", L"Второе предложение!", L"Ελληνικά εδώ."}, true},
    {"EmptyElementsAreSkipped", L"<p></p><div><span></span></div><p>Only this.</p><p> </p>", {L"Only this."}, true},
    {"MalformedMarkup", L"<p>Unclosed <b>bold<p>Next para.</i></div>", {L"Unclosed bold", L"Next para."}, true},
    {"LineBreakEndsSentence", L"<p>Line one<br>Line two</p>", {L"Line one", L"Line two"}, true},
    {"ListItems", L"<ul><li>Apples</li><li>Pears</li></ul>", {L"Apples", L"Pears"}, true},
    {"WhiteSpaceCollapsed", L"<p>  Spaced \n   out\t text.  </p>", {L"Spaced out text."}, true},
    {"ScriptAndStyleAreNotText", L"<head><title>T</title><style>p{}</style></head><body><script>x=1;</script><p>Shown.</p></body>",
     {L"Shown."}, true},
    {"OnlyBlanksAndSentenceEnds", L"<p> . ! </p><p>?</p>", {}, false},
    {"EmptyBody", L"<body></body>", {}, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, HtmlSentenceReading, testing::ValuesIn(kReadingCases),
                         [](const testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

TEST(HtmlSentenceReader, StopsAtBothEndsOfTheDocument) {
  reader_walks::SentenceReader reader(Load(L"<p>One. Two.</p>"));
  ASSERT_EQ(reader.GoToFirstSentence(), 0);
  // The first sentence starts where the document's text does, so the backward walk can neither
  // move nor gather text; it sets stopSent and returns 1.
  EXPECT_EQ(reader.GoToPreviousSentence(), 1);
  EXPECT_TRUE(reader.stopSent);

  ASSERT_EQ(reader.GoToLastSentence(), 0);
  // A backward walk keeps the blank before the sentence, where the forward walk would have trimmed
  // a trailing one.
  EXPECT_EQ(reader.lastText, L" Two.");
  EXPECT_EQ(reader.GoToNextSentence(), 1);
  // GoToNextSentence returns 1 at the document's end without touching stopSent, which is still
  // false from the sentence read before.
  EXPECT_FALSE(reader.stopSent);
}

// The first walk reads "A." and stops short of the picture. The second meets the picture with no
// text gathered and takes over the picture's own range, so the parent element of sentence is the
// img itself.
TEST(HtmlSentenceReader, ImageSentenceRangeIsThePicture) {
  auto doc = Load(L"<p>A.<img id=\"pic\" alt=\"Pic\">B.</p>");
  reader_walks::SentenceReader reader(doc);
  ASSERT_EQ(reader.GoToFirstSentence(), 0);
  ASSERT_EQ(reader.GoToNextSentence(), 0);
  ASSERT_EQ(reader.lastText, L"Pic");
  ASSERT_TRUE(reader.sentence);
  html::Element* picture = reader.sentence->parentElement();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->id(), L"pic");
}

}  // namespace
