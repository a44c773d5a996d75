/*
 * Checks how CFormatDAISY turns the NCC of a DAISY 2.02 book into navigation lists, an ordered
 * list of SMIL files with their times, book information and a numbered list of text documents. The
 * tests that need a book write a small one into a temporary folder and open it through a wired
 * reader. Opening fills the lists and the times, while ReadBookInfo stops short of the SMIL list.
 * The tests of text references skip opening and register references directly, and there the
 * numbers depend on the order of the calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "engine/formats/daisy/format_daisy.h"
#include "tests/engine/formats/daisy_test_book.h"

namespace {

using daisytest::Ncc;
using daisytest::Smil;
using daisytest::TempFolder;
using daisytest::Wired;

// The names come out in the order of the reader's list, which the comparisons below check along
// with the names.
std::vector<std::wstring> SmilNames(CFormatDAISY& format) {
  std::vector<std::wstring> names;
  for (const auto& entry : format.GetSmilFiles()) names.push_back(entry.name);
  return names;
}

// The pointer leads into the format's own lists, so it is good only while the format lives and its
// lists stay as they are. Null means that there is no list of that name.
const CNavList* List(CFormatDAISY& format, const std::wstring& name) {
  for (const auto& list : format.GetNavLists())
    if (list.name == name) return &list;
  return nullptr;
}

TEST(FormatDaisyTest, ReadsTheNavigationListsOfTheNcc) {
  TempFolder folder;
  // The ids and links are written in mixed case on purpose: "A.smil#P1" is expected as
  // "a.smil#p1", which is also what makes it the same file as "a.smil". The class "page-normal
  // extra" is matched as a whole, so that entry goes into no list, yet b.smil is in the SMIL list
  // through its other links.
  folder.Write("ncc.html", Ncc("",
                               "<h1 id=\"H1\"><a href=\"A.smil#P1\">One</a></h1>"
                               "<span class=\"page-normal\" id=\"pg1\"><a href=\"a.smil#p2\">1</a></span>"
                               "<h3 id=\"h2\"><a href=\"b.smil#p1\">Two\r\n  words</a></h3>"
                               "<span class=\"page-front\" id=\"pg2\"><a href=\"b.smil#p2\">ii</a></span>"
                               "<span class=\"page-normal extra\" id=\"pgx\"><a href=\"b.smil#p3\">x</a></span>"
                               "<span class=\"noteref\" id=\"n1\"><a href=\"b.smil#p4\">1</a></span>"
                               "<div class=\"group\" id=\"g1\"><a href=\"b.smil#p5\">G</a></div>"
                               "<a href=\"#top\">top</a>"));
  Wired<CFormatDAISY> book;
  ASSERT_EQ(book.format.OpenFile(folder.File("ncc.html")), 0);

  // Two links to one SMIL file give one entry; a link beginning with "#" is taken whole.
  EXPECT_EQ(SmilNames(book.format), (std::vector<std::wstring>{L"a.smil", L"b.smil", L"#top"}));

  std::vector<std::wstring> names;
  for (const auto& list : book.format.GetNavLists()) names.push_back(list.name);
  // No sidebar or producer's note in this NCC: those lists do not exist.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Headings", L"Pages", L"noteref", L"Groups"}));
  EXPECT_EQ(book.format.NextInNavList(L"sidebar"), 1);

  const CNavList* headings = List(book.format, L"Headings");
  ASSERT_EQ(headings->entries.size(), 2u);
  const CNavListItem& first = headings->entries.front();
  EXPECT_EQ(first.id, L"h1");
  EXPECT_EQ(first.target, L"a.smil#p1");
  // The level is the heading's number less one: the h1 gives 0 and the h3 below gives 2. The line
  // break and spaces in its label shrink to one space.
  EXPECT_EQ(first.level, 0);
  EXPECT_EQ(headings->entries.back().level, 2);
  EXPECT_EQ(headings->entries.back().label, L"Two words");
  EXPECT_EQ(headings->kind, L"headings");
  EXPECT_FALSE(headings->HasCurrentEntry());

  const CNavList* pages = List(book.format, L"Pages");
  ASSERT_EQ(pages->entries.size(), 2u);
  EXPECT_EQ(pages->entries.back().label, L"ii");
  EXPECT_EQ(pages->kind, L"pagenum");
}

// An entry holding other elements: its text is all of theirs, and each attribute it lacks
// comes from the first element inside that has it. Read as a stream or from a loaded
// document, the lists are the same.
TEST(FormatDaisyTest, EntriesTakeTextAndAttributesFromWithin) {
  TempFolder folder;
  // The h2 has no attributes of its own. Its id and class come from the span, and its target and
  // rel from the first link, all in lower case. The second link's id "late" comes too late to
  // count, but its file still joins the SMIL list. The empty href of the note gives an empty
  // target and adds no SMIL file.
  folder.Write("ncc.html",
               Ncc("<meta name=\"dc:title\" content=\"T\"/>",
                   "<h2><span class=\"page-normal\" id=\"P1\"><a href=\"a.smil#x\" rel=\"R\">1</a></span>"
                   "  Caf\xC3\xA9 <!-- c --> <em>&amp; more</em>\n<a href=\"b.smil#y\" id=\"late\">tail</a></h2>"
                   "<span class=\"noteref\"><a href=\"\">  </a></span>"));
  Wired<CFormatDAISY> book;
  ASSERT_EQ(book.format.OpenFile(folder.File("ncc.html")), 0);
  const CNavList* headings = List(book.format, L"Headings");
  ASSERT_NE(headings, nullptr);
  ASSERT_EQ(headings->entries.size(), 1u);
  const CNavListItem& heading = headings->entries.front();
  // Blank text between two elements is no text, as in a loaded document.
  EXPECT_EQ(heading.label, L"1 Caf\u00e9 & moretail");
  EXPECT_EQ(heading.level, 1);
  EXPECT_EQ(heading.id, L"p1");
  EXPECT_EQ(heading.cls, L"page-normal");
  EXPECT_EQ(heading.target, L"a.smil#x");
  EXPECT_EQ(heading.rel, L"r");
  const CNavList* notes = List(book.format, L"noteref");
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->entries.front().label, L"");
  EXPECT_EQ(notes->entries.front().target, L"");
  EXPECT_EQ(SmilNames(book.format), (std::vector<std::wstring>{L"a.smil", L"b.smil"}));

  xml::DOMDocument document;
  document.setResolveExternals(false);
  ASSERT_TRUE(document.load(folder.File("ncc.html")));
  // This reader opens nothing. ReadNavLists fills the list passed to it from the loaded document,
  // and the result can be laid beside what the first reader collected while streaming.
  Wired<CFormatDAISY> loaded;
  std::list<CNavList> lists;
  loaded.format.ReadNavLists(document, lists);
  ASSERT_EQ(lists.size(), book.format.GetNavLists().size());
  auto streamed = book.format.GetNavLists().begin();
  for (const CNavList& list : lists) {
    // The inner loop moves both iterators but tests only one for its end, so the counts have to be
    // equal before it starts. The same holds for the list counts asserted above.
    ASSERT_EQ(list.entries.size(), streamed->entries.size());
    auto b = streamed->entries.begin();
    for (auto a = list.entries.begin(); a != list.entries.end(); ++a, ++b) {
      EXPECT_EQ(a->label, b->label);
      EXPECT_EQ(std::tie(a->id, a->cls, a->target, a->rel, a->level),
                std::tie(b->id, b->cls, b->target, b->rel, b->level));
    }
    ++streamed;
  }
  std::list<CMetaItem> metadata;
  loaded.format.ReadMetadata(document, metadata);
  ASSERT_EQ(metadata.size(), 1u);
  EXPECT_EQ(metadata.front().content, L"T");
}

TEST(FormatDaisyTest, CleansLabels) {
  // Control characters are dropped, not replaced, so "tab" and "here" run together. In "One\r\n
  // two" dropping the line break leaves two spaces, and runs of spaces shrink to one.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"One\r\n  two", L"One two"}, {L"a     b", L"a b"}, {L"tab\there", L"tabhere"}, {L"\x01\x02x", L"x"}, {L"", L""},
  };
  // The pair is taken by copy because CleanLabelText changes the text in place and the table is
  // const.
  for (auto [text, expected] : cases) {
    CFormatDAISY::CleanLabelText(text);
    EXPECT_EQ(text, expected);
  }
}

TEST(FormatDaisyTest, BookInformationTakesEachKeyOnce) {
  TempFolder folder;
  folder.Write("ncc.html", Ncc("<meta name=\"dc:subtitle\" content=\"Sub\"/>"
                               "<meta name=\"dc:title\" content=\"Main\"/>"
                               "<meta name=\"dc:creator\" content=\"Ann\"/>"
                               "<meta name=\"ncc:setInfo\" content=\"1 of 2\"/>"
                               "<meta name=\"ncc:pageNormal\" content=\"12\"/>"
                               "<meta name=\"ncc:pageFront\" content=\"3 pages\"/>"
                               "<meta name=\"ncc:pageSpecial\" content=\"none\"/>"
                               "<meta name=\"ncc:totalTime\" content=\"1:02:03\"/>"
                               "<meta name=\"dc:identifier\" content=\"id-1\"/>"
                               "<meta content=\"no name\"/>",
                               "<h1><a href=\"a.smil#x\">x</a></h1>"));
  Wired<CFormatDAISY> book;
  const auto* list = book.format.ReadBookInfo(folder.File("ncc.html"));
  ASSERT_EQ(list->size(), 1u);
  const CBookInfo& info = list->front();
  // The first name that contains "title" wins, a subtitle included.
  EXPECT_EQ(info.title.text, L"Sub");
  EXPECT_EQ(info.author.text, L"Ann");
  EXPECT_EQ(info.setInfo, L"1 of 2");
  // The page count is the sum of the three page entries, each read by its leading number: 12, then
  // 3 from "3 pages", then 0 from "none", which makes 15.
  EXPECT_EQ(info.pageCount, L"15");
  EXPECT_EQ(info.totalTime, L"1:02:03");
  EXPECT_EQ(info.identifier, L"id-1");
  EXPECT_EQ(info.formatName, L"daisy202");
  EXPECT_EQ(info.key, L"U3Vi");
  EXPECT_EQ(info.path, folder.File("ncc.html"));
  // The NCC has ten meta elements. The one without a name is left out, so nine remain.
  EXPECT_EQ(book.format.GetMetadata().size(), 9u);
  // Book information reads no SMIL list.
  EXPECT_TRUE(book.format.GetSmilFiles().empty());
}

// Even after a failed open the book information holds one entry, so callers may take front()
// without a check. That entry carries the format's name and a page count of "0", and the other
// fields looked at here are empty.
TEST(FormatDaisyTest, AnNccThatCannotBeReadLeavesEverythingEmpty) {
  Wired<CFormatDAISY> book;
  EXPECT_NE(book.format.Open(L"/nonexistent/ncc.html"), 0);
  EXPECT_TRUE(book.format.GetSmilFiles().empty());
  EXPECT_TRUE(book.format.GetNavLists().empty());
  const CBookInfo& info = book.format.GetBookInfo()->front();
  EXPECT_EQ(info.formatName, L"daisy202");
  EXPECT_EQ(info.pageCount, L"0");
  EXPECT_TRUE(info.title.text.empty());
  EXPECT_TRUE(info.path.empty());
  EXPECT_TRUE(info.key.empty());
}

TEST(FormatDaisyTest, DurationsComeFromTheSideFileOrTheSmilFiles) {
  TempFolder folder;
  folder.Write("ncc.html", Ncc("",
                               "<h1><a href=\"a.smil#x\">A</a></h1><h1><a href=\"b.smil#x\">B</a></h1>"
                               "<h1><a href=\"c.smil#x\">C</a></h1>"));
  // The side file says 10.5 for the first SMIL file while that file itself says one second, so the
  // expected times show that the side file goes first. "other.smil" is not in the NCC, and its 99
  // must not reach the total.
  folder.Write("tg_book_info.xml",
               "<book><smil Name=\"A.smil\" dur=\"10.5\"/><smil Name=\"other.smil\" dur=\"99\"/></book>");
  folder.Write("a.smil", Smil("", " dur=\"1s\""));
  // A clock value is a duration, not its leading number.
  folder.Write("b.smil", Smil("", " dur=\"0:00:05\""));
  folder.Write("c.smil", Smil(""));
  Wired<CFormatDAISY> book;
  ASSERT_EQ(book.format.OpenFile(folder.File("ncc.html")), 0);
  std::vector<std::pair<double, double>> times;
  for (const auto& entry : book.format.GetSmilFiles()) times.emplace_back(entry.start, entry.duration);
  // Each start is the sum of the durations before it: 0, then 10.5, then 10.5 + 5 = 15.5. The
  // clock value "0:00:05" counts as 5 seconds, and a file without a duration counts as 0. Exact
  // comparison of doubles works because these values have exact binary forms.
  EXPECT_EQ(times, (std::vector<std::pair<double, double>>{{0, 10.5}, {10.5, 5}, {15.5, 0}}));
  EXPECT_DOUBLE_EQ(book.format.GetTotalTime(), 15.5);
  // SMIL files are read when first needed, not at open.
  for (const auto& entry : book.format.GetSmilFiles()) EXPECT_EQ(entry.hostId, -1);
}

TEST(FormatDaisyTest, SecondVolumeDropsTheLeadingEntriesOfTheFirst) {
  TempFolder folder;
  // The mark "1 of 2" sits on the entry that leads to the other volume, and the unmarked entries
  // are in this one. The expected volume number is one above the first number of the mark, here
  // and in the book below.
  folder.Write("ncc.html", Ncc("",
                               "<h1 id=\"a\"><a href=\"v1.smil#x\" rel=\"1 of 2\">Vol 1</a></h1>"
                               "<h1 id=\"b\"><a href=\"v2a.smil#x\">Here</a></h1>"
                               "<h1 id=\"c\"><a href=\"v2b.smil#x\">Here too</a></h1>"));
  Wired<CFormatDAISY> book;
  ASSERT_EQ(book.format.OpenFile(folder.File("ncc.html")), 0);
  EXPECT_EQ(book.format.GetVolumeNumber(), 2);

  TempFolder second;
  // Now an unmarked entry stands before the marked one. It has to vanish from the SMIL list and
  // the headings alike, or the two would no longer fit together.
  second.Write("ncc.html", Ncc("",
                               "<h1 id=\"a\"><a href=\"v2a.smil#x\">Here</a></h1>"
                               "<h1 id=\"b\"><a href=\"v3.smil#x\" rel=\"2 of 3\">Vol 3</a></h1>"
                               "<h1 id=\"c\"><a href=\"v4.smil#x\">Vol 4</a></h1>"));
  Wired<CFormatDAISY> third;
  ASSERT_EQ(third.format.OpenFile(second.File("ncc.html")), 0);
  EXPECT_EQ(third.format.GetVolumeNumber(), 3);
  // Entries before the first one with a volume mark belong to an earlier volume.
  EXPECT_EQ(SmilNames(third.format), (std::vector<std::wstring>{L"v3.smil", L"v4.smil"}));
  const CNavList* headings = List(third.format, L"Headings");
  ASSERT_NE(headings, nullptr);
  ASSERT_EQ(headings->entries.size(), 2u);
  EXPECT_EQ(headings->entries.front().id, L"b");
}

TEST(FormatDaisyTest, TextReferencesAreNumberedOncePerDocument) {
  Wired<CFormatDAISY> book;
  CSmilFileEntry entry;
  entry.folder = L"/book/sub";
  // One reader takes all rows, so each number depends on the rows before it. "Text.html" and
  // "text.html" share number 0, while the fragment keeps its case. A reference without a fragment
  // still ends in "#". One that begins with "#" gets a number of its own and loses its fragment.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"Text.html#P1", L"0#P1"}, {L"text.html#p2", L"0#p2"},    {L"other.html", L"1#"},
      {L"#frag", L"2#"},          {L"my%20file.html#x", L"3#x"},
  };
  for (const auto& [reference, expected] : cases) {
    std::wstring registered = reference;
    book.format.RegisterTextReference(registered, entry);
    EXPECT_EQ(registered, expected) << reference;
  }
  // With true the result is the full path, with false only the name. The name is stored in lower
  // case and with its escapes decoded. A number outside the list, such as -1 or 9, gives an empty
  // string and no error.
  EXPECT_EQ(book.format.GetHostDocument(L"0", true), L"/book/sub/text.html");
  EXPECT_EQ(book.format.GetHostDocument(L"3", false), L"my file.html");
  EXPECT_EQ(book.format.GetHostDocument(L"-1", false), L"");
  EXPECT_EQ(book.format.GetHostDocument(L"9", false), L"");
  // The search takes a full path or a bare name and ignores case. An unknown document gives an
  // empty string, which cannot be confused with number 0.
  EXPECT_EQ(book.format.FindTextDocumentNumber(L"/BOOK/sub/Other.html"), L"1");
  EXPECT_EQ(book.format.FindTextDocumentNumber(L"/elsewhere.html"), L"");
  EXPECT_EQ(book.format.FindTextDocumentNumber(L"Other.html"), L"1");
  book.format.ClearTextDocuments();
  std::wstring again = L"x.html#a";
  book.format.RegisterTextReference(again, entry);
  EXPECT_EQ(again, L"0#a");
}

// The page the reading starts on is named while the NCC is still read: the SMIL file a
// position starts in (or the first), as the text items of that file name their page.
TEST(FormatDaisyTest, TellsTheStartSmilFileWhileReadingTheNcc) {
  TempFolder folder;
  // Both spellings of a.smil take one place in the list, so a, b and c stand at 0, 1 and 2. In the
  // positions below, the field before the last is that place: "1##2##0" leads to c.smil and "1##5"
  // to b.smil.
  folder.Write("ncc.html", Ncc("",
                               "<h1><a href=\"A.smil#x\">A</a></h1><h1><a href=\"a.smil#y\">A again</a></h1>"
                               "<h1><a href=\"b.smil#x\">B</a></h1><h1><a href=\"c.smil#x\">C</a></h1>"));
  folder.Write("a.smil", Smil(daisytest::Par("p1", "Text.html#t1", "0", "1")));
  folder.Write("b.smil", Smil(daisytest::Par("p1", "text.html#t2", "0", "1")));
  folder.Write("c.smil", Smil(daisytest::Par("p1", "text.html#t3", "0", "1")));
  folder.Write("text.html", "<html><body><p id=\"t1\">one</p></body></html>");
  const struct {
    bool start;
    std::wstring position;
    const char* smil;
  } cases[] = {
      {false, L"", "a.smil"},
      {true, L"", "a.smil"},
      {true, L"1##2##0", "c.smil"},
      {true, L"1##5", "b.smil"},
      // A position is only followed by an open that starts the reading.
      {false, L"1##2##0", "a.smil"},
  };
  for (const auto& test : cases) {
    Wired<CFormatDAISY> book;
    std::vector<std::pair<std::wstring, size_t>> told;
    // The list's size is noted at the moment of the call. Looking at it after the open would only
    // show the finished list.
    book.format.WatchStartSmilFile(
        [&](const std::wstring& smil) { told.emplace_back(smil, book.format.GetSmilFileList().size()); });
    book.format.OpenBook(folder.File("ncc.html"), test.position, test.start);
    // The NCC has four links, but the watcher must be called exactly once. The assertion also
    // guards the indexing below.
    ASSERT_EQ(told.size(), 1u) << test.position;
    EXPECT_EQ(told[0].first, folder.File(test.smil)) << test.position;
    // Told before the NCC was read to its end.
    EXPECT_EQ(told[0].second, 0u);
  }
  // A later open of the same reader tells nobody.
  Wired<CFormatDAISY> book;
  int calls = 0;
  book.format.WatchStartSmilFile([&](const std::wstring&) { ++calls; });
  ASSERT_EQ(book.format.OpenFile(folder.File("ncc.html")), 0);
  ASSERT_EQ(book.format.OpenFile(folder.File("ncc.html")), 0);
  EXPECT_EQ(calls, 1);
}

TEST(FormatDaisyTest, FirstTextPageIsThePageTheFirstTextItemShows) {
  TempFolder folder;
  // The space and the capitals in the file name matter: the first case must decode "%20" and give
  // back the name as it is written on disk.
  folder.Write("süb/Page One.html", "<html><body><p id=\"a\">a</p></body></html>");
  const struct {
    std::string smil;
    std::wstring page;
  } cases[] = {
      {Smil(daisytest::Par("p1", "Page%20One.html#a", "0", "1") + daisytest::Par("p2", "other.html#b", "1", "2")),
       folder.File("süb/Page One.html")},
      // Upper-case elements; a page not on disk keeps the case of the folders that are.
      {"<SMIL><BODY><SEQ><PAR><TEXT src=\"Gone.HTML#x\"/></PAR></SEQ></BODY></SMIL>", folder.File("süb/gone.html")},
      {Smil("<par><audio src=\"a.mp3\" clip-begin=\"npt=0s\" clip-end=\"npt=1s\"/></par>"), L""},
      {"<smil><body><seq><par><text", L""},
      // A page outside the book is never read ahead.
      {Smil(daisytest::Par("p1", "../../outside.html#a", "0", "1")), L""},
  };
  const std::wstring book = folder.File("süb");
  for (const auto& test : cases) {
    // The same file is written anew for each case, so the call has to follow the write directly.
    folder.Write("süb/s.smil", test.smil);
    EXPECT_EQ(CFormatDAISY::FirstTextPage(folder.File("süb/s.smil"), book), test.page) << test.smil;
  }
  EXPECT_EQ(CFormatDAISY::FirstTextPage(folder.File("süb/missing.smil"), book), L"");
  EXPECT_EQ(CFormatDAISY::FirstTextPage(folder.File("süb/s.smil"), folder.File("other")), L"");
}

// The text items of one SMIL file mostly name one document: a reference like the last is
// read as the last, and only then.
TEST(FormatDaisyTest, RepeatedTextReferencesKeepTheirDocuments) {
  Wired<CFormatDAISY> book;
  struct Case {
    const wchar_t* folder;
    const wchar_t* reference;
    const wchar_t* expected;
  };
  // The same name in another folder is another document: the third row gets number 1, and the
  // fourth has to come back to 0. A reference is decoded before it is split at its first "#", so
  // "a%23b.html#p5" becomes document "a" with "b.html#p5" as the fragment. A query is part of the
  // name, hence number 3. References that begin with "#" are whole names, so "#p9" and "#p10" get
  // two numbers.
  const Case cases[] = {
      {L"/book/ä", L"text.html#p1", L"0#p1"},
      {L"/book/ä", L"text.html#p2#more", L"0#p2#more"},
      {L"/book/ö", L"text.html#p3", L"1#p3"},
      {L"/book/ä", L"text.html#p4", L"0#p4"},
      {L"/book/ä", L"a%23b.html#p5", L"2#b.html#p5"},
      {L"/book/ä", L"a%23b.html#p6", L"2#b.html#p6"},
      {L"/book/ä", L"text.html?q#p7", L"3#p7"},
      {L"/book/ä", L"text.html#p8", L"0#p8"},
      {L"/book/ä", L"#p9", L"4#"},
      {L"/book/ä", L"#p10", L"5#"},
  };
  for (const Case& item : cases) {
    CSmilFileEntry entry;
    entry.folder = item.folder;
    std::wstring registered = item.reference;
    book.format.RegisterTextReference(registered, entry);
    EXPECT_EQ(registered, item.expected) << item.reference << L" in " << item.folder;
  }
  // Clearing must also forget the last document that was read. "text.html" in this folder had
  // number 0 before and now has to get 1, because "other.html" is registered first.
  book.format.ClearTextDocuments();
  CSmilFileEntry entry;
  entry.folder = L"/book/ä";
  std::wstring again = L"other.html#a";
  book.format.RegisterTextReference(again, entry);
  EXPECT_EQ(again, L"0#a");
  again = L"text.html#b";
  book.format.RegisterTextReference(again, entry);
  EXPECT_EQ(again, L"1#b");
}

TEST(FormatDaisyTest, UniqueIdsRestartPerFile) {
  CFormatDAISY format;
  // The prefix has to be set up before the first id is asked for. Each further call starts the
  // count at 1 again, so the ids are unique only between two such calls.
  format.EnsureUniqueIdPrefix();
  EXPECT_EQ(format.NewUniqueId(), L"__bRiO2_UnIK_iD__1");
  EXPECT_EQ(format.NewUniqueId(), L"__bRiO2_UnIK_iD__2");
  format.EnsureUniqueIdPrefix();
  EXPECT_EQ(format.NewUniqueId(), L"__bRiO2_UnIK_iD__1");
}

}  // namespace
