// Searching documents with findText, as the book searches and the view's find do.
#include <gtest/gtest.h>

#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/markup_pointer.h"
#include "platform/html/txt_range.h"
#include "search_walks.h"

namespace {

using search_walks::Load;

// hits holds the expected texts in document order; name also becomes part of the test's name.
struct SearchCase {
  const char* name;
  std::wstring markup;
  std::wstring query;
  std::vector<std::wstring> hits;
};

// GoogleTest finds this by argument lookup and prints the case by its name instead of dumping the
// bytes of the struct.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class HtmlTextSearch : public testing::TestWithParam<SearchCase> {};

// Checks two things: that the stored positions lead back to the same text, and that the texts come
// in the expected order and number. A position that cannot be reached ends the test before the
// texts are compared.
TEST_P(HtmlTextSearch, FindsEachSentenceOnceAndItsPositionsGiveItBack) {
  const SearchCase& c = GetParam();
  auto doc = Load(c.markup);
  const std::vector<search_walks::Hit> hits = search_walks::SearchText(*doc, c.query);
  std::vector<std::wstring> texts;
  for (const auto& hit : hits) {
    texts.push_back(hit.text);
    // A hit is stored as two markup positions and shown again from them.
    html::MarkupPointer start(doc), end(doc);
    ASSERT_EQ(start.MoveToMarkupPosition(hit.start), html::kOk);
    ASSERT_EQ(end.MoveToMarkupPosition(hit.end), html::kOk);
    html::TxtRange range = doc->createTextRange();
    ASSERT_EQ(html::MoveRangeToPointers(start, end, range), html::kOk);
    EXPECT_EQ(range.text(), hit.text);
  }
  EXPECT_EQ(texts, c.hits);
}

// Expected texts start at the occurrence, not at the start of its sentence, and keep the blank
// after the end mark. In the first case the hit from the first "cat" runs through "cat. ", so the
// second "cat" gives no hit of its own, and the search goes on at "Another".
const SearchCase kSearchCases[] = {
    {"SeveralTimesInOneSentence",
     L"<p>The cat saw a cat. Another cat here.</p>",
     L"cat",
     {L"cat saw a cat. ", L"cat here."}},
    {"CaseDoesNotMatter", L"<p>Big CATS. small cats.</p>", L"CaTs", {L"CATS. ", L"cats."}},
    {"AcrossInlineElements", L"<p>A <b>big</b> <i>world</i> indeed. Next.</p>", L"big world", {L"big world indeed. "}},
    {"LastSentenceWithoutPunctuation", L"<p>One. The end</p>", L"end", {L"end"}},
    {"EndsAtBlockBoundary", L"<h2>Heading words</h2><p>Body words.</p>", L"words", {L"words", L"words."}},
    {"NonLatin", L"<p>Это кот. Это КОТ тоже.</p>", L"кот", {L"кот. ", L"КОТ тоже."}},
    {"NotFound", L"<p>Nothing here.</p>", L"absent", {}},
    {"NotInHeadOrScript",
     L"<head><title>needle</title></head><body><script>needle</script><p>No.</p></body>",
     L"needle",
     {}},
};

// GoogleTest takes only letters, digits and underscores in these names, and they must differ from
// one another.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlTextSearch, testing::ValuesIn(kSearchCases),
                         [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// The second "beta" sits in a span and a paragraph without ids, so the div two levels up is
// reported with its whole text. The last one has nothing but the body above it and gives no hit.
TEST(HtmlFindText, ReportsTheEnclosingElementWithAnId) {
  auto doc = Load(L"<p id=\"p1\">Alpha beta.</p><div id=\"d\"><p>Gamma <span>beta</span></p></div><p>beta alone</p>");
  const auto hits = search_walks::SearchById(*doc, L"beta");
  const std::vector<std::pair<std::wstring, std::wstring>> expected = {{L"p1", L"Alpha beta."}, {L"d", L"Gamma beta"}};
  EXPECT_EQ(hits, expected);
}

// A collapsed range is a starting point, not a limit: the search runs on from it to the document's
// end, or to its start when the count is negative.
TEST(HtmlFindText, CollapsedRangeSearchesOnInItsDirection) {
  auto doc = Load(L"<p>one two one two one</p>");
  html::TxtRange range = doc->createTextRange();
  range.collapse(true);
  ASSERT_TRUE(range.findText(L"one"));
  const long first = range.start();
  range.collapse(false);
  ASSERT_TRUE(range.findText(L"one"));
  EXPECT_GT(range.start(), first);
  // Collapsing to the start of the second "one" keeps that one out of the backward search, which
  // must then come back to the first.
  range.collapse(true);
  ASSERT_TRUE(range.findText(L"one", -1));
  EXPECT_EQ(range.start(), first);

  html::TxtRange end = doc->createTextRange();
  end.collapse(false);
  ASSERT_TRUE(end.findText(L"two", -1));
  EXPECT_EQ(end.text(), L"two");
  html::TxtRange rest = doc->createTextRange();
  // Moves the start of a whole-document range to the end of the hit. What remains is " one", which
  // proves that the last "two" was found and not the earlier one.
  rest.setEndPoint(html::EndPoints::StartToEnd, end);
  EXPECT_EQ(rest.text(), L" one");
}

// The range covers the first paragraph, so "beta" in the second lies outside it. A failed search
// must leave both ends where they were, and an empty query counts as not found.
TEST(HtmlFindText, FailureLeavesTheRangeAndSearchStaysInsideIt) {
  auto doc = Load(L"<p>alpha</p><p>beta</p>");
  html::TxtRange range = doc->createTextRange();
  html::Element* first = doc->getElementsByTagName(L"p").item(std::size_t{0});
  ASSERT_TRUE(range.moveToElementText(first));
  const html::TxtRange before = range;
  EXPECT_FALSE(range.findText(L"beta"));
  EXPECT_TRUE(range.isEqual(before));
  EXPECT_FALSE(range.findText(L""));
}

// Whole-word search passes over the start of "cathedral" and takes "Cat"; adding the case flag
// passes over that too and takes the last word.
TEST(HtmlFindText, FlagsForWholeWordsAndCase) {
  auto doc = Load(L"<p>cathedral Cat cat</p>");
  html::TxtRange range = doc->createTextRange();
  ASSERT_TRUE(range.findText(L"cat", 1, html::kFindWholeWord));
  EXPECT_EQ(range.text(), L"Cat");
  range = doc->createTextRange();
  ASSERT_TRUE(range.findText(L"cat", 1, html::kFindWholeWord | html::kFindMatchCase));
  html::TxtRange after = doc->createTextRange();
  after.setEndPoint(html::EndPoints::StartToEnd, range);
  // Empty text behind the hit shows that it is the last "cat", which the hit's own text could not
  // tell apart from the start of "cathedral".
  EXPECT_EQ(after.text(), L"");
}

// A search inside a range reads the units of the range and of its edges alone: what it
// finds must be what a search over the whole text finds there.
TEST(HtmlFindText, InsideARangeAsOverTheWholeText) {
  struct Case {
    const char* name;
    long count;
    long flags;
    const wchar_t* query;
    const wchar_t* found;  // the text before the hit, in the paragraph; null when none
  };
  // The range is the middle paragraph; the words around it touch its edges.
  auto doc = Load(L"<p>con</p><p id=\"m\">cat Cat concat CAT\u00a0end</p><p>s after cat</p>");
  // The neighbours are chosen to mislead: "con" stands before the first "cat" and "s" after "end".
  // The whole-word case for "end" must still match at the paragraph's edge, and "end s" must not
  // be found across it.
  html::Element* middle = doc->getElementById(L"m");
  ASSERT_NE(middle, nullptr);
  const Case cases[] = {
      {"FirstForward", 1, 0, L"cat", L""},
      {"FirstBackward", -1, 0, L"cat", L"cat Cat concat "},
      {"MatchCase", 1, html::kFindMatchCase, L"Cat", L"cat "},
      {"WholeWordSkipsInsideAWord", -1, html::kFindWholeWord, L"cat", L"cat Cat concat "},
      {"WholeWordAtTheEdges", 1, html::kFindWholeWord, L"end", L"cat Cat concat CAT "},
      {"NoBreakSpaceAsABlank", 1, 0, L"cat end", L"cat Cat concat "},
      {"NothingOutsideTheRange", 1, 0, L"after", nullptr},
      {"NothingAcrossItsEnd", 1, 0, L"end s", nullptr},
  };
  for (const Case& c : cases) {
    html::TxtRange range = doc->createTextRange();
    ASSERT_TRUE(range.moveToElementText(middle));
    const bool found = range.findText(c.query, c.count, c.flags);
    // A null found means that the search has to fail; the text checks below then have no hit to
    // look at.
    ASSERT_EQ(found, c.found != nullptr) << c.name;
    if (!found) continue;
    html::TxtRange before = doc->createTextRange();
    ASSERT_TRUE(before.moveToElementText(middle));
    // Cuts the paragraph's range off at the start of the hit. For the backward search for "cat"
    // that leaves "cat Cat concat ", which tells the last occurrence from the earlier ones.
    before.setEndPoint(html::EndPoints::EndToStart, range);
    EXPECT_EQ(before.text(), c.found) << c.name;
    // Compares lengths, since the hit may differ from the query in case or hold a no-break space
    // where the query has a blank: "CAT", that space and "end" make 7 characters, as does "cat
    // end".
    EXPECT_EQ(html::Trim(range.text()).size(), std::wstring(c.query).size()) << c.name;
  }
}

}  // namespace
