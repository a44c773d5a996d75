// The sentence reader's selection: word moves from the keyboard, where the selection
// stands against the sentence, the word under the mouse, and the spoken word.
#include <gtest/gtest.h>

#include "engine/view/html_viewer_event.h"
#include "platform/html/html_text.h"
#include "platform/html/layout_provider.h"
#include "platform/win/utf8.h"
#include "tts_handler_test_page.h"

namespace {

using ttstest::Page;

// The marker keeps a missing selection apart from a collapsed one, whose text is empty.
std::wstring SelectionText(const CTTSHandler& handler) {
  CTTSHandler::Range selection;
  return handler.GetSelectionRange(&selection) == 0 ? selection->text() : L"<none>";
}

// Collapses the selection at the start of the n-th occurrence of the word.
void SelectBefore(Page& page, const std::wstring& word) {
  html::TxtRange range = page.document->createTextRange();
  ASSERT_TRUE(range.findText(word, 1, html::kFindMatchCase | html::kFindWholeWord));
  range.collapse(true);
  page.handler.SetSelectionRange(&range, false);
}

// Each step works on what the previous one left. The end grows over "beta" and "gamma" and comes
// back until nothing is selected; from there a further step back moves the start over "alpha ",
// and a step forward gives that up again. An empty selection is therefore a valid state, reached
// from both sides.
TEST(TtsHandlerSelection, ExtendingByWordGrowsAndShrinksTheMovingEnd) {
  Page page(L"<p>alpha beta gamma delta</p>");
  SelectBefore(page, L"beta");
  struct Step {
    bool forward;
    const wchar_t* selection;
    bool movesEnd;
  };
  const Step steps[] = {
      {true, L"beta", true},     {true, L"beta gamma", true},
      {false, L"beta", true},    {false, L"", false},  // shrunk to nothing: the direction turns
      {false, L"alpha ", false}, {true, L"", false},
  };
  for (const Step& step : steps) {
    ASSERT_EQ(page.handler.ExtendSelectionByWord(step.forward, false), 0);
    EXPECT_EQ(SelectionText(page.handler), step.selection);
    EXPECT_EQ(page.handler.IsSelectionForward(), step.movesEnd) << step.selection;
  }
}

// The comma after "two" belongs to neither word: the move forward passes it and the move back does
// not select it. Moving backward also makes the start the moving end.
TEST(TtsHandlerSelection, MovingByWordSelectsTheNextWordWithoutPunctuation) {
  Page page(L"<p>one two, three four</p>");
  SelectBefore(page, L"two");
  ASSERT_EQ(page.handler.ExtendSelectionByWord(true, false), 0);
  EXPECT_EQ(SelectionText(page.handler), L"two");
  ASSERT_EQ(page.handler.MoveSelectionByWord(true, false), 0);
  EXPECT_EQ(SelectionText(page.handler), L"three");
  ASSERT_EQ(page.handler.MoveSelectionByWord(false, false), 0);
  EXPECT_EQ(SelectionText(page.handler), L"two");
  EXPECT_FALSE(page.handler.IsSelectionForward());
}

TEST(TtsHandlerSelection, WordMovesFailAtTheEndsOfTheMarkup) {
  Page page(L"<p>only</p>");
  SelectBefore(page, L"only");
  // From a collapsed selection the first move takes the word at the cursor itself; only the second
  // one looks for a neighbour, fails and leaves the selection alone.
  ASSERT_EQ(page.handler.MoveSelectionByWord(true, false), 0);
  EXPECT_EQ(SelectionText(page.handler), L"only");
  EXPECT_EQ(page.handler.MoveSelectionByWord(true, false), 1);
  EXPECT_EQ(SelectionText(page.handler), L"only");
}

// One move by a word from a given selection. An empty expected text means that the move must fail.
struct WordCase {
  const char* name;
  std::wstring markup;
  std::wstring selected;  // the selection to start from
  bool forward;
  std::wstring expected;  // the word selected next; empty when there is none
};

class TtsHandlerSelectionByWord : public testing::TestWithParam<WordCase> {};

TEST_P(TtsHandlerSelectionByWord, SelectsTheNeighbouringWord) {
  const WordCase& c = GetParam();
  Page page(c.markup);
  html::TxtRange selection = page.document->createTextRange();
  // Matches by case but not by whole word, so a case may start from any piece of text in its
  // markup.
  ASSERT_TRUE(selection.findText(c.selected, 1, html::kFindMatchCase));
  page.handler.SetSelectionRange(&selection, false);
  if (c.expected.empty()) {
    EXPECT_EQ(page.handler.MoveSelectionByWord(c.forward, false), 1);
    // A failed move must leave the old selection standing, not clear it.
    EXPECT_EQ(SelectionText(page.handler), c.selected);
  } else {
    ASSERT_EQ(page.handler.MoveSelectionByWord(c.forward, false), 0);
    EXPECT_EQ(SelectionText(page.handler), c.expected);
  }
}

// The inline tag case has a word split by markup: "wor" in bold and "ld" outside it have to be
// selected together as "world". The other cases pass a comma or semicolon in both directions, use
// Cyrillic letters, and run out of words.
const WordCase kWordCases[] = {
    {"PunctuationIsPassed", L"<p>Hello, world again</p>", L"Hello", true, L"world"},
    {"WordAcrossInlineTags", L"<p>Hello <b>wor</b>ld, again</p>", L"Hello", true, L"world"},
    {"Backwards", L"<p>one two three</p>", L"three", false, L"two"},
    {"BackwardsOverPunctuation", L"<p>first; second</p>", L"second", false, L"first"},
    {"NonLatin", L"<p>один, два</p>", L"один", true, L"два"},
    {"NothingAfterTheLastWord", L"<p>alone</p>", L"alone", true, L""},
};

// Each case's name becomes part of the test name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TtsHandlerSelectionByWord, testing::ValuesIn(kWordCases),
                         [](const testing::TestParamInfo<WordCase>& info) { return std::string(info.param.name); });

