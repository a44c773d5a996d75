#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "engine/formats/daisy/format_daisy.h"
#include "engine/synch/command_info_item.h"
#include "tests/engine/formats/daisy_test_book.h"

namespace {

using daisytest::Dispatch;
using daisytest::GeneratedBook;
using daisytest::Ncc;
using daisytest::Par;
using daisytest::QueuedIds;
using daisytest::Smil;
using daisytest::TempFolder;
using daisytest::Wired;

using Ids = std::vector<std::wstring>;

// Replaces every match of the pattern in a file of the folder.
void EditFile(TempFolder& folder, const std::string& name, const std::string& pattern, const std::string& with) {
  std::ifstream in(folder.Path() / name);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string edited = std::regex_replace(text, std::regex(pattern), with);
  ASSERT_NE(edited, text) << name << ": " << pattern;
  folder.Write(name, edited);
}

std::string SmilName(int section) {
  char name[16];
  std::snprintf(name, sizeof name, "s%04d.smil", section);
  return name;
}

void EditEachSmil(TempFolder& folder, int sections, const std::string& pattern, const std::string& with) {
  for (int section = 1; section <= sections; ++section) EditFile(folder, SmilName(section), pattern, with);
}

// Each hit as target, context label and found text.
std::vector<std::wstring> HitsOf(CFormatDAISY& format) {
  std::vector<std::wstring> seen;
  for (const CSearchHit& hit : format.GetSearchResults())
    seen.push_back(hit.target + L"|" + hit.contextLabel + L"|" + hit.foundText);
  return seen;
}

// The ids of the info items that the queued "play" commands name, in order.
Ids PlayedIds(CSynchManager& manager) {
  Ids ids;
  for (auto& [info, kind] : manager.GetQueue().GetItems())
    if (auto* command = dynamic_cast<CCommandInfoItem*>(info); command && command->GetCommand() == "play")
      ids.push_back(command->GetProperty(L"id"));
  return ids;
}

// A generated book of three sections, opened and played up to its first phrase, in each
// play mode the conductor sets: 0 and 1 move by time (books with recorded audio), 2 by
// structure.
struct SampleBook : ::testing::TestWithParam<int> {
  virtual int Mode() const { return GetParam(); }

  void SetUp() override {
    ASSERT_TRUE(sample.made);
    book.manager.SetPlayMode(Mode());
    ASSERT_EQ(book.format.Open(sample.Ncc()), 0);
    Dispatch(book);
    book.owner.reports.clear();
  }

  // Moves, then plays the batch the move queued.
  int Move(int result) {
    Dispatch(book);
    return result;
  }

