// DAISY 3 books, DTBook files, NIMAS packages and distribution-information files opened
// through the conductor on its engine thread, each in a folder with non-Latin letters,
// and read, moved through and played as the owner sees it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "engine/view/html_viewer.h"
#include "engine/view/tts_handler.h"
#include "foundation/text_functions.h"
#include "platform/html/txt_range.h"
#include "tests/engine/conductor/conductor_test_host.h"
#include "tests/engine/formats/niso_test_book.h"

namespace {

using conductortest::ConductorHost;
using conductortest::HasCommand;
using conductortest::HighlightedIds;
using nisotest::TextPar;

// The formats' DAISY 3 test book with phrases a tenth as long, so that it plays in
// moments on the null audio device.
std::map<std::string, std::string> ShortDaisy3() {
  // The clips of the three SMIL files follow each other without a gap through one recording: 0 to
  // 0.8, 0.8 to 1.5 and 1.5 to 1.9 seconds. Tests below move to times such as 1.55 and 1.75, so a
  // changed length here shifts which phrase they reach.
  auto files = nisotest::BookFiles();
  files["s1.smil"] =
      nisotest::Smil("0:00:00", TextPar("s1p1", "h1", 0, 0.2) + TextPar("s1p2", "p1", 0.2, 0.4) +
                                    "<seq id=\"s1sb\" customTest=\"sidebar\" "
                                    "end=\"DTBuserEscape;s1sb.end\">" +
                                    TextPar("s1p4", "sb1", 0.4, 0.6) + "</seq>" + TextPar("s1p5", "p2", 0.6, 0.8));
  // The first argument equals the begin of the file's first clip, here 0.8, where the file before
  // it ended. Change the two together.
  files["s2.smil"] = nisotest::Smil(
      "0:00:00.8", TextPar("s2p1", "h2", 0.8, 1.0) + TextPar("s2p2", "p3", 1.0, 1.2) +
                       TextPar("s2nr", "nr1", 1.2, 1.3, " customTest=\"noteref\"") +
                       TextPar("s2n", "n1", 1.3, 1.5, " customTest=\"note\" end=\"DTBuserEscape;s2n.end\""));
  // Map keys are case-sensitive: a test that replaces this file has to write the capital S,
  // because "s3.smil" would add a second entry and leave this one in place.
  files["S3.smil"] = nisotest::Smil("0:00:01.5", TextPar("s3p1", "h3", 1.5, 1.7) + TextPar("s3p2", "p4", 1.7, 1.9));
  // Two seconds of silence cover the last clip, which ends at 1.9.
  files["audio.wav"] = nisotest::SilentWave(2.0);
  return files;
}

// One row of a move table. The highlighted text is whatever the callback given to CheckMoves
// returns: an element id in the DAISY 3 test, a sentence in the DTBook test.
struct Move {
  std::function<int(CConductorFaces)> move;
  int result;
  const char* highlighted;
};

// Runs the moves in order and checks the answer, the highlight and the pending flag after each.
void CheckMoves(ConductorHost& host, const std::vector<Move>& moves, const std::function<std::string()>& highlighted) {
  // Each row starts where the row before it landed, so the order of a table matters. A wrong
  // answer ends this function at once, as the later rows would start from the wrong place; the
  // calling test still carries on after it.
  for (const auto& move : moves) {
    ASSERT_EQ(host.EngineCommand(move.move), move.result) << move.highlighted;
    host.Settle();
    EXPECT_EQ(highlighted(), move.highlighted);
    EXPECT_FALSE(host.Conductor().engine.IsCommandPending()) << move.highlighted;
  }
}

TEST(ConductorXmlBooks, Daisy3BookShowsItsContentAsAPageAndMoves) {
  nisotest::Book book(ShortDaisy3());
  ConductorHost host;
  ASSERT_EQ(host.Open(book.Path("book.opf")), 0);
  // The check of front() below needs a non-empty list, so the test stops here if no highlight ever
  // appears.
  ASSERT_TRUE(host.WaitFor([&] { return !HighlightedIds(host.View()).empty(); }));
  host.Settle();
  EXPECT_EQ(HighlightedIds(host.View()).front(), "h1");
  // The content document became an XHTML page in the view, its ids kept.
  std::wstring text;
  // The viewer is reached through OnGui. The lambda fills a local by reference, so the check after
  // it relies on the call having run by the time it returns.
  host.OnGui([&] { host.View().GetViewer()->GetElementTextById("p1", &text); });
  EXPECT_EQ(text, L"The first needle paragraph.");
  const auto reports = host.Reports();
  // One matching report anywhere in the list is enough; its place and the other reports do not
  // matter.
  EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](const CConductorReport& r) {
    return r.kind == 0 && r.text1 == L"h1" && r.text2 == L"text";
  }));

  const auto shown = [&] { return host.View().GetHighlight().elementId; };
  // From h1 the rows step to p1, jump to the heading h2 and back, then take the pages at p1 and
  // p3. Time 1.75 falls in the clip from 1.7 to 1.9, which belongs to p4, and the last row returns
  // from there to the top.
  CheckMoves(host,
             {
                 {[](CConductorFaces c) { return c.navigation.NextItem(); }, 0, "p1"},
                 {[](CConductorFaces c) { return c.navigation.NextHeading(); }, 0, "h2"},
                 {[](CConductorFaces c) { return c.navigation.PrevHeading(); }, 0, "h1"},
                 {[](CConductorFaces c) { return c.navigation.NextPage(); }, 0, "p1"},
                 {[](CConductorFaces c) { return c.navigation.NextPage(); }, 0, "p3"},
                 {[](CConductorFaces c) { return c.navigation.GoToTime(1.75); }, 0, "p4"},
                 {[](CConductorFaces c) { return c.navigation.GoToTop(1); }, 0, "h1"},
             },
             shown);
}

