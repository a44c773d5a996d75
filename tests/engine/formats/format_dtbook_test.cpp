/*
 * Drives the DTBook format over a page in a viewer: the book's XML lies on disk, while sentences
 * are read from a hand-written XHTML form of it. A move makes the sentence reader report a
 * sentence to the test window, and the fixture's Read hands that range back to the format, so that
 * the book's location follows as it would in playback. The tests check structure lists, moves,
 * positions, book information, search and the passing over of notes and sidebars. Each XML text
 * and its shown page share ids and have to be changed together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/formats/dtbook/format_dtbook.h"
#include "engine/view/html_viewer.h"
#include "engine/view/tts_handler.h"
#include "tests/engine/formats/niso_test_book.h"
#include "tests/engine/view/tts_handler_test_page.h"

namespace {

using nisotest::TempFolder;
using nisotest::WriteFile;

// Holds one or two of each structure that the lists are tested for, and on purpose no annotation
// and no producer's note.
const char* const kDtbook =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\"><head>"
    "<meta name=\"dtb:uid\" content=\"DT-1\"/><meta name=\"dc:Title\" content=\"Trees\"/>"
    "<meta name=\"dc:Date\" content=\"2020\"/></head><book><frontmatter><docauthor>Bo Botanist</docauthor>"
    "</frontmatter><bodymatter><level1><h1 id=\"c1\">Roots</h1><pagenum id=\"pg1\">1</pagenum>"
    "<p id=\"a\">Roots drink water. See the note<noteref idref=\"#n1\">1</noteref>.</p>"
    "<note id=\"n1\"><p>The note text.</p></note>"
    "<sidebar id=\"sb1\"><p>A long sidebar about mosses and ferns and more.</p></sidebar>"
    "<level2><h2 id=\"c2\">Hair</h2><p id=\"b\">Hairs hold soil. Water rises.</p></level2></level1>"
    "<level1><h1 id=\"c3\">Leaves</h1><pagenum id=\"pg2\">II</pagenum><p id=\"c\">Leaves catch light.</p>"
    "<table><tr><td>cell</td></tr></table><list><li>item</li></list>"
    "<p>Math <math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>x</mi></math> here.</p></level1>"
    "</bodymatter></book></dtbook>\n";

// What the conversion to XHTML makes of it: ids kept, references as spans.
const wchar_t* const kShown =
    L"<html><head><title>Trees\t\n   shown</title></head><body>"
    L"<h1 id=\"c1\">Roots</h1><span class=\"pagenum\" id=\"pg1\">1</span>"
    L"<p id=\"a\">Roots drink water. See the note<span id=\"_BRIOref_#n1\">1</span>.</p>"
    L"<div class=\"note\" id=\"n1\"><p>The note text.</p></div>"
    L"<div class=\"sidebar\" id=\"sb1\"><p>A long sidebar about mosses and ferns and more.</p></div>"
    L"<h2 id=\"c2\">Hair</h2><p id=\"b\">Hairs hold soil. Water rises.</p>"
    L"<h1 id=\"c3\">Leaves</h1><span class=\"pagenum\" id=\"pg2\">II</span><p id=\"c\">Leaves catch light.</p>"
    L"<table><tr><td>cell</td></tr></table><ul><li>item</li></ul><p>Math <math><mi>x</mi></math> here.</p>"
    L"</body></html>";

// Lets a test switch between browsing and playing, since the format passes over more structures
// while its owner says it is playing.
class PlayingOwner : public daisytest::RecordingOwner {
 public:
  bool IsPlaying() override { return playing; }
  bool playing = false;
};

struct DtbookBook : ::testing::Test {
  DtbookBook() : document(html::Document::Create()) {
    xmlPath = WriteFile(folder, "Книги/trees.xml", kDtbook);
    const std::string shownBytes = ToNarrow(kShown);
    shownPath = WriteFile(folder, "Книги/trees.html", shownBytes);
    // The viewer gets a document loaded from the string itself; the HTML file written above gives
    // it a real path.
    document->LoadFromString(kShown);
    viewer.SetDocument(document, shownPath);
    // The window has to be set before the first move, because Read learns which sentence was
    // reached only from its reports.
    handler.SetNotifyWindow(window.hwnd());
    handler.AttachBrowser(&viewer);
    format.SetOwner(&owner);
    format.SetReader(&reader);
    format.SetHtmlViewer(&viewer);
    format.SetTTSHandler(&handler);
  }
  // The sentence the last move read, followed as playback would.
  std::string Read(int result) {
    EXPECT_EQ(result, 0);
    // Gives an empty string when nothing was reported or when the last report carries no range, so
    // a comparison with the expected sentence fails instead of reading a range that is not there.
    if (window.reports.empty() || !window.reports.back().range) return {};
    const auto& last = window.reports.back();
    // Hands the range to the book as its new location; the tests look at the current entries of
    // the lists only after this.
    format.UpdateLocation(&*last.range);
    return last.first;
  }
  // The pointer leads into the format's own lists, so fetch it anew after each opening. Null means
  // that there is no list of that name, which is how a dropped list is recognised.
  const CNavList* List(const std::wstring& name) {
    for (const auto& list : format.GetNavLists())
      if (list.name == name) return &list;
    return nullptr;
  }

  TempFolder folder;
  std::wstring xmlPath;
  std::wstring shownPath;
  std::shared_ptr<html::Document> document;
  CHtmlViewer viewer;
  ttstest::ReportWindow window;
  CTTSHandler handler;
  PlayingOwner owner;
  CXMLReaderBase reader;
  // Declared last so that it is destroyed first: it holds the addresses of the owner, reader,
  // viewer and handler above.
  CFormatDtbook format;
};

TEST_F(DtbookBook, IndexesTheStructuresOfTheShownDocument) {
  ASSERT_EQ(format.OpenDocument(xmlPath), 0);
  std::vector<std::wstring> names;
  for (const auto& list : format.GetNavLists()) names.push_back(list.name);
  // No annotations, no producer's notes: those lists are gone.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Headings", L"Pages", L"sidebar", L"Note Ref", L"Note"}));
  std::vector<std::tuple<std::wstring, std::wstring, int, std::wstring>> headings;
  for (const auto& entry : List(L"Headings")->entries)
    headings.emplace_back(entry.id, entry.label, entry.level, entry.type);
  using Row = std::tuple<std::wstring, std::wstring, int, std::wstring>;
  // The h2 is in document order although the h1s are collected first.
  EXPECT_EQ(headings, (std::vector<Row>{Row{L"0", L"Roots", 0, L"h1"}, Row{L"1", L"Hair", 1, L"h2"},
                                        Row{L"2", L"Leaves", 0, L"h1"}}));
  // The id is that of the span in the shown page, a fixed prefix followed by the reference's idref
  // "#n1".
  EXPECT_EQ(List(L"Note Ref")->entries.front().id, L"_BRIOref_#n1");
  // Long text is cut between words for its label: six words are kept and dots added.
  EXPECT_EQ(List(L"sidebar")->entries.front().label, L"A long sidebar about mosses and ...");
  EXPECT_EQ(List(L"Pages")->entries.back().label, L"II");
  // Before any move the position is the path with the range 0:0.
  EXPECT_EQ(format.GetPosition(), xmlPath + L"#0:0");
  const auto& target = List(L"Headings")->entries.front().target;
  // Targets have the same form as positions, the path, a "#" and a place, so GoToPosition can take
  // either.
  EXPECT_EQ(target.substr(0, xmlPath.size() + 1), xmlPath + L"#");
  EXPECT_NE(format.FindNoteById(L"n1"), nullptr);
  EXPECT_NE(format.FindNoteRefById(L"_BRIOref_#n1"), nullptr);
  // The lookups keep the kinds apart: the id of a note is not found among the annotations.
  EXPECT_EQ(format.FindAnnotationById(L"n1"), nullptr);
}

TEST_F(DtbookBook, MovesAndFollowsTheSentenceReader) {
  // Open, unlike OpenDocument in the test above, is expected to start the reading too, so the
  // first heading is already reported and needs no move.
  ASSERT_EQ(format.Open(xmlPath), 0);
  EXPECT_EQ(Read(0), "Roots");
  // Heading moves take the headings in document order whatever their level: h1, h2, h1.
  EXPECT_EQ(Read(format.NextHeading()), "Hair");
  EXPECT_EQ(List(L"Headings")->currentEntry->id, L"1");
  EXPECT_EQ(Read(format.NextHeading()), "Leaves");
  EXPECT_EQ(Read(format.PrevHeading()), "Hair");
  // The page label is matched without regard to case, so "ii" finds "II".
  EXPECT_EQ(Read(format.GoToPage(L"ii")), "II");
  EXPECT_EQ(List(L"Pages")->currentEntry->label, L"II");
  const std::wstring here = format.GetPosition();
  EXPECT_EQ(Read(format.GoToTop(1)), "Roots");
  EXPECT_EQ(Read(format.GoToPosition(here)), "II");
  // The file part is compared without regard to case; another file is refused.
  std::wstring upper = here;
  upper.replace(upper.find(L"trees.xml"), 9, L"TREES.XML");
  EXPECT_EQ(Read(format.GoToPosition(upper)), "II");
  EXPECT_EQ(format.GoToPosition(L"/other.xml" + here.substr(here.find(L'#'))), 1);
  // Both numbers of the range are required; one alone, with or without its colon, is refused.
  EXPECT_EQ(format.GoToPosition(xmlPath + L"#12"), 1);
  EXPECT_EQ(format.GoToPosition(xmlPath + L"#12:"), 1);

  bool toldPosition = false;
  for (const auto& report : owner.ReportsOfKind(FRK_NAV_POSITION))
    toldPosition = toldPosition || report.text2 == L"AbsolutePosition";
  EXPECT_TRUE(toldPosition);
  EXPECT_EQ(Read(format.GoToNavItem(L"sb1")), "A long sidebar about mosses and ferns and more.");
  EXPECT_EQ(format.GetSelectedEntry().id, L"sb1");
  EXPECT_EQ(format.GoToNavItem(L"nothing"), 1);
  // The far end of the scale gives the last sentence and not a place behind it.
  EXPECT_EQ(Read(format.GoToPercent(100.0)), "Math x here.");
  // A web address is not opened here but passed on to the owner as a report. A link to another
  // book file is refused without a report, so the count below stays at 1.
  EXPECT_EQ(format.OpenLink(L"page.html", L"http://example.org/"), 1);
  EXPECT_EQ(owner.ReportsOfKind(FRK_EXTERNAL_LINK).size(), 1u);
  EXPECT_EQ(format.OpenLink(L"other.xml#c3", L""), 1);
  EXPECT_EQ(owner.ReportsOfKind(FRK_EXTERNAL_LINK).size(), 1u);
  // A link that names the open book's own file is followed to the element with that id.
  EXPECT_EQ(Read(format.OpenLink(L"trees.xml#c3", L"")), "Leaves");
}

TEST_F(DtbookBook, UpdatesTheLocationOncePerNewPlace) {
  ASSERT_EQ(format.Open(xmlPath), 0);
  // A copy is taken, as the reports may change while the range is still in use.
  const auto range = window.reports.back().range;
  // Drops the reports made by opening, so that only those of the two calls below are counted.
  owner.reports.clear();
  format.UpdateLocation(&*range);
  format.UpdateLocation(&*range);
  int absolute = 0;
  int headings = 0;
  for (const auto& report : owner.ReportsOfKind(FRK_NAV_POSITION)) {
    // Each comparison adds 0 or 1. The totals cover both calls, so an absolute count of 1 means
    // that the repeated range was not announced again.
    absolute += report.text2 == L"AbsolutePosition";
    headings += report.text3 == L"headings";
  }
  EXPECT_EQ(absolute, 1);
  EXPECT_EQ(headings, 2);
}

// Halfway between start and end lie 15 and 16 for the first pair, which counts as equal although
// the file names differ. The second pair has 15 and 17, far enough apart to be ordered. Texts that
// are not positions compare equal, and no document has to be open.
TEST(DtbookFormatTest, ComparesPositionsByTheirMiddle) {
  CFormatDtbook format;
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int expected;
  } cases[] = {
      {L"x#10:20", L"y#12:20", 0}, {L"x#10:20", L"x#14:20", -1}, {L"x#14:20", L"x#10:20", 1}, {L"none", L"other", 0}};
  for (const auto& c : cases) EXPECT_EQ(format.ComparePositions(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST_F(DtbookBook, ReadsBookInformationFromTheTextOrThePackage) {
  ASSERT_EQ(format.OpenDocument(xmlPath), 0);
  CBookInfo info = format.GetBookInfo()->front();
  // The identifier keeps its upper case here; only the fallback to the title further down is
  // lower-cased.
  EXPECT_EQ(info.key, L"DT-1");
  EXPECT_EQ(info.title.text, L"Trees");
  // The head names no creator, so the author is taken from the docauthor element in the front
  // matter.
  EXPECT_EQ(info.author.text, L"Bo Botanist");
  EXPECT_EQ(info.date, L"2020");
  EXPECT_EQ(info.formatName, L"dtbook");

  // The name of the identifier contains quotes and an "or". Pasted into a quoted query it would
  // match any identifier and give the key "wrong"; taken as plain text it matches none.
  const std::wstring package =
      WriteFile(folder, "Книги/trees.opf",
                "<package unique-identifier=\"x' or '1'='1\"><metadata><dc-metadata>"
                "<dc:Identifier id=\"other\">wrong</dc:Identifier><dc:Title>Nimas Trees</dc:Title>"
                "</dc-metadata></metadata></package>");
  CFormatDtbook nimas;
  nimas.SetReader(&reader);
  // The package path has to be set before the information is read: it makes the format name
  // "nimas" and the package's title win over that of the text.
  nimas.SetPackagePath(package);
  info = nimas.ReadBookInfo(xmlPath)->front();
  EXPECT_EQ(info.formatName, L"nimas");
  EXPECT_EQ(info.title.text, L"Nimas Trees");
  // The package names no identifier that exists: the title, lower-cased.
  EXPECT_EQ(info.key, L"nimas trees");

  // A tab vanishes without leaving a space, while the line break and the three spaces after it
  // shrink to a single one.
  std::wstring title = L"A\ttitle\n   here";
  CFormatDtbook::CleanTitle(title);
  EXPECT_EQ(title, L"Atitle here");
  CFormatDtbook fresh;
  // Without a document the list is empty but not null.
  EXPECT_TRUE(fresh.GetBookInfo()->empty());
}

TEST_F(DtbookBook, SearchesTheTextAndTheHeadings) {
  ASSERT_EQ(format.OpenDocument(xmlPath), 0);
  ASSERT_EQ(format.Search(L"water", 0), 0);
  std::vector<std::pair<std::wstring, std::wstring>> hits;
  for (const auto& hit : format.GetSearchResults()) hits.emplace_back(hit.foundText, hit.contextLabel);
  using Row = std::pair<std::wstring, std::wstring>;
  // The search ignores case. Each found text runs from the match to the end of its sentence, so
  // the first hit starts at "water" and not at "Roots drink". The label is the nearest heading
  // before the hit.
  EXPECT_EQ(hits, (std::vector<Row>{Row{L"water. ", L"Roots"}, Row{L"Water rises.", L"Hair"}}));
  // A hit leads to its text.
  ASSERT_EQ(format.GoToPosition(format.GetSearchResults().back().target), 0);
  EXPECT_NE(window.reports.back().first.find("Water rises."), std::string::npos);

  // This mode looks at headings alone: "Leaves catch light." holds the letters too but gives no
  // second hit.
  ASSERT_EQ(format.Search(L"LEAV", 1), 0);
  ASSERT_EQ(format.GetSearchResults().size(), 1u);
  EXPECT_EQ(format.GetSearchResults().front().foundText, L"Leaves");
  // A mode that is not known is refused before the earlier results are touched.
  EXPECT_EQ(format.Search(L"x", 3), 1);
  EXPECT_EQ(format.GetSearchResults().size(), 1u);
  EXPECT_EQ(format.AbortSearch(), 0);
  // Only the first abort finds something to end; repeating it answers 1.
  EXPECT_EQ(format.AbortSearch(), 1);
}

TEST_F(DtbookBook, AnswersTheSentenceReadersStructureQuestions) {
  ASSERT_EQ(format.OpenDocument(xmlPath), 0);
  // A sentence holding the note reference, with only a full stop after it.
  const CElementRange* reference = format.FindNoteRefById(L"_BRIOref_#n1");
  ASSERT_NE(reference, nullptr);
  const CElementRange* paragraphStart = format.FindNoteRefById(L"_BRIOref_#n1");
  // Goes back 12 positions from the start of the reference, the length of "See the note", and one
  // past its end to take in the full stop.
  auto sentence = viewer.RangeFromMarkupPositions(paragraphStart->start - 12, reference->end + 1);
  ASSERT_TRUE(sentence);
  bool before = true;
  bool after = true;
  std::optional<html::TxtRange> found;
  // The two flags tell whether nothing but punctuation stands on that side of the reference. Words
  // come before it, so the first turns false; only a full stop follows, so the second is true.
  EXPECT_EQ(format.FindNoteRefAtRange(&viewer, *sentence, &found, &before, &after), L"_BRIOref_#n1");
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
  EXPECT_TRUE(found.has_value());

  // The note is passed over whether playing or not; the sidebar only while playing.
  const CElementRange* note = format.FindNoteById(L"n1");
  auto inNote = viewer.RangeFromMarkupPositions(note->start, note->end);
  EXPECT_TRUE(format.SkipStructuresInRange(&viewer, *inNote, false));
  const auto sidebar = format.SidebarRanges().front();
  auto inSidebar = viewer.RangeFromMarkupPositions(sidebar.start, sidebar.end);
  EXPECT_FALSE(format.SkipStructuresInRange(&viewer, *inSidebar, false));
  owner.playing = true;
  EXPECT_TRUE(format.SkipStructuresInRange(&viewer, *inSidebar, false));
  EXPECT_TRUE(format.IsSkipOn("sidebar"));
  // The shown page contains a table, yet tables are not among the structures to skip.
  EXPECT_FALSE(format.IsSkipOn("table"));

  // A note the user went to is not passed over.
  owner.playing = false;
  // Going to the note by its id makes it the selected entry, which lifts the skipping for it until
  // the selection is cleared.
  ASSERT_EQ(Read(format.GoToNavItem(L"n1")), "The note text.");
  EXPECT_EQ(format.GetSelectedEntry().id, L"n1");
  EXPECT_FALSE(format.SkipStructuresInRange(&viewer, *inNote, false));
  format.ClearSelectedEntry();
  EXPECT_TRUE(format.SkipStructuresInRange(&viewer, *inNote, false));
}

// Three pages over two chapters, a note between the first two.
const char* const kPagedDtbook =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\"><head><meta name=\"dtb:uid\" content=\"DT-2\"/></head>"
    "<book><bodymatter><level1><h1 id=\"c1\">One</h1><pagenum id=\"pg1\">1</pagenum>"
    "<p id=\"a\">First text. See<noteref idref=\"#n1\">1</noteref>.</p><note id=\"n1\"><p>Note one.</p></note>"
    "<pagenum id=\"pg2\">2</pagenum><p id=\"b\">Second text.</p></level1>"
    "<level1><h1 id=\"c2\">Two</h1><p id=\"c\">Third text.</p><pagenum id=\"pg3\">3</pagenum>"
    "<p id=\"d\">Fourth text.</p></level1></bodymatter></book></dtbook>\n";
// Page 3 begins inside chapter Two, after its first paragraph. The heading "Two" therefore still
// lies on page 2, which the expected page moves below depend on.
const wchar_t* const kPagedShown =
    L"<html><head><title>Pages</title></head><body>"
    L"<h1 id=\"c1\">One</h1><span class=\"pagenum\" id=\"pg1\">1</span>"
    L"<p id=\"a\">First text. See<span id=\"_BRIOref_#n1\">1</span>.</p>"
    L"<div class=\"note\" id=\"n1\"><p>Note one.</p></div>"
    L"<span class=\"pagenum\" id=\"pg2\">2</span><p id=\"b\">Second text.</p>"
    L"<h1 id=\"c2\">Two</h1><p id=\"c\">Third text.</p><span class=\"pagenum\" id=\"pg3\">3</span>"
    L"<p id=\"d\">Fourth text.</p></body></html>";

// Page and heading moves right after a heading move, a stop at a note reference or a
// note: a move goes where it was asked to, never into the note the reference leads to.
TEST_F(DtbookBook, MovesAfterHeadingsNotesAndPagesGoWhereAsked) {
  const std::wstring paged = WriteFile(folder, "Книги/страницы.xml", kPagedDtbook);
  document->LoadFromString(kPagedShown);
  viewer.SetDocument(document, WriteFile(folder, "Книги/страницы.html", ToNarrow(kPagedShown)));
  // The sentence reader is attached again because the viewer has been given another document.
  handler.AttachBrowser(&viewer);

  using Move = std::function<int(CFormatDtbook&)>;
  const Move next = [](CFormatDtbook& f) { return f.NextItem(); };
  const Move nextHeading = [](CFormatDtbook& f) { return f.NextHeading(); };
  const Move prevHeading = [](CFormatDtbook& f) { return f.PrevHeading(); };
  const Move nextPage = [](CFormatDtbook& f) { return f.NextPage(); };
  const Move prevPage = [](CFormatDtbook& f) { return f.PrevPage(); };
  // One move together with the sentence it should read.
  struct Step {
    Move move;
    const char* read;  // null: the move answers 1
  };
  // Reading from the top up to the note reference, which is a sentence of its own.
  const std::vector<Step> toReference = {{next, "1"}, {next, "First text."}, {next, "See"}, {next, "1"}};
  // Takes the steps by value and puts the walk to the reference in front, so that the shared walk
  // stays as it is.
  auto after = [&](std::vector<Step> steps) {
    steps.insert(steps.begin(), toReference.begin(), toReference.end());
    return steps;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // From "Two", on page 2, the previous page is 1, and then 2 and 3 follow. At the reference the
  // reader is on page 1 under the first heading, so moves back by page or heading are refused. A
  // refused move leaves the place alone: the step after it starts from where the reader was.
  const Case cases[] = {
      {"no page before the first", {{prevPage, nullptr}, {nextPage, "1"}, {prevPage, nullptr}, {nextPage, "2"}}},
      {"heading on a later page", {{nextHeading, "Two"}, {prevPage, "1"}, {nextPage, "2"}, {nextPage, "3"}}},
      {"back to a heading before any page", {{nextHeading, "Two"}, {prevHeading, "One"}, {prevPage, nullptr}}},
      {"page then heading", {{nextPage, "1"}, {nextHeading, "Two"}, {prevPage, "1"}}},
      {"reading into the note", after({{next, "Note one."}, {nextHeading, "Two"}, {prevPage, "1"}})},
      {"heading move at a reference", after({{nextHeading, "Two"}, {prevPage, "1"}})},
      {"page move at a reference", after({{nextPage, "2"}, {prevPage, "1"}})},
      {"previous page at a reference", after({{prevPage, nullptr}, {nextHeading, "Two"}})},
      {"back at a reference", after({{prevHeading, nullptr}, {nextPage, "2"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Opening again puts each case back at the first heading, whatever the case before did.
    ASSERT_EQ(format.Open(paged), 0);
    ASSERT_EQ(Read(0), "One");
    for (const Step& step : c.steps) {
      // Without this, a move that reports nothing would be judged by the sentence of the move
      // before.
      window.reports.clear();
      const int result = step.move(format);
      if (step.read)
        EXPECT_EQ(Read(result), step.read);
      else
        EXPECT_EQ(result, 1);
    }
  }
}

TEST_F(DtbookBook, WithoutAViewOrADocumentNothingMoves) {
  // Has no owner, reader, viewer or sentence reader; each call must answer for itself instead of
  // reaching for them.
  CFormatDtbook bare;
  EXPECT_EQ(bare.Open(xmlPath), 1);
  EXPECT_EQ(bare.NextItem(), 1);
  EXPECT_EQ(bare.GoToPosition(L"a#1:2"), 1);
  EXPECT_EQ(bare.GetPosition(), L"");
  // A text that does not load as XML still gives the headings of the shown page.
  const std::wstring broken = WriteFile(folder, "Книги/broken.xml", "<dtbook><h1>");
  ASSERT_EQ(format.OpenDocument(broken), 0);
  // Headings are taken from the shown page, which is still that of the fixture, while the list of
  // pages also needs the XML and is gone.
  EXPECT_EQ(List(L"Headings")->entries.size(), 3u);
  EXPECT_EQ(List(L"Pages"), nullptr);
}

}  // namespace

namespace {

// The sentence reader asks the book which structures to pass over: while playing, the
// skip settings (all on by default) take page numbers, the sidebar and the note out.
TEST_F(DtbookBook, TheSentenceReaderUsesTheStructureTests) {
  // Reads from the top until no next sentence is left. The ranges are not handed back to the
  // format here: the sentence reader keeps its own place between moves. An empty result means that
  // the top could not be reached.
  auto readAll = [&] {
    window.reports.clear();
    std::vector<std::string> read;
    if (format.GoToTop(1) != 0) return read;
    read.push_back(window.reports.back().first);
    while (format.NextItem() == 0) read.push_back(window.reports.back().first);
    return read;
  };
  ASSERT_EQ(format.OpenDocument(xmlPath), 0);
  const std::vector<std::string> browsing = readAll();
  // Browsing reads the sidebar and the page numbers, which shows that it is playing that takes
  // them out below.
  EXPECT_NE(std::find(browsing.begin(), browsing.end(), "A long sidebar about mosses and ferns and more."),
            browsing.end());
  EXPECT_NE(std::find(browsing.begin(), browsing.end(), "II"), browsing.end());
  owner.playing = true;
  const std::vector<std::string> playing = readAll();
  EXPECT_EQ(std::find(playing.begin(), playing.end(), "A long sidebar about mosses and ferns and more."),
            playing.end());
  EXPECT_EQ(std::find(playing.begin(), playing.end(), "II"), playing.end());
  EXPECT_EQ(std::find(playing.begin(), playing.end(), "The note text."), playing.end());
  // The last sentence is still read, so the structures were passed over and did not end the
  // reading early.
  EXPECT_NE(std::find(playing.begin(), playing.end(), "Math x here."), playing.end());
  // With notes no longer skipped, the note is read right after its reference.
  for (auto& structure : format.GetSkippableStructures())
    if (structure.second == L"note") structure.skip = false;
  const std::vector<std::string> withNotes = readAll();
  const auto note = std::find(withNotes.begin(), withNotes.end(), "The note text.");
  ASSERT_NE(note, withNotes.end());
  // The sentence just before the note is its reference, "1", and the one before that ends the text
  // leading up to it.
  EXPECT_EQ(*std::prev(note, 2), "See the note");
}

}  // namespace
