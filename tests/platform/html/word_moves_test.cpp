// Word moves of markup pointers, as the selection moves word by word.
#include <gtest/gtest.h>

#include "platform/html/document.h"
#include "platform/html/txt_range.h"
#include "reader_walks.h"

namespace {

using reader_walks::Load;

struct WordCase {
  const char* name;
  std::wstring markup;
  std::wstring selected;  // the selection to start from
  bool forward;
  std::wstring expected;  // the word selected next; empty when there is none
};

// GoogleTest finds this overload by argument-dependent lookup, so a failure shows the case's name
// instead of a dump of the struct.
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

class HtmlSelectionByWord : public testing::TestWithParam<WordCase> {};

TEST_P(HtmlSelectionByWord, SelectsTheNeighbouringWord) {
  const WordCase& c = GetParam();
  auto doc = Load(c.markup);
  html::TxtRange selection = doc->createTextRange();
  // Stops the case here if the starting word isn't in the markup, so a bad table row isn't
  // mistaken for a failed move.
  ASSERT_TRUE(selection.findText(c.selected, 1, html::kFindMatchCase));
  const auto next = reader_walks::MoveSelectionByWord(selection, c.forward);
  if (c.expected.empty()) {
    EXPECT_FALSE(next.has_value());
  } else {
    // Must be an ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->text(), c.expected);
  }
}

// Expected words carry no punctuation, and inline tags don't split them: "<b>wor</b>ld," has to
// come back as "world".
const WordCase kWordCases[] = {
    {"PunctuationIsPassed", L"<p>Hello, world again</p>", L"Hello", true, L"world"},
    {"WordAcrossInlineTags", L"<p>Hello <b>wor</b>ld, again</p>", L"Hello", true, L"world"},
    {"Backwards", L"<p>one two three</p>", L"three", false, L"two"},
    {"BackwardsOverPunctuation", L"<p>first; second</p>", L"second", false, L"first"},
    {"NonLatin", L"<p>один, два</p>", L"один", true, L"два"},
    {"NothingAfterTheLastWord", L"<p>alone</p>", L"alone", true, L""},
};

// The names become part of the test names, so each must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlSelectionByWord, testing::ValuesIn(kWordCases),
                         [](const testing::TestParamInfo<WordCase>& info) { return std::string(info.param.name); });

TEST(HtmlWordMoves, FailedMoveLeavesThePointer) {
  auto doc = Load(L"<p>word</p>");
  html::MarkupPointer pointer(doc);
  // From the end of the markup there is no word end further forward, so the next move has to fail.
  ASSERT_EQ(pointer.MoveToMarkupPosition(doc->MarkupEnd()), html::kOk);
  EXPECT_EQ(reader_walks::MoveToWordEnd(pointer, true), 1);
  EXPECT_EQ(pointer.GetMarkupPosition(), doc->MarkupEnd());
}

}  // namespace