// A phrase that points at a whole level stands for its heading: the heading is what is
// highlighted and what the phrase's text is, never the whole chapter.
TEST(ConductorXmlBooks, Daisy3PhraseOfALevelHighlightsItsHeading) {
  auto files = ShortDaisy3();
  const std::string from = "<level1><h1 id=\"h3\">";
  auto& content = files["dtbook.xml"];
  // Without this check a changed test book would make replace throw on npos instead of failing
  // with a clear message. The reference edits the text inside the map, so the edit has to come
  // before the book is written.
  ASSERT_NE(content.find(from), std::string::npos);
  content.replace(content.find(from), from.size(), "<level1 id=\"chapter2\"><h1 id=\"h3\">");
  // The first phrase now names the level's id instead of h3; its clip keeps the same times.
  files["S3.smil"] =
      nisotest::Smil("0:00:01.5", TextPar("s3p1", "chapter2", 1.5, 1.7) + TextPar("s3p2", "p4", 1.7, 1.9));
  nisotest::Book book(files);
  ConductorHost host;
  ASSERT_EQ(host.Open(book.Path("book.opf")), 0);
  host.Settle();
  // Time 1.55 lies in the clip from 1.5 to 1.7, so the move reaches the phrase that names the
  // level.
  ASSERT_EQ(host.EngineCommand([](CConductorFaces c) { return c.navigation.GoToTime(1.55); }), 0);
  host.Settle();
  EXPECT_EQ(host.View().GetHighlight().elementId, "h3");
  EXPECT_EQ(host.Conductor().state.GetLocation().lastHighlightedText, L"Chapter two");
  std::wstring heading;
  // The id is asked for with a capital C while the file has "chapter2": the lookup has to match
  // without regard to letter case. It answers 1 when it finds a heading.
  host.OnGui([&] { EXPECT_EQ(host.Conductor().view.GetLevelHeadingText("Chapter2", &heading), 1); });
  EXPECT_EQ(heading, L"Chapter two");
  // The refresh after a style change draws the heading again.
  host.OnGui([&] {
    // The highlight is taken away first, so that the check below can pass only if the refresh has
    // drawn it again.
    host.View().RemoveHighlight();
    host.Conductor().view.RefreshHighlight();
  });
  EXPECT_EQ(host.View().GetHighlight().elementId, "h3");
}

