/*
 * Opens small DAISY 3 books written to a temporary folder and checks what the format reads from
 * them, where its moves land and what it tells its owner. Most tests write the files, open the
 * book, make a move and run Dispatch, which plays the batch the move queued; only then does the
 * current text id show the landing place. The fixtures hold a book played to its first item and
 * one split over two volumes, while single tests alter or damage a copy of the same files. The
 * later tests count how often each SMIL file is opened.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/formats/daisy/text.h"
#include "engine/formats/daisy3/format_niso.h"
#include "engine/synch/synch_info_item_types.h"
#include "foundation/file_functions.h"
#include "tests/engine/formats/niso_test_book.h"

namespace {

using daisytest::Dispatch;
using daisytest::Wired;
using nisotest::Book;
using nisotest::BookFiles;
using nisotest::TempFolder;
using Ids = std::vector<std::wstring>;

// Gives a pointer into the format's own lists, so currentEntry read through it follows later
// moves. The name must match exactly, and a name not found gives null.
const CNavList* List(CFormatNISO& format, const std::wstring& name) {
  for (const auto& list : format.GetNavLists())
    if (list.name == name) return &list;
  return nullptr;
}

// An opened test book, played up to its first item.
struct NisoBook : ::testing::Test {
  // The play mode is set before opening, Dispatch then plays the batch that opening queued, and
  // the reports made so far are dropped so that a test sees only those after its start. Errors and
  // audio clips recorded while opening stay.
  void SetUp() override {
    book.manager.SetPlayMode(2);
    ASSERT_EQ(book.format.Open(files.Path("book.opf")), 0);
    Dispatch(book);
    book.owner.reports.clear();
  }
  // Moves, then plays the batch the move queued; the text id the move landed on.
  std::wstring Landed(int result, int expected = 0) {
    // The move has already run when this is called, as it is the argument. A wrong result does not
    // stop the function, so the batch is still played and the text id compared too.
    EXPECT_EQ(result, expected);
    Dispatch(book);
    return book.CurrentTextId();
  }

  // Declared before the book, so the folder is there first and is destroyed last, while the book
  // that reads from it is already gone.
  Book files;
  Wired<CFormatNISO> book;
};

TEST_F(NisoBook, ReadsThePackage) {
  CFormatNISO& format = book.format;
  EXPECT_EQ(format.GetUniqueIdentifier(), L"uid-123");
  EXPECT_EQ(format.GetNcxPath(), files.Path("navigation.ncx"));
  std::vector<std::tuple<std::wstring, int, double, double>> smil;
  for (const auto& entry : *format.GetSmilList())
    smil.emplace_back(entry.name, entry.index, entry.start, entry.duration);
  // The spine's second child names no manifest item: skipped, but counted.
  using Row = std::tuple<std::wstring, int, double, double>;
  // The second number is the place in the spine, not in this list: the skipped child uses up 1, so
  // s2.smil has 2 and s3.smil 3. Positions use that number too. Each start is the sum of the
  // durations before it: 0, 8 and 8 + 7 = 15.
  EXPECT_EQ(smil, (std::vector<Row>{Row{L"s1.smil", 0, 0, 8}, Row{L"s2.smil", 2, 8, 7}, Row{L"s3.smil", 3, 15, 4}}));
  EXPECT_DOUBLE_EQ(format.GetTotalTime(), 19.0);
  CManifestItem item;
  ASSERT_EQ(format.FindManifestItem(L"ncx", item), 0);
  EXPECT_EQ(item.href, L"navigation.ncx");
  CMetaItem meta;
  // Metadata names are found without regard to case, here a name asked for in capitals.
  ASSERT_EQ(format.FindMetaItemByName(L"DC:TITLE", meta), 0);
  EXPECT_EQ(meta.content, L"Test Book");
  ASSERT_EQ(format.FindMetaItemByName(L"dtb:totaltime", meta), 0);
  EXPECT_EQ(meta.content, L"0:00:19");
}

// Lists appear under the name shown to the reader with their kind beside it, and entry levels
// count from 0, so the nested nav2 has level 1 and both chapters have 0.
TEST_F(NisoBook, ReadsTheNavigationFile) {
  std::vector<std::pair<std::wstring, std::wstring>> names;
  for (const auto& list : book.format.GetNavLists()) names.emplace_back(list.name, list.kind);
  EXPECT_EQ(
      names,
      (std::vector<std::pair<std::wstring, std::wstring>>{
          {L"Headings", L"Headings"}, {L"Pages", L"pagenum"}, {L"Notes", L"note"}, {L"Navigation List", L"sidebar"}}));
  const CNavList* headings = List(book.format, L"Headings");
  std::vector<std::tuple<std::wstring, std::wstring, int>> entries;
  for (const auto& entry : headings->entries) entries.emplace_back(entry.id, entry.label, entry.level);
  using Row = std::tuple<std::wstring, std::wstring, int>;
  EXPECT_EQ(entries, (std::vector<Row>{Row{L"nav1", L"Chapter one", 0}, Row{L"nav2", L"Section 1.1", 1},
                                       Row{L"nav3", L"Chapter two", 0}}));
  EXPECT_EQ(List(book.format, L"Navigation List")->entries.front().label, L"Item 0");
  EXPECT_EQ(book.format.GetTitleLabel().text, L"Test Book");
  // The title's audio is a file on disk: resolved, its case kept.
  EXPECT_EQ(book.format.GetTitleLabel().audioSource, files.Path("Title.wav"));
  EXPECT_DOUBLE_EQ(book.format.GetTitleLabel().clipEnd, 1.5);
  EXPECT_EQ(book.format.GetAuthorLabel().text, L"Ann Author");
}

// Opening loads one SMIL file and no more, which the single host shows; the others wait until a
// move needs them.
TEST_F(NisoBook, OpensAtTheFirstItemWithOnlyItsSmilFileLoaded) {
  EXPECT_EQ(book.CurrentTextId(), L"s1p1_t");
  EXPECT_EQ(book.manager.GetHosts().size(), 1u);
  // A stored position comes back to the same item.
  const std::wstring position = book.format.GetPosition();
  // A stored position begins with the spine number of its SMIL file, then two number signs and a
  // number inside that file.
  EXPECT_EQ(position.substr(0, 3), L"0##");
  EXPECT_EQ(Landed(book.format.NextItem()), L"s1p2_t");
  EXPECT_EQ(Landed(book.format.GoToPosition(position)), L"s1p1_t");
  EXPECT_EQ(Landed(book.format.GoToPosition(L"0##1")), L"s1p1_t");
  EXPECT_EQ(book.format.GetCurrentSmilFile(), L"s1.smil");
  // SetUp clears only the reports, so the clips recorded since opening are still here. The second
  // one runs from 2 to 4 seconds.
  ASSERT_FALSE(book.owner.audio.empty());
  EXPECT_EQ(book.owner.audio.front().path, files.Path("audio.wav"));
  EXPECT_DOUBLE_EQ(book.owner.audio[1].begin, 2.0);
  EXPECT_DOUBLE_EQ(book.owner.audio[1].end, 4.0);
  EXPECT_TRUE(book.owner.errors.empty());
}

TEST_F(NisoBook, StepsByItemThroughEveryFileToTheEnds) {
  Ids forward{book.CurrentTextId()};
  // Dispatch runs after the failing move as well, before the loop ends. A step that stays on the
  // same text id is not added again, so the list holds each landing place once in reading order.
  while (true) {
    const int result = book.format.NextItem();
    Dispatch(book);
    if (result != 0) break;
    if (book.CurrentTextId() != forward.back()) forward.push_back(book.CurrentTextId());
  }
  EXPECT_EQ(forward, (Ids{L"s1p1_t", L"s1p2_t", L"s1p4_t", L"s1p5_t", L"s2p1_t", L"s2p2_t", L"s2nr_t", L"s2n_t",
                          L"s3p1_t", L"s3p2_t"}));
  // The whole walk gives a single limit report, "true" for the end. After the move to the top and
  // a cleared list, the step back gives its own single report, "false" for the beginning.
  auto limits = book.owner.ReportsOfKind(FRK_BOOK_LIMIT);
  ASSERT_EQ(limits.size(), 1u);
  EXPECT_EQ(limits[0].text1, L"true");

  EXPECT_EQ(Landed(book.format.GoToTop(1)), L"s1p1_t");
  book.owner.reports.clear();
  EXPECT_EQ(book.format.PrevItem(), 1);
  limits = book.owner.ReportsOfKind(FRK_BOOK_LIMIT);
  ASSERT_EQ(limits.size(), 1u);
  EXPECT_EQ(limits[0].text1, L"false");
  EXPECT_EQ(Landed(book.format.GoToLast(1)), L"s3p2_t");
}

TEST_F(NisoBook, MovesByHeadingPageAndNavigationList) {
  // The first move leads to nav2 and not to nav1, as the item played on opening already lies under
  // nav1.
  EXPECT_EQ(Landed(book.format.NextHeading()), L"s2p1_t");
  EXPECT_EQ(List(book.format, L"Headings")->currentEntry->id, L"nav2");
  EXPECT_EQ(Landed(book.format.NextHeading()), L"s3p1_t");
  EXPECT_EQ(Landed(book.format.PrevHeading()), L"s2p1_t");
  // The navigation position is told to the owner as the markers play.
  bool told = false;
  // Playing gives many position reports, so the loop looks through them all for the one that names
  // nav2 in the Headings list.
  for (const auto& report : book.owner.ReportsOfKind(FRK_NAV_POSITION))
    told = told || (report.text1 == L"nav2" && report.text2 == L"NavList" && report.text3 == L"Headings");
  EXPECT_TRUE(told);

  // A page is found by its label, while GoToNavItem takes an entry id and finds it in any of the
  // lists: note1 lies among the notes and sb1 in the navigation list. Ids are compared with regard
  // to case, so NOTE1 fails.
  EXPECT_EQ(Landed(book.format.GoToPage(L"2")), L"s2p2_t");
  EXPECT_EQ(Landed(book.format.PrevPage()), L"s1p2_t");
  EXPECT_EQ(Landed(book.format.GoToNavItem(L"note1")), L"s2n_t");
  EXPECT_EQ(Landed(book.format.GoToNavItem(L"sb1")), L"s1p4_t");
  EXPECT_EQ(book.format.GoToNavItem(L"NOTE1"), 1);
  EXPECT_EQ(book.format.GoToPage(L"99"), 1);
}

TEST_F(NisoBook, MovesByTimePositionAndKind) {
  struct Case {
    double seconds;
    std::wstring id;
  } cases[] = {{0.0, L"s1p1_t"}, {3.0, L"s1p2_t"}, {8.0, L"s2p1_t"}, {16.5, L"s3p1_t"}};
  // A time is first matched to a file and then to a clip in it. 3.0 falls in s1.smil, in the clip
  // from 2 to 4 seconds; 8.0 is exactly the start of s2.smil; 16.5 is 1.5 seconds into s3.smil,
  // which starts at 15.
  for (const auto& c : cases) EXPECT_EQ(Landed(book.format.GoToTime(c.seconds)), c.id) << c.seconds;
  // The total is 19 seconds, and that moment itself already lies past the last item.
  EXPECT_EQ(book.format.GoToTime(19.0), 1);

  // The same moves with the kind given as text. 12.5 is 4.5 seconds into s2.smil, which starts at
  // 8; a kind that is not known returns 1.
  EXPECT_EQ(Landed(book.format.GoToByKind(L"12.5", L"time")), L"s2nr_t");
  EXPECT_EQ(Landed(book.format.GoToByKind(L"0##1", L"abspos")), L"s1p1_t");
  EXPECT_EQ(book.format.GoToByKind(L"x", L"elsewhere"), 1);

  // The file part of a position is matched without regard to case, unlike the id after it. The
  // position stored afterwards starts with 2, the spine number of s2.smil.
  EXPECT_EQ(Landed(book.format.GoToPosition(L"S2.SMIL#s2p2")), L"s2p2_t");
  const std::wstring stored = book.format.GetPosition();
  EXPECT_EQ(stored.substr(0, 3), L"2##");
  EXPECT_EQ(Landed(book.format.GoToTop(1)), L"s1p1_t");
  EXPECT_EQ(Landed(book.format.GoToPosition(stored)), L"s2p2_t");
  // Ids are matched as written.
  EXPECT_NE(book.format.GoToPosition(L"s2.smil#S2P2"), 0);
  EXPECT_EQ(book.format.GoToPosition(L"9##1"), 1);
}

// As text "10" would come before "2"; compared as numbers, file 2 comes before file 10. Positions
// that cannot be read equal each other and come before any that can.
TEST(FormatNisoTest, ComparesPositionsNumerically) {
  CFormatNISO format;
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int expected;
  } cases[] = {{L"2##5", L"10##1", -1}, {L"3##7", L"3##7", 0},  {L"3##8", L"3##7", 1},
               {L"none", L"other", 0},  {L"none", L"0##1", -1}, {L"0##1", L"none", 1}};
  for (const auto& c : cases) EXPECT_EQ(format.ComparePositions(c.a, c.b), c.expected) << c.a << " " << c.b;
}

// Dots in the path are resolved before comparing, so "/b/../o.smil" lies outside "/b". A match
// must end at a folder boundary, which keeps "/bc" apart from "/b". The folder itself, relative
// paths and an empty path or folder count as outside.
TEST(FormatNisoTest, BookFilesLieInsideTheBooksFolder) {
  const struct {
    const wchar_t* path;
    const wchar_t* folder;
    bool inside;
  } cases[] = {
      {L"/b/x.smil", L"/b", true},     {L"/b/x.smil", L"/b/", true},  {L"/b/./c/../x.smil", L"/b", true},
      {L"/b/../o.smil", L"/b", false}, {L"/bc/x.smil", L"/b", false}, {L"/b", L"/b", false},
      {L"b/x.smil", L"/b", false},     {L"", L"/b", false},           {L"/b/x.smil", L"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PathInsideFolder(c.path, c.folder), c.inside) << ToNarrow(c.path) << " in " << ToNarrow(c.folder);
}

// Parts divided by colons count from the seconds up: "1:02:03" is 3600 + 120 + 3 = 3723 and "1:30"
// is 90. Units turn into seconds, a leading "npt=" or minus sign is passed over, and text without
// a number gives 0.
TEST(FormatNisoTest, ReadsClockValues) {
  const std::pair<const wchar_t*, double> cases[] = {
      {L"npt=12.3s", 12.3}, {L"1:02:03", 3723}, {L"1:2:3", 3723}, {L"0:01:02.5", 62.5},
      {L"1:30", 90},        {L"500ms", 0.5},    {L"2.5min", 150}, {L"12.5s", 12.5},
      {L"2h", 7200},        {L"", 0},           {L"junk", 0},     {L"-5s", 5},
  };
  for (const auto& [text, seconds] : cases) EXPECT_DOUBLE_EQ(CFormatNISO::ParseClockValue(text), seconds) << text;
}

TEST_F(NisoBook, LeavesAndSkipsStructures) {
  // Inside the sidebar: leaving it goes on after it.
  EXPECT_EQ(Landed(book.format.GoToPosition(L"s1.smil#s1p4")), L"s1p4_t");
  // Leaves the structure with bit 0, the sidebar's. The move goes to the first item after the
  // sidebar and not merely to the next item.
  EXPECT_EQ(Landed(book.format.EscapeStructure(0)), L"s1p5_t");

  // The sidebar's items carry its structure bit (0), the note's theirs (2), and the
  // note reference is linked to its note.
  EXPECT_EQ(Landed(book.format.GoToPosition(L"s2.smil#s2nr")), L"s2nr_t");
  CSynchItem* item = book.CurrentItem();
  ASSERT_NE(item, nullptr);
  CSynchInfoItem* reference = nullptr;
  // An item carries information entries for several elements at once, so the note reference has to
  // be picked out by its id.
  for (CSynchInfoItem* info : item->GetInfoItems())
    if (info->GetId() == L"s2nr") reference = info;
  ASSERT_NE(reference, nullptr);
  ASSERT_NE(reference->GetLinkedItem(), nullptr);
  EXPECT_EQ(reference->GetLinkedItem()->GetId(), L"s2n");
  // The linked note can be left by the reader, and the reference carries bit 5, a bit of its own
  // apart from the note's 2.
  EXPECT_TRUE(reference->GetLinkedItem()->IsUserEscape());
  EXPECT_TRUE(reference->GetStructureBits().IsSet(5));
}

TEST_F(NisoBook, GoesToTargetsOfTheShownText) {
  // The content file the text items name, by the path the view shows.
  EXPECT_EQ(book.format.GetContentFile(L"0", true), files.Path("dtbook.xml"));
  EXPECT_EQ(book.format.GetContentFile(L"0", false), L"dtbook.xml");
  EXPECT_EQ(book.format.GetContentFile(L"x", false), L"");
  const std::wstring shown = files.Path("dtbook.xml");
  EXPECT_EQ(book.format.GetContentIndexOfPath(shown), L"0");
  // A file whose name only ends like a content file's is another file.
  EXPECT_EQ(book.format.GetContentIndexOfPath(files.Path("old_dtbook.xml")), L"");

  // An id of a file not loaded yet is found through the SMIL id map.
  book.format.SetSmilIdMap({{L"s2.smil", {L"p3"}}, {L"s3.smil", {L"p4"}}});
  // The map ties ids of the shown text to the SMIL file that presents them, and its ids are
  // compared with regard to case.
  EXPECT_EQ(book.format.FindSmilFileById(L"p4"), L"s3.smil");
  EXPECT_EQ(book.format.FindSmilFileById(L"P4"), L"");
  // The SMIL file s3.smil is not loaded yet: the map names it, the move loads it, and the item
  // that shows p4 is found there.
  EXPECT_EQ(Landed(book.format.GoToTarget(L"p4", shown)), L"s3p2_t");
  // The id map entry of a loaded file is dropped.
  EXPECT_EQ(book.format.FindSmilFileById(L"p4"), L"");
  // The map entry for p3 stays, as s2.smil has not been loaded by any move so far.
  EXPECT_EQ(book.format.FindSmilFileById(L"p3"), L"s2.smil");
  // No map entry names p1; its item lies in s1.smil, which has been loaded since opening.
  EXPECT_EQ(Landed(book.format.GoToTarget(L"p1", shown)), L"s1p2_t");
  EXPECT_EQ(book.format.GoToTarget(L"nowhere", shown), 1);
  // A generated target id names its SMIL file by number.
  EXPECT_EQ(book.format.GoToTarget(L"brx_9_x", shown), 1);

  // A link that names no file of the book returns 1 and passes its address to the owner, while a
  // link into a SMIL file moves there like a position.
  EXPECT_EQ(book.format.OpenLink(L"notes.html#note_a", L"http://example.org/"), 1);
  auto links = book.owner.ReportsOfKind(FRK_EXTERNAL_LINK);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].text1, L"http://example.org/");
  EXPECT_EQ(Landed(book.format.OpenLink(L"s2.smil#s2p1", L"")), L"s2p1_t");
}

TEST_F(NisoBook, SearchFindsEachElementOnceWithItsHeading) {
  // Scope 0 finds hits in all three SMIL files, although only the first was loaded when the search
  // began.
  EXPECT_EQ(book.format.Search(L"needle", 0), 0);
  std::vector<std::tuple<std::wstring, std::wstring>> hits;
  for (const auto& hit : book.format.GetSearchResults()) hits.emplace_back(hit.target, hit.contextLabel);
  using Row = std::tuple<std::wstring, std::wstring>;
  // Three occurrences in one paragraph give one hit; a span without an id gives its
  // paragraph's.
  EXPECT_EQ(hits, (std::vector<Row>{Row{L"s1.smil#s1p2_t", L"Chapter one"}, Row{L"s2.smil#s2p2_t", L"Section 1.1"},
                                    Row{L"s3.smil#s3p2_t", L"Chapter two"}}));
  // The found text is the whole paragraph, not the part from the match on.
  EXPECT_EQ(book.format.GetSearchResults().back().foundText, L"The last needle here.");
  // With no search running or requested there is nothing to stop, so the answer is 1.
  EXPECT_EQ(book.format.AbortSearch(), 1);

  // Scope 1 searches the SMIL files loaded so far only.
  Wired<CFormatNISO> fresh;
  ASSERT_EQ(fresh.format.Open(files.Path("book.opf")), 0);
  EXPECT_EQ(fresh.format.Search(L"needle", 1), 0);
  // The newly opened book has only s1.smil loaded, so of the three hits just the one in that file
  // is found.
  EXPECT_EQ(fresh.format.GetSearchResults().size(), 1u);
}

TEST_F(NisoBook, SearchCanBeStopped) {
  // The search calls the owner between its steps, and the stop is asked for from inside that call.
  book.owner.onPeek = [&] { book.format.AbortSearch(); };
  EXPECT_EQ(book.format.Search(L"needle", 0), 1);
}

TEST_F(NisoBook, StopBeforeTheSearchRunsHoldsForThatSearchOnly) {
  // Announcing the search lets a stop take hold before the search runs, so AbortSearch returns 0
  // here. The next Search uses the stop up and returns 1, and the one after it runs to its end.
  book.format.RequestSearch();
  EXPECT_EQ(book.format.AbortSearch(), 0);
  EXPECT_EQ(book.format.Search(L"needle", 0), 1);
  EXPECT_EQ(book.format.Search(L"needle", 0), 0);
  EXPECT_FALSE(book.format.GetSearchResults().empty());
}

TEST(FormatNisoTest, ReadsBookInformationWithoutOpening) {
  auto files = BookFiles();
  // Puts three page counts in front of the closing head tag; 7 is the length of that tag, which
  // the new text ends with again.
  files["navigation.ncx"].replace(files["navigation.ncx"].find("</head>"), 7,
                                  "<meta name=\"dtb:pageFront\" content=\"10\"/>"
                                  "<meta name=\"dtb:pageNormal\" content=\"230\"/>"
                                  "<meta name=\"dtb:pageSpecial\" content=\"5\"/></head>");
  Book written(files);
  Wired<CFormatNISO> book;
  const CBookInfo& info = book.format.ReadBookInfo(written.Path("book.opf"))->front();
  EXPECT_EQ(info.key, L"uid-123");
  EXPECT_EQ(info.identifier, L"uid-123");
  EXPECT_EQ(info.title.text, L"Test Book");
  EXPECT_EQ(info.title.audioSource, written.Path("Title.wav"));
  EXPECT_EQ(info.author.text, L"Ann Author");
  EXPECT_EQ(info.date, L"2024-05-01");
  EXPECT_EQ(info.totalTime, L"0:00:19");
  // The front, normal and special pages are added: 10 + 230 + 5 = 245.
  EXPECT_EQ(info.pageCount, L"245");
  EXPECT_EQ(info.formatName, L"niso2002");
  EXPECT_EQ(info.path, written.Path("book.opf"));
  EXPECT_TRUE(info.setInfo.empty());
  // Book information comes without loading a SMIL file, so no host has been made.
  EXPECT_TRUE(book.manager.GetHosts().empty());

  Wired<CFormatNISO> opened;
  ASSERT_EQ(opened.format.Open(written.Path("book.opf")), 0);
  const CBookInfo& open = opened.format.GetBookInfo()->front();
  EXPECT_EQ(open.key, L"uid-123");
  EXPECT_EQ(open.date, L"2024-05-01");
  EXPECT_EQ(open.formatName, L"niso2002");
}

// The key is the identifier when there is one, otherwise the title in lower case, otherwise the
// file name without its extension in lower case. The second row keeps the identifier but refers to
// it by an id that no element has.
TEST(FormatNisoTest, BookInformationFallsBackToTitleAndFileName) {
  struct Case {
    std::string from, to;
    std::wstring key;
  } cases[] = {
      {"<dc:Identifier id=\"uid\">uid-123</dc:Identifier>", "", L"test book"},
      {"unique-identifier=\"uid\"", "unique-identifier=\"x' or '1'='1\"", L"test book"},
  };
  for (const auto& c : cases) {
    auto files = BookFiles();
    auto& opf = files["book.opf"];
    // If the text is no longer in the test book, find gives npos and replace throws, so a case
    // cannot pass on an unchanged file.
    opf.replace(opf.find(c.from), c.from.size(), c.to);
    Book written(files);
    Wired<CFormatNISO> book;
    EXPECT_EQ(book.format.ReadBookInfo(written.Path("book.opf"))->front().key, c.key) << c.to;
  }
  Wired<CFormatNISO> missing;
  // A package that cannot be read still gives one entry, with the page count "0".
  const CBookInfo& info = missing.format.ReadBookInfo(L"/nonexistent/My Book.opf")->front();
  EXPECT_EQ(info.key, L"my book");
  EXPECT_EQ(info.pageCount, L"0");
}

// A two-volume set: the third SMIL file lies on the second volume, and the description of
// the set two folders above the book.
struct TwoVolumes : ::testing::Test {
  // The third SMIL file is taken away because it lies on the volume that is not at hand.
  static std::map<std::string, std::string> Files(const std::string& thirdVolume) {
    auto files = BookFiles();
    files.erase("S3.smil");
    return files;
  }
  void SetUp() override {
    // The first book entry belongs to another identifier and has to be passed over. The last file
    // is named in capitals, so the match with the spine must ignore case.
    nisotest::WriteFile(written.folder, "distinfo.dinf",
                        "<distInfo><book uid=\"other\" media=\"x\"/><book uid=\"uid-123\" media=\"vol1\">"
                        "<smilRef file=\"s1.smil\" mediaRef=\"vol1\"/>"
                        "<smilRef file=\"S3.SMIL\" mediaRef=\"vol2\"/></book></distInfo>");
    book.manager.SetPlayMode(2);
  }

  Book written{Files("vol2"), "Сет/"};
  Wired<CFormatNISO> book;
};

TEST_F(TwoVolumes, KnowsWhichFilesLieOnTheOtherVolume) {
  ASSERT_EQ(book.format.Open(written.Path("book.opf", "Сет/")), 0);
  Dispatch(book);
  // The open volume is the one named by the entry with the book's own identifier.
  EXPECT_EQ(book.format.GetMediaId(), L"vol1");
  EXPECT_EQ(book.format.GetDistInfoPath(), ToWide((written.folder.Path() / "distinfo.dinf").string()));
  std::vector<std::wstring> marks;
  for (const auto& entry : *book.format.GetSmilList()) marks.push_back(entry.volumeMark);
  // Only files on another volume carry a mark; those on the open one have none, though the
  // description names vol1 for s1.smil too.
  EXPECT_EQ(marks, (std::vector<std::wstring>{L"", L"", L"vol2"}));
  // Only the files at hand count towards the total: 8 + 7 = 15 seconds.
  EXPECT_DOUBLE_EQ(book.format.GetTotalTime(), 15.0);
  EXPECT_EQ(List(book.format, L"Headings")->entries.back().rel, L"vol2");
  EXPECT_EQ(book.format.GetBookInfo()->front().setInfo, L"vol1");

  // Moving into the other volume loads nothing and asks for the volume.
  EXPECT_EQ(book.format.GoToPosition(L"s2.smil#s2n"), 0);
  Dispatch(book);
  // The host count is taken before the refused move, so that an unchanged count shows no file was
  // loaded.
  const size_t hosts = book.manager.GetHosts().size();
  book.owner.reports.clear();
  EXPECT_EQ(book.format.NextSection(), FORMAT_E_PENDING);
  EXPECT_EQ(book.manager.GetHosts().size(), hosts);
  auto asks = book.owner.ReportsOfKind(FRK_OTHER_VOLUME);
  ASSERT_EQ(asks.size(), 1u);
  // The request names the book's identifier and the wanted volume, joined by a number sign.
  EXPECT_EQ(asks[0].text2, L"uid-123#vol2");
  EXPECT_EQ(asks[0].text4, L"top");
  EXPECT_EQ(book.format.GoToPosition(L"3##1"), FORMAT_E_PENDING);
  // With 0 the move aims at the end of the whole set, which lies on the other volume and has to
  // wait. With 1 it stays on the open volume and lands on the last item there, s2n.
  EXPECT_EQ(book.format.GoToLast(0), FORMAT_E_PENDING);
  EXPECT_EQ(book.format.GoToNavItem(L"nav3"), FORMAT_E_PENDING);
  // A time past the 15 seconds at hand simply fails with 1 and does not ask for the other volume.
  EXPECT_EQ(book.format.GoToTime(16.0), 1);
  EXPECT_EQ(book.format.GoToLast(1), 0);
  Dispatch(book);
  EXPECT_EQ(book.CurrentTextId(), L"s2n_t");
  EXPECT_EQ(book.format.ReadBookInfo(written.Path("book.opf", "Сет/"))->front().setInfo, L"vol1");
}

TEST(FormatNisoTest, OpensOnTheOpenVolumeWhenTheSpineBeginsOnAnother) {
  auto files = BookFiles();
  files.erase("s1.smil");
  Book written(files);
  // Here the description lies in the book's own folder, and the open volume is vol2.
  nisotest::WriteFile(written.folder, nisotest::kBookFolder + "distinfo.dinf",
                      "<distInfo><book uid=\"uid-123\" media=\"vol2\"><smilRef file=\"s1.smil\" mediaRef=\"vol1\"/>"
                      "</book></distInfo>");
  Wired<CFormatNISO> book;
  book.manager.SetPlayMode(2);
  ASSERT_EQ(book.format.Open(written.Path("book.opf")), 0);
  Dispatch(book);
  // Opening passes over the first file, which lies on the other volume, and starts at the first
  // item at hand without an error.
  EXPECT_EQ(book.CurrentTextId(), L"s2p1_t");
  EXPECT_TRUE(book.owner.errors.empty());
  // As with GoToLast, 0 aims at the beginning of the whole set, which is on vol1. The step to the
  // section before leads there too.
  EXPECT_EQ(book.format.GoToTop(0), FORMAT_E_PENDING);
  EXPECT_EQ(book.format.PrevSection(), FORMAT_E_PENDING);
}

// Every file of the book damaged in turn: the book opens or refuses cleanly, and moving
// through what opened never crashes.
TEST(FormatNisoTest, DamagedFilesFailCleanly) {
  const std::string damages[] = {
      "", "<", "<package><spine>", "\xff\xfe\x00<", "<a><b></a>", std::string(200, '<') + "x"};
  for (const std::string name : {"book.opf", "navigation.ncx", "s1.smil", "s2.smil", "S3.smil", "dtbook.xml"})
    for (const auto& damage : damages) {
      auto files = BookFiles();
      files[name] = damage;
      Book written(files);
      Wired<CFormatNISO> book;
      const int opened = book.format.Open(written.Path("book.opf"));
      // Without a usable package there is no book: opening must fail and leave the SMIL list
      // empty, and the moves are not tried.
      if (std::string(name) == "book.opf") {
        EXPECT_NE(opened, 0) << name;
        EXPECT_TRUE(book.format.GetSmilList()->empty());
        continue;
      }
      // Damage to any other file may or may not prevent opening, but the result must be 0 or 1.
      // The moves below follow in either case, so they also run on a book that refused to open.
      EXPECT_EQ(opened == 0 || opened == 1, true) << name;
      // The undamaged book has ten items, so twenty steps also go on past the end. The results are
      // not compared, as they depend on what could be read.
      for (int i = 0; i < 20; ++i) book.format.NextItem();
      book.format.NextHeading();
      book.format.GoToTime(10.0);
      book.format.Search(L"needle", 0);
      book.format.GetPosition();
    }
}

TEST(FormatNisoTest, ASmilFileThatDoesNotLoadIsReportedThroughTheOwner) {
  auto files = BookFiles();
  // The spine still names the file, so opening succeeds and the loss shows only when a move needs
  // the file.
  files.erase("s2.smil");
  Book written(files);
  Wired<CFormatNISO> book;
  ASSERT_EQ(book.format.Open(written.Path("book.opf")), 0);
  EXPECT_EQ(book.format.GoToPosition(L"s2.smil#s2p1"), 1);
  ASSERT_FALSE(book.owner.errors.empty());
  // Each recorded error is a pair whose second part is the error code; the load error text names
  // the file.
  EXPECT_EQ(book.owner.errors.back().second, FORMAT_ERROR_BOOK_FILE);
  EXPECT_NE(book.format.GetLastLoadError().find(L"s2.smil"), std::wstring::npos);
}

// A SMIL file whose body presents nothing (groups alone, as a truncated file closed by the
// cleaner leaves it) is as damaged as one that does not parse: reported once, and reading
// passes over it both ways.
TEST(FormatNisoTest, ASmilFileThatPresentsNothingIsReportedAndPassedOver) {
  auto files = BookFiles();
  // Both elements are groups without text or audio, so the file parses but holds nothing to play.
  files["s2.smil"] = nisotest::Smil("0:00:08", "<seq id=\"s2p1\"><par id=\"s2p2\"/></seq>");
  Book written(files);
  Wired<CFormatNISO> book;
  ASSERT_EQ(book.format.Open(written.Path("book.opf")), 0);
  Dispatch(book);
  ASSERT_EQ(book.CurrentTextId(), L"s1p1_t");

  // One call goes from the first file over the empty second one to the third, and leaves exactly
  // one error behind.
  ASSERT_EQ(book.format.NextSection(), 0);
  Dispatch(book);
  EXPECT_EQ(book.CurrentTextId(), L"s3p1_t");
  ASSERT_EQ(book.owner.errors.size(), 1u);
  EXPECT_EQ(book.owner.errors.back().second, FORMAT_ERROR_BOOK_FILE);
  EXPECT_NE(book.format.GetLastLoadError().find(L"s2.smil"), std::wstring::npos);

  // Back to the end of the first file.
  ASSERT_EQ(book.format.PrevSection(), 0);
  Dispatch(book);
  // Going back over the empty file lands on the last item of the file before it, not on its first,
  // and the error is not reported again.
  EXPECT_EQ(book.CurrentTextId(), L"s1p5_t");
  EXPECT_EQ(book.owner.errors.size(), 1u);
}

// Without a side file each duration is the next start less the own start, and the last one is the
// total less its start: 8 - 0, 15 - 8 and 19 - 15. A side file gives the durations by name, and
// the starts become their sums: 0, 100 and 300. A total of 5 would give the last file 5 - 15, so
// its duration is held at 0.
TEST(FormatNisoTest, DurationsComeFromTheSideFileOrAreWorkedOutBackwards) {
  struct Case {
    std::string side;
    std::string totalTime;
    std::vector<std::pair<double, double>> times;
  } cases[] = {
      {"", "0:00:19", {{0, 8}, {8, 7}, {15, 4}}},
      {"<book><smil Name=\"S1.smil\" dur=\"100\"/><smil Name=\"x\" dur=\"1\"/><smil Name=\"s2.smil\" dur=\"200\"/>"
       "<smil Name=\"s3.smil\" dur=\"300\"/></book>",
       "0:00:19",
       {{0, 100}, {100, 200}, {300, 300}}},
      // Elapsed times that do not rise give no negative durations.
      {"", "0:00:05", {{0, 8}, {8, 7}, {15, 0}}},
  };
  for (const auto& c : cases) {
    auto files = BookFiles();
    if (!c.side.empty()) files["tg_book_info.xml"] = c.side;
    auto& opf = files["book.opf"];
    opf.replace(opf.find("0:00:19"), 7, c.totalTime);
    Book written(files);
    Wired<CFormatNISO> book;
    ASSERT_EQ(book.format.OpenBook(written.Path("book.opf")), 0);
    std::vector<std::pair<double, double>> times;
    for (const auto& entry : *book.format.GetSmilList()) times.emplace_back(entry.start, entry.duration);
    EXPECT_EQ(times, c.times) << c.side << c.totalTime;
    // Working out the times makes no hosts, so no file has been loaded for playing.
    EXPECT_TRUE(book.manager.GetHosts().empty());
  }
}

// The playing times are read when first asked for: a book moved about before that, even
// into its last file, still gives the times and time moves of one that read them at once.
TEST(FormatNisoTest, TimesAskedForAfterMovesAreRight) {
  // Without a total time the last file's time comes from its own clips.
  for (const std::string totalTime : {"0:00:19", "0"}) {
    auto files = BookFiles();
    auto& opf = files["book.opf"];
    opf.replace(opf.find("0:00:19"), 7, totalTime);
    Book written(files);
    Wired<CFormatNISO> book;
    book.manager.SetPlayMode(2);
    ASSERT_EQ(book.format.Open(written.Path("book.opf")), 0);
    Dispatch(book);
    // Moves into the last file before any time was asked for, so that file is already loaded when
    // the times are read.
    ASSERT_EQ(book.format.GoToNavItem(L"nav3"), 0);
    Dispatch(book);
    EXPECT_EQ(book.CurrentTextId(), L"s3p1_t");
    // Compared with a small tolerance, as a time taken from the file's own clips may lie slightly
    // off the written total.
    EXPECT_NEAR(book.format.GetTotalTime(), 19.0, 1e-3) << totalTime;
    // Reading the times goes through all files, and must leave the book in the file it stood in.
    EXPECT_EQ(book.format.GetCurrentSmilFile(), L"s3.smil") << totalTime;
    const std::pair<double, const wchar_t*> cases[] = {{16.5, L"s3p1_t"}, {0.0, L"s1p1_t"},  {3.0, L"s1p2_t"},
                                                       {8.0, L"s2p1_t"},  {12.5, L"s2nr_t"}, {17.5, L"s3p2_t"}};
    for (const auto& [seconds, id] : cases) {
      EXPECT_EQ(book.format.GoToTime(seconds), 0) << totalTime << " " << seconds;
      Dispatch(book);
      EXPECT_EQ(book.CurrentTextId(), id) << totalTime << " " << seconds;
    }
    // The time lies half a second past the end, so the small deviation allowed above cannot bring
    // it inside the book.
    EXPECT_EQ(book.format.GoToTime(19.5), 1) << totalTime;
  }
}

// The answer is the spine number, hence 2 for the second file listed. A folder before the name is
// passed over and case is ignored, but a longer name that only contains the file's name gives -1.
TEST(FormatNisoTest, SmilIndexesOfTargetsCompareWholeNames) {
  auto files = BookFiles();
  Book written(files);
  Wired<CFormatNISO> book;
  ASSERT_EQ(book.format.OpenBook(written.Path("book.opf")), 0);
  const std::pair<const wchar_t*, int> cases[] = {{L"s1.smil", 0},   {L"S2.SMIL", 2},      {L"sub/s3.smil", 3},
                                                  {L"xs1.smil", -1}, {L"s1.smil.bak", -1}, {L"", -1}};
  for (const auto& [target, index] : cases) EXPECT_EQ(book.format.GetSmilIndexOfTarget(target), index) << target;
}

TEST(FormatNisoTest, BookValuesAreNeverPartOfAQuery) {
  // Quotes in ids and identifiers are plain text to the queries.
  auto files = BookFiles();
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // would not be replaced again without end.
  auto replaceAll = [](std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  // Once the XML is read, both files hold the same id, a'b"c, with either kind of quote in it. The
  // page move can only land when that id is found as written.
  replaceAll(files["navigation.ncx"], "s1.smil#s1p2", "s1.smil#a&apos;b&quot;c");
  replaceAll(files["s1.smil"], "par id=\"s1p2\"", "par id=\"a'b&quot;c\"");
  Book written(files);
  Wired<CFormatNISO> book;
  book.manager.SetPlayMode(2);
  ASSERT_EQ(book.format.Open(written.Path("book.opf")), 0);
  ASSERT_EQ(book.format.GoToPage(L"1"), 0);
  Dispatch(book);
  EXPECT_EQ(book.CurrentTextId(), L"s1p2_t");
  EXPECT_EQ(List(book.format, L"Pages")->currentEntry->id, L"page1");
}

TEST(FormatNisoTest, ParsesAGroupAsTheSynchronisationModelExpects) {
  TempFolder folder;
  // The smallest package: one SMIL file, no navigation file, no metadata and no ids on the SMIL
  // elements.
  nisotest::WriteFile(folder, "b/p.opf",
                      "<package unique-identifier=\"u\"><manifest><item id=\"a\" href=\"a.smil\"/></manifest>"
                      "<spine><itemref idref=\"a\"/></spine></package>");
  nisotest::WriteFile(folder, "b/a.smil",
                      "<smil><body><seq><par><text src=\"t.xml#x\"/><audio src=\"x.wav\" clipBegin=\"1s\" "
                      "clipEnd=\"3s\"/></par><text src=\"t.xml#y\"/></seq></body></smil>");
  Wired<CFormatNISO> book;
  ASSERT_EQ(book.format.Open(ToWide((folder.Path() / "b/p.opf").string())), 0);
  const CSmilFileEntry& entry = book.format.GetSmilList()->front();
  std::vector<std::pair<std::wstring, int>> channels;
  for (const auto& type : entry.elementTypes) channels.emplace_back(type.name, type.channelKey);
  // Each element name gets a channel, numbered from 1 in the order in which it first appears in
  // the file; tts and pause follow behind as 6 and 7.
  EXPECT_EQ(channels,
            (std::vector<std::pair<std::wstring, int>>{
                {L"body", 1}, {L"seq", 2}, {L"par", 3}, {L"text", 4}, {L"audio", 5}, {L"tts", 6}, {L"pause", 7}}));
  // Dispatch is not called here, so these entries were handed to the owner while the book was
  // being opened. A text element without an id gets a generated one, and only the text that shares
  // a group with a clip is marked as having audio.
  ASSERT_EQ(book.owner.tts.size(), 2u);
  EXPECT_EQ(book.owner.tts[0].id, L"__bRiO2_UnIK_iD__1");
  EXPECT_TRUE(book.owner.tts[0].hasAudio);
  EXPECT_FALSE(book.owner.tts[1].hasAudio);
  ASSERT_EQ(book.owner.audio.size(), 1u);
  EXPECT_DOUBLE_EQ(book.owner.audio[0].begin, 1.0);
  EXPECT_DOUBLE_EQ(book.owner.audio[0].end, 3.0);
  // The single clip runs from 1 to 3 seconds, which gives the 2 seconds; the text without audio
  // adds no clip time of its own.
  EXPECT_NEAR(entry.duration, 2.00001, 1e-9);
  CSynchItem* first = book.owner.tts[0].item;
  CSynchItem* audio = book.owner.audio[0].item;
  EXPECT_EQ(first->GetNumber(), 1);
  EXPECT_TRUE(first->IsStructureStart());
  EXPECT_EQ(audio->GetNumber(), 2);
  // The text and the audio of one group start together: the text comes first and opens the
  // structure, and the audio hangs on it as its one parallel start.
  ASSERT_EQ(first->GetParallelStarts().size(), 1u);
  EXPECT_EQ(first->GetParallelStarts().front(), audio);
}

}  // namespace

namespace {

// A generated DAISY 3 book of four sections, in a folder with a non-Latin name.
TEST(FormatNisoTest, OpensAndWalksAGeneratedBook) {
  TempFolder folder;
  const std::string out = (folder.Path() / "Сгенерированная книга").string();
  // The paths stand in single quotes because the folder's name contains a space, which the shell
  // would otherwise take as the end of the argument.
  const std::string command = "'" + std::string(TG_BINARY_DIR) + "/tools/make_sample_book' --fast --daisy3 --out '" +
                              out + "' --sections 4 --phrases 6 >/dev/null";
  // Anything but exit status 0 ends the test here, as there would be no book to open.
  ASSERT_EQ(std::system(command.c_str()), 0);
  Wired<CFormatNISO> book;
  book.manager.SetPlayMode(2);
  ASSERT_EQ(book.format.Open(ToWide(out + "/book.opf")), 0);
  Dispatch(book);
  EXPECT_EQ(book.format.GetSmilList()->size(), 4u);
  EXPECT_GT(book.format.GetTotalTime(), 0.0);
  const CNavList* headings = List(book.format, L"Headings");
  ASSERT_NE(headings, nullptr);
  EXPECT_EQ(headings->entries.size(), 4u);
  EXPECT_EQ(headings->entries.back().level, 0);
  EXPECT_EQ(std::next(headings->entries.begin())->level, 1);
  // Every heading is reached in turn, each in the SMIL file its entry names.
  int reached = 1;
  // The count starts at 1 because opening already stands at the first heading; the three moves
  // that succeed bring it to 4.
  while (book.format.NextHeading() == 0) {
    Dispatch(book);
    ++reached;
    ASSERT_TRUE(headings->HasCurrentEntry());
    // The part of the target before the number sign is the SMIL file, which must be the one the
    // book is now in.
    EXPECT_EQ(headings->currentEntry->target.substr(0, headings->currentEntry->target.find(L'#')),
              book.format.GetCurrentSmilFile());
  }
  EXPECT_EQ(reached, 4);
  ASSERT_NE(List(book.format, L"Pages"), nullptr);
  EXPECT_EQ(book.format.GoToTop(1), 0);
  Dispatch(book);
  EXPECT_EQ(book.format.NextPage(), 0);
  Dispatch(book);
  EXPECT_TRUE(List(book.format, L"Pages")->HasCurrentEntry());
  // Half a second before the end must fall into the last file, which ties the summed times to the
  // order of the files.
  EXPECT_EQ(book.format.GoToTime(book.format.GetTotalTime() - 0.5), 0);
  EXPECT_EQ(book.format.GetCurrentSmilFile(), book.format.GetSmilList()->back().name);
}

// A reader that counts, by file name in lower case, how often each SMIL file is opened:
// for a whole load or for a single value.
struct CountingReader : CXMLReaderBase {
  using CXMLReaderBase::GetTagAttribute;
  // Counted before the file is read, so an attempt that fails counts as well.
  int LoadDocument(xml::DOMDocument& document, const std::wstring& path) override {
    Count(path);
    return CXMLReaderBase::LoadDocument(document, path);
  }
  // Reading a single value opens the file just as a whole load does, so both go into the same
  // count.
  std::wstring GetTagAttribute(const std::wstring& path, const std::wstring& tag, const std::wstring& attribute,
                               const std::wstring& conditionAttribute, const std::wstring& conditionValue) override {
    Count(path);
    return CXMLReaderBase::GetTagAttribute(path, tag, attribute, conditionAttribute, conditionValue);
  }
  // Keeps the part after the last slash in lower case; without a slash, npos + 1 is 0 and the
  // whole path is the name. The length is checked first, as the subtraction would wrap round for a
  // name under five characters.
  void Count(const std::wstring& path) {
    const std::wstring name = DaisyLower(path.substr(path.find_last_of(L'/') + 1));
    if (name.size() < 5 || name.compare(name.size() - 5, 5, L".smil") != 0) return;
    std::lock_guard lock(mutex);
    ++opens[name];
  }
  // Gives back a copy made under the lock, so the caller can go through it while other threads
  // still count.
  std::map<std::wstring, int> Opens() {
    std::lock_guard lock(mutex);
    return opens;
  }

  // Guards opens, because the times may be asked for on several threads.
  std::mutex mutex;
  std::map<std::wstring, int> opens;
};

using Opens = std::map<std::wstring, int>;
// The names are in lower case as Count stores them, although the third file is S3.smil on disk.
const Opens kEachOnce{{L"s1.smil", 1}, {L"s2.smil", 1}, {L"s3.smil", 1}};

// Opening a book and asking for its length, as the book pane does once the book is open,
// opens each SMIL file once, whichever file the reading starts in.
TEST(FormatNisoTest, OpeningReadsEachSmilFileOnce) {
  struct Case {
    const char* name;
    std::function<int(CFormatNISO&, const std::wstring&)> open;
    std::wstring landed;
  } cases[] = {
      {"at the top", [](CFormatNISO& format, const std::wstring& path) { return format.Open(path); }, L"s1p1_t"},
      {"at a stored position",
       [](CFormatNISO& format, const std::wstring& path) { return format.OpenAt(path, L"s2.smil#s2p2"); }, L"s2p2_t"},
      {"moved into the last file before the times",
       [](CFormatNISO& format, const std::wstring& path) {
         // OpenBook alone starts no reading, so the move loads the last file before anything has
         // asked for the times.
         return format.OpenBook(path) != 0 ? 1 : format.GoToNavItem(L"nav3");
       },
       L"s3p1_t"},
  };
  for (const auto& c : cases) {
    Book written;
    Wired<CFormatNISO> book;
    CountingReader reader;
    // The counting reader has to be set before the book is opened, or the first reads would be
    // missed. It also has to live as long as the format uses it.
    book.format.SetReader(&reader);
    book.manager.SetPlayMode(2);
    ASSERT_EQ(c.open(book.format, written.Path("book.opf")), 0) << c.name;
    Dispatch(book);
    EXPECT_EQ(book.CurrentTextId(), c.landed) << c.name;
    EXPECT_DOUBLE_EQ(book.format.GetTotalTime(), 19.0) << c.name;
    std::vector<double> starts;
    for (const auto& entry : *book.format.GetSmilList()) starts.push_back(entry.start);
    EXPECT_EQ(starts, (std::vector<double>{0, 8, 15})) << c.name;
    // Comparing whole maps shows both that no file was opened twice and that none was left out.
    EXPECT_EQ(reader.Opens(), kEachOnce) << c.name;
  }
}

// ASCII text as UTF-16 with a byte-order mark, little end first.
std::string Utf16(const std::string& ascii) {
  std::string wide = "\xFF\xFE";
  for (char c : ascii) {
    wide.push_back(c);
    wide.push_back('\0');
  }
  return wide;
}

// The elapsed time of a file loaded before the times were asked for is taken from the
// loaded file; it must be the time the scan reads from a file not loaded.
TEST(FormatNisoTest, ALoadedFileGivesTheElapsedTimeTheScanReads) {
  const std::string standard = "<meta name=\"dtb:totalElapsedTime\" content=\"0:00:08\"/>";
  const struct {
    const char* name;
    std::string head;
    // These defaults serve every row that gives only a name and a head: 8 seconds, and the file
    // left in its first encoding.
    double seconds = 8.0;
    bool utf16 = false;
  } cases[] = {
      {"as written", standard},
      {"content first", "<meta content=\"8s\" name=\"dtb:totalElapsedTime\"/>"},
      {"name in another case", "<meta name=\"DTB:TotalElapsedTime\" content=\"0:08\"/>"},
      {"names in capitals", "<META NAME=\"dtb:totalElapsedTime\" CONTENT=\"8000ms\"/>"},
      {"prefixed", "<s:meta xmlns:s=\"urn:x\" s:name=\"dtb:totalElapsedTime\" s:content=\"0:00:08\"/>"},
      {"spaced", "<meta name = \"dtb:totalElapsedTime\"\n content = \" 0:00:08 \"/>"},
      {"after a comment", "<!-- <meta name=\"dtb:totalElapsedTime\" content=\"0:00:03\"/> -->" + standard},
      {"after an empty one", "<meta name=\"dtb:totalElapsedTime\" content=\"\"/>" + standard},
      {"after another name", "<meta name=\"dtb:elapsed\" content=\"0:00:03\"/>" + standard},
      {"missing", "<meta name=\"dtb:generator\" content=\"x\"/>", 0.0},
      {"in UTF-16", standard, 8.0, true},
  };
  for (const auto& c : cases) {
    auto files = BookFiles();
    std::string& smil = files["s2.smil"];
    const std::string written = "<meta name=\"dtb:totalElapsedTime\" content=\"0:00:08\"/>";
    ASSERT_NE(smil.find(written), std::string::npos);
    smil.replace(smil.find(written), written.size(), c.head);
    if (c.utf16) {
      // The encoding named in the XML declaration has to agree with the bytes, so it is changed
      // before the text is turned into UTF-16; 5 is the length of "utf-8".
      smil.replace(smil.find("utf-8"), 5, "utf-16");
      smil = Utf16(smil);
    }
    Book book(files);
    // The times read before any file is loaded, then after the file was loaded first.
    std::vector<std::vector<double>> starts;
    // A new book is made for each round, so the second one cannot answer from times read in the
    // first.
    for (const bool loadFirst : {false, true}) {
      Wired<CFormatNISO> reading;
      ASSERT_EQ(reading.format.OpenBook(book.Path("book.opf")), 0) << c.name;
      if (loadFirst) {
        ASSERT_EQ(reading.format.GoToPosition(L"s2.smil#s2p1"), 0) << c.name;
        ASSERT_EQ(reading.format.GetCurrentSmilFile(), L"s2.smil") << c.name;
      }
      auto& times = starts.emplace_back();
      for (const auto& entry : *reading.format.GetSmilList()) times.push_back(entry.start);
      // The first file's duration is added because it follows from the second file's start, so a
      // wrong elapsed time would show there too.
      times.push_back(reading.format.GetSmilList()->front().duration);
    }
    EXPECT_EQ(starts[1], starts[0]) << c.name;
    // Entry 1 is the start of s2.smil, the file whose head was changed. Checking it against the
    // fixed value keeps two equal but wrong answers from passing.
    EXPECT_EQ(starts[0][1], c.seconds) << c.name;
  }
}

// The engine thread and the book pane may ask for the times together: the files are read
// once, and no one is answered from a table still being filled.
TEST(FormatNisoTest, TimesAskedOnSeveralThreadsAtOnceAreReadOnce) {
  constexpr int kFiles = 300;
  TempFolder folder;
  std::string manifest;
  std::string spine;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(i) + ".smil";
    manifest += "<item id=\"f" + std::to_string(i) + "\" href=\"" + name + "\" media-type=\"application/smil\"/>";
    spine += "<itemref idref=\"f" + std::to_string(i) + "\"/>";
    // File number i starts at 2 * i seconds and holds one clip of 2 seconds, so 300 files last 600
    // seconds and the last one starts at 598.
    folder.Write(name, nisotest::Smil(std::to_string(2 * i) + "s", nisotest::TextPar("p", "t", 0, 2)));
  }
  const std::wstring package =
      folder.Write("book.opf",
                   "<?xml version=\"1.0\"?><package unique-identifier=\"uid\"><metadata><x-metadata>"
                   "<meta name=\"dtb:totalTime\" content=\"" +
                       std::to_string(2 * kFiles) + "s\"/></x-metadata></metadata><manifest>" + manifest +
                       "</manifest><spine>" + spine + "</spine></package>");
  Wired<CFormatNISO> book;
  CountingReader reader;
  book.format.SetReader(&reader);
  ASSERT_EQ(book.format.OpenBook(package), 0);

  // The threads wait for this flag, so that none begins asking while others are still being
  // created.
  std::atomic<bool> go{false};
  // Each thread writes only the element with its own number, so the two vectors need no lock. The
  // places of the other kind of asker keep their -1.
  std::vector<double> totals(4, -1.0);
  std::vector<double> lastStarts(4, -1.0);
  std::vector<std::thread> askers;
  for (int n = 0; n < 4; ++n)
    askers.emplace_back([&, n] {
      while (!go.load()) std::this_thread::yield();
      // Even threads ask for the total and odd ones for the list, so both ways into the time table
      // are used at the same moment.
      if (n % 2 == 0)
        totals[n] = book.format.GetTotalTime();
      else
        lastStarts[n] = book.format.GetSmilList()->back().start;
    });
  go = true;
  // All threads must have ended before the results are read.
  for (auto& asker : askers) asker.join();
  EXPECT_EQ(totals, (std::vector<double>{2.0 * kFiles, -1.0, 2.0 * kFiles, -1.0}));
  EXPECT_EQ(lastStarts, (std::vector<double>{-1.0, 2.0 * (kFiles - 1), -1.0, 2.0 * (kFiles - 1)}));
  const Opens opens = reader.Opens();
  // As many names as files and a count of 1 for each: four askers together caused a single scan.
  EXPECT_EQ(opens.size(), static_cast<size_t>(kFiles));
  for (const auto& [name, count] : opens) EXPECT_EQ(count, 1) << ToNarrow(name);
}

}  // namespace
