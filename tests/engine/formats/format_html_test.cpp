// An HTML page read as a book: its headings, sentence moves and book limits, positions,
// percentages, links, search and book information.
#include <gtest/gtest.h>

#include <cwctype>

#include "engine/synch/synch_info_item_types.h"
#include "format_html_test_book.h"
#include "platform/win/utf8.h"

namespace {

using htmltest::OpenBook;
using htmltest::Page;

// The shared page for the tests. Its title holds a double space and a tab, its third heading holds
// nothing but an image, and "cat" occurs three times in two sentences; the expected labels,
// indexes and hit counts below all depend on this text.
const std::string kChapterPage =
    Page("A  small\tbook",
         "<h2 id=\"pre\">Preface</h2><p>Before all. Thanks to you.</p>"
         "<h1>Chapter one</h1><p id=\"intro\">It begins here. The cat sat. The cat sat again and the cat slept.</p>"
         "<h2><img src=\"x.png\" alt=\"\"></h2>"
         "<h2>Part two</h2><p>More words here. <a name=\"named\">Named place.</a> End of the book</p>");

class FormatHtml : public testing::Test {
 protected:
  // Puts the text into the test's own folder and gives back the full path, the form in which the
  // book is opened and in which its targets begin.
  std::wstring Write(const std::string& name, const std::string& text) {
    ziptest::WriteFile(folder.path() / name, text);
    return (folder.path() / name).wstring();
  }
  // Google Test builds a new fixture for each test, so files of the same name in different tests
  // do not meet.
  ziptest::TempFolder folder;
};

// The sentence the book already stands on is taken before the first move, otherwise the opening
// sentence would be lost. The NextItem that ends the loop is also the one that makes the book
// report its end, which callers may check afterwards.
std::vector<std::wstring> ReadToTheEnd(OpenBook<>& book) {
  std::vector<std::wstring> sentences{book.Sentence()};
  while (book.format.NextItem() == 0) sentences.push_back(book.Sentence());
  return sentences;
}

// A heading with an id of its own keeps it; the others get their index in the list. Preface holds
// index 0 under the id "pre", so the next two are "1" and "2". Levels count from 0 for h1, so an
// h2 has level 1.
TEST_F(FormatHtml, OpeningListsTheHeadingsInDocumentOrder) {
  OpenBook book(Write("Page.html", kChapterPage));
  ASSERT_EQ(book.format.Open(book.path), 0);
  EXPECT_EQ(book.format.GetTitle(), L"A small book");
  ASSERT_EQ(book.format.GetNavLists().size(), 1u);
  const CNavList& headings = book.Headings();
  EXPECT_EQ(headings.name, L"Headings");
  EXPECT_FALSE(headings.HasCurrentEntry());
  struct Expected {
    const wchar_t* label;
    const wchar_t* id;
    const wchar_t* cls;
    int level;
  };
  // The image-only heading is left out and uses up no index.
  const Expected expected[] = {
      {L"Preface", L"pre", L"h2", 1}, {L"Chapter one", L"1", L"h1", 0}, {L"Part two", L"2", L"h2", 1}};
  // The size must stop the test when it differs, because the loop below advances the entry
  // iterator once per expected row without checking for the end.
  ASSERT_EQ(headings.entries.size(), std::size(expected));
  auto item = headings.entries.begin();
  for (const Expected& e : expected) {
    EXPECT_EQ(item->label, e.label);
    EXPECT_EQ(item->id, e.id);
    EXPECT_EQ(item->cls, e.cls);
    EXPECT_EQ(item->level, e.level);
    // rfind with start 0 finds the text only at the very beginning, so this checks that the target
    // starts with the book's path and a number sign.
    EXPECT_EQ(item->target.rfind(book.path + L"#", 0), 0u) << item->target;
    ++item;
  }
  EXPECT_EQ(book.Sentence(), L"Preface");
}

TEST_F(FormatHtml, ReadsSentenceBySentenceAndReportsBothEndsOfTheBook) {
  OpenBook book(Write("page.html", Page("t", "<h1>Title</h1><p>One. Two!</p><p>Last words</p>")));
  ASSERT_EQ(book.format.Open(book.path), 0);
  // A sentence followed by another in the same paragraph keeps its trailing space, as in "One. ",
  // while the last one of a paragraph ends without it.
  EXPECT_EQ(ReadToTheEnd(book), (std::vector<std::wstring>{L"Title", L"One. ", L"Two!", L"Last words"}));
  ASSERT_FALSE(book.owner.reports.empty());
  EXPECT_EQ(book.owner.reports.back().kind, FRK_BOOK_LIMIT);
  EXPECT_EQ(book.owner.reports.back().text1, L"true");

  // The move to the top comes before the reports are cleared, so the one report counted below can
  // only come from the failing PrevItem. Text "true" stands for the end of the book and "false"
  // for its beginning.
  ASSERT_EQ(book.format.GoToTop(1), 0);
  book.owner.reports.clear();
  EXPECT_EQ(book.format.PrevItem(), 1);
  ASSERT_EQ(book.owner.reports.size(), 1u);
  EXPECT_EQ(book.owner.reports[0].text1, L"false");
  EXPECT_EQ(book.format.GoToLast(1), 0);
  EXPECT_EQ(html::Trim(book.Sentence()), L"Last words");
}

TEST_F(FormatHtml, APageWithoutHeadingsHasNoHeadingMoves) {
  OpenBook book(Write("plain.html", Page("t", "<p>Just text.</p>")));
  ASSERT_EQ(book.format.Open(book.path), 0);
  EXPECT_TRUE(book.Headings().entries.empty());
  EXPECT_EQ(book.format.NextHeading(), 1);
  EXPECT_EQ(book.format.PrevHeading(), 1);
}

// Covers both ways a heading becomes current: by a move through the list, and by a sentence
// reached while reading. Failing moves return 1, be it for no heading before, no heading after or
// an unknown id.
TEST_F(FormatHtml, HeadingMovesFollowTheListAndTheReachedSentences) {
  OpenBook book(Write("page.html", kChapterPage));
  ASSERT_EQ(book.format.OpenDocument(book.path), 0);
  EXPECT_EQ(book.format.PrevHeading(), 1);  // no current heading yet
  ASSERT_EQ(book.format.NextHeading(), 0);
  EXPECT_EQ(book.Sentence(), L"Preface");
  ASSERT_EQ(book.format.NextHeading(), 0);
  EXPECT_EQ(book.Sentence(), L"Chapter one");
  ASSERT_EQ(book.format.GoToNavItem(L"2"), 0);
  EXPECT_EQ(book.Sentence(), L"Part two");
  EXPECT_EQ(book.Headings().currentEntry->id, L"2");
  EXPECT_EQ(book.format.NextHeading(), 1);
  EXPECT_EQ(book.format.GoToNavItem(L"nothing"), 1);

  // Reading on inside chapter one makes it the current heading; the previous heading
  // from there is the preface, not the start of chapter one.
  ASSERT_EQ(book.format.GoToNavItem(L"1"), 0);
  // Steps from the heading to "It begins here. "; ReachSentence then tells the book that the
  // sentence was spoken, and from that the current heading is worked out.
  ASSERT_EQ(book.format.NextItem(), 0);
  ASSERT_EQ(book.ReachSentence(), 0);
  EXPECT_EQ(book.Headings().currentEntry->id, L"1");
  ASSERT_EQ(book.format.PrevHeading(), 0);
  EXPECT_EQ(book.Sentence(), L"Preface");
}

// The same sentence is reached twice without a move in between. The position is reported the first
// time only, the heading both times, hence 1 and 2 below.
TEST_F(FormatHtml, AReachedSentenceReportsItsPositionOnceAndItsHeadingEveryTime) {
  OpenBook book(Write("page.html", kChapterPage));
  ASSERT_EQ(book.format.Open(book.path), 0);
  book.format.NextItem();
  ASSERT_EQ(book.ReachSentence(), 0);
  ASSERT_EQ(book.ReachSentence(), 0);
  int positions = 0;
  int headings = 0;
  // The list is not cleared after opening, so the check on the kind also shows that neither
  // opening nor the step forward reported anything else.
  for (const htmltest::RecordingOwner::Report& r : book.owner.reports) {
    EXPECT_EQ(r.kind, FRK_NAV_POSITION);
    if (r.text2 == L"AbsolutePosition") {
      ++positions;
      EXPECT_EQ(r.text1, book.format.GetPosition());
    }
    if (r.text2 == L"NavList") {
      ++headings;
      EXPECT_EQ(r.text1, L"pre");
      EXPECT_EQ(r.text3, L"headings");
    }
  }
  EXPECT_EQ(positions, 1);
  EXPECT_EQ(headings, 2);
  EXPECT_GT(book.format.GetCurrentPercent(), 0.0);
  EXPECT_LT(book.format.GetCurrentPercent(), 50.0);
}

// An item of another type, an HTML item that carries no range and a null item are each refused
// with 1 and leave no report behind. The range taken from the reader is then accepted and reports
// the position first.
TEST_F(FormatHtml, OnlyHtmlRangeItemsAreReached) {
  OpenBook book(Write("page.html", kChapterPage));
  ASSERT_EQ(book.format.Open(book.path), 0);
  CTextInfoItem text;
  CHtmlInfoItem empty;
  EXPECT_EQ(book.format.OnItemReached(&text, 0), 1);
  EXPECT_EQ(book.format.OnItemReached(&empty, 0), 1);
  EXPECT_EQ(book.format.OnItemReached(nullptr, 1), 1);
  EXPECT_TRUE(book.owner.reports.empty());

  CTTSHandler::Range sentence;
  ASSERT_EQ(book.handler.GetSentenceRange(&sentence), 0);
  CHtmlInfoItem item;
  // The item holds its range as a std::any, so the range object itself is wrapped, not the
  // optional-like holder it was read into.
  item.SetRange(std::any(*sentence));
  EXPECT_EQ(book.format.OnItemReached(&item, 0), 0);
  ASSERT_FALSE(book.owner.reports.empty());
  EXPECT_EQ(book.owner.reports.front().text1, book.format.GetPosition());
}

TEST_F(FormatHtml, APositionIsStoredAndRestoredInANewView) {
  const std::wstring path = Write("Page.html", kChapterPage);
  std::wstring stored;
  std::wstring sentence;
  {
    OpenBook book(path);
    ASSERT_EQ(book.format.Open(path), 0);
    // Four steps from "Preface" pass "Before all. ", "Thanks to you. " and "Chapter one" and land
    // on "It begins here. ".
    for (int i = 0; i < 4; ++i) ASSERT_EQ(book.format.NextItem(), 0);
    ASSERT_EQ(book.ReachSentence(), 0);
    stored = book.format.GetPosition();
    sentence = book.Sentence();
  }
  EXPECT_EQ(sentence, L"It begins here. ");

  struct Case {
    std::wstring position;
    bool restores;
  };
  std::wstring upper = stored;
  // Digits, the colon and the number sign have no upper case, so only the file part of the
  // position changes.
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  const Case cases[] = {
      {stored, true},
      {upper, true},  // the file part compares without regard to case
      {L"/elsewhere/other.html" + stored.substr(stored.find(L'#')), false},
      {path + L"#12", false},
      {path + L"#99999999999999:5", false},
      {path + L"#-4:-2", false},
      {path + L"#", false},
      {path, false},
  };
  for (const Case& c : cases) {
    OpenBook again(path);
    // A position that cannot be used is no failure: the book still opens with 0 and stands at its
    // first sentence. That holds for another file, a single number, numbers too large or negative,
    // and a missing number part.
    ASSERT_EQ(again.format.OpenAt(path, c.position), 0);
    EXPECT_EQ(again.Sentence(), c.restores ? sentence : L"Preface") << win::Utf8FromWide(c.position);
  }
}

// Midpoints one apart count as equal and three apart do not: 100:200 gives 150, which equals 151
// but lies before the 153 of 103:203. No view or open book is needed, as the strings alone decide.
TEST_F(FormatHtml, PositionsCompareByTheirMidpoints) {
  CFormatHTML format;
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int expected;
  };
  const Case cases[] = {
      {L"a.html#100:200", L"b.html#101:201", 0},  // files ignored; midpoints 150 and 151
      {L"x#100:200", L"x#103:203", -1},
      {L"x#103:203", L"x#100:200", 1},
      {L"x#10:20", L"x", 1},  // no position counts as -1 to -1
      {L"x", L"y", 0},
      // Numbers past what a long holds are read as its limits, and still compare.
      {L"x#-99999999999999999999:99999999999999999999", L"x#99999999999999999999:99999999999999999999", -1},
      {L"x#99999999999999999999:99999999999999999999", L"x#-99999999999999999999:-99999999999999999999", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format.ComparePositions(c.a, c.b), c.expected) << win::Utf8FromWide(c.a) << " " << win::Utf8FromWide(c.b);
}

TEST_F(FormatHtml, PercentagesMoveThroughTheBody) {
  OpenBook book(Write("page.html", kChapterPage));
  ASSERT_EQ(book.format.Open(book.path), 0);
  // One hundred percent lands on the last sentence instead of running past the end.
  ASSERT_EQ(book.format.GoToPercent(100), 0);
  EXPECT_EQ(html::Trim(book.Sentence()), L"End of the book");
  ASSERT_EQ(book.format.GoToPercent(60), 0);
  const std::wstring middle = book.Sentence();
  EXPECT_NE(middle, L"Preface");
  EXPECT_NE(html::Trim(middle), L"End of the book");

  // The page can be opened without a sentence reader, but a move by percentage then returns 1.
  OpenBook noReader(book.path);
  noReader.format.SetTTSHandler(nullptr);
  ASSERT_EQ(noReader.format.OpenDocument(noReader.path), 0);
  EXPECT_EQ(noReader.format.GoToPercent(50), 1);
}

// The file part of a link is percent-decoded and compared without regard to case, so "Page%2Ehtml"
// names the shown page. A name with a number sign that leads nowhere only fails; the plain file
// name also fails but hands its address to the owner.
TEST_F(FormatHtml, LinksMoveInsideThePageOrGoToTheOwner) {
  const std::wstring path = Write("Page.html", kChapterPage);
  struct Case {
    const wchar_t* name;
    int result;
    const wchar_t* sentence;  // null: unchanged
    bool reported;
  };
  const Case cases[] = {
      {L"page.html#intro", 0, L"It begins here. ", false},
      {L"Page.html#named", 0, L"Named place. ", false},
      {L"Page%2Ehtml#intro", 0, L"It begins here. ", false},
      {L"other.html#intro", 1, nullptr, false},
      {L"page.html#missing", 1, nullptr, false},
      {L"news.txt", 1, nullptr, true},
  };
  for (const Case& c : cases) {
    OpenBook book(path);
    ASSERT_EQ(book.format.Open(path), 0);
    // Clearing after opening makes the report count below belong to FollowLink alone.
    book.owner.reports.clear();
    EXPECT_EQ(book.format.FollowLink(c.name, L"https://example.org/address"), c.result) << win::Utf8FromWide(c.name);
    EXPECT_EQ(book.Sentence(), c.sentence ? c.sentence : L"Preface") << win::Utf8FromWide(c.name);
    ASSERT_EQ(book.owner.reports.size(), c.reported ? 1u : 0u) << win::Utf8FromWide(c.name);
    if (c.reported) {
      EXPECT_EQ(book.owner.reports[0].kind, FRK_EXTERNAL_LINK);
      EXPECT_EQ(book.owner.reports[0].text1, L"https://example.org/address");
    }
  }
}

// Scope 0 searches the text without regard to case. The found text runs from the match to the end
// of its sentence, so the third "cat", which lies inside the second hit's sentence, gives no hit
// of its own.
TEST_F(FormatHtml, TextSearchFindsEachSentenceOnceWithItsHeading) {
  OpenBook book(Write("page.html", kChapterPage));
  ASSERT_EQ(book.format.Open(book.path), 0);
  ASSERT_EQ(book.format.Search(L"CAT", 0), 0);
  const auto& hits = book.format.GetSearchResults();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits.front().foundText, L"cat sat. ");
  EXPECT_EQ(hits.back().foundText, L"cat sat again and the cat slept.\r\n");
  for (const CSearchHit& hit : hits) {
    EXPECT_EQ(hit.contextLabel, L"Chapter one");
    EXPECT_TRUE(hit.kind.empty());
  }
  // A hit's target is a position the book reads on from.
  ASSERT_EQ(book.format.GoToPosition(hits.back().target), 0);
  EXPECT_EQ(book.Sentence(), L"cat sat again and the cat slept.");