TEST(ConductorXmlBooks, Daisy3BookPlaysPhraseByPhraseAcrossFiles) {
  nisotest::Book book(ShortDaisy3());
  ConductorHost host;
  // The mode is set before the open, so that the book is opened with it already in place.
  host.OnEngine([&] { host.Conductor().settings.SetPlaybackMode(0); });
  ASSERT_EQ(host.Open(book.Path("book.opf")), 0);
  host.Settle();
  host.Clear();
  ASSERT_EQ(host.EngineCommand([](CConductorFaces c) { return c.media.Play(); }), 0);
  // h2 is the first phrase of s2.smil, so seeing it shows that playback crossed from one SMIL file
  // into the next. It begins 0.8 seconds into the audio; ten seconds leave room for a slow
  // machine.
  ASSERT_TRUE(host.WaitFor(
      [&] {
        const auto ids = HighlightedIds(host.View());
        return std::find(ids.begin(), ids.end(), "h2") != ids.end();
      },
      std::chrono::seconds(10)));
  // Checked before the stop: at h2 more than a second of the book is still to be played.
  EXPECT_TRUE(host.Conductor().media.IsPlaying());
  host.EngineCommand([](CConductorFaces c) { return c.media.Stop(); });
  auto ids = HighlightedIds(host.View());
  // Drops repeats that stand next to each other, so a phrase highlighted twice in a row counts
  // once: h1, h1, p1 becomes h1, p1.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  const std::vector<std::string> expected = {"h1", "p1"};
  // std::search wants the two ids side by side, so a phrase highlighted between h1 and p1 would
  // fail the test.
  EXPECT_TRUE(std::search(ids.begin(), ids.end(), expected.begin(), expected.end()) != ids.end());
  EXPECT_TRUE(HasCommand(host.Commands(), CC_START_AUDIO));
}