// The pointer stands at the very end of the markup, where no word follows. The move must return 1
// without having shifted it, so a caller can go on using the same pointer.
TEST(TtsHandlerSelection, AFailedWordMoveLeavesThePointer) {
  Page page(L"<p>word</p>");
  html::MarkupPointer pointer(page.document);
  ASSERT_EQ(pointer.MoveToMarkupPosition(page.document->MarkupEnd()), html::kOk);
  EXPECT_EQ(page.handler.MoveToWordEnd(pointer, true), 1);
  EXPECT_EQ(pointer.GetMarkupPosition(), page.document->MarkupEnd());
}

// The second paragraph starts with blanks, which must not become part of the word. An empty id and
// an unknown one fail alike.
TEST(TtsHandlerSelection, FirstWordOfTheSentenceAndOfAnElement) {
  Page page(L"<p>Intro.</p><p id=\"p\">  Second para here.</p>");
  ASSERT_EQ(page.handler.GoToFirstSentence(), 0);
  ASSERT_EQ(page.handler.GoToNextSentence(), 0);
  ASSERT_EQ(page.handler.SelectFirstWordOfSentence(false), 0);
  EXPECT_EQ(SelectionText(page.handler), L"Second");
  ASSERT_EQ(page.handler.SelectFirstWordOfElementById("p", false), 0);
  EXPECT_EQ(SelectionText(page.handler), L"Second");
  EXPECT_EQ(page.handler.SelectFirstWordOfElementById("", false), 1);
  EXPECT_EQ(page.handler.SelectFirstWordOfElementById("none", false), 1);
}

