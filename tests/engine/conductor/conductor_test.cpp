#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/conductor/conductor_factory.h"
#include "engine/conductor/conductor_view.h"
#include "engine/formats/daisy/format_daisy.h"
#include "engine/media/audio_player.h"
#include "engine/synch/synch_manager.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"
#include "tests/engine/formats/daisy_test_book.h"

namespace {

using daisytest::Ncc;
using daisytest::Par;
using daisytest::Smil;
using daisytest::TempFolder;

// A window of the test thread that answers every message with a fixed value and keeps
// what was sent to it.
struct OwnerWindow {
  OwnerWindow() {
    win::WNDCLASSW windowClass{};
    windowClass.lpszClassName = L"ConductorTestOwner";
    windowClass.lpfnWndProc = [](win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
      if (message == ZEP_CONDUCTOR_PEEKMESSAGE) {
        Sent().push_back({message, wParam, lParam});
        return win::LRESULT{7};
      }
      return win::DefWindowProcW(hwnd, message, wParam, lParam);
    };
    win::RegisterClassW(&windowClass);
    hwnd = win::CreateWindowExW(0, L"ConductorTestOwner", L"", 0, 0, 0, 0, 0, nullptr, 0, nullptr);
    Sent().clear();
  }
  ~OwnerWindow() { win::DestroyWindow(hwnd); }

  struct Message {
    win::UINT message;
    win::WPARAM wParam;
    win::LPARAM lParam;
  };
  static std::vector<Message>& Sent() {
    static std::vector<Message> sent;
    return sent;
  }
  // The messages posted to the window, taken off its queue.
  std::vector<Message> Posted() const {
    std::vector<Message> posted;
    win::MSG msg{};
    while (win::PeekMessageW(&msg, hwnd, 0, 0, win::PM_REMOVE)) posted.push_back({msg.message, msg.wParam, msg.lParam});
    return posted;
  }