// A damaged or missing SMIL file in the middle of the book is reported once and passed
// over, both ways: the walk reaches the end of the book and comes back.
TEST(ConductorXmlBooks, Daisy3WalkPassesOverADamagedSectionToTheEnd) {
  const struct {
    const char* name;
    const char* bytes;  // null: the file is missing
  } cases[] = {{"missing", nullptr}, {"not a SMIL file", "\x89PNG\r\n\x1a\n not a smil file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = ShortDaisy3();
    if (c.bytes)
      files["s2.smil"] = c.bytes;
    else
      files.erase("s2.smil");
    nisotest::Book book(files);
    ConductorHost host;
    ASSERT_EQ(host.Open(book.Path("book.opf")), 0);
    host.Settle();
    // The reports are fetched anew at each call, so the count taken at the end covers the walk in
    // both directions.
    const auto damagedReports = [&] {
      const auto reports = host.Reports();
      return std::count_if(reports.begin(), reports.end(), [](const CConductorReport& r) {
        return r.kind == CRK_ERROR && r.text1.find(L"s2.smil") != std::wstring::npos;
      });
    };
    std::vector<std::string> walked;
    int result = 0;
    // Without s2.smil at most five moves lead from h1 to p4. The cap of 20 turns a walk that
    // circles for ever into a failure instead of a hang.
    for (int step = 0; step < 20 && result == 0; ++step) {
      result = host.EngineCommand([](CConductorFaces c) { return c.navigation.NextItem(); });
      host.Settle();
      // The move that answers non-zero is not recorded, so the last entry is the last phrase
      // really reached.
      if (result == 0) walked.push_back(host.View().GetHighlight().elementId);
    }
    ASSERT_NE(result, 0) << "the walk never ended";
    ASSERT_FALSE(walked.empty());
    EXPECT_EQ(walked.back(), "p4");
    // Finding h3 as well as p4 shows that the section after the damaged one was entered at its
    // first phrase, not somewhere inside it.
    EXPECT_NE(std::find(walked.begin(), walked.end(), "h3"), walked.end());
    EXPECT_FALSE(host.Conductor().engine.IsCommandPending());
    // Back over the damaged file to the section before it, and on again.
    for (const char* expected : {"h3", "p2"}) {
      // The walk stands on p4, so the first step back gives h3 and the second crosses the damaged
      // file to p2, the last phrase of s1.smil.
      ASSERT_EQ(host.EngineCommand([](CConductorFaces c) { return c.navigation.PrevItem(); }), 0);
      host.Settle();
      EXPECT_EQ(host.View().GetHighlight().elementId, expected);
    }
    EXPECT_EQ(host.EngineCommand([](CConductorFaces c) { return c.navigation.NextItem(); }), 0);
    host.Settle();
    EXPECT_EQ(host.View().GetHighlight().elementId, "h3");
    // By now the damaged file has been crossed three times, forward, back and forward again, yet
    // the count has to stay at one.
    EXPECT_EQ(damagedReports(), 1);
  }
}

// The package and the SMIL files may name only files inside the book's folder: a SMIL
// file beside the book and a text source leading out of it are never read.
TEST(ConductorXmlBooks, Daisy3ReferencesLeavingTheBookAreRefused) {
  auto files = ShortDaisy3();
  auto& package = files["book.opf"];
  // The two edits belong together: the spine entry refers to "out", and the manifest item with
  // that id names the file beside the book. Put first in the spine, it would be the first thing
  // read if it were accepted.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"<spine>", "<spine><itemref idref=\"out\"/>"},
           {"</manifest>", "<item id=\"out\" href=\"../outside.smil\" media-type=\"application/smil\"/></manifest>"}}) {
    ASSERT_NE(package.find(from), std::string::npos);
    package.replace(package.find(from), from.size(), to);
  }
  // The phrase whose text leads out stands between h3 and p4, so the walk can reach p4 only by
  // getting past it.
  files["S3.smil"] =
      nisotest::Smil("0:00:01.5", TextPar("s3p1", "h3", 1.5, 1.7) +
                                      "<par id=\"s3out\"><text src=\"../dtbook.xml#secret\" id=\"s3out_t\"/></par>" +
                                      TextPar("s3p2", "p4", 1.7, 1.9));
  // The book is made first because the files written next go into its folder, one level above the
  // package, where "../" leads.
  nisotest::Book book(files);
  const std::string secret =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\">"
      "<book><bodymatter><level1><p id=\"secret\">Secret words.</p></level1></bodymatter></book></dtbook>\n";
  nisotest::WriteFile(book.folder, "dtbook.xml", secret);
  // The outside files really exist and fit together: this phrase names the id "secret" in the
  // outside dtbook.xml and a clip in the audio.wav beside it. A missing file therefore cannot be
  // the reason that nothing of them shows.
  nisotest::WriteFile(book.folder, "outside.smil", nisotest::Smil("0:00:00", TextPar("o1", "secret", 0, 0.2)));
  nisotest::WriteFile(book.folder, "audio.wav", nisotest::SilentWave(1.0));

  ConductorHost host;
  ASSERT_EQ(host.Open(book.Path("book.opf")), 0);
  ASSERT_TRUE(host.WaitFor([&] { return !HighlightedIds(host.View()).empty(); }));
  host.Settle();
  EXPECT_EQ(HighlightedIds(host.View()).front(), "h1");
  for (int step = 0; step < 20 && host.EngineCommand([](CConductorFaces c) { return c.navigation.NextItem(); }) == 0;
       ++step)
    host.Settle();
  // The move that ends the loop skips the loop's body, so its effects are waited for here.
  host.Settle();
  const auto ids = HighlightedIds(host.View());
  // This looks through the recorded highlights, so "secret" would be found even if the walk had
  // moved on from it; the next check looks at the final place alone.
  EXPECT_EQ(std::find(ids.begin(), ids.end(), "secret"), ids.end());
  EXPECT_EQ(host.View().GetHighlight().elementId, "p4");
  std::wstring text;
  // The string starts empty and stays so if the page has no such element, which shows that the
  // outside text was not brought into the page either.
  host.OnGui([&] { host.View().GetViewer()->GetElementTextById("secret", &text); });
  EXPECT_TRUE(text.empty());
}

