// Searching documents with findText, as the book searches and the view's find do.
#include <gtest/gtest.h>

#include "platform/html/document.h"
#include "platform/html/markup_pointer.h"
#include "platform/html/txt_range.h"
#include "search_walks.h"

namespace {

using search_walks::Load;

struct SearchCase {
  const char* name;
  std::wstring markup;
  std::wstring query;
  std::vector<std::wstring> hits;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class HtmlTextSearch : public testing::TestWithParam<SearchCase> {};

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

INSTANTIATE_TEST_SUITE_P(Cases, HtmlTextSearch, testing::ValuesIn(kSearchCases),
                         [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST(HtmlFindText, ReportsTheEnclosingElementWithAnId) {
  auto doc = Load(L"<p id=\"p1\">Alpha beta.</p><div id=\"d\"><p>Gamma <span>beta</span></p></div><p>beta alone</p>");
  const auto hits = search_walks::SearchById(*doc, L"beta");
  const std::vector<std::pair<std::wstring, std::wstring>> expected = {{L"p1", L"Alpha beta."}, {L"d", L"Gamma beta"}};
  EXPECT_EQ(hits, expected);
}

TEST(HtmlFindText, CollapsedRangeSearchesOnInItsDirection) {
  auto doc = Load(L"<p>one two one two one</p>");
  html::TxtRange range = doc->createTextRange();
  range.collapse(true);
  ASSERT_TRUE(range.findText(L"one"));
  const long first = range.start();
  range.collapse(false);
  ASSERT_TRUE(range.findText(L"one"));
  EXPECT_GT(range.start(), first);
  range.collapse(true);
  ASSERT_TRUE(range.findText(L"one", -1));
  EXPECT_EQ(range.start(), first);

  html::TxtRange end = doc->createTextRange();
  end.collapse(false);
  ASSERT_TRUE(end.findText(L"two", -1));
  EXPECT_EQ(end.text(), L"two");
  html::TxtRange rest = doc->createTextRange();
  rest.setEndPoint(html::EndPoints::StartToEnd, end);
  EXPECT_EQ(rest.text(), L" one");
}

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

TEST(HtmlFindText, FlagsForWholeWordsAndCase) {
  auto doc = Load(L"<p>cathedral Cat cat</p>");
  html::TxtRange range = doc->createTextRange();
  ASSERT_TRUE(range.findText(L"cat", 1, html::kFindWholeWord));
  EXPECT_EQ(range.text(), L"Cat");
  range = doc->createTextRange();
  ASSERT_TRUE(range.findText(L"cat", 1, html::kFindWholeWord | html::kFindMatchCase));
  html::TxtRange after = doc->createTextRange();
  after.setEndPoint(html::EndPoints::StartToEnd, range);
  EXPECT_EQ(after.text(), L"");
}

}  // namespace