  win::HWND hwnd = nullptr;
};

TEST(ConductorTest, FormatReportsBecomeQueuedReports) {
  OwnerWindow owner;
  const CConductorPtr owned = MakeConductor();
  CConductorFaces conductor = FacesOf(*owned);
  conductor.engine.SetOwnerWindow(owner.hwnd);
  const struct {
    int formatKind;
    int result;
    int reportKind;
    bool posts;
  } cases[] = {
      {0, 0, 4, false}, {1, 0, 5, false},  {2, 0, 6, false},  {3, 0, 12, true},
      {4, 0, 13, true}, {5, 0, 14, false}, {6, 1, -1, false}, {-1, 1, -1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(conductor.formats.ReportFromFormat(c.formatKind, L"a", L"b", L"c", L"d"), c.result) << c.formatKind;
    CConductorReport report;
    if (c.reportKind < 0) {
      EXPECT_FALSE(conductor.engine.PopReport(&report)) << c.formatKind;
    } else {
      ASSERT_TRUE(conductor.engine.PopReport(&report)) << c.formatKind;
      EXPECT_EQ(report.kind, c.reportKind);
      EXPECT_EQ(report.text1 + report.text2 + report.text3 + report.text4, L"abcd");
    }
    const auto posted = owner.Posted();
    if (c.posts) {
      ASSERT_EQ(posted.size(), 1u) << c.formatKind;
      EXPECT_EQ(posted[0].message, ZEP_CONDUCTOR_INTERTHREADCOMMAND);
      EXPECT_EQ(posted[0].wParam, 1u);
      EXPECT_EQ(posted[0].lParam, 1);
    } else {
      EXPECT_TRUE(posted.empty()) << c.formatKind;
    }
  }

  EXPECT_EQ(conductor.formats.ReportError(L"broken", FORMAT_ERROR_BOOK_FILE), 0);
  CConductorReport error;
  ASSERT_TRUE(conductor.engine.PopReport(&error));
  EXPECT_EQ(error.kind, CRK_ERROR);
  EXPECT_EQ(error.text1, L"broken");
  EXPECT_EQ(error.text2, L"17");
}

// The owner window is asked, and a search asking at every file and hit does not wait for
// it each time: asked again and again, it is seldom asked, but it is in a while.
TEST(ConductorTest, PeekMessagesAsksTheOwnerWindowNowAndThen) {
  OwnerWindow owner;
  const CConductorPtr owned = MakeConductor();
  CConductorFaces conductor = FacesOf(*owned);
  EXPECT_EQ(conductor.formats.PeekMessages(0, 0), 0);
  conductor.engine.SetOwnerWindow(owner.hwnd);
  EXPECT_EQ(conductor.formats.PeekMessages(3, 4), 7);
  ASSERT_EQ(OwnerWindow::Sent().size(), 1u);
  EXPECT_EQ(OwnerWindow::Sent()[0].wParam, 3u);
  EXPECT_EQ(OwnerWindow::Sent()[0].lParam, 4);
  // Asked a thousand times in a row, the owner hears of few of them: however slow the
  // machine, no more than one a millisecond.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) conductor.formats.PeekMessages(5, 6);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LE(OwnerWindow::Sent().size(), 2u + static_cast<size_t>(took.count()));
  OwnerWindow::Sent().resize(1);
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (OwnerWindow::Sent().size() == 1 && std::chrono::steady_clock::now() < bound) {
    std::this_thread::yield();
    conductor.formats.PeekMessages(5, 6);
  }
  ASSERT_EQ(OwnerWindow::Sent().size(), 2u);
  EXPECT_EQ(OwnerWindow::Sent()[1].wParam, 5u);
}

TEST(ConductorTest, ClipsOfOneTimelineShareAPlayer) {
  const CConductorPtr owned = MakeConductor();
  CConductorFaces conductor = FacesOf(*owned);
  ASSERT_TRUE(conductor.engine.Create(nullptr));
  double begin = 1.5;
  double end = 3.25;
  CSynchItem* item = reinterpret_cast<CSynchItem*>(0x10);
  EXPECT_EQ(conductor.formats.OnAudioClipRegistered(1, 2, 1, L"a1", &begin, &end, L"/book/a.mp3", item), 0);
  EXPECT_EQ(conductor.formats.OnAudioClipRegistered(1, 2, 1, L"a2", &end, &end, L"/book/a.mp3", item), 0);
  EXPECT_EQ(conductor.formats.OnAudioClipRegistered(2, 2, 1, L"b1", &begin, &end, L"/book/b.mp3", item), 0);
  EXPECT_DOUBLE_EQ(begin, 1.5);
  EXPECT_DOUBLE_EQ(end, 3.25);

  CAudioPlayer* player = conductor.media.GetAudioPlayer(1, {2, 1});
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(player->GetClips().size(), 2u);
  EXPECT_EQ(player->GetClips()[0].GetId(), "a1");
  EXPECT_EQ(player->GetClips()[0].GetFile(), "/book/a.mp3");
  EXPECT_DOUBLE_EQ(player->GetClips()[0].GetEnd(), 3.25);
  EXPECT_EQ(player->GetClips()[0].GetUserData(), reinterpret_cast<uintptr_t>(item));
  EXPECT_NE(conductor.media.GetAudioPlayer(2, {2, 1}), player);
  EXPECT_EQ(conductor.media.GetAudioPlayer(1, {3, 1}), nullptr);
  EXPECT_EQ(conductor.media.GetAudioClipCount(), 3);
  EXPECT_EQ(conductor.media.GetHostAudioClipCount(1), 2);
  EXPECT_EQ(conductor.media.GetHostAudioClipCount(3), 0);

  // Nothing speaks without a speech object.
  EXPECT_EQ(conductor.formats.OnTtsItemRegistered(1, 1, 0, L"t1", item, 0), 1);
  EXPECT_EQ(conductor.media.GetSpeechEntries(1, {1, 0}), nullptr);
  conductor.media.AddTtsEntry(0, 1, 1, "t1", item, false);
  conductor.media.AddTtsEntry(0, 1, 1, "t2", item, true);
  ASSERT_NE(conductor.media.GetSpeechEntries(1, {1, 0}), nullptr);
  EXPECT_EQ(conductor.media.GetSpeechEntries(1, {1, 0})->size(), 2u);
  EXPECT_EQ(conductor.media.GetSpeechCount(true), 1);
  EXPECT_EQ(conductor.media.GetSpeechCount(false), 1);
}

TEST(ConductorTest, OpensABookUnderTheSynchronisationLock) {
  TempFolder folder;
  folder.Write("ncc.html", Ncc("",
                               "<h1 id=\"h1\"><a href=\"a.smil#p1\">A</a></h1>"
                               "<h1 id=\"h2\"><a href=\"b.smil#p1\">B</a></h1>"));
  folder.Write("a.smil", Smil(Par("p1", "t.html#a", "0", "1") + Par("p2", "t.html#b", "1", "2")));
  folder.Write("b.smil", "<smil><body><seq>");

  const CConductorPtr owned = MakeConductor();

  CConductorFaces conductor = FacesOf(*owned);
  ASSERT_TRUE(conductor.engine.Create(nullptr));
  ASSERT_EQ(conductor.book.OpenFormat(std::make_unique<CFormatDAISY>(), folder.File("ncc.html"), L""), 0);
  EXPECT_EQ(conductor.media.GetAudioClipCount(), 2);
  EXPECT_TRUE(conductor.book.GetSynchManager()->GetHostFlag());
  EXPECT_FALSE(conductor.book.GetSynchManager()->GetQueue().IsEmpty());

  // The lock is free again; a move into the broken file is an error report, not a box.
  ASSERT_TRUE(conductor.engine.WaitForSynch(0));
  EXPECT_EQ(conductor.book.GetFormat()->NextSection(), 1);
  conductor.engine.ReleaseSynch();
  CConductorReport report;
  ASSERT_TRUE(conductor.engine.PopReport(&report));
  EXPECT_EQ(report.kind, CRK_ERROR);
  EXPECT_EQ(report.text2, L"17");

  // While someone else holds the lock, an open gives up with 121 and keeps the book.
  ASSERT_TRUE(conductor.engine.WaitForSynch(0));
  CFormatBase* open = conductor.book.GetFormat();
  EXPECT_EQ(conductor.book.OpenFormat(std::make_unique<CFormatDAISY>(), folder.File("ncc.html"), L""),
            CONDUCTOR_E_SYNCH_TIMEOUT);
  EXPECT_EQ(conductor.book.GetFormat(), open);
  conductor.engine.ReleaseSynch();
}

// Two books opened one after the other through one conductor: the second has a manager
// of its own with the settings of the first, and the tables hold its clips only.
TEST(ConductorTest, ASecondBookOpensOnItsOwn) {
  TempFolder folder;
  folder.Write("one/ncc.html", Ncc("",
                                   "<h1 id=\"h1\"><a href=\"a.smil#p1\">A</a></h1>"
                                   "<h1 id=\"h2\"><a href=\"b.smil#p1\">B</a></h1>"));
  folder.Write("one/a.smil", Smil(Par("p1", "t.html#a", "0", "1") + Par("p2", "t.html#b", "1", "2")));
  folder.Write("one/b.smil", Smil(Par("p1", "t.html#c", "0", "1")));
  folder.Write("two/ncc.html", Ncc("", "<h1 id=\"h1\"><a href=\"x.smil#p1\">X</a></h1>"));
  folder.Write("two/x.smil", Smil(Par("p1", "t.html#x", "0", "1")));

  const CConductorPtr owned = MakeConductor();

  CConductorFaces conductor = FacesOf(*owned);
  ASSERT_TRUE(conductor.engine.Create(nullptr));
  conductor.book.GetSynchManager()->SetPlayMode(2);
  ASSERT_EQ(conductor.book.OpenFormat(std::make_unique<CFormatDAISY>(), folder.File("one/ncc.html"), L""), 0);
  ASSERT_EQ(conductor.book.GetFormat()->NextSection(), 0);
  EXPECT_EQ(conductor.media.GetAudioClipCount(), 3);
  const CSynchManager* first = conductor.book.GetSynchManager();

  auto secondBook = std::make_unique<CFormatDAISY>();
  const CFormatDAISY* format = secondBook.get();
  ASSERT_EQ(conductor.book.OpenFormat(std::move(secondBook), folder.File("two/ncc.html"), L""), 0);
  CSynchManager* second = conductor.book.GetSynchManager();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->GetPlayMode(), 2);
  ASSERT_EQ(second->GetHosts().size(), 1u);
  EXPECT_EQ(second->GetHosts().front().GetId(), 1);
  EXPECT_EQ(conductor.media.GetAudioClipCount(), 1);
  EXPECT_EQ(conductor.media.GetHostAudioClipCount(1), 1);
  EXPECT_EQ(conductor.media.GetHostAudioClipCount(2), 0);
  EXPECT_EQ(conductor.media.GetAudioPlayer(2, {2, 1}), nullptr);
  ASSERT_EQ(conductor.book.GetFormat(), format);
  EXPECT_EQ(format->GetCurrentSmilFile(), L"x.smil");
  // Host 1's one player holds the second book's clip alone.
  int players = 0;
  for (int channel = 0; channel < 16; ++channel)
    if (CAudioPlayer* player = conductor.media.GetAudioPlayer(1, {channel, 1})) {
      ++players;
      ASSERT_EQ(player->GetClips().size(), 1u);
      EXPECT_EQ(player->GetClips()[0].GetFile(), ToNarrow(folder.File("two/a.mp3")));
    }
  EXPECT_EQ(players, 1);
}

// Many NCCs are HTML that is not well-formed XML: the conductor's engine cleans them.
TEST(ConductorTest, OpensAnNccThatIsNotWellFormed) {
  TempFolder folder;
  folder.Write("ncc.html",
               "<html><head><meta name=\"dc:title\" content=\"Loose\"><title>Loose</title></head><body>"
               "<h1 id=\"h1\"><a href=\"a.smil#p1\">A &amp B</a><br></h1><p>no end"
               "<h1 id=\"h2\"><a href=\"b.smil#p1\">B</a></h1></body></html>");
  folder.Write("a.smil", Smil(Par("p1", "t.html#a", "0", "1")));
  folder.Write("b.smil", Smil(Par("p1", "t.html#b", "0", "1")));

  const CConductorPtr owned = MakeConductor();

  CConductorFaces conductor = FacesOf(*owned);
  ASSERT_TRUE(conductor.engine.Create(nullptr));
  auto book = std::make_unique<CFormatDAISY>();
  CFormatDAISY* format = book.get();
  ASSERT_EQ(conductor.book.OpenFormat(std::move(book), folder.File("ncc.html"), L""), 0);
  EXPECT_EQ(format->GetSmilFiles().size(), 2u);
  EXPECT_EQ(format->GetCurrentSmilFile(), L"a.smil");
  EXPECT_EQ(format->NextSection(), 0);
  EXPECT_EQ(format->GetCurrentSmilFile(), L"b.smil");
}

// A book that lets its hosts go when it is freed, by the numbers its own manager gave them.
class ReleasingFormat : public CFormatBase {
 public:
  ~ReleasingFormat() override {
    for (int host = 0; host < 8; ++host)
      if (GetOwner()) GetOwner()->OnHostReleased(host);
  }
  int Open(std::wstring) override { return 0; }
};

// The book put aside while another opens is freed after the new one opened; host ids
// start afresh in every manager, so what it releases must not take the new book's players.
TEST(ConductorTest, TheBookAsideIsFreedWithoutTouchingTheNewBooksPlayers) {
  TempFolder folder;
  folder.Write("new/ncc.html", Ncc("", "<h1 id=\"h1\"><a href=\"x.smil#p1\">X</a></h1>"));
  folder.Write("new/x.smil", Smil(Par("p1", "t.html#x", "0", "1")));
  const CConductorPtr owned = MakeConductor();
  CConductorFaces conductor = FacesOf(*owned);
  ASSERT_TRUE(conductor.engine.Create(nullptr));
  CModelView view;
  conductor.view.AddView(&view, win::GetCurrentThreadId());
  ASSERT_EQ(conductor.book.OpenFormat(std::make_unique<ReleasingFormat>(), L"old", L""), 0);

  ASSERT_EQ(conductor.book.OpenBookSync(folder.File("new/ncc.html"), 0), 0);
  ASSERT_EQ(conductor.book.OpenBook(L"", 0), 0);
  ASSERT_EQ(conductor.navigation.GoToTop(1), 0);
  ASSERT_EQ(conductor.media.GetHostAudioClipCount(1), 1);
  ASSERT_TRUE(conductor.state.HoldsPreviousBook());
  // The book aside goes with the deferred work after the new book's first drain.
  conductor.state.CloseMediaPlayers();
  conductor.engine.ProcessDeferredWork();
  EXPECT_FALSE(conductor.state.HoldsPreviousBook());
  EXPECT_EQ(conductor.media.GetHostAudioClipCount(1), 1);
  int players = 0;
  for (int channel = 0; channel < 16; ++channel) players += conductor.media.GetAudioPlayer(1, {channel, 1}) != nullptr;
  EXPECT_EQ(players, 1);
}

}  // namespace

namespace {

// A page's element is found the same way before and after the page is indexed: the first
// in document order with the id, however many share it.
TEST(ConductorTest, TheModelViewFindsTheFirstElementWithAnIdOnAFreshPageAndLater) {
  TempFolder folder;
  folder.Write("page.html",
               "<html><body><p id=\"a\">text</p><div><object id=\"dup\" data=\"pic.svg\"></object></div>"
               "<p id=\"dup\">later</p></body></html>");
  folder.Write("other.html", "<html><body><p id=\"dup\">text</p></body></html>");
  CModelView view;
  for (const char* page : {"page.html", "other.html", "page.html"}) {
    SCOPED_TRACE(page);
    ASSERT_EQ(view.Navigate(folder.File(page), false), 0);
    const bool svgPage = std::string(page) == "page.html";
    for (int lookup = 0; lookup < 2; ++lookup) {
      bool svg = !svgPage;
      EXPECT_EQ(view.HighlightElementById("dup", true, &svg, false), 0);
      EXPECT_EQ(svg, svgPage);
      EXPECT_EQ(view.HighlightElementById("missing", true, nullptr, false), 1);
    }
  }
}

}  // namespace
