// Clicks, finds and links in the view reach the conductor as the view notifies them: a
// synchronised book moves under the synchronisation lock and answers what the move
// answered; a move that fails leaves nothing pending, and the conductor never opens an
// address outside the book.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/view/html_viewer_event.h"
#include "foundation/text_functions.h"
#include "tests/engine/conductor/conductor_test_host.h"
#include "tests/engine/formats/daisy_test_book.h"

namespace {

using conductortest::ConductorHost;
using conductortest::HasCommand;

void WriteText(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A DAISY 2.02 book of one section without audio, in a folder with a non-Latin name.
struct TextDaisyBook {
  daisytest::TempFolder folder;
  std::wstring ncc;
  TextDaisyBook() {
    const auto root = folder.Path() / "ссылки";
    WriteText(root / "ncc.html", daisytest::Ncc("<meta name=\"dc:title\" content=\"T\"/>",
                                                "<h1 id=\"h1\"><a href=\"s1.smil#p1\">One</a></h1>"));
    WriteText(root / "content.html",
              "<html><head><title>T</title></head><body><h1 id=\"c1\">One</h1><p id=\"c2\">Two.</p>"
              "<p id=\"c3\">Three.</p></body></html>");
    std::string pars;
    for (const char* id : {"1", "2", "3"})
      pars += std::string("<par endsync=\"last\" id=\"p") + id + "\"><text src=\"content.html#c" + id + "\" id=\"t" +
              id + "\"/></par>";
    WriteText(root / "s1.smil", daisytest::Smil(pars, ""));
    ncc = ToWide((root / "ncc.html").string());
  }
};

int Click(ConductorHost& host, const char* id) {
  int result = -1;
  host.OnGui([&] {
    result = static_cast<int>(win::SendMessageW(host.Conductor().engine.GetSafeHwnd(), ZEP_HTMLVIEWER_CLK,
                                                reinterpret_cast<win::WPARAM>(id), 0));
  });
  return result;
}

TEST(ConductorLinks, AClickMovesASynchronisedBookAndAnswersWhatTheMoveAnswered) {
  TextDaisyBook book;
  ConductorHost host;
  ASSERT_EQ(host.Open(book.ncc), 0);
  host.Settle();
  const struct {
    const char* clicked;
    bool lockHeld;
    bool dragged;
    int result;
    const char* highlighted;
  } cases[] = {
      {"c3", false, false, 0, "c3"},      {"c1", false, true, 1, "c3"},  // a click that ends a drag moves nothing
      {"nowhere", false, false, 1, "c3"}, {"c1", true, false, CONDUCTOR_E_SYNCH_TIMEOUT, "c3"},
      {"c2", false, false, 0, "c2"},
  };
  for (const auto& c : cases) {
    CConductorFaces conductor = host.Conductor();
    if (c.lockHeld) {
      ASSERT_TRUE(conductor.engine.WaitForSynch(0));
    }
    host.OnEngine([&] { conductor.view.SetMouseDragged(c.dragged); });
    host.Clear();
    EXPECT_EQ(Click(host, c.clicked), c.result) << c.clicked;
    if (c.lockHeld) conductor.engine.ReleaseSynch();
    host.Settle();
    EXPECT_EQ(host.View().GetHighlight().elementId, c.highlighted) << c.clicked;
    EXPECT_FALSE(conductor.engine.IsCommandPending()) << c.clicked;
    EXPECT_EQ(HasCommand(host.Commands(), CC_DISPATCH), c.result == 0) << c.clicked;
  }
}

// Before playback the reader is placed at the start element; a followed link or a drag
// keeps it where it is, and an empty id moves nothing.
TEST(ConductorLinks, TheStartElementMovesASynchronisedBookUnlessALinkJustDid) {
  TextDaisyBook book;
  ConductorHost host;
  ASSERT_EQ(host.Open(book.ncc), 0);
  host.Settle();
  struct Case {
    const char* what;
    bool linkPending;
    bool dragged;
    const wchar_t* id;
    int result;
    const char* highlighted;
  };
  const Case cases[] = {
      {"empty id", false, false, L"", 1, "c1"},
      {"after a link", true, false, L"c3", 1, "c1"},
      {"after a drag", false, true, L"c3", 1, "c1"},
      {"plain", false, false, L"c3", 0, "c3"},
  };
  for (const auto& c : cases) {
    host.OnEngine([&] {
      host.Conductor().navigation.GoToTop(1);
      host.Conductor().view.SetMouseDragged(c.dragged);
    });
    if (c.linkPending) {
      // A link inside the book leaves link navigation pending.
      CHtmlViewerLink link{ToWide("file://" + (book.folder.Path() / "ссылки/s1.smil").string() + "#p1"), L""};
      host.OnEngine([&] { host.Conductor().navigation.OnLinkClicked(L"s1.smil#p1", &link); });
      ASSERT_TRUE(host.Conductor().navigation.IsLinkNavigationPending()) << c.what;
    }
    host.Settle();
    int result = -1;
    host.OnEngine([&] { result = host.Conductor().navigation.OnLinkNavigation(c.id); });
    host.Settle();
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(host.View().GetHighlight().elementId, c.highlighted) << c.what;
    EXPECT_FALSE(host.Conductor().navigation.IsLinkNavigationPending()) << c.what;
    host.OnEngine([&] { host.Conductor().view.SetMouseDragged(false); });
  }
}

TEST(ConductorLinks, AFindMovesTheBookToTheFoundElement) {
  TextDaisyBook book;
  ConductorHost host;
  ASSERT_EQ(host.Open(book.ncc), 0);
  host.Settle();
  host.OnGui([&] {
    win::SendMessageW(host.Conductor().engine.GetSafeHwnd(), ZEP_HTMLVIEWER_FIND, reinterpret_cast<win::WPARAM>("c3"),
                      0);
  });
  host.Settle();
  EXPECT_EQ(host.View().GetHighlight().elementId, "c3");
  EXPECT_FALSE(host.Conductor().engine.IsCommandPending());
}

// The find box's search: each find goes on from the last one, forward or back, and the
// book follows what was found; text not found moves nothing.
TEST(ConductorLinks, FindTextGoesOnFromTheLastFindAndTheBookFollows) {
  TextDaisyBook book;
  ConductorHost host;
  ASSERT_EQ(host.Open(book.ncc), 0);
  host.Settle();
  const struct {
    const wchar_t* text;
    bool backward;
    bool found;
    const char* highlighted;
  } cases[] = {
      {L"three", false, true, "c3"},  // without regard to case
      {L"Two", false, false, "c3"},   // nothing after the last find
      {L"Two", true, true, "c2"},
      {L"zebra", false, false, "c2"},
  };
  for (const auto& c : cases) {
    bool found = !c.found;
    host.OnGui([&] { found = host.Conductor().view.FindText(c.text, c.backward); });
    host.Settle();
    EXPECT_EQ(found, c.found) << ToNarrow(c.text);
    EXPECT_EQ(host.View().GetHighlight().elementId, c.highlighted) << ToNarrow(c.text);
    EXPECT_FALSE(host.Conductor().engine.IsCommandPending());
  }
}

int FollowLink(ConductorHost& host, const std::wstring& name, const std::wstring& href) {
  CHtmlViewerLink link{href, L""};
  int result = -1;
  host.OnGui([&] {
    result = static_cast<int>(win::SendMessageW(host.Conductor().engine.GetSafeHwnd(), ZEP_HTMLVIEWER_LINK,
                                                reinterpret_cast<win::WPARAM>(name.c_str()),
                                                reinterpret_cast<win::LPARAM>(&link)));
  });
  return result;
}

TEST(ConductorLinks, LinksInsideAPageAreFollowedAndOthersOnlyReported) {
  daisytest::TempFolder folder;
  const auto page = folder.Path() / "страница" / "page.html";
  WriteText(page,
            "<html><head><title>P</title></head><body><p>Start here.</p><p>Middle part.</p>"
            "<h2 id=\"two\">Second heading.</h2><p>After it.</p></body></html>");
  ConductorHost host;
  ASSERT_EQ(host.Open(ToWide(page.string())), 0);
  host.Settle();
  const CViewHighlight first = host.View().GetHighlight();

  // An address outside the book: the owner hears of it; nothing moves, nothing is
  // left pending, and the conductor opens nothing itself.
  host.Clear();
  EXPECT_EQ(FollowLink(host, L"example.org", L"https://example.org/"), 0);
  host.Settle();
  EXPECT_TRUE(HasCommand(host.Commands(), CC_FOLLOW_LINK_IN_VIEW));
  EXPECT_FALSE(host.Conductor().engine.IsCommandPending());
  EXPECT_FALSE(host.Conductor().navigation.IsLinkNavigationPending());
  EXPECT_EQ(host.View().GetHighlight().start, first.start);

  EXPECT_EQ(FollowLink(host, L"page.html#two", L"file://" + ToWide(page.string()) + L"#two"), 0);
  host.Settle();
  EXPECT_TRUE(host.Conductor().navigation.IsLinkNavigationPending());
  EXPECT_GT(host.View().GetHighlight().start, first.start);
  // The click that comes with the link leaves the reader where the link put it.
  const CViewHighlight linked = host.View().GetHighlight();
  EXPECT_EQ(Click(host, "two"), 1);
  EXPECT_FALSE(host.Conductor().navigation.IsLinkNavigationPending());
  EXPECT_EQ(host.View().GetHighlight().start, linked.start);
}

}  // namespace