  // A search that finds nothing also empties the earlier results. An empty text and the scope 7
  // are refused with the same 1.
  EXPECT_EQ(book.format.Search(L"nowhere to be found", 0), 1);
  EXPECT_TRUE(book.format.GetSearchResults().empty());
  EXPECT_EQ(book.format.Search(L"", 0), 1);
  EXPECT_EQ(book.format.Search(L"cat", 7), 1);
  EXPECT_GT(book.owner.peeks, 0);
}

// Scope 1 searches the heading labels. The label serves as both found text and context, and the
// target is the heading's own, so a hit leads where the list entry would.
TEST_F(FormatHtml, HeadingSearchLooksAtTheLabels) {
  OpenBook book(Write("page.html", kChapterPage));
  ASSERT_EQ(book.format.Open(book.path), 0);
  ASSERT_EQ(book.format.Search(L"PART", 1), 0);
  ASSERT_EQ(book.format.GetSearchResults().size(), 1u);
  const CSearchHit& hit = book.format.GetSearchResults().front();
  EXPECT_EQ(hit.foundText, L"Part two");
  EXPECT_EQ(hit.contextLabel, L"Part two");
  EXPECT_EQ(hit.target, book.Headings().entries.back().target);
}

TEST_F(FormatHtml, AbortStopsATextSearchAfterTheCurrentHit) {
  OpenBook book(Write("page.html", Page("t", "<p>A dog. A dog. A dog. A dog.</p>")));
  ASSERT_EQ(book.format.Open(book.path), 0);
  // Starting at -1 shows a callback that never ran, since AbortSearch gives 0 when it stops the
  // search and 1 when it was already stopped.
  int abortResults[2] = {-1, -1};
  book.owner.onPeek = [&] {
    if (book.owner.peeks == 2) {
      abortResults[0] = book.format.AbortSearch();
      abortResults[1] = book.format.AbortSearch();
    }
  };
  // Aborted while the second hit was sought: the search ends after that hit.
  ASSERT_EQ(book.format.Search(L"dog", 0), 0);
  EXPECT_EQ(book.format.GetSearchResults().size(), 2u);
  EXPECT_EQ(abortResults[0], 0);
  EXPECT_EQ(abortResults[1], 1);
  book.owner.onPeek = nullptr;
  ASSERT_EQ(book.format.Search(L"dog", 0), 0);  // a new search clears the flag
  EXPECT_EQ(book.format.GetSearchResults().size(), 4u);
}

