/*
 * Opens small DAISY books with missing, damaged or stray SMIL files and checks how CFormatDAISY
 * copes. A book whose first SMIL file cannot be read does not open; damage further on is reported
 * to the owner and passed over. Wired joins the format to a manager and to an owner that records
 * errors and reports. A move only queues its items, so Dispatch has to play them before the
 * current phrase is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/formats/daisy/format_daisy.h"
#include "tests/engine/formats/daisy_test_book.h"

namespace {

using daisytest::Dispatch;
using daisytest::Ncc;
using daisytest::Par;
using daisytest::Smil;
using daisytest::TempFolder;
using daisytest::Wired;

using Names = std::vector<std::wstring>;

// The id doubles as the link's text, and it is what GoToNavItem is later given to find the
// heading.
std::string Heading(const std::string& id, const std::string& href) {
  return "<h1 id=\"" + id + "\"><a href=\"" + href + "\">" + id + "</a></h1>";
}

// Prefix "a" gives the phrases a1 and a2, playing seconds 0 to 1 and 1 to 2; their text items are
// the a1_t and a2_t that the checks name.
std::string TwoPhrases(const std::string& prefix) {
  return Smil(Par(prefix + "1", "t.html#" + prefix + "1", "0", "1") +
              Par(prefix + "2", "t.html#" + prefix + "2", "1", "2"));
}

Names SmilNames(CFormatDAISY& format) {
  Names names;
  for (const auto& entry : format.GetSmilFiles()) names.push_back(entry.name);
  return names;
}

// In the first two cases b.smil is readable, yet the book stays closed: opening does not move on
// to a later file when the first one fails.
TEST(DaisyBrokenBookTest, BooksThatCannotBeReadDoNotOpen) {
  const struct {
    const char* what;
    std::string opened;
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      {"first SMIL file missing",
       "ncc.html",
       {{"ncc.html", Ncc("", Heading("h1", "a.smil#a1") + Heading("h2", "b.smil#b1"))}, {"b.smil", TwoPhrases("b")}}},
      {"first SMIL file not well-formed",
       "ncc.html",
       {{"ncc.html", Ncc("", Heading("h1", "a.smil#a1") + Heading("h2", "b.smil#b1"))},
        {"a.smil", "<smil><body><seq><par>"},
        {"b.smil", TwoPhrases("b")}}},
      {"first SMIL file without a body",
       "ncc.html",
       {{"ncc.html", Ncc("", Heading("h1", "a.smil#a1"))}, {"a.smil", "<smil><head/></smil>"}}},
      {"a package of another kind: no SMIL file at all",
       "book.opf",
       {{"book.opf",
         "<?xml version=\"1.0\"?><package xmlns=\"http://openebook.org/namespaces/oeb-package/1.0/\">"
         "<manifest><item id=\"s\" href=\"s.smil\" media-type=\"application/smil\"/></manifest>"
         "<spine><itemref idref=\"s\"/></spine></package>"},
        {"s.smil", TwoPhrases("s")}}},
      {"only entry leads out of the book",
       "book/ncc.html",
       {{"book/ncc.html", Ncc("", Heading("h1", "../../etc/passwd"))}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    for (const auto& [name, bytes] : c.files) folder.Write(name, bytes);
    // One mode that moves by time and one that moves by structure, each with a fresh book so that
    // no state carries over.
    for (int mode : {0, 2}) {
      Wired<CFormatDAISY> book;
      book.manager.SetPlayMode(mode);
      EXPECT_NE(book.format.Open(folder.File(c.opened)), 0) << "mode " << mode;
      // A failed open leaves no position behind.
      EXPECT_EQ(book.format.GetPosition(), L"");
    }
  }
}

TEST(DaisyBrokenBookTest, EntriesLeavingTheBookAreNotSmilFiles) {
  TempFolder folder;
  // A readable SMIL file outside the book's folder, and one inside.
  folder.Write("outside.smil", TwoPhrases("o"));
  // These two are the only files that may be taken up; a.smil comes first so that the book can
  // open.
  folder.Write("book/a.smil", TwoPhrases("a"));
  folder.Write("book/sub/b.smil", TwoPhrases("b"));
  folder.Write("book/ncc.html",
               Ncc("", Heading("h1", "a.smil#a1") + Heading("h2", "../outside.smil#o1") +
                           Heading("h3", "sub/../../outside.smil#o1") + Heading("h4", "%2E%2E/outside.smil#o1") +
                           Heading("h5", "/etc/passwd") + Heading("h6", "file:///etc/passwd") +
                           Heading("h7", "sub/./../sub/b.smil#b1")));
  Wired<CFormatDAISY> book;
  ASSERT_EQ(book.format.Open(folder.File("book/ncc.html")), 0);
  // The last heading's path has parent steps but ends inside the book, so it is kept, spelled as
  // in the NCC and not shortened to sub/b.smil.
  EXPECT_EQ(SmilNames(book.format), (Names{L"a.smil", L"sub/./../sub/b.smil"}));
  for (const wchar_t* heading : {L"h2", L"h3", L"h4", L"h5", L"h6"})
    EXPECT_EQ(book.format.GoToNavItem(heading), 1) << heading;
  // Only the file opened first became a host; the five refused headings loaded nothing.
  EXPECT_EQ(book.manager.GetHosts().size(), 1u);
}

// A book of four SMIL files of which the second does not parse and the fourth is missing.
struct DamagedSections : ::testing::TestWithParam<int> {
  // The mode is set before the open, and the closing Dispatch plays the first batch, so the tests
  // start at phrase a1. The file d.smil is deliberately not written.
  void SetUp() override {
    folder.Write("ncc.html", Ncc("", Heading("h1", "a.smil#a1") + Heading("h2", "b.smil#b1") +
                                         Heading("h3", "c.smil#c1") + Heading("h4", "d.smil#d1")));
    folder.Write("a.smil", TwoPhrases("a"));
    folder.Write("b.smil", "<smil><body><seq><par id=\"b1\">");
    folder.Write("c.smil", TwoPhrases("c"));
    book.manager.SetPlayMode(GetParam());
    ASSERT_EQ(book.format.Open(folder.File("ncc.html")), 0);
    Dispatch(book);
  }

  // By the time this runs the move has been made, as its result is the argument; what is left is
  // to play the batch it queued.
  int Move(int result) {
    Dispatch(book);
    return result;
  }

  // Collects the text of each limit report, "true" standing for the end of the book. Nothing
  // clears the reports between moves, so the list grows over a test.
  std::vector<std::wstring> Limits() {
    std::vector<std::wstring> limits;
    for (const auto& report : book.owner.ReportsOfKind(FRK_BOOK_LIMIT)) limits.push_back(report.text1);
    return limits;
  }

  // Declared before the book, so it is destroyed after it and the files outlast the format that
  // reads them.
  TempFolder folder;
  Wired<CFormatDAISY> book;
};

INSTANTIATE_TEST_SUITE_P(PlayModes, DamagedSections, ::testing::Values(0, 1, 2));

// Runs a, c, the end of the book, then back to a and forward again, crossing b.smil several times.
// The error count stays at two, one for b.smil and one for d.smil, however often they are met.
TEST_P(DamagedSections, AreReportedOnceAndPassedOver) {
  EXPECT_EQ(Move(book.format.NextSection()), 0);
  EXPECT_EQ(book.format.GetCurrentSmilFile(), L"c.smil");
  EXPECT_EQ(book.CurrentTextId(), L"c1_t");
  // The error is for b.smil, tried and skipped on the way from a to c; skipping a file is not a
  // book limit.
  ASSERT_EQ(book.owner.errors.size(), 1u);
  EXPECT_EQ(book.owner.errors[0].second, FORMAT_ERROR_BOOK_FILE);
  EXPECT_TRUE(Limits().empty());

  // The missing last file: the end of the book.
  EXPECT_EQ(book.format.NextSection(), 1);
  EXPECT_EQ(Limits(), (std::vector<std::wstring>{L"true"}));
  EXPECT_EQ(book.owner.errors.size(), 2u);

  // Back over the damaged file, by section and by phrase; nothing is reported again.
  EXPECT_EQ(Move(book.format.PrevSection()), 0);
  EXPECT_EQ(book.format.GetCurrentSmilFile(), L"a.smil");
  // Going back a section lands on the last phrase of the file before, so the next step forward
  // leads straight over the damaged file to c1.
  EXPECT_EQ(book.CurrentTextId(), L"a2_t");
  EXPECT_EQ(Move(book.format.NextItem()), 0);
  EXPECT_EQ(book.CurrentTextId(), L"c1_t");
  EXPECT_EQ(Move(book.format.PrevItem()), 0);
  EXPECT_EQ(book.CurrentTextId(), L"a2_t");
  EXPECT_EQ(Move(book.format.GoToLast(1)), 0);
  EXPECT_EQ(book.CurrentTextId(), L"c2_t");
  // A heading in the damaged file has nowhere to lead, so the move is refused without a further
  // report.
  EXPECT_EQ(book.format.GoToNavItem(L"h2"), 1);
  EXPECT_EQ(book.owner.errors.size(), 2u);
  // The hosts are a.smil and c.smil; neither the damaged file nor the missing one became a host.
  EXPECT_EQ(book.manager.GetHosts().size(), 2u);
}

}  // namespace