// A clip, a picture or the title's audio and picture may name only files inside the book's
// folder: one beside the book is never opened, the walk passes it, and it is told once
// however many phrases name it, in a DAISY 3 book and in a DAISY 2.02 book alike.
TEST(ConductorXmlBooks, MediaLeavingTheBookIsPassedOverAndToldOnce) {
  // A phrase's clip from beside the book.
  const auto outsideClip = [](std::string par) {
    // The phrase passed in has to name audio.wav; otherwise find gives npos and replace throws.
    const std::string from = "src=\"audio.wav\"";
    par.replace(par.find(from), from.size(), "src=\"../outside.wav\"");
    return par;
  };
  // A picture beside a phrase's text, from beside the book.
  const auto withPicture = [](std::string par) {
    // The picture goes right behind the first tag, so it becomes the first child of the par,
    // before its text.
    return par.insert(par.find('>') + 1, "<img src=\"../outside.png\"/>");
  };
  // The told names have to be listed in sorted order, because the test sorts what it collects
  // before comparing.
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;  // under the book's folder
    const char* book;
    const char* reached;  // where a walk through the book ends
    std::vector<std::wstring> told;
  };
  auto daisy3 = ShortDaisy3();
  // Two phrases name outside.wav and one names outside.png, so telling each file once is put to
  // the test. The last phrase lies after all the refused media but one, its own clip.
  daisy3["s1.smil"] = nisotest::Smil(
      "0:00:00", TextPar("s1p1", "h1", 0, 0.2) + outsideClip(TextPar("s1p2", "p1", 0.2, 0.4)) +
                     withPicture(TextPar("s1pic", "p2", 0.4, 0.6)) + outsideClip(TextPar("s1p5", "p2", 0.6, 0.8)));
  const std::string title = "<audio src=\"Title.wav\"";
  // Only the start of the audio tag is replaced; its remaining attributes stay and now belong to
  // the outside file.
  daisy3["navigation.ncx"].replace(daisy3["navigation.ncx"].find(title), title.size(),
                                   "<img src=\"../title.png\"/><audio src=\"../title.wav\"");
  auto daisy2Par = [](const std::string& id, const std::string& text, double begin, double end,
                      const std::string& audio) {
    // std::to_string writes six decimals, so a begin of 0.2 becomes "npt=0.200000s".
    return "<par endsync=\"last\" id=\"" + id + "\"><text src=\"content.html#" + text + "\" id=\"" + id +
           "_t\"/><audio src=\"" + audio + "\" clip-begin=\"npt=" + std::to_string(begin) +
           "s\" clip-end=\"npt=" + std::to_string(end) + "s\" id=\"" + id + "_a\"/></par>";
  };
  const std::map<std::string, std::string> daisy2{
      {"ncc.html", daisytest::Ncc("<meta name=\"dc:title\" content=\"T\"/>",
                                  "<h1 id=\"h1\"><a href=\"s1.smil#p1\">One</a></h1>"
                                  "<h1 id=\"h2\"><a href=\"s2.smil#p4\">Two</a></h1>")},
      {"content.html",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
       "<head><title>T</title></head><body><h1 id=\"c1\">One</h1><p id=\"c2\">First phrase.</p>"
       "<p id=\"c3\">Second phrase.</p><h1 id=\"c4\">Two</h1></body></html>"},
      {"s1.smil",
       daisytest::Smil(daisy2Par("p1", "c1", 0, 0.2, "a.wav") + daisy2Par("p2", "c2", 0.2, 0.4, "../outside.wav") +
                       withPicture(daisy2Par("pic", "c3", 0.4, 0.5, "a.wav")) +
                       daisy2Par("p3", "c3", 0.5, 0.6, "../outside.wav"))},
      {"s2.smil", daisytest::Smil(daisy2Par("p4", "c4", 0.6, 0.8, "a.wav"))},
      {"a.wav", nisotest::SilentWave(1.0)},
  };
  const Case cases[] = {
      {"DAISY 3", daisy3, "book.opf", "p4", {L"outside.png", L"outside.wav", L"title.png", L"title.wav"}},
      {"DAISY 2.02", daisy2, "ncc.html", "c4", {L"outside.png", L"outside.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nisotest::Book book(c.files);
    // The files are really there beside the book, so a report about them cannot come from a failed
    // search for a missing file.
    for (const char* name : {"outside.wav", "title.wav"})
      nisotest::WriteFile(book.folder, name, nisotest::SilentWave(1.0));
    for (const char* name : {"outside.png", "title.png"}) nisotest::WriteFile(book.folder, name, "\x89PNG\r\n\x1a\n");
    ConductorHost host;
    ASSERT_EQ(host.Open(book.Path(c.book)), 0);
    host.Settle();
    std::string last;
    for (int step = 0; step < 20 && host.EngineCommand([](CConductorFaces c) { return c.navigation.NextItem(); }) == 0;
         ++step) {
      host.Settle();
      // Set after successful moves alone, so it holds the last phrase reached when the walk ends.
      last = host.View().GetHighlight().elementId;
    }
    EXPECT_EQ(last, c.reached);
    std::vector<std::wstring> told;
    // Keeps the part of the report after its last slash, the bare file name. Without a slash, npos
    // + 1 wraps to 0 and the whole text is kept, which then fails the comparison visibly.
    for (const auto& report : host.Reports())
      if (report.kind == CRK_ERROR && report.text1.find(L"outside the book") != std::wstring::npos)
        told.push_back(report.text1.substr(report.text1.rfind(L'/') + 1));
    // Sorting makes the order of the reports irrelevant, but repeats are kept: a file told twice
    // makes the lists differ.
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, c.told);
  }
}

