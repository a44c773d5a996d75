/*
 * Opens the index file of a medium and checks that its change messages become entries that can be
 * read, moved through, compared and searched. The fixture writes two copies of a book beside an
 * index and wires the format to a viewer over an empty page. Within the move test, Dispatch
 * follows a successful move before the position is read. The later tests write their own folder
 * and index, because they need other books or damaged messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/formats/media/format_dist_info.h"
#include "engine/view/html_viewer.h"
#include "platform/html/document.h"
#include "platform/html/node.h"
#include "tests/engine/formats/niso_test_book.h"

namespace {

using daisytest::Dispatch;
using daisytest::Wired;
using nisotest::TempFolder;
using nisotest::WriteFile;

// A medium of two books (the DAISY 3 test book twice) with three change messages.
struct Medium : ::testing::Test {
  Medium() {
    for (const auto& [name, bytes] : nisotest::BookFiles()) {
      WriteFile(folder, "Носитель/one/" + name, bytes);
      WriteFile(folder, "Носитель/two/" + name, bytes);
    }
    // The index mixes a message with text only, one with text and a clip, and one with a clip
    // only. Its middle book has neither a uid nor a package file, and the tests expect nothing of
    // it.
    path = WriteFile(folder, "Носитель/distinfo.dinf",
                     "<distInfo><book uid=\"UID-1\" pkgRef=\"one/book.opf\">"
                     "<changeMsg mediaRef=\"3:disc\"><text>Insert disc 3. Then press &lt;play&gt; &amp; wait.</text>"
                     "</changeMsg><changeMsg mediaRef=\"4:x\"><text>Disc four</text>"
                     "<audio src=\"msg.wav\" clipBegin=\"1s\" clipEnd=\"3.5s\"/></changeMsg></book>"
                     "<book pkgRef=\"nowhere.opf\"><changeMsg mediaRef=\"9:x\"><text>skipped</text></changeMsg></book>"
                     "<book uid=\"uid-2\" pkgRef=\"two/book.opf\"><changeMsg mediaRef=\"1:y\">"
                     "<audio src=\"only.wav\" clipBegin=\"0s\" clipEnd=\"2s\"/></changeMsg></book></distInfo>");
    viewer.SetDocument(page, L"/page.html");
    book.format.SetWebBrowser(&viewer);
    book.manager.SetPlayMode(2);
  }

  TempFolder folder;
  std::wstring path;
  std::shared_ptr<html::Document> page = html::Document::Create();
  CHtmlViewer viewer;
  // Declared after the viewer, whose address it is given, so it is destroyed first.
  Wired<CFormatDistInfo> book;
};

TEST_F(Medium, EveryChangeMessageBecomesAHost) {
  ASSERT_EQ(book.format.OpenFile(path), 0);
  // Opening builds the entries but queues nothing to play.
  EXPECT_TRUE(book.manager.GetQueue().GetItems().empty());
  const auto& entries = book.format.GetEntries();
  ASSERT_EQ(entries.size(), 3u);
  std::vector<std::tuple<int, int, int, double>> rows;
  for (const auto& entry : entries)
    rows.emplace_back(entry.hostId, entry.mediaNumber, entry.bookNumber, entry.duration);
  using Row = std::tuple<int, int, int, double>;
  // Durations are clip end minus clip begin: 3.5 - 1 gives 2.5, 2 - 0 gives 2.0, and a message
  // without audio has 0. The middle book uses up neither a host id nor a book number, so uid-2 is
  // book 2.
  EXPECT_EQ(rows, (std::vector<Row>{Row{0, 3, 1, 0.0}, Row{1, 4, 1, 2.5}, Row{2, 1, 2, 2.0}}));
  // The number before the colon of mediaRef becomes the id of the first sentence, and the next
  // sentence adds a counter to it. Markup characters stay escaped in the built HTML.
  EXPECT_EQ(entries.front().html,
            L"<h1><span id=\"3\">Insert disc 3. </span><span id=\"3_sent000001\">"
            L"Then press &lt;play&gt; &amp; wait.</span></h1>");
  EXPECT_EQ(std::next(entries.begin())->html, L"<h1><span id=\"4\">Disc four</span></h1>");
  // A message with only a clip still gets its heading, left empty.
  EXPECT_EQ(entries.back().html, L"<h1></h1>");
  ASSERT_EQ(book.owner.audio.size(), 2u);
  EXPECT_EQ(book.owner.audio[0].id, L"4_audio000001");
  EXPECT_DOUBLE_EQ(book.owner.audio[0].begin, 1.0);
  EXPECT_DOUBLE_EQ(book.owner.audio[0].end, 3.5);
  // The clip is looked up beside the index, not in the folder of the book that the message belongs
  // to.
  EXPECT_EQ(book.owner.audio[0].path, ToWide((folder.Path() / "Носитель/msg.wav").string()));
  EXPECT_EQ(book.format.GetBooks().size(), 2u);

  // Book information of every listed book, read from its package.
  const auto* info = book.format.GetBookInfo();
  ASSERT_EQ(info->size(), 2u);
  // The key comes from the package's own identifier and not from the uid in the index, which is
  // UID-1 for this book.
  EXPECT_EQ(info->front().key, L"uid-123");
  // Book information can also be read from the path by a format that has opened nothing.
  Wired<CFormatDistInfo> other;
  EXPECT_EQ(other.format.ReadBookInfo(path)->size(), 2u);
}

TEST_F(Medium, MovesAndPositionsStayInAMessageOrGoToAnother) {
  ASSERT_EQ(book.format.Open(path), 0);
  Dispatch(book);
  // A position is the book's uid in lower case, a "#" and the id of the sentence or clip.
  EXPECT_EQ(book.format.GetPosition(), L"uid-1#3");
  EXPECT_EQ(book.format.NextItem(), 0);
  Dispatch(book);
  EXPECT_EQ(book.format.GetPosition(), L"uid-1#3_sent000001");
  book.owner.reports.clear();
  // The second sentence is the last of its message. The move is refused and the limit reported,
  // instead of running on into the message for disc 4.
  EXPECT_NE(book.format.NextItem(), 0);
  EXPECT_EQ(book.owner.ReportsOfKind(FRK_BOOK_LIMIT).front().text1, L"true");
  EXPECT_EQ(book.format.NextSection(), 1);

  // The uid is matched without regard to case, and the position comes back in lower case.
  EXPECT_EQ(book.format.GoToPosition(L"UID-2#1_audio000001"), 0);
  Dispatch(book);
  EXPECT_EQ(book.format.GetPosition(), L"uid-2#1_audio000001");
  // The time is that of the current message alone; the clips of all the entries would add up to
  // 4.5.
  EXPECT_DOUBLE_EQ(book.format.GetTotalTime(), 2.0);
  // The text after the colon of a media reference is dropped when a position is read.
  EXPECT_EQ(book.format.GoToPosition(L"uid-1#3:xyz_sent000001"), 0);
  Dispatch(book);
  EXPECT_EQ(book.format.GetPosition(), L"uid-1#3_sent000001");
  // Neither a media number without a message nor an empty id leads anywhere.
  EXPECT_EQ(book.format.GoToPosition(L"uid-1#8"), 1);
  EXPECT_EQ(book.format.GoToPosition(L"uid-1#"), 1);

  // The book outweighs the media number: uid-2#1 comes after uid-1#7 although 1 is less than 7. A
  // message without a sentence part comes before its second sentence, the first clip and the first
  // sentence count as the same place, and texts without a "#" compare equal.
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int expected;
  } cases[] = {{L"uid-1#3", L"uid-1#3_sent000002", -1},
               {L"uid-1#3_audio000001", L"uid-1#3_sent000001", 0},
               {L"uid-2#1", L"uid-1#7", 1},
               {L"x", L"y", 0}};
  for (const auto& c : cases) EXPECT_EQ(book.format.ComparePositions(c.a, c.b), c.expected) << c.a << " " << c.b;

  // The current message is shown and searched.
  ASSERT_EQ(book.format.GoToPosition(L"uid-1#3"), 0);
  Dispatch(book);
  ASSERT_EQ(book.format.InsertCurrentEntryHtml(), 0);
  EXPECT_EQ(book.format.Search(L"PRESS", 2), 1);
  ASSERT_EQ(book.format.GetSearchResults().size(), 1u);
  EXPECT_EQ(book.format.GetSearchResults().front().target, L"uid-1#3_sent000001");
}

// A medium's index names only books on the medium: one leading off it is left out.
TEST(DistInfoTest, BooksOffTheMediumAreLeftOut) {
  TempFolder folder;
  // The book in "local" is complete and readable, so it can only be left out because of where it
  // lies.
  for (const auto& [name, bytes] : nisotest::BookFiles()) {
    WriteFile(folder, "Носитель/one/" + name, bytes);
    WriteFile(folder, "local/" + name, bytes);
  }
  // Two ways of leading off the medium are tried, a relative path through ".." and an absolute
  // one, both ahead of the book that must survive.
  const std::wstring path = WriteFile(folder, "Носитель/distinfo.dinf",
                                      "<distInfo><book uid=\"out\" pkgRef=\"../local/book.opf\"><changeMsg "
                                      "mediaRef=\"2:a\"><text>Off.</text></changeMsg></book>"
                                      "<book uid=\"abs\" pkgRef=\"" +
                                          (folder.Path() / "local/book.opf").string() +
                                          "\"/>"
                                          "<book uid=\"UID-1\" pkgRef=\"one/book.opf\"><changeMsg "
                                          "mediaRef=\"3:b\"><text>On.</text></changeMsg></book></distInfo>");
  auto page = html::Document::Create();
  CHtmlViewer viewer;
  viewer.SetDocument(page, L"/page.html");
  Wired<CFormatDistInfo> book;
  book.format.SetWebBrowser(&viewer);
  ASSERT_EQ(book.format.OpenFile(path), 0);
  ASSERT_EQ(book.format.GetBooks().size(), 1u);
  EXPECT_EQ(book.format.GetBooks().front().first, ToWide((folder.Path() / "Носитель/one/book.opf").string()));
  EXPECT_EQ(book.format.GetEntries().size(), 1u);
  Wired<CFormatDistInfo> other;
  // Reading the information alone applies the same filter as opening.
  EXPECT_EQ(other.format.ReadBookInfo(path)->size(), 1u);
}

TEST(DistInfoTest, ABadMessageStopsTheReadingAndKeepsWhatCameBefore) {
  // In order: no colon after the number, media number 0, a message with neither text nor audio,
  // and a clip that names no file.
  const std::string cases[] = {"<changeMsg mediaRef=\"2\"><text>no colon</text></changeMsg>",
                               "<changeMsg mediaRef=\"0:x\"><text>zero</text></changeMsg>",
                               "<changeMsg mediaRef=\"2:x\"></changeMsg>",
                               "<changeMsg mediaRef=\"2:x\"><audio clipBegin=\"1s\"/></changeMsg>"};
  for (const auto& bad : cases) {
    TempFolder folder;
    // The package b.opf is never written, yet the good message still becomes an entry: a package
    // that cannot be found does not drop a book that has a uid.
    const std::wstring path = WriteFile(folder, "Носитель/distinfo.dinf",
                                        "<distInfo><book uid=\"u\" pkgRef=\"b.opf\"><changeMsg mediaRef=\"1:a\">"
                                        "<text>Fine.</text></changeMsg>" +
                                            bad + "</book></distInfo>");
    auto page = html::Document::Create();
    CHtmlViewer viewer;
    viewer.SetDocument(page, L"/page.html");
    Wired<CFormatDistInfo> book;
    book.format.SetWebBrowser(&viewer);
    // Opening answers 1 but is not undone: the entry and the host made before the bad message
    // remain.
    EXPECT_EQ(book.format.OpenFile(path), 1) << bad;
    EXPECT_EQ(book.format.GetEntries().size(), 1u);
    EXPECT_EQ(book.manager.GetHosts().size(), 1u);
  }
  for (const std::string damaged : {"", "<distInfo><book uid=", "\xff\xfe"}) {
    TempFolder folder;
    const std::wstring path = WriteFile(folder, "Носитель/distinfo.dinf", damaged);
    auto page = html::Document::Create();
    CHtmlViewer viewer;
    viewer.SetDocument(page, L"/page.html");
    Wired<CFormatDistInfo> book;
    book.format.SetWebBrowser(&viewer);
    EXPECT_EQ(book.format.Open(path), 1);
    // The result is an empty list and not null, even for a file that is no complete XML.
    EXPECT_TRUE(book.format.ReadBookInfo(path)->empty());
  }
}

}  // namespace