  GeneratedBook sample{3, 6};
  Wired<CFormatDAISY> book;
};

// What the book does not do differently by play mode is tested in one.
struct SampleBookInOneMode : SampleBook {
  int Mode() const override { return 2; }
};

INSTANTIATE_TEST_SUITE_P(PlayModes, SampleBook, ::testing::Values(0, 1, 2));

TEST_P(SampleBook, OpensAtTheFirstPhraseWithOnlyItsSmilFileLoaded) {
  Wired<CFormatDAISY> fresh;
  fresh.manager.SetPlayMode(Mode());
  ASSERT_EQ(fresh.format.Open(sample.Ncc()), 0);
  EXPECT_EQ(fresh.CurrentTextId(), L"s0001_txt1");
  EXPECT_EQ(QueuedIds(fresh.manager, 1, "CTextInfoItem"), Ids{L"s0001_txt1"});
  EXPECT_EQ(QueuedIds(fresh.manager, 1, "CAudioInfoItem"), Ids{L"s0001_aud1"});
  EXPECT_EQ(fresh.manager.GetHosts().size(), 1u);
  EXPECT_EQ(fresh.owner.audio.size(), 10u);
  EXPECT_EQ(fresh.owner.audio.front().path, sample.folder.File("s0001.wav"));
  EXPECT_EQ(fresh.format.GetBookInfo()->front().title.text, L"Tomeglider Sample Book");
}

// Every phrase carries the marker of its heading, and some the marker of a page: they
// must not make a phrase move skip the rest of the SMIL file, nor keep the clip of the
// phrase reached from being played.
TEST_P(SampleBook, PhraseMovesStayInTheSmilFileAndPlayThePhraseReached) {
  // Mode 2 speaks the text of each phrase; the other modes play its clip.
  auto played = [&](int phrase) { return Ids{(Mode() == 2 ? L"s0001_txt" : L"s0001_aud") + std::to_wstring(phrase)}; };
  ASSERT_EQ(book.manager.Resume(), 0);
  EXPECT_EQ(PlayedIds(book.manager), played(1));
  Dispatch(book);

  const struct {
    bool next;
    int phrase;
  } moves[] = {{true, 2}, {true, 3}, {false, 2}, {false, 1}, {true, 2}};
  int from = 1;
  for (const auto& m : moves) {
    SCOPED_TRACE("from phrase " + std::to_string(from) + (m.next ? " next" : " previous"));
    ASSERT_EQ(m.next ? book.format.NextItem() : book.format.PrevItem(), 0);
    EXPECT_EQ(book.format.GetCurrentSmilFile(), L"s0001.smil");
    EXPECT_EQ(book.CurrentTextId(), L"s0001_txt" + std::to_wstring(m.phrase));
    // Speaking passes the clip over at once, so only a playing clip is stopped by the move.
    if (Mode() != 2) {
      EXPECT_EQ(QueuedIds(book.manager, 2, "CAudioInfoItem"), Ids{L"s0001_aud" + std::to_wstring(from)});
    }
    EXPECT_EQ(QueuedIds(book.manager, 1, "CAudioInfoItem"), Ids{L"s0001_aud" + std::to_wstring(m.phrase)});
    EXPECT_TRUE(PlayedIds(book.manager).empty()) << "playback resumes when the conductor says so";
    Dispatch(book);
    ASSERT_EQ(book.manager.Resume(), 0);
    EXPECT_EQ(PlayedIds(book.manager), played(m.phrase));
    Dispatch(book);
    from = m.phrase;
  }
  const CNavList& headings = book.format.GetNavLists().front();
  ASSERT_TRUE(headings.HasCurrentEntry());
  EXPECT_EQ(headings.currentEntry->id, L"ncc_s0001_par1");
}

TEST_P(SampleBook, MovesByPhraseAndSection) {
  EXPECT_EQ(Move(book.format.NextItem()), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0001_txt2");
  EXPECT_EQ(Move(book.format.NextItem()), 0);
  EXPECT_EQ(Move(book.format.PrevItem()), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0001_txt2");

  book.format.NextItem();
  // The queue stops the phrase left and starts the one reached.
  EXPECT_EQ(QueuedIds(book.manager, 2, "CTextInfoItem"), Ids{L"s0001_txt2"});
  EXPECT_EQ(QueuedIds(book.manager, 1, "CTextInfoItem"), Ids{L"s0001_txt3"});
  Dispatch(book);

  EXPECT_EQ(Move(book.format.NextSection()), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0002_txt1");
  EXPECT_EQ(Move(book.format.PrevSection()), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0001_txt10");
  EXPECT_EQ(Move(book.format.NextItem()), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0002_txt1");
}

// Going back a phrase into the SMIL file before, or to the last phrase of the book, lands
// on that phrase itself (not on the pause that closes it), which then plays; a further
// step back goes on phrase by phrase.
TEST_P(SampleBook, BackIntoAnEarlierSmilFileLandsOnItsLastPhrase) {
  const struct {
    const char* how;
    std::function<int(CFormatDAISY&)> move;
    const wchar_t* file;
  } ways[] = {
      {"PrevItem after NextSection", [](CFormatDAISY& f) { return f.PrevItem(); }, L"s0001"},
      {"PrevSection", [](CFormatDAISY& f) { return f.PrevSection(); }, L"s0001"},
      {"GoToLast", [](CFormatDAISY& f) { return f.GoToLast(1); }, L"s0003"},
  };
  const std::wstring medium = Mode() == 2 ? L"_txt" : L"_aud";
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    ASSERT_EQ(Move(book.format.GoToTop(1)), 0);
    ASSERT_EQ(Move(book.format.NextSection()), 0);
    book.owner.reports.clear();
    ASSERT_EQ(Move(way.move(book.format)), 0);
    EXPECT_EQ(book.CurrentTextId(), std::wstring(way.file) + L"_txt10");
    ASSERT_NE(book.CurrentItem(), nullptr);
    EXPECT_TRUE(book.CurrentItem()->IsStructureStart());
    ASSERT_EQ(book.manager.Resume(), 0);
    EXPECT_EQ(PlayedIds(book.manager), Ids{std::wstring(way.file) + medium + L"10"});
    Dispatch(book);
    ASSERT_EQ(Move(book.format.PrevItem()), 0);
    EXPECT_EQ(book.CurrentTextId(), std::wstring(way.file) + L"_txt9");
    EXPECT_TRUE(book.owner.ReportsOfKind(FRK_BOOK_LIMIT).empty());
  }
}

TEST_P(SampleBook, MovesPastAnEndReportTheLimit) {
  const struct {
    std::function<int(CFormatDAISY&)> toEnd;
    std::function<int(CFormatDAISY&)> past;
    const wchar_t* limit;
    const wchar_t* stays;
  } cases[] = {
      {[](CFormatDAISY& f) { return f.GoToLast(1); }, [](CFormatDAISY& f) { return f.NextItem(); }, L"true",
       L"s0003_txt10"},
      {[](CFormatDAISY& f) { return f.GoToLast(1); }, [](CFormatDAISY& f) { return f.NextSection(); }, L"true",
       L"s0003_txt10"},
      {[](CFormatDAISY& f) { return f.GoToTop(1); }, [](CFormatDAISY& f) { return f.PrevItem(); }, L"false",
       L"s0001_txt1"},
      {[](CFormatDAISY& f) { return f.GoToTop(1); }, [](CFormatDAISY& f) { return f.PrevSection(); }, L"false",
       L"s0001_txt1"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Move(c.toEnd(book.format)), 0);
    book.owner.reports.clear();
    EXPECT_EQ(c.past(book.format), 1);
    const auto limits = book.owner.ReportsOfKind(FRK_BOOK_LIMIT);
    ASSERT_EQ(limits.size(), 1u);
    EXPECT_EQ(limits[0].text1, c.limit);
    EXPECT_EQ(book.CurrentTextId(), c.stays);
    Dispatch(book);
  }
}

TEST_P(SampleBook, NavigationListsFollowPlayback) {
  // Playing the first phrase made its heading current and said so.
  const CNavList& headings = book.format.GetNavLists().front();
  ASSERT_TRUE(headings.HasCurrentEntry());
  EXPECT_EQ(headings.currentEntry->id, L"ncc_s0001_par1");

  book.owner.reports.clear();
  EXPECT_EQ(Move(book.format.NextHeading()), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0002_txt1");
  bool reported = false;
  for (const auto& report : book.owner.ReportsOfKind(FRK_NAV_POSITION))
    reported |= report.text1 == L"ncc_s0002_par1" && report.text2 == L"NavList" && report.text3 == L"headings";
  EXPECT_TRUE(reported);
  EXPECT_EQ(Move(book.format.NextHeading()), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0003_txt1");
  EXPECT_EQ(book.format.NextHeading(), 1);
  EXPECT_EQ(Move(book.format.PrevHeading()), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0002_txt1");

  // No page was reached yet: the next page is the first one.
  ASSERT_EQ(Move(book.format.GoToTop(1)), 0);
  EXPECT_EQ(book.format.PrevPage(), 1);
  EXPECT_EQ(Move(book.format.NextPage()), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0001_txt2");
  EXPECT_EQ(book.format.PrevPage(), 1);
  EXPECT_EQ(Move(book.format.NextPage()), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0001_txt7");
  EXPECT_EQ(Move(book.format.PrevPage()), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0001_txt2");

  EXPECT_EQ(Move(book.format.GoToPage(L"3")), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0002_txt2");
  EXPECT_EQ(book.format.GoToPage(L"99"), 1);
  EXPECT_EQ(Move(book.format.GoToNavItem(L"NCC_S0003_PAR8")), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0003_txt8");
  EXPECT_EQ(book.format.GoToNavItem(L"nothing"), 1);
  EXPECT_EQ(book.CurrentTextId(), L"s0003_txt8");
}

TEST_P(SampleBook, PositionsLeadBackToWhereTheyWereTaken) {
  ASSERT_EQ(Move(book.format.NextSection()), 0);
  ASSERT_EQ(Move(book.format.NextItem()), 0);
  ASSERT_EQ(Move(book.format.NextItem()), 0);
  const std::wstring position = book.format.GetPosition();
  EXPECT_EQ(position.substr(0, 6), L"1##1##");
  const auto moved = book.owner.ReportsOfKind(FRK_NAV_POSITION);
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved.back().text1, position);
  EXPECT_EQ(moved.back().text2, L"AbsolutePosition");

  ASSERT_EQ(Move(book.format.GoToTop(1)), 0);
  EXPECT_EQ(book.format.ComparePositions(book.format.GetPosition(), position), -1);
  EXPECT_EQ(Move(book.format.GoToPosition(position)), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0002_txt3");
  EXPECT_EQ(book.format.GetPosition(), position);

  const struct {
    const wchar_t* position;
    int result;
    const wchar_t* lands;
  } cases[] = {
      {L"1##2##1", 0, L"s0003_txt1"},
      {L"2##1", 0, L"s0003_txt1"},
      {L"0##1##1", 1, nullptr},
      {L"1##7##1", 1, nullptr},
      {L"s0002.smil#s0002_par4", 0, L"s0002_txt4"},
      {L"S0001.SMIL#S0001_PAR5", 0, L"s0001_txt5"},
      {L"missing.smil#x", 1, nullptr},
  };
  for (const auto& c : cases) {
    const std::wstring before = book.CurrentTextId();
    EXPECT_EQ(Move(book.format.GoToPosition(c.position)), c.result) << c.position;
    EXPECT_EQ(book.CurrentTextId(), c.lands ? c.lands : before) << c.position;
  }
}

TEST_P(SampleBook, TimeAndOpenPositions) {
  const auto& files = book.format.GetSmilFiles();
  const double secondStart = std::next(files.begin())->start;
  ASSERT_GT(secondStart, 0.0);
  EXPECT_EQ(Move(book.format.GoToTime(secondStart + 0.01)), 0);
  EXPECT_EQ(book.format.GetCurrentSmilFile(), L"s0002.smil");
  EXPECT_EQ(book.format.GoToTime(book.format.GetTotalTime() + 1), 1);
  EXPECT_EQ(book.format.GoToTime(-1), 1);

  Wired<CFormatDAISY> reopened;
  reopened.manager.SetPlayMode(Mode());
  EXPECT_EQ(reopened.format.OpenAt(sample.Ncc(), L"s0003.smil#s0003_par4"), 0);
  EXPECT_EQ(reopened.CurrentTextId(), L"s0003_txt4");

  // A position that leads nowhere still opens the book, at its top.
  Wired<CFormatDAISY> fallback;
  fallback.manager.SetPlayMode(Mode());
  EXPECT_EQ(fallback.format.OpenAt(sample.Ncc(), L"gone.smil#x"), 1);
  EXPECT_EQ(fallback.CurrentTextId(), L"s0001_txt1");
}

TEST_P(SampleBook, ReferencesAndLinks) {
  // A text fragment of a SMIL file not loaded yet is found only through the id map.
  EXPECT_EQ(book.format.GoToReference(L"s0002_c3", L"content.html"), 1);
  book.format.SetSmilIdMap({{sample.folder.File("S0002.smil"), {L"S0002_C3"}}});
  EXPECT_EQ(Move(book.format.GoToReference(L"s0002_c3", L"content.html")), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0002_txt3");

  EXPECT_EQ(Move(book.format.GoToReference(L"ncc_s0003_par1", L"NCC.html")), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0003_txt1");
  EXPECT_EQ(Move(book.format.GoToTarget(L"content.html#s0001_c5", L"reference")), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0001_txt5");
  EXPECT_EQ(Move(book.format.GoToTarget(L"1##1##1", L"abspos")), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0002_txt1");
  EXPECT_EQ(Move(book.format.GoToTarget(L"ncc_s0001_par1", L"last")), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0001_txt10");

  book.owner.reports.clear();
  EXPECT_EQ(Move(book.format.FollowLink(L"S0002.smil#s0002_par5", L"S0002.smil#s0002_par5")), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0002_txt5");
  EXPECT_EQ(book.format.FollowLink(L"http://example.org/", L"http://example.org/"), 1);
  const auto links = book.owner.ReportsOfKind(FRK_EXTERNAL_LINK);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].text1, L"http://example.org/");
}

// Reading on through a long book keeps only the sections around the reading position as
// hosts; coming back to one released makes it again, also through a text reference.
TEST(DaisyLongBookTest, SectionsLeftBehindAreReleasedAndMadeAgain) {
  GeneratedBook sample{8, 2};
  ASSERT_TRUE(sample.made);
  Wired<CFormatDAISY> book;
  ASSERT_EQ(book.format.Open(sample.Ncc()), 0);
  book.format.SetSmilIdMap({{sample.folder.File("s0001.smil"), {L"s0001_c2"}}});
  Dispatch(book);
  for (int section = 2; section <= 8; ++section) {
    ASSERT_EQ(book.format.NextSection(), 0);
    Dispatch(book);
    EXPECT_LE(book.manager.GetHosts().size(), 3u) << section;
  }
  EXPECT_EQ(book.format.GetCurrentSmilFile(), L"s0008.smil");
  EXPECT_EQ(book.format.GoToReference(L"s0001_c2", L"content.html"), 0);
  Dispatch(book);
  EXPECT_EQ(book.CurrentTextId(), L"s0001_txt2");
  EXPECT_EQ(book.format.NextSection(), 0);
  Dispatch(book);
  EXPECT_EQ(book.CurrentTextId(), L"s0002_txt1");
  EXPECT_LE(book.manager.GetHosts().size(), 3u);
  EXPECT_TRUE(book.owner.errors.empty());
}

// A full search places the hits of plain SMIL files without making them hosts, and makes
// hosts only of the other files holding a hit; either way it finds the same hits, in the
// same order, as in a book whose files are all hosts.
TEST(DaisyLongBookTest, FullSearchMakesHostsOnlyOfTheSectionsWithHitsThatNeedThem) {
  GeneratedBook sample{8, 3};
  ASSERT_TRUE(sample.made);
  // The same book with each phrase's clip before its text: the hits are the same, but
  // the files are not plain.
  GeneratedBook clipFirst{8, 3};
  ASSERT_TRUE(clipFirst.made);
  EditEachSmil(clipFirst.folder, 8, "(<text [^>]*/>)\\n(<audio [^>]*/>)", "$2\n$1");
  // Searched in books with only their first SMIL file a host. A narrow search first parses
  // the text and keeps it: with the text at hand, no file is made a host while waiting.
  Wired<CFormatDAISY> plain;
  Wired<CFormatDAISY> other;
  ASSERT_EQ(plain.format.Open(sample.Ncc()), 0);
  ASSERT_EQ(other.format.Open(clipFirst.Ncc()), 0);
  for (auto* book : {&plain, &other}) {
    ASSERT_EQ(book->format.Search(L" 7: ", 1), 0);
    EXPECT_TRUE(book->format.GetSearchResults().empty());
    ASSERT_EQ(book->format.Search(L" 7: ", 0), 0);
  }
  const std::vector<std::wstring> heading = HitsOf(plain.format);
  ASSERT_EQ(heading.size(), 1u);
  EXPECT_EQ(heading.front().rfind(L"s0007.smil#", 0), 0u);
  EXPECT_EQ(HitsOf(other.format), heading);
  EXPECT_EQ(plain.manager.GetHosts().size(), 1u);
  EXPECT_EQ(other.manager.GetHosts().size(), 2u);
  ASSERT_EQ(plain.format.Search(L"e", 0), 0);
  ASSERT_EQ(other.format.Search(L"e", 0), 0);
  const std::vector<std::wstring> everywhere = HitsOf(plain.format);
  EXPECT_GT(everywhere.size(), 8u);
  EXPECT_EQ(HitsOf(other.format), everywhere);
  EXPECT_EQ(plain.manager.GetHosts().size(), 1u);
  EXPECT_EQ(other.manager.GetHosts().size(), 8u);

  // Searched again once its files are all hosts.
  ASSERT_EQ(other.format.Search(L" 7: ", 0), 0);
  EXPECT_EQ(HitsOf(other.format), heading);
  EXPECT_TRUE(plain.owner.errors.empty());
  EXPECT_TRUE(other.owner.errors.empty());
}

// A text shown by more than one phrase is found where it always was: in the file showing
// it, the last phrase that does; among files that share it, the first made a host (here
// the first file, a host since the book opened).
TEST(DaisyLongBookTest, AHitOnATextSeveralPhrasesShowLandsWhereItDid) {
  GeneratedBook sample{3, 2};
  ASSERT_TRUE(sample.made);
  EditFile(sample.folder, "s0002.smil", "content.html#s0002_c4", "content.html#s0002_c3");
  EditFile(sample.folder, "s0003.smil", "content.html#s0003_c3", "content.html#s0001_c3");
  const struct {
    const wchar_t* text;
    const wchar_t* target;
    const wchar_t* label;
  } cases[] = {
      {L"market lantern letter", L"s0002.smil#s0002_txt4", L"Chapter 2: morning"},
      {L"garden journey", L"s0001.smil#s0001_txt3", L"Tomeglider Sample Book"},
  };
  for (const auto& c : cases) {
    Wired<CFormatDAISY> book;
    ASSERT_EQ(book.format.Open(sample.Ncc()), 0);
    ASSERT_EQ(book.format.Search(c.text, 0), 0);
    ASSERT_EQ(book.format.GetSearchResults().size(), 1u) << c.text;
    EXPECT_EQ(book.format.GetSearchResults().front().target, c.target);
    EXPECT_EQ(book.format.GetSearchResults().front().contextLabel, c.label);
  }
}

// What a book's navigation entries point at decides where their markers go, and so the
// heading a hit falls under. Whatever that is, the hits placed without hosts are those
// found through hosts: the same book with an element in each SMIL body that the walk
// passes over, which keeps any file from being plain. Files whose markers cannot be
// followed are made hosts.
TEST(DaisyLongBookTest, HitsPlacedWithoutHostsFallUnderTheHeadingsHostsGive) {
  const std::pair<const char*, const char*> nccEdits[] = {
      // A heading at a text, after the clip of the same phrase, at the file's third phrase.
      {"s0002\\.smil#s0002_par1", "s0002.smil#s0002_txt1"},
      {"s0003\\.smil#s0003_par1", "s0003.smil#s0003_aud1"},
      {"s0004\\.smil#s0004_par1", "s0004.smil#s0004_par3"},
      // A file continuing the last file's heading, and an entry id in upper case.
      {"<h2 id=\"ncc_s0005_par1\">.*</h2>\\n", ""},
      {"id=\"ncc_s0006_par1\"", "id=\"NCC_S0006_PAR1\""},
      // Not followed: a target missing from its file, an entry id that another entry's
      // target is.
      {"s0007\\.smil#s0007_par1", "s0007.smil#nowhere"},
      {"id=\"ncc_s0008_par1\"", "id=\"s0008_par2\""},
      // Not followed either: a target outside what is walked (the body itself).
      {"s0009\\.smil#s0009_par1", "s0009.smil#b9"},
  };
  GeneratedBook plain{9, 3};
  GeneratedBook hosted{9, 3};
  for (GeneratedBook* sample : {&plain, &hosted}) {
    ASSERT_TRUE(sample->made);
    for (const auto& [pattern, with] : nccEdits) EditFile(sample->folder, "ncc.html", pattern, with);
    EditFile(sample->folder, SmilName(9), "<body>", "<body id=\"b9\">");
  }
  EditEachSmil(hosted.folder, 9, "</body>", "<passed-over /></body>");
  Wired<CFormatDAISY> placed;
  Wired<CFormatDAISY> walked;
  ASSERT_EQ(placed.format.Open(plain.Ncc()), 0);
  ASSERT_EQ(walked.format.Open(hosted.Ncc()), 0);
  ASSERT_EQ(placed.format.Search(L"e", 0), 0);
  ASSERT_EQ(walked.format.Search(L"e", 0), 0);
  EXPECT_EQ(walked.manager.GetHosts().size(), 9u);
  EXPECT_EQ(placed.manager.GetHosts().size(), 4u);
  const std::vector<std::wstring> hits = HitsOf(placed.format);
  EXPECT_GT(hits.size(), 16u);
  EXPECT_EQ(hits, HitsOf(walked.format));
  // A file continuing the last file's heading finds its hits under that heading.
  bool continued = false;
  for (const CSearchHit& hit : placed.format.GetSearchResults())
    if (hit.target.rfind(L"s0005.smil#", 0) == 0) {
      continued = true;
      EXPECT_EQ(hit.contextLabel, L"Book 4: harbour") << hit.target;
    }
  EXPECT_TRUE(continued);
}

// A SMIL file the parser refuses is read as a host would be (the reader may mend it), and
// the owner hears why when it cannot be; the search goes on with the rest.
TEST(DaisyLongBookTest, FullSearchGoesPastABrokenSmilFile) {
  GeneratedBook sample{3, 2};
  ASSERT_TRUE(sample.made);
  sample.folder.Write("s0002.smil", "<smil><body><seq><par id=\"p\"><text src=\"content.html#");
  Wired<CFormatDAISY> book;
  ASSERT_EQ(book.format.Open(sample.Ncc()), 0);
  ASSERT_EQ(book.format.Search(L"e", 0), 0);
  bool first = false;
  bool third = false;
  for (const CSearchHit& hit : book.format.GetSearchResults()) {
    first = first || hit.target.rfind(L"s0001.smil#", 0) == 0;
    third = third || hit.target.rfind(L"s0003.smil#", 0) == 0;
    EXPECT_EQ(hit.target.rfind(L"s0002.smil#", 0), std::wstring::npos) << hit.target;
  }
  EXPECT_TRUE(first);
  EXPECT_TRUE(third);
  EXPECT_FALSE(book.owner.errors.empty());
}

TEST_F(SampleBookInOneMode, SearchFindsPhrasesUnderTheirHeading) {
  // Only the first SMIL file is loaded: a narrow search sees only its text items.
  EXPECT_EQ(book.format.Search(L"Chapter 2", 1), 0);
  EXPECT_TRUE(book.format.GetSearchResults().empty());

  EXPECT_EQ(book.format.Search(L"orchard station quiet meadow", 0), 0);
  // The hit lies in the first SMIL file, loaded already: no other is made a host.
  EXPECT_EQ(book.manager.GetHosts().size(), 1u);
  EXPECT_GT(book.owner.peeks, 0);
  const auto& hits = book.format.GetSearchResults();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits.front().target, L"s0001.smil#s0001_txt4");
  EXPECT_EQ(hits.front().contextLabel, L"Tomeglider Sample Book");
  EXPECT_NE(hits.front().foundText.find(L"orchard station"), std::wstring::npos);

  EXPECT_EQ(Move(book.format.GoToPosition(hits.front().target)), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0001_txt4");

  EXPECT_EQ(book.format.Search(L"The", 0), 0);
  const size_t all = book.format.GetSearchResults().size();
  ASSERT_GT(all, 2u);
  EXPECT_EQ(book.format.AbortSearch(), 1);

  // Stopped after its first hit, a search keeps what it found and answers 1.
  book.owner.onPeek = [&] {
    if (!book.format.GetSearchResults().empty()) book.format.AbortSearch();
  };
  EXPECT_EQ(book.format.Search(L"The", 0), 1);
  EXPECT_GE(book.format.GetSearchResults().size(), 1u);
  EXPECT_LT(book.format.GetSearchResults().size(), all);
}

// A search keeps the text it parsed for the next one only while the file is unchanged.
TEST_F(SampleBookInOneMode, SearchAgainReadsTheTextFileAnewWhenItChanged) {
  const std::wstring phrase = L"orchard station quiet meadow";
  ASSERT_EQ(book.format.Search(phrase, 0), 0);
  ASSERT_EQ(book.format.GetSearchResults().size(), 1u);
  const std::wstring target = book.format.GetSearchResults().front().target;
  ASSERT_EQ(book.format.Search(phrase, 0), 0);
  ASSERT_EQ(book.format.GetSearchResults().size(), 1u);
  EXPECT_EQ(book.format.GetSearchResults().front().target, target);

  std::string text;
  {
    std::ifstream in(sample.folder.Path() / "content.html", std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t at = text.find("orchard station quiet meadow");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 28, "lighthouse by the grey harbour wall");
  sample.folder.Write("content.html", text);

  EXPECT_EQ(book.format.Search(phrase, 0), 0);
  EXPECT_TRUE(book.format.GetSearchResults().empty());
  EXPECT_EQ(book.format.Search(L"lighthouse by the grey harbour", 0), 0);
  ASSERT_EQ(book.format.GetSearchResults().size(), 1u);
  EXPECT_EQ(book.format.GetSearchResults().front().target, target);
}

TEST_F(SampleBookInOneMode, StopAskedForBeforeTheSearchRunsHolds) {
  ASSERT_EQ(book.format.Search(L"The", 0), 0);
  const size_t all = book.format.GetSearchResults().size();
  ASSERT_GT(all, 0u);

  // Each step: whether a search was asked for, whether a stop came before it ran, and
  // the answers of the stop and of the search.
  struct Step {
    bool requested;
    bool stopped;
    int stopAnswer;
    int searchAnswer;
    size_t hits;
  };
  const Step steps[] = {
      {true, true, 0, 1, 0},      // a stop between the request and the run holds
      {false, false, 1, 0, all},  // and does not reach the next search
      {false, true, 1, 0, all},   // a stop with no search asked for is refused
      {true, false, 0, 0, all},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    if (step.requested) book.format.RequestSearch();
    if (step.stopped) {
      EXPECT_EQ(book.format.AbortSearch(), step.stopAnswer) << i;
    }
    EXPECT_EQ(book.format.Search(L"The", 0), step.searchAnswer) << i;
    EXPECT_EQ(book.format.GetSearchResults().size(), step.hits) << i;
    EXPECT_EQ(book.format.AbortSearch(), 1) << i << ": an ended search cannot be stopped";
  }
}

// Speech ends phrase after phrase until the host is done, as the conductor tells the
// manager; false when the host never ended.
bool PlayToTheEndOfTheHost(Wired<CFormatDAISY>& book) {
  for (int step = 0; step < 100; ++step) {
    for (auto& [info, kind] : book.manager.GetQueue().GetItems())
      if (auto* command = dynamic_cast<CCommandInfoItem*>(info); command && command->GetCommand() == "hostdone") {
        Dispatch(book);
        return true;
      }
    CSynchItem* item = book.CurrentItem();
    Dispatch(book);
    if (!item) return false;
    book.manager.PlayItem(item);
  }
  return false;
}

// Reading on from the end of a SMIL file starts the next one at its first phrase: nothing
// of the finished file is started again, and the position names the phrase reached.
TEST_F(SampleBookInOneMode, ReadingOnIntoTheNextSmilFileStartsOnlyItsFirstPhrase) {
  ASSERT_EQ(Move(book.format.GoToTarget(L"ncc_s0001_par1", L"last")), 0);
  ASSERT_EQ(book.format.GetCurrentSmilFile(), L"s0001.smil");
  ASSERT_EQ(book.manager.Resume(), 0);
  ASSERT_TRUE(PlayToTheEndOfTheHost(book));

  ASSERT_EQ(book.format.NextSection(), 0);
  EXPECT_EQ(QueuedIds(book.manager, 1, "CTextInfoItem"), Ids{L"s0002_txt1"});
  ASSERT_EQ(book.manager.Resume(), 0);
  EXPECT_EQ(PlayedIds(book.manager), Ids{L"s0002_txt1"});
  Dispatch(book);
  const std::wstring position = book.format.GetPosition();
  EXPECT_EQ(position, L"1##1##" + std::to_wstring(book.CurrentItem()->GetNumber()));

  ASSERT_EQ(Move(book.format.GoToTop(1)), 0);
  ASSERT_EQ(Move(book.format.GoToPosition(position)), 0);
  EXPECT_EQ(book.CurrentTextId(), L"s0002_txt1");
}

// A phrase read as many clips: a text with a sequence of audio clips.
struct ManyClipPhrases : ::testing::TestWithParam<int> {
  static std::string Phrase(int number, int clips, int& second) {
    const std::string id = "p" + std::to_string(number);
    std::string audio;
    for (int clip = 0; clip < clips; ++clip, ++second)
      audio += "<audio src=\"a.mp3\" clip-begin=\"npt=" + std::to_string(second) +
               "s\" clip-end=\"npt=" + std::to_string(second + 1) + "s\" id=\"" + id + "_a" + std::to_string(clip + 1) +
               "\"/>";
    return "<par endsync=\"last\" id=\"" + id + "\"><text src=\"t.html#" + id + "\" id=\"" + id + "_t\"/><seq>" +
           audio + "</seq></par>";
  }

  void SetUp() override {
    int second = 0;
    std::string pars;
    for (int number = 1; number <= 3; ++number) pars += Phrase(number, 28, second);
    folder.Write("ncc.html", Ncc("", "<h1 id=\"h1\"><a href=\"a.smil#p1\">A</a></h1>"));
    folder.Write("a.smil", Smil(pars));
    book.manager.SetPlayMode(GetParam());
    ASSERT_EQ(book.format.Open(folder.File("ncc.html")), 0);
    Dispatch(book);
  }

  TempFolder folder;
  Wired<CFormatDAISY> book;
};

INSTANTIATE_TEST_SUITE_P(PlayModes, ManyClipPhrases, ::testing::Values(0, 1, 2));

TEST_P(ManyClipPhrases, OnePressMovesOnePhrase) {
  const struct {
    bool next;
    const wchar_t* lands;
  } moves[] = {{true, L"p2_t"}, {true, L"p3_t"}, {false, L"p2_t"}, {false, L"p1_t"}, {true, L"p2_t"}};
  for (const auto& m : moves) {
    ASSERT_EQ(m.next ? book.format.NextItem() : book.format.PrevItem(), 0);
    Dispatch(book);
    EXPECT_EQ(book.CurrentTextId(), m.lands);
    // The phrase is entered at its first clip.
    ASSERT_EQ(book.manager.Resume(), 0);
    if (GetParam() != 2) {
      EXPECT_EQ(PlayedIds(book.manager), Ids{std::wstring(m.lands).substr(0, 2) + L"_a1"});
    }
    Dispatch(book);
  }
  // From the last phrase a step on is the end of the book.
  EXPECT_EQ(book.format.NextItem(), 0);
  Dispatch(book);
  EXPECT_EQ(book.format.NextItem(), 1);
  EXPECT_EQ(book.CurrentTextId(), L"p3_t");
}

// Two folders of one book each hold a SMIL file of the same name; a reference into either
// reaches its own file before any of them is loaded.
TEST(DaisySameNamedSmilFilesTest, ReferencesReachTheFileOfTheirFolder) {
  TempFolder folder;
  folder.Write("ncc.html", Ncc("",
                               "<h1 id=\"h0\"><a href=\"start.smil#p1\">Start</a></h1>"
                               "<h1 id=\"h1\"><a href=\"один/s.smil#pa\">A</a></h1>"
                               "<h1 id=\"h2\"><a href=\"два/s.smil#pb\">B</a></h1>"));
  folder.Write("start.smil", Smil(Par("p1", "t.html#s1", "0", "1"), " dur=\"1s\""));
  folder.Write("один/s.smil", Smil(Par("pa", "t.html#a1", "0", "1"), " dur=\"1s\""));
  folder.Write("два/s.smil", Smil(Par("pb", "t.html#b1", "0", "1"), " dur=\"1s\""));
  Wired<CFormatDAISY> book;
  book.manager.SetPlayMode(2);
  ASSERT_EQ(book.format.Open(folder.File("ncc.html")), 0);
  Dispatch(book);
  book.format.SetSmilIdMap({{folder.File("один/s.smil"), {L"a1"}}, {folder.File("два/s.smil"), {L"b1"}}});

  // Each folder has a text document of the same name, too.
  for (const auto& [fragment, textId, text] :
       {std::tuple{L"b1", L"pb_t", "два/t.html"}, std::tuple{L"a1", L"pa_t", "один/t.html"}}) {
    ASSERT_EQ(book.format.GoToReference(fragment, folder.File(text)), 0) << fragment;
    Dispatch(book);
    EXPECT_EQ(book.CurrentTextId(), textId);
  }
  EXPECT_EQ(book.format.FindSmilForReference(L"b1"), book.format.SmilIdKey(L"два/s.smil"));
  EXPECT_EQ(book.format.FindSmilForReference(L"a1"), book.format.SmilIdKey(L"один/s.smil"));
}

// SMIL files without a dur last as long as their clips play: a time move finds its file
// and phrase from those.
TEST(DaisyBookWithoutDurTest, TimeMovesAddUpTheClips) {
  TempFolder folder;
  folder.Write("ncc.html", Ncc("",
                               "<h1 id=\"h1\"><a href=\"a.smil#p1\">A</a></h1>"
                               "<h1 id=\"h2\"><a href=\"b.smil#q1\">B</a></h1>"));
  // The second clip starts later in its file than the first ends; a clip without an end
  // adds nothing.
  folder.Write("a.smil", Smil(Par("p1", "t.html#a1", "0", "2") + Par("p2", "t.html#a2", "5", "6.5") +
                              "<par id=\"p3\"><text src=\"t.html#a3\" id=\"p3_t\"/>"
                              "<audio src=\"a.mp3\" clip-begin=\"npt=7s\" id=\"p3_a\"/></par>"));
  folder.Write("b.smil", Smil(Par("q1", "t.html#b1", "0:00:01", "0:00:02") + Par("q2", "t.html#b2", "2", "4")));
  Wired<CFormatDAISY> book;
  book.manager.SetPlayMode(0);
  ASSERT_EQ(book.format.Open(folder.File("ncc.html")), 0);
  Dispatch(book);

  EXPECT_DOUBLE_EQ(book.format.GetTotalTime(), 6.5);
  const struct {
    double seconds;
    int result;
    const wchar_t* file;
    const wchar_t* lands;
  } moves[] = {
      {2.5, 0, L"a.smil", L"p2_t"}, {3.6, 0, L"b.smil", L"q1_t"}, {5.0, 0, L"b.smil", L"q2_t"},
      {1.0, 0, L"a.smil", L"p1_t"}, {6.5, 1, L"a.smil", L"p1_t"},
  };
  for (const auto& m : moves) {
    EXPECT_EQ(book.format.GoToTime(m.seconds), m.result) << m.seconds;
    Dispatch(book);
    EXPECT_EQ(book.format.GetCurrentSmilFile(), m.file) << m.seconds;
    EXPECT_EQ(book.CurrentTextId(), m.lands) << m.seconds;
  }
}

// Reading the playing times reads each SMIL file once, and the same read finds the file of
// a text reference before it is loaded. Where a side file gives the times, no SMIL file is
// read for them and the map is left to the SMIL thread.
TEST(DaisyBookTimesTest, TheReadOfThePlayingTimesMapsTheTextIdsOfEveryFile) {
  for (const bool side : {false, true}) {
    SCOPED_TRACE(side ? "with the side file" : "without it");
    TempFolder folder;
    folder.Write("ncc.html", Ncc("",
                                 "<h1 id=\"h1\"><a href=\"a.smil#p1\">A</a></h1>"
                                 "<h1 id=\"h2\"><a href=\"B.smil#q1\">B</a></h1>"));
    folder.Write("a.smil", Smil(Par("p1", "t.html#A1", "0", "2") + Par("p2", "t.html#a2", "2", "3")));
    folder.Write("b.smil",
                 Smil(Par("q1", "t.html#b1", "0", "1") + Par("q2", "t.html#B2", "1", "2"), " dur=\"0:00:04\""));
    if (side)
      folder.Write("tg_book_info.xml",
                   "<book><smil Name=\"a.smil\" dur=\"10\"/><smil Name=\"B.smil\" dur=\"20\"/></book>");
    Wired<CFormatDAISY> book;
    book.manager.SetPlayMode(0);
    ASSERT_EQ(book.format.Open(folder.File("ncc.html")), 0);
    Dispatch(book);
    EXPECT_FALSE(book.format.SmilIdsRead());

    // The first file lasts as long as its clips play, the second as its seq says.
    EXPECT_DOUBLE_EQ(book.format.GetTotalTime(), side ? 30.0 : 7.0);
    EXPECT_EQ(book.format.SmilIdsRead(), !side);
    EXPECT_EQ(book.format.FindSmilForReference(L"b2"), side ? L"" : book.format.SmilIdKey(L"B.smil"));
    EXPECT_EQ(book.format.FindSmilForReference(L"a1"), side ? L"" : book.format.SmilIdKey(L"a.smil"));
    if (!side) {
      ASSERT_EQ(book.format.GoToReference(L"b2", folder.File("t.html")), 0);
      Dispatch(book);
      EXPECT_EQ(book.CurrentTextId(), L"q2_t");
    }
  }
}

// The playing times of a book's SMIL files are a read of the whole book: an open asks for
// the book's time (its summary) and for where the reading is (the elapsed time), and gets
// them from the NCC and from the files up to the one being read, not from every file.
TEST(DaisyBookTimesTest, TheOpenReadsNoPlayingTimeBeyondTheFileBeingRead) {
  TempFolder folder;
  folder.Write("ncc.html", Ncc("<meta name=\"ncc:totalTime\" content=\"0:01:40\"/>",
                               "<h1 id=\"h1\"><a href=\"a.smil#p1\">A</a></h1>"
                               "<h1 id=\"h2\"><a href=\"b.smil#q1\">B</a></h1>"
                               "<h1 id=\"h3\"><a href=\"c.smil#r1\">C</a></h1>"));
  folder.Write("a.smil", Smil(Par("p1", "t.html#a1", "0", "2") + Par("p2", "t.html#a2", "2", "3")));
  folder.Write("b.smil", Smil(Par("q1", "t.html#b1", "0", "4")));
  folder.Write("c.smil", Smil(Par("r1", "t.html#c1", "0", "5")));
  Wired<CFormatDAISY> book;
  book.manager.SetPlayMode(0);
  ASSERT_EQ(book.format.Open(folder.File("ncc.html")), 0);
  Dispatch(book);

  EXPECT_DOUBLE_EQ(book.format.GetTotalTime(), 100.0);
  EXPECT_EQ(book.format.FindSmilForReference(L"a1"), L"");
  ASSERT_EQ(book.format.NextSection(), 0);
  Dispatch(book);
  EXPECT_DOUBLE_EQ(book.format.StartOfHost(book.manager.GetCurrentHostId()), 3.0);
  // The files up to the one being read were read for it; the last was not.
  EXPECT_EQ(book.format.FindSmilForReference(L"b1"), book.format.SmilIdKey(L"b.smil"));
  EXPECT_EQ(book.format.FindSmilForReference(L"c1"), L"");
  EXPECT_FALSE(book.format.SmilIdsRead());

  // A move by time needs every file's time: then the book's time is what they add up to.
  ASSERT_EQ(book.format.GoToTime(8.0), 0);
  EXPECT_DOUBLE_EQ(book.format.GetTotalTime(), 12.0);
  EXPECT_EQ(book.format.FindSmilForReference(L"c1"), book.format.SmilIdKey(L"c.smil"));
  EXPECT_TRUE(book.format.SmilIdsRead());
}

// Volume 1 of a set of two: the third SMIL file is on the second volume.
struct TwoVolumes : ::testing::TestWithParam<int> {
  void SetUp() override {
    folder.Write("ncc.html", Ncc("",
                                 "<h1 id=\"h1\"><a href=\"a.smil#p1\">A</a></h1>"
                                 "<h1 id=\"h2\"><a href=\"b.smil#p1\">B</a></h1>"
                                 "<span class=\"sidebar\" id=\"sb\"><a href=\"b.smil#p2\">S</a></span>"
                                 "<h1 id=\"h3\"><a href=\"c.smil#p1\" rel=\"2 of 2\">C</a></h1>"));
    folder.Write("a.smil", Smil(Par("p1", "t.html#a1", "0", "1") + Par("p2", "t.html#a2", "1", "2"), " dur=\"2s\""));
    folder.Write("b.smil", Smil(Par("p1", "t.html#b1", "0", "1") + Par("p2", "t.html#b2", "1", "2"), " dur=\"2s\""));
    book.manager.SetPlayMode(GetParam());
    ASSERT_EQ(book.format.Open(folder.File("ncc.html")), 0);
    Dispatch(book);
    book.owner.reports.clear();
  }

  void ExpectOtherVolume(int result, const std::wstring& target, const std::wstring& how) {
    EXPECT_EQ(result, FORMAT_E_PENDING);
    const auto reports = book.owner.ReportsOfKind(FRK_OTHER_VOLUME);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text1, folder.File("c.smil"));
    EXPECT_EQ(reports[0].text2, L"");
    EXPECT_EQ(reports[0].text3, target);
    EXPECT_EQ(reports[0].text4, how);
    book.owner.reports.clear();
  }

  TempFolder folder;
  Wired<CFormatDAISY> book;
};

INSTANTIATE_TEST_SUITE_P(PlayModes, TwoVolumes, ::testing::Values(0, 1, 2));

TEST_P(TwoVolumes, MovesIntoTheOtherVolumeAreReportedNotMade) {
  EXPECT_EQ(book.format.GetVolumeNumber(), 1);
  EXPECT_DOUBLE_EQ(book.format.GetTotalTime(), 4.0);

  ASSERT_EQ(book.format.GoToNavItem(L"h2"), 0);
  Dispatch(book);
  book.owner.reports.clear();
  ExpectOtherVolume(book.format.NextSection(), L"h3", L"top");
  EXPECT_EQ(book.CurrentTextId(), L"p1_t");
  EXPECT_EQ(book.format.GetCurrentSmilFile(), L"b.smil");

  ExpectOtherVolume(book.format.GoToPosition(L"2##0##3"), L"2##0##3", L"abspos");
  ExpectOtherVolume(book.format.GoToPosition(L"1##2##1"), L"1##2##1", L"abspos");
  ExpectOtherVolume(book.format.GoToNavItem(L"H3"), L"h3", L"top");
  ExpectOtherVolume(book.format.GoToPosition(L"c.smil#p1"), L"h3", L"top");
  EXPECT_EQ(book.format.GoToPosition(L"3##0##1"), 1);

  // The last item of the book is on this volume.
  ASSERT_EQ(book.format.GoToLast(1), 0);
  EXPECT_EQ(book.format.GetCurrentSmilFile(), L"b.smil");
}

// Only "brx_<volume>_<file>..." names another volume; other ids beginning "brx_" are
// looked for in this book and never reported as elsewhere.
TEST_P(TwoVolumes, AReferenceThatOnlyLooksLikeAVolumeReferenceStaysInTheBook) {
  for (const wchar_t* fragment : {L"brx_12345", L"brx_abcdef", L"BRX_1X"}) {
    EXPECT_EQ(book.format.GoToReference(fragment, L"t.html"), 1) << fragment;
    EXPECT_TRUE(book.owner.ReportsOfKind(FRK_OTHER_VOLUME).empty()) << fragment;
  }
  ExpectOtherVolume(book.format.GoToReference(L"brx_2_3_x", L"t.html"), L"t.html#brx_2_3_x", L"reference");
}

TEST_P(TwoVolumes, LeavingASidebarEmptiesItsListButNotTheHeadings) {
  CCustomSynchInfoItem sidebar;
  sidebar.SetName(L"sidebar");
  sidebar.SetSrc(L"ncc.html#sb");
  sidebar.SetId(L"sb");
  CCustomSynchInfoItem heading;
  heading.SetName(L"headings");
  heading.SetSrc(L"ncc.html#h1");
  heading.SetId(L"h1");

  auto listCurrent = [&](const std::wstring& name) -> std::wstring {
    for (const auto& list : book.format.GetNavLists())
      if (list.name == name) return list.HasCurrentEntry() ? list.currentEntry->id : L"(none)";
    return L"(no list)";
  };
  book.format.OnItemReached(&sidebar, 1);
  book.format.OnItemReached(&heading, 1);
  EXPECT_EQ(listCurrent(L"sidebar"), L"sb");
  EXPECT_EQ(listCurrent(L"Headings"), L"h1");
  book.owner.reports.clear();

  book.format.OnItemReached(&sidebar, 2);
  book.format.OnItemReached(&heading, 2);
  EXPECT_EQ(listCurrent(L"sidebar"), L"(none)");
  EXPECT_EQ(listCurrent(L"Headings"), L"h1");
  const auto reports = book.owner.ReportsOfKind(FRK_NAV_POSITION);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text1, L"");
  EXPECT_EQ(reports[0].text3, L"sidebar");
}

TEST(DaisyPositionsTest, CompareOrdersVolumeIndexAndNumber) {
  CFormatDAISY format;
  const struct {
    const wchar_t* a;
    const wchar_t* b;
    int expected;
  } cases[] = {
      {L"1##2##5", L"2##5", 0},  // without a volume the volume is not compared
      {L"1##2##5", L"1##2##5", 0},  {L"1##2##5", L"1##2##6", -1},
      {L"1##3##1", L"1##2##9", 1},  {L"2##0##0", L"1##9##9", 1},
      {L"1##10##1", L"1##9##1", 1},  // numbers, not texts
      {L"", L"1##0##0", -1},        {L"x", L"y", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(format.ComparePositions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(DaisyPositionsTest, NoPositionBeforeAnySmilFileIsLoaded) {
  Wired<CFormatDAISY> book;
  EXPECT_EQ(book.format.GetPosition(), L"");
  EXPECT_EQ(book.format.GoToTop(1), 1);
  EXPECT_EQ(book.format.NextItem(), 1);
  EXPECT_EQ(book.format.NextInNavList(L"Pages"), 1);
}

}  // namespace