// Two sections of the same build, each with a heading, a page number and a paragraph. The first
// paragraph has two sentences, so a move by sentence can be told from a move by paragraph.
const char* const kDtbook =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\" version=\"2005-2\"><head>"
    "<meta name=\"dtb:uid\" content=\"DT-1\"/><meta name=\"dc:Title\" content=\"Trees\"/></head>"
    "<book><bodymatter><level1><h1 id=\"c1\">Roots</h1><pagenum id=\"pg1\">1</pagenum>"
    "<p id=\"a\">Roots drink water. They hold soil.</p></level1>"
    "<level1><h1 id=\"c3\">Leaves</h1><pagenum id=\"pg2\">2</pagenum><p id=\"c\">Leaves catch light.</p>"
    "</level1></bodymatter></book></dtbook>\n";

// The sentence the reader is at, as the view highlights it.
std::wstring SentenceText(ConductorHost& host) {
  // Stays empty when the handler answers non-zero or gives no range, so a caller's comparison
  // fails instead of reading through a null range.
  std::wstring text;
  host.OnGui([&] {
    CTTSHandler::Range range;
    if (host.Conductor().media.GetTTSHandler().GetSentenceRange(&range) == 0 && range) text = range->text();
  });
  return text;
}

// The name becomes part of the test's name, where googletest accepts only letters, digits and
// underscores, and has to differ from case to case.
struct DtbookCase {
  const char* name;
  bool nimas;
  const char* folder;  // a "#" in it must not cut the book's positions short
};

class ConductorDtbook : public ::testing::TestWithParam<DtbookCase> {};