// Runs of spaces shrink to one, also at the ends, where one space is kept. Tabs and line breaks
// are dropped without a space in their place, so the words around them join.
TEST_F(FormatHtml, TitlesAreCleaned) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"Plain", L"Plain"},
      {L"Two  spaces   here", L"Two spaces here"},
      {L"Tab\tand\nline", L"Tabandline"},
      {L"  ends kept ", L" ends kept "},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CFormatHTML::CleanTitle(in), out);
}

TEST_F(FormatHtml, BookInformationComesFromTheFile) {
  const std::wstring titled = Write("titled.html", Page("The  Title", "<p>x</p>"));
  const std::wstring untitled = Write("my.page.html", Page("", "<p>x</p>"));
  // Reading book information needs only the reader; no owner, view or sentence reader is set.
  CXMLReaderBase reader;
  CFormatHTML format;
  format.SetReader(&reader);

  const CBookInfo* info = &format.ReadBookInfo(titled)->front();
  EXPECT_EQ(info->title.text, L"The Title");
  // The title stands in for both the key and the identifier of an HTML book.
  EXPECT_EQ(info->key, info->title.text);
  EXPECT_EQ(info->identifier, info->title.text);
  EXPECT_EQ(info->path, titled);
  EXPECT_EQ(info->formatName, L"html");
  // Only the length of the date is checked, not its value.
  EXPECT_EQ(info->date.size(), 19u) << win::Utf8FromWide(info->date);

  info = &format.ReadBookInfo(untitled)->front();
  // Without a title the file name is used with only its last extension removed, so "my.page.html"
  // gives "my.page". A file that does not exist gives an empty list, not a null one.
  EXPECT_EQ(info->title.text, L"my.page");
  EXPECT_TRUE(format.ReadBookInfo((folder.path() / "none.html").wstring())->empty());

  OpenBook book(titled);
  ASSERT_EQ(book.format.Open(titled), 0);
  ASSERT_EQ(book.format.GetBookInfo()->size(), 1u);
  EXPECT_EQ(book.format.GetBookInfo()->front().title.text, L"The Title");
}

TEST_F(FormatHtml, OpeningNeedsAnOwnerAndAView) {
  const std::wstring path = Write("page.html", kChapterPage);
  OpenBook book(path);
  book.format.SetOwner(nullptr);
  EXPECT_EQ(book.format.Open(path), 1);
  EXPECT_EQ(book.format.OpenDocument(path), 1);
  // The owner is put back before the view is taken away, so the failures that follow come from the
  // missing view alone.
  book.format.SetOwner(&book.owner);
  book.format.SetHtmlViewer(nullptr);
  EXPECT_EQ(book.format.Open(path), 1);
  EXPECT_EQ(book.format.GetPosition(), L"");
  EXPECT_EQ(book.format.GoToNavItem(L"pre"), 1);

  // A view that shows nothing opens with an empty heading list.
  CHtmlViewer empty;
  book.format.SetHtmlViewer(&empty);
  EXPECT_EQ(book.format.OpenDocument(path), 0);
  EXPECT_TRUE(book.Headings().entries.empty());
}

}  // namespace