// The second sentence stays the current one throughout, because setting the selection does not
// move the reader. That lets the cases run one after another on the same page: a selection before
// or behind the sentence is reported as a change of sentence, one inside it as a word position.
TEST(TtsHandlerSelection, ReportsWhereTheSelectionStandsAgainstTheSentence) {
  Page page(L"<p>First one. Second sentence here. Third one. Fourth.</p>");
  page.handler.GoToFirstSentence();
  page.handler.GoToNextSentence();  // " Second sentence here."

  struct Case {
    const wchar_t* word;
    bool collapseAtEnd;
    win::UINT message;
    win::WPARAM wParam;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {L"First", false, ZEP_TTSHANDLER_CHANGESENT, 0, "", ""},
      {L"Fourth", false, ZEP_TTSHANDLER_CHANGESENT, 0, "", ""},
      {L"sentence", false, ZEP_TTSHANDLER_WORDPOSCHANGE, 0, "Second ", "sentence here. "},
      {L"here.", true, 0, 0, "", ""},  // at the very end of the sentence: nothing to say
  };
  for (const Case& c : cases) {
    page.window.reports.clear();
    html::TxtRange word = page.document->createTextRange();
    ASSERT_TRUE(word.findText(c.word, 1, html::kFindMatchCase));
    // Moves the end over the blank behind "here." and collapses there, so the selection stands at
    // the end of the sentence with nothing left after it.
    if (c.collapseAtEnd) {
      word.moveEnd(html::TextUnit::Character, 1);
      word.collapse(false);
    }
    EXPECT_EQ(page.handler.SetSelectionRange(&word, true), 0);
    // Message 0 marks a case in which no report may be sent at all.
    if (c.message == 0) {
      EXPECT_TRUE(page.window.reports.empty());
      continue;
    }
    ASSERT_EQ(page.window.reports.size(), 1u) << win::Utf8FromWide(c.word);
    EXPECT_EQ(page.window.reports[0].message, c.message);
    if (c.message == ZEP_TTSHANDLER_CHANGESENT)
      EXPECT_EQ(page.window.reports[0].wParam, 0u);
    else {
      EXPECT_EQ(page.window.reports[0].first, c.before);
      EXPECT_EQ(page.window.reports[0].second, c.after);
    }
  }
}

// No sentence has been read yet, so the selection cannot stand inside one. The report carries 1
// here, where a selection outside a current sentence carries 0.
TEST(TtsHandlerSelection, ASelectionWithoutASentenceHasLeftIt) {
  Page page(L"<p>Words here.</p>");
  ASSERT_EQ(page.handler.SelectWholeBody(true), 0);
  ASSERT_EQ(page.window.reports.size(), 1u);
  EXPECT_EQ(page.window.reports[0].message, ZEP_TTSHANDLER_CHANGESENT);
  EXPECT_EQ(page.window.reports[0].wParam, 1u);
}

TEST(TtsHandlerSelection, ARepeatedSpokenWordIsFoundAtItsNextPlace) {
  Page page(L"<p>Intro. The cat saw the other cat.</p>");
  page.handler.GoToFirstSentence();
  page.handler.GoToNextSentence();
  CTTSHandler::Range sentence;
  ASSERT_EQ(page.handler.GetSentenceRange(&sentence), 0);

  CTTSHandler::Range first;
  // The numbers are the word's offset and length within "The cat saw the other cat.": the first
  // "cat" begins at 4 and the second at 22. The range is looked up in the page and also becomes
  // the selection.
  ASSERT_EQ(page.handler.FindSpokenWord({L"cat", 4, 3}, &first), 0);
  CTTSHandler::Range second;
  ASSERT_EQ(page.handler.FindSpokenWord({L"cat", 22, 3}, &second), 0);
  EXPECT_EQ(first->text(), L"cat");
  EXPECT_EQ(second->text(), L"cat");
  // Both ranges have the same text, so only their positions show that the second call did not find
  // the first word again.
  EXPECT_GT(second->start(), first->start());
  EXPECT_EQ(SelectionText(page.handler), L"cat");
  // No third cat in the sentence: nothing changes.
  EXPECT_EQ(page.handler.FindSpokenWord({L"cat", 30, 3}, &second), 1);
  // A new sentence starts the word search again.
  page.handler.GoToPreviousSentence();
  page.handler.GoToNextSentence();
  CTTSHandler::Range again;
  ASSERT_EQ(page.handler.FindSpokenWord({L"cat", 4, 3}, &again), 0);
  // Back at the first "cat", although the search had already reached the second one before the
  // sentence was read anew.
  EXPECT_EQ(again->start(), first->start());
}