TEST_P(ConductorDtbook, OpensAsAConvertedPageAndMovesBySentenceHeadingAndPage) {
  nisotest::TempFolder folder;
  const std::string bookFolder = GetParam().folder;
  // "xml" stays the book's own file, while "path" is the file opened. For a NIMAS package the two
  // differ, and the checks below tell them apart.
  const std::wstring xml = nisotest::WriteFile(folder, bookFolder + "/trees.xml", kDtbook);
  std::wstring path = xml;
  if (GetParam().nimas)
    path = nisotest::WriteFile(
        folder, bookFolder + "/package.opf",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<package "
        "xmlns=\"http://openebook.org/namespaces/oeb-package/1.0/\">"
        "<metadata><dc-metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:Format>NIMAS 1.1</dc:Format>"
        "</dc-metadata></metadata><manifest><item id=\"x\" href=\"trees.xml\" media-type=\"text/xml\"/></manifest>"
        "</package>");
  ConductorHost host;
  ASSERT_EQ(host.Open(path), 0);
  // DTBook text is highlighted as a range, not by element id, so this waits for that kind of
  // highlight.
  ASSERT_TRUE(host.WaitFor([&] { return host.View().GetHighlight().kind == CViewHighlight::kRange; }));
  host.Settle();
  EXPECT_TRUE(HasCommand(host.Commands(), CC_OPEN_DTBOOK));
  // Shown as a page of ours, which the view deletes when it moves on; the book's own
  // file stays.
  const std::wstring page = host.View().GetTemporaryPage();
  // An empty name would make the check at the end, that the page no longer exists, pass without
  // proving anything.
  ASSERT_FALSE(page.empty());
  EXPECT_NE(page, xml);
  const auto reports = host.Reports();
  // The report names the DTBook file even when a package was opened, whereas the location checked
  // next names the file that was opened.
  EXPECT_TRUE(std::any_of(reports.begin(), reports.end(),
                          [&](const CConductorReport& r) { return r.kind == 9 && r.text1 == xml; }));
  EXPECT_EQ(host.Conductor().state.GetLocation().pageFileName, GetParam().nimas ? L"package.opf" : L"trees.xml");

  const auto shown = [&] { return ToNarrow(SentenceText(host)); };
  // The open leaves the reader at the heading "Roots". The next item is the page number, then the
  // first sentence alone, with the space that follows it. The heading and page moves then go to
  // "Leaves", on to page 2 and back to page 1.
  CheckMoves(host,
             {
                 {[](CConductorFaces c) { return c.navigation.NextItem(); }, 0, "1"},
                 {[](CConductorFaces c) { return c.navigation.NextItem(); }, 0, "Roots drink water. "},
                 {[](CConductorFaces c) { return c.navigation.NextHeading(); }, 0, "Leaves"},
                 {[](CConductorFaces c) { return c.navigation.NextPage(); }, 0, "2"},
                 {[](CConductorFaces c) { return c.navigation.PrevPage(); }, 0, "1"},
             },
             shown);
  // A position taken is one to come back to.
  std::wstring position;
  // Taken on page number 1, where the table above ended. The next table first moves away to
  // "Leaves", so that coming back is a real move.
  host.OnEngine([&] { position = host.Conductor().state.GetPosition(); });
  CheckMoves(host,
             {
                 {[](CConductorFaces c) { return c.navigation.NextHeading(); }, 0, "Leaves"},
                 {[&](CConductorFaces c) { return c.navigation.GoToPosition(position); }, 0, "1"},
             },
             shown);
  EXPECT_TRUE(HasCommand(host.Commands(), CC_NEXT_PAGE_IN_VIEW));

  // Shown again (as after a failed open), the book is converted afresh each time.
  for (int load = 0; load < 2; ++load) {
    int result = 0;
    host.OnGui([&] { result = host.Conductor().view.LoadPage(0); });
    // The load is still under way when the call returns, but the converted page has to be on disk
    // by then.
    EXPECT_EQ(result, FORMAT_E_PENDING);
    EXPECT_TRUE(std::filesystem::exists(ToNarrow(host.View().GetTemporaryPage())));
  }

  nisotest::TempFolder other;
  const std::wstring next = nisotest::WriteFile(other, "next.txt", "One sentence.");
  ASSERT_EQ(host.Open(next), 0);
  host.Settle();
  // "page" is the name from the first open, taken before the two reloads; that file has to be gone
  // as well once another document is open.
  EXPECT_FALSE(std::filesystem::exists(ToNarrow(page)));
  EXPECT_TRUE(std::filesystem::exists(ToNarrow(xml)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConductorDtbook,
                         ::testing::Values(DtbookCase{"DtbookFile", false, "Книги 本"},
                                           DtbookCase{"NimasPackage", true, "Книги 本"},
                                           DtbookCase{"FolderWithHash", false, "C# Bücher"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConductorXmlBooks, DistributionInformationShowsEachEntryAsItBecomesCurrent) {
  nisotest::TempFolder folder;
  // The book goes into "one" below the folder of the distribution file, where its pkgRef leads.
  for (const auto& [name, bytes] : ShortDaisy3()) nisotest::WriteFile(folder, "Носитель/one/" + name, bytes);
  const std::wstring path =
      nisotest::WriteFile(folder, "Носитель/distinfo.dinf",
                          "<distInfo><book uid=\"uid-123\" pkgRef=\"one/book.opf\">"
                          "<changeMsg mediaRef=\"3:disc\"><text>Insert disc 3. Then press play.</text></changeMsg>"
                          "<changeMsg mediaRef=\"4:x\"><text>Disc four</text></changeMsg></book></distInfo>");
  ConductorHost host;
  ASSERT_EQ(host.Open(path), 0);
  ASSERT_TRUE(host.WaitFor([&] { return !HighlightedIds(host.View()).empty(); }));
  host.Settle();
  // The element's id is the part of mediaRef before the colon: "3:disc" gives "3".
  EXPECT_EQ(HighlightedIds(host.View()).front(), "3");
  std::wstring text;
  host.OnGui([&] { host.View().GetViewer()->GetElementTextById("3", &text); });
  // The message is split into sentences, and the element with the plain id holds just the first of
  // them.
  EXPECT_EQ(text, L"Insert disc 3. ");
  ASSERT_EQ(host.EngineCommand([](CConductorFaces c) { return c.navigation.NextItem(); }), 0);
  host.Settle();
  // The next item is the second sentence of the same message, with a numbered id of its own, and
  // not yet the entry for disc 4.
  EXPECT_EQ(host.View().GetHighlight().elementId, "3_sent000001");
}

}  // namespace
