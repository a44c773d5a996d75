/*
 * Drives CFormatText with files and in-memory streams and checks the page it builds, its
 * navigation, search, positions and book information. The fixture gives each test a fresh scratch
 * folder and a rig holding the book with its synch manager, browser and owner. A typical test
 * opens a text, navigates or sends playback events by hand, then reads the current sentence or the
 * reports recorded by the owner. Opening and navigation return 0 on success. Sentences are
 * numbered from zero and split over hosts of 512, which is why texts of 520, 600 and 1100
 * sentences appear.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/formats/text/book_text.h"
#include "engine/formats/text/format_text.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/xml/memory_stream.h"
#include "text_book_fakes.h"

namespace {

// The style is expected character for character on the outer span and again on each sentence span,
// so a change to the markup's font settings must be made here too.
const std::wstring kStyle = L"font-family: 'Courier New', courier, monospace; font-size: 1 em;";

class FormatTextTest : public testing::Test {
 protected:
  // A gtest ASSERT cannot be used in a function that returns a value, so a failed open is recorded
  // with EXPECT and the test carries on with the returned path.
  std::wstring Open(const std::string& text, const std::string& name = "book.txt") {
    const std::wstring path = scratch.Write(name, text);
    EXPECT_EQ(rig.book.Open(path), 0);
    return path;
  }
  // Returns copies in the order the reports arrived, so a result is a snapshot: call again after
  // further events to see new reports.
  std::vector<RecordedReport> ReportsOfKind(int kind) const {
    std::vector<RecordedReport> found;
    for (const RecordedReport& report : rig.owner.reports)
      if (report.kind == kind) found.push_back(report);
    return found;
  }
  // What the conductor's dispatch tells the book when playback reaches a sentence.
  void Reach(const std::wstring& id) {
    // Only the current host is searched, so the book must already have been moved to the host that
    // holds the sentence. A failed ASSERT here leaves this helper but not the calling test.
    CSynchHost* host = rig.manager.GetCurrentHost();
    ASSERT_NE(host, nullptr);
    CSynchInfoItem* text = host->FindInfoItemBySrc(LowerCaseText(rig.book.GetPath() + L"#" + id), "CTextInfoItem");
    ASSERT_NE(text, nullptr) << std::string(id.begin(), id.end());
    // Event 1 marks a start and event 2 an end. The null item first clears the current ids, the
    // sentence then sets its own, and the closing null item ends the batch, which is when the
    // position is reported. Without that last call GetPosition would have nothing new to show.
    rig.book.OnItemReached(nullptr, 1);
    rig.book.OnItemReached(text, 1);
    rig.book.OnItemReached(nullptr, 2);
  }

  // Members are destroyed in reverse order, so the rig and its open book go before the folder
  // object that supplied the file.
  ScratchFolder scratch;
  TextBookRig rig;
};

TEST_F(FormatTextTest, OpensTextAsOnePageOfSentenceSpans) {
  const std::wstring path = Open("Hello. World");
  EXPECT_EQ(rig.Current(), L"sent_000000");
  std::wstring html;
  ASSERT_EQ(rig.book.GetHtmlBody(html), 0);
  EXPECT_EQ(html, L"<span id=\"textcontent\" style=\"" + kStyle + L"\">" + L"<span class=\"sentence\" style=\"" +
                      kStyle + L"\" id=\"sent_000000\">Hello. </span>" + L"<span class=\"sentence\" style=\"" + kStyle +
                      L"\" id=\"sent_000001\">World</span></span>");

  const auto& percents = rig.book.GetPercentTable();
  // The table holds a percentage only where a sentence starts, plus the end. "Hello. " takes 7 of
  // the 12 characters, so the second sentence starts at 7 * 100 / 12 = 58.3, stored as 58. The 100
  // entry repeats the last sentence so that a lookup has an upper bound.
  ASSERT_EQ(percents.size(), 3u);
  EXPECT_EQ(percents[0].percent, 0);
  EXPECT_EQ(percents[0].id, L"sent_000000");
  EXPECT_EQ(percents[1].percent, 58);
  EXPECT_EQ(percents[1].id, L"sent_000001");
  EXPECT_EQ(percents[2].percent, 100);
  EXPECT_EQ(percents[2].id, L"sent_000001");
  ASSERT_EQ(rig.book.GetSentenceTable().size(), 2u);
  EXPECT_EQ(rig.book.GetSentenceTable()[1].start, 7);

  ASSERT_EQ(rig.book.GetNavLists().size(), 1u);
  const CNavList& headings = rig.book.GetNavLists().front();
  EXPECT_EQ(headings.name, L"Headings");
  // A plain text has a single heading, labelled with the first sentence including its trailing
  // space, whereas the title takes the whole line.
  ASSERT_EQ(headings.entries.size(), 1u);
  EXPECT_EQ(headings.entries.front().id, L"heading_00001");
  EXPECT_EQ(headings.entries.front().target, path + L"#heading_00001");
  EXPECT_EQ(headings.entries.front().label, L"Hello. ");
  EXPECT_EQ(rig.book.GetTitle(), L"Hello. World") << "the title is the whole first line";

  ASSERT_EQ(rig.owner.speech.size(), 2u);
  EXPECT_EQ(rig.owner.speech[1].id, L"sent_000001");
  EXPECT_EQ(rig.owner.speech[1].hostId, 0);
  EXPECT_EQ(rig.owner.speech[1].channelKey, 2);
  EXPECT_TRUE(rig.owner.speech[1].hasItem);
  EXPECT_FALSE(rig.owner.speech[1].hasAudio);
}

TEST_F(FormatTextTest, UnwrappedTextIsPreformatted) {
  // Set before opening, the choice is kept by the book and shapes the body it builds later; no
  // document is needed in the browser for that.
  rig.book.ApplyWrapping(false);
  Open("One line.");
  std::wstring html;
  ASSERT_EQ(rig.book.GetHtmlBody(html), 0);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The 13 characters taken below are the length of both closing tags together.
  EXPECT_EQ(html.rfind(L"<pre><span id=\"textcontent\"", 0), 0u);
  EXPECT_EQ(html.substr(html.size() - 13), L"</span></pre>");
}

TEST_F(FormatTextTest, NothingOpensWithoutItsPartners) {
  const std::wstring path = scratch.Write("book.txt", "Some text.");
  // The string starts non-empty so that the check below proves a failed call clears it rather than
  // leaving old content.
  std::wstring html = L"x";
  EXPECT_EQ(rig.book.GetHtmlBody(html), 1);
  EXPECT_TRUE(html.empty());

  // Each of these readers lacks exactly one partner, so a refusal can be traced to it. Both share
  // the rig's manager, which must hold no hosts afterwards: the refusal has to come before any are
  // created.
  CFormatText noOwner;
  noOwner.SetSynchManager(&rig.manager);
  noOwner.SetBrowser(&rig.browser);
  EXPECT_EQ(noOwner.Open(path), 1);
  CFormatText noBrowser;
  noBrowser.SetOwner(&rig.owner);
  noBrowser.SetSynchManager(&rig.manager);
  EXPECT_EQ(noBrowser.Open(path), 1);
  EXPECT_TRUE(rig.manager.GetHosts().empty());
  EXPECT_EQ(noOwner.NextItem(), 1);
  EXPECT_EQ(noOwner.GoToPosition(path + L"#sent_000000"), 1);
}

TEST_F(FormatTextTest, BadFilesKeepTheOpenBook) {
  const std::wstring path = Open("Kept. Book.");
  // The four cases are an empty file, a folder, a missing file and an empty path. A new book may
  // replace the old one only once its text has been read, or path and sentence count would change
  // here.
  const std::vector<std::wstring> bad = {scratch.Write("empty.txt", ""), scratch.Path().wstring(),
                                         (scratch.Path() / "missing.txt").wstring(), L""};
  for (const std::wstring& other : bad) {
    EXPECT_EQ(rig.book.Open(other), 1);
    EXPECT_EQ(rig.book.GetPath(), path);
    EXPECT_EQ(rig.book.GetSentenceCount(), 2);
  }
}

TEST_F(FormatTextTest, ByteOrderMarksDoNotReachTheText) {
  std::string bigEndian = "\xFE\xFF";
  // In big-endian UTF-16 an ASCII character is a zero byte followed by its code. The zero is built
  // with a count because a literal would end at it and append nothing.
  for (char c : std::string("Marked. Text.")) bigEndian += std::string(1, '\0') + c;
  // The hex escape ends at the M because that is no hex digit; a text starting with a letter from
  // A to F would be swallowed into the last escape.
  const std::vector<std::string> files = {Utf16Le(u"Marked. Text.", true), bigEndian, "\xEF\xBB\xBFMarked. Text."};
  for (const std::string& bytes : files) {
    Open(bytes);
    EXPECT_EQ(rig.book.GetTitle(), L"Marked. Text.");
    std::wstring html;
    rig.book.GetHtmlBody(html);
    EXPECT_EQ(html.find(L'\uFEFF'), std::wstring::npos);
  }
}

TEST_F(FormatTextTest, WalksSentenceBySentenceAcrossHosts) {
  Open(NumberedSentences(520));
  ASSERT_EQ(rig.manager.GetHosts().size(), 2u);
  // Opening already stands on sentence 0, so 519 steps reach the end. The step from 511 to 512
  // moves from the first host to the second and must look like any other step.
  for (int i = 1; i < 520; ++i) {
    ASSERT_EQ(rig.book.NextItem(), 0) << i;
    ASSERT_EQ(rig.Current(), CFormatText::SentenceId(i));
  }
  EXPECT_TRUE(ReportsOfKind(FRK_BOOK_LIMIT).empty());
  // A step past the end fails, leaves the current sentence alone and sends one limit report, whose
  // first text is "true" at the end of the book and "false" at its start.
  EXPECT_NE(rig.book.NextItem(), 0);
  ASSERT_EQ(ReportsOfKind(FRK_BOOK_LIMIT).size(), 1u);
  EXPECT_EQ(ReportsOfKind(FRK_BOOK_LIMIT)[0].text1, L"true");
  EXPECT_EQ(rig.Current(), L"sent_000519");

  ASSERT_EQ(rig.book.GoToPosition(rig.book.GetPath() + L"#sent_000512"), 0);
  ASSERT_EQ(rig.book.PrevItem(), 0);
  EXPECT_EQ(rig.Current(), L"sent_000511");

  ASSERT_EQ(rig.book.GoToTop(1), 0);
  EXPECT_NE(rig.book.PrevItem(), 0);
  ASSERT_EQ(ReportsOfKind(FRK_BOOK_LIMIT).size(), 2u);
  EXPECT_EQ(ReportsOfKind(FRK_BOOK_LIMIT)[1].text1, L"false");
}

TEST_F(FormatTextTest, SectionsAreChunksOfSentences) {
  // 1100 sentences make sections of 512, 512 and 76, starting at 0, 512 and 1024.
  Open(NumberedSentences(1100));
  EXPECT_EQ(rig.owner.speech[512].hostId, 1);
  ASSERT_EQ(rig.book.NextSection(), 0);
  EXPECT_EQ(rig.Current(), L"sent_000512");
  ASSERT_EQ(rig.book.NextSection(), 0);
  EXPECT_EQ(rig.Current(), L"sent_001024");
  EXPECT_NE(rig.book.NextSection(), 0);
  // Going back lands on the last sentence of the previous section, not its first: from 1024 the
  // book moves to 1023.
  ASSERT_EQ(rig.book.PrevSection(), 0);
  EXPECT_EQ(rig.Current(), L"sent_001023");
  ASSERT_EQ(rig.book.GoToLast(1), 0);
  EXPECT_EQ(rig.Current(), L"sent_001099");
  ASSERT_EQ(rig.book.GoToTop(1), 0);
  EXPECT_EQ(rig.Current(), L"sent_000000");
  EXPECT_NE(rig.book.PrevSection(), 0);
}

TEST_F(FormatTextTest, ANewLoadReplacesTheOldBooksHosts) {
  // 600 sentences need two hosts and the short book one. If the old hosts stayed in the manager,
  // stepping past the second short sentence would run into them, and sentence 550 could still be
  // found.
  Open(NumberedSentences(600), "long.txt");
  Open("Short. Book.", "short.txt");
  ASSERT_EQ(rig.manager.GetHosts().size(), 1u);
  ASSERT_EQ(rig.book.NextItem(), 0);
  EXPECT_NE(rig.book.NextItem(), 0);
  EXPECT_EQ(rig.Current(), L"sent_000001");
  EXPECT_EQ(rig.book.GoToPosition(rig.book.GetPath() + L"#sent_000550"), 1);
}

TEST_F(FormatTextTest, PositionsFollowPlaybackAndRestore) {
  const std::wstring path = Open(NumberedSentences(20));
  // Opening makes the first sentence current but gives no position yet; that comes from playback
  // reaching a sentence, not from navigation alone.
  EXPECT_EQ(rig.book.GetPosition(), L"");
  ASSERT_EQ(rig.book.GoToPosition(path + L"#sent_000007"), 0);
  Reach(L"sent_000007");
  const std::wstring position = rig.book.GetPosition();
  EXPECT_EQ(position, path + L"#sent_000007");
  const auto positions = ReportsOfKind(FRK_NAV_POSITION);
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back().text1, position);
  EXPECT_EQ(positions.back().text2, L"AbsolutePosition");

  // A stored position opens in a fresh reader of the same file.
  TextBookRig again;
  ASSERT_EQ(again.book.Open(path), 0);
  ASSERT_EQ(again.book.GoToPosition(position), 0);
  EXPECT_EQ(again.Current(), L"sent_000007");

  // The path's letter case does not matter to a position; another file's does not fit.
  const std::wstring upper = ToWide(ToNarrow(path).substr(0, 1)) + path.substr(1) + L"#SENT_000003";
  EXPECT_EQ(again.book.GoToPosition(upper), 0);
  EXPECT_EQ(again.Current(), L"sent_000003");
  // Three positions are refused: another path, an empty id and a sentence beyond the 20 in the
  // book. The last check shows that a refused position leaves the current sentence where it was.
  EXPECT_EQ(again.book.GoToPosition(L"/elsewhere/book.txt#sent_000003"), 1);
  EXPECT_EQ(again.book.GoToPosition(path + L"#"), 1);
  EXPECT_EQ(again.book.GoToPosition(path + L"#sent_000999"), 1);
  EXPECT_EQ(again.Current(), L"sent_000003");
}

// Comparison works on the strings alone, with no book open. Indexes compare as numbers, a position
// without a fragment comes before sentence 0, and a fragment without an underscore counts as index
// 0 and so equals it.
TEST_F(FormatTextTest, ComparesPositionsBySentenceIndex) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int result;
  };
  const Case cases[] = {
      {L"/b.txt#sent_000003", L"/b.txt#sent_000010", -1}, {L"/b.txt#sent_000010", L"/b.txt#sent_000003", 1},
      {L"/b.txt#sent_000004", L"/b.txt#sent_000004", 0},  {L"/b.txt", L"/b.txt#sent_000000", -1},
      {L"/b.txt#nounderscore", L"/b.txt#sent_000000", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(rig.book.ComparePositions(c.a, c.b), c.result) << std::wstring(c.a).size();
}

TEST_F(FormatTextTest, IdRules) {
  EXPECT_EQ(CFormatText::SentenceId(0), L"sent_000000");
  EXPECT_EQ(CFormatText::SentenceId(512), L"sent_000512");
  // The number is what follows the last underscore, read as decimal despite leading zeros. Missing
  // digits or a missing underscore give 0, not an error.
  EXPECT_EQ(CFormatText::SentenceIndexFromId(L"sent_000042"), 42);
  EXPECT_EQ(CFormatText::SentenceIndexFromId(L"a_b_17"), 17);
  EXPECT_EQ(CFormatText::SentenceIndexFromId(L"sent_"), 0);
  EXPECT_EQ(CFormatText::SentenceIndexFromId(L"noid"), 0);
  // The host is the sentence index divided by 512, so 511 gives 0 and 512 gives 1. An empty id
  // gives -1, while a number too large for an integer must still not come out negative.
  EXPECT_EQ(CFormatText::HostIdFromId(L"sent_000511"), 0);
  EXPECT_EQ(CFormatText::HostIdFromId(L"sent_000512"), 1);
  EXPECT_EQ(CFormatText::HostIdFromId(L""), -1);
  EXPECT_GE(CFormatText::HostIdFromId(L"sent_99999999999999999999"), 0);
}

TEST_F(FormatTextTest, GoesToAPercentageOfTheText) {
  // Four short sentences in the first percent, then one long one.
  Open("A. A. A. A. " + std::string(988, 'B'));
  const auto& percents = rig.book.GetPercentTable();
  ASSERT_EQ(percents.size(), 3u);
  ASSERT_EQ(percents[1].percent, 1);
  ASSERT_EQ(percents[1].id, L"sent_000004");
  struct Case {
    double percent;
    const wchar_t* sentence;
  };
  // Within a span the sentence index is interpolated and rounded. Between 0 and 1 percent there
  // are four steps: 0.1 gives 0.4 and sentence 0, 0.2 gives 0.8 and sentence 1, 0.625 gives 2.5
  // and rounds up to 3. Values above 100 end at the last sentence.
  const Case cases[] = {{0.0, L"sent_000000"},  {0.1, L"sent_000000"},   {0.2, L"sent_000001"},
                        {0.5, L"sent_000002"},  {0.625, L"sent_000003"}, {1.0, L"sent_000004"},
                        {50.0, L"sent_000004"}, {100.0, L"sent_000004"}, {250.0, L"sent_000004"}};
  for (const Case& c : cases) {
    ASSERT_EQ(rig.book.GoToPercent(c.percent), 0) << c.percent;
    EXPECT_EQ(rig.Current(), c.sentence) << c.percent;
  }
}

TEST_F(FormatTextTest, PercentBetweenNeighboursTakesTheNearer) {
  Open("Hello. World");
  // The neighbours stand at 0 and 58 percent, so 28 / 58 = 0.48 stays on the first sentence, and
  // 29 / 58 = 0.5 is the tie that goes to the second.
  ASSERT_EQ(rig.book.GoToPercent(28.0), 0);
  EXPECT_EQ(rig.Current(), L"sent_000000");
  ASSERT_EQ(rig.book.GoToPercent(29.0), 0);
  EXPECT_EQ(rig.Current(), L"sent_000001");
}

TEST_F(FormatTextTest, ReferencesNeedTheExactBookPath) {
  const std::wstring path = Open(NumberedSentences(5));
  // The id may differ in letter case but the path may not, as the changed last letter of the
  // extension shows below.
  ASSERT_EQ(rig.book.GoToReference(L"SENT_000003", path), 0);
  EXPECT_EQ(rig.Current(), L"sent_000003");
  std::wstring otherCase = path;
  otherCase.back() = L'T';
  EXPECT_EQ(rig.book.GoToReference(L"sent_000001", otherCase), 1);
  EXPECT_EQ(rig.book.GoToReference(L"", path), 1);
  EXPECT_EQ(rig.Current(), L"sent_000003");
}

TEST_F(FormatTextTest, TheHeadingIsTheOneNavigationEntry) {
  Open(NumberedSentences(5));
  ASSERT_EQ(rig.book.GoToPosition(rig.book.GetPath() + L"#sent_000003"), 0);
  // The heading lies on the first sentence, so going to it moves the book back from sentence 3 to
  // sentence 0.
  ASSERT_EQ(rig.book.GoToNavItem(L"HEADING_00001"), 0);
  EXPECT_EQ(rig.Current(), L"sent_000000");
  EXPECT_EQ(rig.book.GoToNavItem(L"heading_00002"), 1);

  CSynchInfoItem* heading = rig.manager.GetCurrentHost()->FindInfoItemBySrc(
      LowerCaseText(rig.book.GetPath() + L"#heading_00001"), "CCustomSynchInfoItem");
  ASSERT_NE(heading, nullptr);
  rig.book.OnItemReached(heading, 1);
  const auto reports = ReportsOfKind(FRK_NAV_POSITION);
  // A heading reports as soon as its start event arrives, without waiting for the end of the
  // batch. The list name is sent in lower case although the list itself is called "Headings".
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text1, L"heading_00001");
  EXPECT_EQ(reports[0].text2, L"NavList");
  EXPECT_EQ(reports[0].text3, L"headings");
  // The book's first list keeps its entry when the heading stops playing.
  rig.book.OnItemReached(heading, 2);
  EXPECT_EQ(ReportsOfKind(FRK_NAV_POSITION).size(), 1u);
  EXPECT_TRUE(rig.book.GetNavLists().front().HasCurrentEntry());
  // With a single entry there is no neighbour in either direction, so both moves fail.
  EXPECT_NE(rig.book.NextInNavList(L"Headings"), 0);
  EXPECT_NE(rig.book.PrevInNavList(L"Headings"), 0);
  EXPECT_NE(rig.book.NextInNavList(L"headings"), 0);
}

TEST_F(FormatTextTest, PlaybackKeepsTheCurrentItemIds) {
  Open(NumberedSentences(3));
  CSynchHost* host = rig.manager.GetCurrentHost();
  CSynchInfoItem* text = host->FindInfoItemBySrc(LowerCaseText(rig.book.GetPath() + L"#sent_000001"), "CTextInfoItem");
  ASSERT_NE(text, nullptr);
  rig.book.OnItemReached(text, 1);
  EXPECT_EQ(rig.book.GetCurrentTextId(), L"sent_000001");
  // The end of a sentence clears the id, and so does a null start event, which is tested after
  // setting the id again.
  rig.book.OnItemReached(text, 2);
  EXPECT_EQ(rig.book.GetCurrentTextId(), L"");
  rig.book.OnItemReached(text, 1);
  rig.book.OnItemReached(nullptr, 1);
  EXPECT_EQ(rig.book.GetCurrentTextId(), L"");
  // A batch that reached nothing reports nothing.
  rig.book.OnItemReached(nullptr, 2);
  EXPECT_TRUE(ReportsOfKind(FRK_NAV_POSITION).empty());
}

TEST_F(FormatTextTest, SearchGivesOneHitPerSentence) {
  const std::wstring path = Open("The cat saw the dog and the bird. Nothing here. Then THE end.");
  // The first sentence contains the word three times but gives one hit, and matching ignores case.
  // The second argument is the scope, not a limit on the number of hits.
  ASSERT_EQ(rig.book.Search(L"the", 2), 0);
  const auto& hits = rig.book.GetSearchResults();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits.front().foundText, L"The cat saw the dog and the bird. ");
  EXPECT_EQ(hits.front().target, path + L"#sent_000000");
  EXPECT_EQ(hits.front().contextLabel, rig.book.GetTitle());
  EXPECT_EQ(hits.front().kind, L"chapter");
  EXPECT_EQ(hits.back().foundText, L"Then THE end.");
  EXPECT_EQ(hits.back().target, path + L"#sent_000002");

  EXPECT_EQ(rig.book.Search(L"absent", 2), 0);
  EXPECT_TRUE(rig.book.GetSearchResults().empty());
}

TEST_F(FormatTextTest, SearchScopes) {
  const std::wstring path = Open("Cat tales. A cat. A dog.");
  // Scope 1 looks in the headings and returns 1 even with a hit, so look at the result list rather
  // than the return value. The found text comes back in lower case, while the context label keeps
  // its spelling.
  ASSERT_EQ(rig.book.Search(L"CAT", 1), 1);
  ASSERT_EQ(rig.book.GetSearchResults().size(), 1u);
  const CSearchHit& index = rig.book.GetSearchResults().front();
  EXPECT_EQ(index.foundText, L"cat tales. ");
  EXPECT_EQ(index.target, path + L"#heading_00001");
  EXPECT_EQ(index.contextLabel, L"Cat tales. ");
  EXPECT_EQ(index.kind, L"index");

  // Scope 0 joins both searches: one heading hit and two sentence hits make 3. An unknown scope
  // fails and also empties the earlier results.
  ASSERT_EQ(rig.book.Search(L"cat", 0), 0);
  EXPECT_EQ(rig.book.GetSearchResults().size(), 3u);
  ASSERT_EQ(rig.book.Search(L"cat", 2), 0);
  EXPECT_EQ(rig.book.GetSearchResults().size(), 2u);
  EXPECT_EQ(rig.book.Search(L"cat", 7), 1);
  EXPECT_TRUE(rig.book.GetSearchResults().empty());
}

TEST_F(FormatTextTest, Utf16FilesGiveTheSameHitsAsUtf8) {
  const std::u16string text = u"\u00C9t\u00E9 first. Nothing. Summer \u00E9t\u00E9 again.\n\nLast \u00C9T\u00C9.";
  std::string utf8;
  for (char16_t c : text) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      // Two-byte UTF-8 covers characters below U+0800, so the sample text must stay under that
      // limit. U+00C9 becomes 0xC3 0x89: 3 from the upper bits and 9 from the lower six.
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  std::vector<std::vector<std::wstring>> results;
  for (const std::string& bytes : {utf8, Utf16Le(text, true), Utf16Le(text, false)}) {
    Open(bytes, "book" + std::to_string(results.size()) + ".txt");
    ASSERT_EQ(rig.book.Search(L"\u00E9t\u00E9", 2), 0);
    std::vector<std::wstring> found;
    // The files have different names, so the path is cut from each target and the fragment kept;
    // otherwise the three lists could not be equal.
    for (const CSearchHit& hit : rig.book.GetSearchResults())
      found.push_back(hit.foundText + L"|" + hit.target.substr(hit.target.find(L'#')));
    results.push_back(found);
  }
  ASSERT_EQ(results[0].size(), 3u);
  // Blank lines after a sentence belong to that sentence, so they show up in the hit and the next
  // one starts at its first letter.
  EXPECT_EQ(results[0][1], L"Summer \u00E9t\u00E9 again.\n\n|#sent_000002");
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[2], results[0]);
}

TEST_F(FormatTextTest, AbortStopsTheSearchKeepingItsHits) {
  Open(NumberedSentences(50));
  // The owner's callback runs while the search is under way. It aborts once a hit is stored, so
  // exactly one is kept and the call still returns 0.
  rig.owner.onPeek = [&] {
    if (!rig.book.GetSearchResults().empty()) rig.book.AbortSearch();
  };
  ASSERT_EQ(rig.book.Search(L"sentence", 2), 0);
  EXPECT_EQ(rig.book.GetSearchResults().size(), 1u);
  rig.owner.onPeek = nullptr;
  // A new search must start with the abort cleared, or it would not reach all 50 hits.
  ASSERT_EQ(rig.book.Search(L"sentence", 2), 0);
  EXPECT_EQ(rig.book.GetSearchResults().size(), 50u);
}

TEST_F(FormatTextTest, StreamTextIsABookOfItsOwn) {
  xml::MemoryStream stream;
  // Two zero bytes form a UTF-16 terminator, which must not add a sentence or reach the text.
  const std::string bytes = Utf16Le(u"From the clipboard. Second part.", false) + std::string(2, '\0');
  stream.Write(bytes.data(), bytes.size());
  stream.Seek(0);
  ASSERT_EQ(rig.book.OpenStreamAndPlay(&stream), 0);
  EXPECT_EQ(rig.book.GetPath(), L"stream.txt");
  EXPECT_EQ(rig.book.GetSentenceCount(), 2);
  EXPECT_EQ(rig.Current(), L"sent_000000");
  ASSERT_EQ(rig.book.GoToPosition(L"stream.txt#sent_000001"), 0);
  Reach(L"sent_000001");
  EXPECT_EQ(rig.book.GetPosition(), L"stream.txt#sent_000001");

  // The book searches its own copy, whatever becomes of the stream.
  stream.Seek(0);
  stream.Write("xxxxxxxx", 8);
  ASSERT_EQ(rig.book.Search(L"second", 2), 0);
  ASSERT_EQ(rig.book.GetSearchResults().size(), 1u);
  EXPECT_EQ(rig.book.GetSearchResults().front().target, L"stream.txt#sent_000001");

  // An empty stream and a null one are both refused, and the book opened before stays in place.
  xml::MemoryStream empty;
  EXPECT_EQ(rig.book.OpenStream(&empty), 1);
  EXPECT_EQ(rig.book.OpenStream(nullptr), 1);
  EXPECT_EQ(rig.book.GetPath(), L"stream.txt");
}

TEST_F(FormatTextTest, BooksThatStartAlikeKeepTheirOwnTitlesAndKeys) {
  const std::string books[] = {
      "The Waste Land by T. S. Eliot\r\n\r\nApril is the cruellest month, breeding",
      "The Time Machine\n\nThe Time Traveller (for so it will be convenient to speak of him)",
      "The Waste Land by T. S. Eliot\n\nA second edition with other notes.",
  };
  std::vector<std::wstring> keys;
  std::vector<std::wstring> titles;
  CFormatText reader;
  for (size_t i = 0; i < std::size(books); ++i) {
    // Reading information needs no owner, manager or browser. Key and title are copied out in each
    // round, so nothing relies on the returned list after the next read.
    const auto* info = reader.ReadBookInfo(scratch.Write("book" + std::to_string(i) + ".txt", books[i]));
    ASSERT_EQ(info->size(), 1u);
    keys.push_back(info->front().key);
    titles.push_back(info->front().title.text);
  }
  EXPECT_EQ(titles[0], L"The Waste Land by T. S. Eliot");
  EXPECT_EQ(titles[1], L"The Time Machine");
  EXPECT_NE(keys[0], keys[1]);
  // The first and third texts share their whole first line, so their keys can differ only if the
  // key also depends on the text after it.
  EXPECT_NE(keys[0], keys[2]);
  EXPECT_NE(keys[1], keys[2]);
}

TEST_F(FormatTextTest, BookInformation) {
  const std::wstring path = Open("\"Quoted\" start of a book. More.");
  const auto* info = rig.book.GetBookInfo();
  ASSERT_EQ(info->size(), 1u);
  const CBookInfo& book = info->front();
  EXPECT_EQ(book.path, path);
  EXPECT_EQ(book.title.text, L"\"Quoted\" start of a book. More.");
  // The key leaves out the quotation marks that the title keeps. Only its first 29 characters, the
  // length of this text, are compared because more follows the title part.
  EXPECT_EQ(book.key.substr(0, 29), L"Quoted start of a book. More.");
  EXPECT_EQ(book.identifier, book.key);
  EXPECT_EQ(book.formatName, L"text");
  EXPECT_TRUE(std::regex_match(ToNarrow(book.date), std::regex(R"(\d{4,}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << ToNarrow(book.date);

  CFormatText unopened;
  // A closed book gets the title and the key the open book has.
  const auto* closed = unopened.ReadBookInfo(path);
  ASSERT_EQ(closed->size(), 1u);
  EXPECT_EQ(closed->front().title.text, book.title.text);
  EXPECT_EQ(closed->front().key, book.key);
  // This line has 143 characters, too long for a title. The result keeps the 70 w's, ends in four
  // dots and drops the second sentence.
  const std::wstring longFirst = scratch.Write("long.txt", std::string(70, 'w') + ". " + std::string(70, 'r') + ".");
  const auto* read = unopened.ReadBookInfo(longFirst);
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ(read->front().title.text, std::wstring(70, L'w') + L"....");
  EXPECT_EQ(read->front().formatName, L"text");
  EXPECT_FALSE(read->front().date.empty());

  const auto* shortText = unopened.ReadBookInfo(scratch.Write("x.txt", "x"));
  ASSERT_EQ(shortText->size(), 1u);
  EXPECT_EQ(shortText->front().title.text, L"x");
  // A file that cannot be read gives an empty list, not a null pointer.
  EXPECT_TRUE(unopened.ReadBookInfo((scratch.Path() / "missing.txt").wstring())->empty());
}

TEST_F(FormatTextTest, WrappingRearrangesTheShownPage) {
  Open("Wrapped text. Two.");
  std::wstring html;
  ASSERT_EQ(rig.book.GetHtmlBody(html), 0);
  // The book's body is loaded into the fake browser as its shown page, because rewrapping here
  // changes the live document and not just the next body.
  rig.browser.document = html::Document::Create();
  rig.browser.document->LoadFromString(L"<html><body>" + html + L"</body></html>");
  html::Document& page = *rig.browser.document;

  ASSERT_EQ(rig.book.ApplyWrapping(false), 0);
  ASSERT_EQ(page.getElementsByTagName(L"pre").length(), 1u);
  html::Element* content = page.getElementById(L"textcontent");
  ASSERT_NE(content, nullptr);
  EXPECT_TRUE(content->parentElement()->HasTag(L"pre"));

  ASSERT_EQ(rig.book.ApplyWrapping(true), 0);
  EXPECT_EQ(page.getElementsByTagName(L"pre").length(), 0u);
  // The element is looked up again because the rearrangement may replace the node. It must now sit
  // directly in the body, with the sentences inside it intact.
  content = page.getElementById(L"textcontent");
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->parentElement(), page.body());
  EXPECT_EQ(page.getElementById(L"sent_000001")->innerText(), L"Two.");
}

}  // namespace