// Answers "where is this point" with one fixed markup position, as a view would.
class FixedPointLayout : public html::LayoutProvider {
 public:
  explicit FixedPointLayout(long position) : m_position(position) {}
  std::optional<html::LineInfo> GetLineInfo(long) override { return html::LineInfo{0, 10, 2, 12}; }
  std::optional<html::LayoutRect> GetBoundingClientRect(long, long) override { return html::LayoutRect{0, 0, 100, 20}; }
  // The coordinates are ignored, so the tests choose the place under the mouse through the
  // constructor and not through the event.
  std::optional<long> PositionFromPoint(long, long) override { return m_position; }
  html::Element* ElementFromPoint(long, long) override { return nullptr; }
  std::optional<html::ElementMetrics> GetElementMetrics(const html::Element&) override { return std::nullopt; }

 private:
  long m_position;
};

// Without a layout provider a point cannot be turned into a place in the text, so the first three
// calls fail. The same event works as soon as a provider is set.
TEST(TtsHandlerSelection, WordsUnderTheMouseNeedALaidOutView) {
  Page page(L"<p id=\"p\">one two three</p>");
  CHtmlViewerEvent event;
  event.srcElement = page.ById(L"p");
  event.x = 5;
  event.y = 5;
  EXPECT_EQ(page.handler.SelectWordAtPoint(&event, false), 1);
  EXPECT_EQ(page.handler.OnMouseDown(&event, false), 1);
  EXPECT_EQ(page.handler.PlaceCursorAtClick(&event, true), 1);

  html::TxtRange two = page.document->createTextRange();
  ASSERT_TRUE(two.findText(L"two"));
  // One position past the start of "two" lies inside the word. The handler therefore has to find
  // the word's bounds itself, and the cursor has to go back to its start.
  FixedPointLayout layout(two.start() + 1);
  page.document->SetLayoutProvider(&layout);
  ASSERT_EQ(page.handler.SelectWordAtPoint(&event, false), 0);
  EXPECT_EQ(SelectionText(page.handler), L"two");
  ASSERT_EQ(page.handler.PlaceCursorAtClick(&event, true), 0);
  EXPECT_EQ(page.handler.CurrentRange()->start(), two.start());

  // Releasing the button without a press before it is refused; the calls below then follow the
  // full order of press, drag and release.
  EXPECT_EQ(page.handler.OnMouseUp(), 1);
  ASSERT_EQ(page.handler.OnMouseDown(&event, false), 0);
  EXPECT_EQ(page.handler.OnMouseDrag(&event, nullptr, false), 0);  // sets the anchor
  CTTSHandler::Range anchor;
  ASSERT_EQ(page.handler.GetSelectionAnchor(&anchor), 0);
  EXPECT_EQ(html::Trim(anchor->text()), L"two");
  page.window.reports.clear();
  EXPECT_EQ(page.handler.OnMouseUp(), 0);
  // The release at the end of the drag tells the window about the selection exactly once; the
  // reports were cleared just before it.
  EXPECT_EQ(page.window.Count(ZEP_TTSHANDLER_CHANGESENT), 1);
  // The layout is declared after the page and so is destroyed first; taking it out keeps the
  // document from holding a dangling pointer.
  page.document->SetLayoutProvider(nullptr);
}

}  // namespace
