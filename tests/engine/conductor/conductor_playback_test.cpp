// The conductor on an engine thread with its owner on another thread: books opened,
// played on the null audio device and moved through, checked by what the owner receives
// and what the view highlights.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "engine/formats/html/format_html.h"
#include "engine/media/media_clip.h"
#include "engine/view/html_viewer.h"
#include "foundation/text_functions.h"
#include "tests/engine/conductor/conductor_test_host.h"
#include "tests/engine/formats/daisy_test_book.h"
#include "tests/engine/formats/epub_test_book.h"
#include "tests/test_wait.h"

namespace {

using conductortest::ConductorHost;
using conductortest::HasCommand;
using conductortest::HighlightedIds;
using daisytest::Ncc;
using daisytest::Smil;

// Writes under the folder by a UTF-8 name (folders with non-Latin names included).
void WriteFile(const tgtest::TempFolder& folder, const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = std::filesystem::path(folder.Path().string() + "/" + name);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string SilentWave(double seconds) {
  const uint32_t rate = 44100;
  const uint32_t bytes = static_cast<uint32_t>(seconds * rate) * 2;
  std::string wave;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) wave.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    for (int i = 0; i < 2; ++i) wave.push_back(static_cast<char>(v >> (8 * i)));
  };
  wave += "RIFF";
  put32(36 + bytes);
  wave += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(1);
  put32(rate);
  put32(rate * 2);
  put16(2);
  put16(16);
  wave += "data";
  put32(bytes);
  wave.append(bytes, '\0');
  return wave;
}

std::string AudioPar(const std::string& id, const std::string& text, double begin, double end) {
  return "<par endsync=\"last\" id=\"" + id + "\"><text src=\"content.html#" + text + "\" id=\"" + id +
         "_t\"/><audio src=\"a.wav\" clip-begin=\"npt=" + std::to_string(begin) +
         "s\" clip-end=\"npt=" + std::to_string(end) + "s\" id=\"" + id + "_a\"/></par>";
}

// Two sections of two phrases each, in a folder with a non-Latin name.
struct DaisyBook {
  tgtest::TempFolder folder;
  std::wstring ncc;
  std::string root;

  // Without `withDurations` the SMIL files do not say how long they play.
  explicit DaisyBook(bool withDurations = true, double phrase = 0.15) {
    const std::string dur = withDurations ? " dur=\"" + std::to_string(2 * phrase) + "s\"" : "";
    root = folder.Path().string() + "/книга";
    WriteFile(folder, "книга/ncc.html",
              Ncc("<meta name=\"dc:title\" content=\"T\"/>",
                  "<h1 id=\"h1\"><a href=\"s1.smil#p1\">One</a></h1>"
                  "<h1 id=\"h2\"><a href=\"s2.smil#p3\">Two</a></h1>"));
    WriteFile(folder, "книга/content.html",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
              "<head><title>T</title></head><body><h1 id=\"c1\">One</h1><p id=\"c2\">First phrase.</p>"
              "<h1 id=\"c3\">Two</h1><p id=\"c4\">Last phrase.</p></body></html>");
    // Each section says how long it plays, as books do: time moves find their section by it.
    WriteFile(folder, "книга/s1.smil",
              Smil(AudioPar("p1", "c1", 0, phrase) + AudioPar("p2", "c2", phrase, 2 * phrase), dur));
    WriteFile(folder, "книга/s2.smil",
              Smil(AudioPar("p3", "c3", 2 * phrase, 3 * phrase) + AudioPar("p4", "c4", 3 * phrase, 4 * phrase), dur));
    WriteFile(folder, "книга/a.wav", SilentWave(std::max(1.0, 4 * phrase)));
    ncc = ToWide(root + "/ncc.html");
  }
};

TEST(ConductorPlayback, DaisyBookOpensShowsItsPageAndHighlightsTheFirstPhrase) {
  DaisyBook book;
  ConductorHost host;
  const int opened = host.Open(book.ncc);
  ASSERT_EQ(opened, 0);
  ASSERT_TRUE(host.WaitFor([&] { return !HighlightedIds(host.View()).empty(); }));
  host.Settle();
  EXPECT_EQ(HighlightedIds(host.View()).front(), "c1");

  // Book shown (0) and frames checked (51) before the book is read; the wrapper drains the
  // queue of the book it was told of, the drain waits for the page (5 continues it) and
  // ends with the deferred work (1).
  const auto commands = host.Commands();
  std::vector<int> codes;
  for (const auto& c : commands) codes.push_back(c.code);
  ASSERT_GE(codes.size(), 4u);
  EXPECT_EQ(codes[0], CC_CHECK_FRAMES);
  EXPECT_EQ(codes[1], CC_BOOK_SHOWN);
  EXPECT_TRUE(HasCommand(commands, CC_CONTINUE_DISPATCH));
  EXPECT_TRUE(HasCommand(commands, CC_DEFERRED_WORK));
  EXPECT_FALSE(host.Conductor().engine.IsCommandPending());

  const auto reports = host.Reports();
  const bool shown = std::any_of(reports.begin(), reports.end(), [](const CConductorReport& r) {
    return r.kind == 0 && r.text1 == L"c1" && r.text2 == L"text";
  });
  EXPECT_TRUE(shown);
}

TEST(ConductorPlayback, DaisyBookPlaysPhraseByPhraseIntoTheNextSection) {
  DaisyBook book;
  ConductorHost host;
  host.OnEngine([&] { host.Conductor().settings.SetPlaybackMode(0); });
  ASSERT_EQ(host.Open(book.ncc), 0);
  host.Settle();
  host.Clear();
  ASSERT_EQ(host.EngineCommand([](CConductorFaces c) { return c.media.Play(); }), 0);
  ASSERT_TRUE(host.WaitFor(
      [&] {
        const auto ids = HighlightedIds(host.View());
        return std::find(ids.begin(), ids.end(), "c4") != ids.end();
      },
      std::chrono::seconds(10)));
  // Playing on in the next section resumes its host, which begins its phrase again:
  // the same phrase highlighted twice in a row is one step of the reading.
  auto ids = HighlightedIds(host.View());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  const std::vector<std::string> expected = {"c1", "c2", "c3", "c4"};
  EXPECT_TRUE(std::search(ids.begin(), ids.end(), expected.begin(), expected.end()) != ids.end());

  // Each phrase: the player is started (8) and the drain continued (5); the end of the
  // first section asks for the next one (3) and playback goes on (4).
  const auto commands = host.Commands();
  EXPECT_TRUE(HasCommand(commands, CC_START_AUDIO));
  EXPECT_TRUE(HasCommand(commands, CC_NEXT_SECTION));
  EXPECT_TRUE(HasCommand(commands, CC_PLAY));
  const auto start = std::find_if(commands.begin(), commands.end(), [](auto& c) { return c.code == CC_START_AUDIO; });
  EXPECT_TRUE(std::find_if(start, commands.end(), [](auto& c) { return c.code == CC_CONTINUE_DISPATCH; }) !=
              commands.end());
  host.EngineCommand([](CConductorFaces c) { return c.media.Stop(); });
  host.Settle();
  // Opening and playing hand the lock from thread to thread without any side waiting
  // out its time limit.
  EXPECT_EQ(host.Conductor().engine.GetSynchTimeoutCount(), 0);
}

TEST(ConductorPlayback, DaisyBookPlaysOnPastASectionWhoseAudioFileIsMissing) {
  // A section whose recording is not there: its phrases are passed over and the reading
  // goes on (into the next section, or to the book's end) instead of stopping there for
  // good, whether the reading starts in that section or comes into it.
  for (const char* gone : {"s1.smil", "s2.smil"}) {
    SCOPED_TRACE(gone);
    DaisyBook book;
    const bool first = std::string(gone) == "s1.smil";
    std::string smil = first ? Smil(AudioPar("p1", "c1", 0, 0.15) + AudioPar("p2", "c2", 0.15, 0.3), " dur=\"0.3s\"")
                             : Smil(AudioPar("p3", "c3", 0.3, 0.45) + AudioPar("p4", "c4", 0.45, 0.6), " dur=\"0.3s\"");
    for (size_t at = smil.find("a.wav"); at != std::string::npos; at = smil.find("a.wav", at))
      smil.replace(at, 5, "gone.wav");
    WriteFile(book.folder, std::string("книга/") + gone, smil);
    ConductorHost host;
    host.OnEngine([&] { host.Conductor().settings.SetPlaybackMode(0); });
    ASSERT_EQ(host.Open(book.ncc), 0);
    host.Settle();
    host.Clear();
    ASSERT_EQ(host.EngineCommand([](CConductorFaces c) { return c.media.Play(); }), 0);
    const auto bound = tgtest::Scaled(std::chrono::milliseconds(tgtest::kEventWaitMs));
    if (first) {
      EXPECT_TRUE(host.WaitFor(
          [&] {
            const auto ids = HighlightedIds(host.View());
            return std::find(ids.begin(), ids.end(), "c4") != ids.end();
          },
          bound))
          << "the next section is read";
    } else {
      // The silent phrases pass at once, faster than the page may show them.
      EXPECT_TRUE(host.WaitFor([&] { return !host.Conductor().media.IsPlaying(); }, bound))
          << "the book's end is reached";
    }
    host.EngineCommand([](CConductorFaces c) { return c.media.Stop(); });
    host.Settle();
  }
}

TEST(ConductorPlayback, DaisyMovesByPhraseHeadingAndTime) {
  DaisyBook book;
  ConductorHost host;
  ASSERT_EQ(host.Open(book.ncc), 0);
  host.Settle();
  const struct {
    std::function<int(CConductorFaces)> move;
    int result;
    const char* highlighted;
  } moves[] = {
      {[](CConductorFaces c) { return c.navigation.NextItem(); }, 0, "c2"},
      {[](CConductorFaces c) { return c.navigation.PrevItem(); }, 0, "c1"},
      {[](CConductorFaces c) { return c.navigation.NextHeading(); }, 0, "c3"},
      {[](CConductorFaces c) { return c.navigation.GoToTime(0.2); }, 0, "c2"},
      {[](CConductorFaces c) { return c.navigation.GoToLast(1); }, 0, "c4"},
      {[](CConductorFaces c) { return c.navigation.GoToTop(1); }, 0, "c1"},
      {[](CConductorFaces c) { return c.navigation.NextPage(); }, 1, "c1"},
  };
  for (const auto& move : moves) {
    ASSERT_EQ(host.EngineCommand(move.move), move.result) << move.highlighted;
    host.Settle();
    EXPECT_EQ(host.View().GetHighlight().elementId, move.highlighted);
    EXPECT_FALSE(host.Conductor().engine.IsCommandPending()) << move.highlighted;
  }
}

// Walking a book of many sections phrase by phrase to its end and back: each move tells
// of the one clip it lands on, and the sections the reader lets go of and reads again on
// the way back count their clips once, not once for every time they were read.
TEST(ConductorPlayback, DaisyWalkReportsEachClipOnceAcrossSectionsReadAgain) {
  constexpr int kSections = 6;
  tgtest::TempFolder folder;
  std::string nav;
  std::string body;
  for (int s = 1; s <= kSections; ++s) {
    const std::string n = std::to_string(s);
    nav += "<h1 id=\"h" + n + "\"><a href=\"s" + n + ".smil#a" + n + "\">Part " + n + "</a></h1>";
    body += "<h1 id=\"t" + n + "\">Part " + n + "</h1><p id=\"u" + n + "\">Phrase " + n + ".</p>";
    const double at = (s - 1) * 0.2;
    WriteFile(folder, "книга/s" + n + ".smil",
              Smil("<par endsync=\"last\" id=\"a" + n + "\"><text src=\"content.html#t" + n +
                       "\"/><audio src=\"a.wav\" "
                       "clip-begin=\"npt=" +
                       std::to_string(at) + "s\" clip-end=\"npt=" + std::to_string(at + 0.1) +
                       "s\"/></par>"
                       "<par endsync=\"last\" id=\"b" +
                       n + "\"><text src=\"content.html#u" + n +
                       "\"/><audio src=\"a.wav\" "
                       "clip-begin=\"npt=" +
                       std::to_string(at + 0.1) + "s\" clip-end=\"npt=" + std::to_string(at + 0.2) + "s\"/></par>",
                   " dur=\"0.2s\""));
  }
  WriteFile(folder, "книга/ncc.html", Ncc("<meta name=\"dc:title\" content=\"T\"/>", nav));
  WriteFile(folder, "книга/content.html",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
            "<head><title>T</title></head><body>" +
                body + "</body></html>");
  WriteFile(folder, "книга/a.wav", SilentWave(kSections * 0.2 + 0.5));
  ConductorHost host;
  ASSERT_EQ(host.Open(ToWide(folder.Path().string() + "/книга/ncc.html")), 0);
  host.Settle();
  const auto clipStarts = [&] {
    const auto reports = host.Reports();
    return std::count_if(reports.begin(), reports.end(),
                         [](const CConductorReport& r) { return r.kind == 0 && r.text2 == L"audio"; });
  };
  const auto walk = [&](const std::function<int(CConductorFaces)>& move, const char* last) {
    std::string landed;
    for (int step = 0; step < 4 * kSections; ++step) {
      const auto before = clipStarts();
      if (host.EngineCommand(move) != 0) break;
      host.Settle();
      landed = host.View().GetHighlight().elementId;
      EXPECT_EQ(clipStarts() - before, 1) << landed;
      EXPECT_LE(host.Conductor().media.GetAudioClipCount(), 2 * kSections) << landed;
    }
    EXPECT_EQ(landed, last);
  };
  walk([](CConductorFaces c) { return c.navigation.NextItem(); }, "u6");
  walk([](CConductorFaces c) { return c.navigation.PrevItem(); }, "t1");
  walk([](CConductorFaces c) { return c.navigation.NextItem(); }, "u6");
  EXPECT_TRUE(host.Conductor().media.HasAudioOrVideo());
}

// While the synchronisation lock is held elsewhere past its time, a move answers 121
// and a clip end reports the time-out; neither releases a lock it never had.
TEST(ConductorPlayback, TimeOutsNeverReleaseALockNotTaken) {
  DaisyBook book;
  ConductorHost host;
  ASSERT_EQ(host.Open(book.ncc), 0);
  host.Settle();
  CConductorFaces conductor = host.Conductor();
  ASSERT_TRUE(conductor.engine.WaitForSynch(0));
  host.Clear();
  EXPECT_EQ(host.EngineCommand([](CConductorFaces c) { return c.navigation.NextItem(); }), CONDUCTOR_E_SYNCH_TIMEOUT);
  EXPECT_FALSE(conductor.engine.IsCommandPending());

  CMediaClip clip;
  host.OnEngine([&] { conductor.media.OnAudioPlayerDone(0, &clip); });
  host.OnEngine([&] { conductor.engine.ProcessDeferredWork(); });
  const auto reports = host.Reports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().kind, CRK_ERROR);
  EXPECT_EQ(reports.back().text2, L"12");
  // Still ours alone: one release makes it free once, not twice.
  conductor.engine.ReleaseSynch();
  EXPECT_TRUE(conductor.engine.WaitForSynch(0));
  EXPECT_FALSE(conductor.engine.WaitForSynch(0));
  conductor.engine.ReleaseSynch();
}

// A clip that ends while a command runs is kept and replayed by the deferred work.
TEST(ConductorPlayback, AClipEndDuringACommandIsReplayedAfterIt) {
  DaisyBook book;
  ConductorHost host;
  ASSERT_EQ(host.Open(book.ncc), 0);
  host.Settle();
  CConductorFaces conductor = host.Conductor();
  CMediaClip clip;
  host.OnEngine([&] {
    conductor.engine.SetCommandPending(true);
    conductor.media.OnAudioPlayerDone(0, &clip);
  });
  EXPECT_EQ(conductor.media.GetDeferredAudioDoneCount(), 1u);
  host.OnEngine([&] { conductor.engine.ProcessDeferredWork(); });
  EXPECT_EQ(conductor.media.GetDeferredAudioDoneCount(), 0u);
  // Replayed: a clip without its item is the missing-synch error, delivered next time.
  host.OnEngine([&] { conductor.engine.ProcessDeferredWork(); });
  const auto reports = host.Reports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().text2, L"14");
}

// A clip-done kept while a command ran is replayed only while its item still plays: a
// pause in between leaves the reading where the user paused it.
TEST(ConductorPlayback, AKeptClipEndAdvancesOnlyWhilePlaybackGoesOn) {
  const struct {
    const char* name;
    bool pauseFirst;
    const char* highlighted;
    bool playing;
  } cases[] = {
      {"paused while the clip-done waited", true, "c1", false},
      {"still playing", false, "c2", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Phrases long enough that the player ends none of its own during the case.
    DaisyBook book(true, 20.0);
    ConductorHost host;
    host.OnEngine([&] { host.Conductor().settings.SetPlaybackMode(0); });
    ASSERT_EQ(host.Open(book.ncc), 0);
    host.Settle();
    CConductorFaces conductor = host.Conductor();
    ASSERT_EQ(host.EngineCommand([](CConductorFaces c) { return c.media.Play(); }), 0);
    const CSynchItem* playing = nullptr;
    for (int round = 0; round < 500 && !playing; ++round) {
      host.OnEngine(
          [&] { playing = conductor.engine.IsCommandPending() ? nullptr : conductor.media.GetCurrentAudioItem(); });
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(playing, nullptr);
    host.Settle();
    ASSERT_EQ(host.View().GetHighlight().elementId, "c1");

    // One turn of the engine thread: the pause leaves its command pending, so the
    // clip-done is kept, and the deferred work that follows the command runs.
    host.EngineCommand([&](CConductorFaces conductor) {
      if (c.pauseFirst)
        EXPECT_EQ(conductor.media.Stop(), 0);
      else
        conductor.engine.SetCommandPending(true);
      EXPECT_TRUE(conductor.engine.IsCommandPending());
      CMediaClip clip;
      clip.SetUserData(reinterpret_cast<uintptr_t>(playing));
      conductor.media.OnAudioPlayerDone(0, &clip);
      EXPECT_EQ(conductor.media.GetDeferredAudioDoneCount(), 1u);
      conductor.engine.ProcessDeferredWork();
      return 0;
    });
    host.Settle();
    EXPECT_EQ(host.View().GetHighlight().elementId, c.highlighted);
    bool playingAfter = false;
    host.OnEngine([&] { playingAfter = conductor.media.IsPlaying(); });
    EXPECT_EQ(playingAfter, c.playing);
    host.EngineCommand([](CConductorFaces c) { return c.media.Stop(); });
    host.Settle();
  }
}

// A page load answers whether it started; one that cannot start says so and is reported.
TEST(ConductorPlayback, PageLoadsAnswerWhetherTheyStarted) {
  DaisyBook book;
  ConductorHost host;
  ASSERT_EQ(host.Open(book.ncc), 0);
  host.Settle();
  int result = 0;
  host.OnGui([&] { result = host.Conductor().view.LoadPage(0); });
  EXPECT_EQ(result, FORMAT_E_PENDING);
  host.Settle();
  host.Clear();
  std::filesystem::remove(book.root + "/content.html");
  host.OnGui([&] { result = host.Conductor().view.LoadPage(0); });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(host.WaitFor([&] {
    const auto& reports = host.ReportsLocked();
    return std::any_of(reports.begin(), reports.end(),
                       [](const CConductorReport& r) { return r.kind == CRK_ERROR && r.text2 == L"2"; });
  }));
}

// A view that shows pages but never says they are complete.
class StalledPageView : public CModelView {
 public:
  explicit StalledPageView(bool blankCompletes) : blankCompletes_(blankCompletes) {}
  void SetNotifyWindow(win::HWND window) override {
    notify_ = window;
    CModelView::SetNotifyWindow(blankCompletes_ ? window : nullptr);
  }
  int Navigate(const std::wstring& path, bool temporary) override {
    CModelView::SetNotifyWindow(nullptr);
    const int result = CModelView::Navigate(path, temporary);
    CModelView::SetNotifyWindow(blankCompletes_ ? notify_ : nullptr);
    return result;
  }

 private:
  bool blankCompletes_;
  win::HWND notify_ = nullptr;
};

// The drain keeps the synchronisation lock while a page switch waits for its page: a
// page that never completes is reported and the reading goes on, the lock free again.
TEST(ConductorPlayback, APageThatNeverCompletesDoesNotStallTheReading) {
  DaisyBook book;
  ConductorHost host(false, [] { return std::make_unique<StalledPageView>(true); });
  host.OnEngine([&] { host.Conductor().view.SetDocumentWaitLimit(100); });
  ASSERT_EQ(host.Open(book.ncc), 0);
  EXPECT_TRUE(host.WaitFor([&] {
    const auto& reports = host.ReportsLocked();
    return std::any_of(reports.begin(), reports.end(), [](const CConductorReport& r) {
      return r.kind == CRK_ERROR && r.text1 == L"The HTML file could not be loaded.";
    });
  }));
  host.Settle();
  EXPECT_FALSE(host.Conductor().engine.IsDispatchWaiting());
  EXPECT_EQ(host.EngineCommand([](CConductorFaces c) { return c.navigation.NextItem(); }), 0);
}

TEST(ConductorPlayback, TheBlankPageIsWaitedForAtMostTheLimit) {
  for (const bool completes : {true, false}) {
    ConductorHost host(false, [completes] { return std::make_unique<StalledPageView>(completes); });
    host.OnEngine([&] { host.Conductor().view.SetDocumentWaitLimit(100); });
    int result = -1;
    host.OnGui([&] { result = host.Conductor().view.ShowBlankPage(0); });
    EXPECT_EQ(result, completes ? 0 : 1);
    EXPECT_FALSE(host.Conductor().engine.IsCommandPending());
  }
}

TEST(ConductorPlayback, TextBookOpensAndMovesBySentence) {
  tgtest::TempFolder folder;
  WriteFile(folder, "тексты/book.txt",
            "The first sentence \xe6\x9b\xb8 \xf0\x9f\x98\x80. The second sentence.\n\nA third one here.\n");
  ConductorHost host;
  ASSERT_EQ(host.Open(ToWide(folder.Path().string() + "/тексты/book.txt")), 0);
  ASSERT_TRUE(host.WaitFor([&] { return !HighlightedIds(host.View()).empty(); }));
  host.Settle();
  const std::string first = host.View().GetHighlight().elementId;
  // The page is handed to the view as text: letters outside the basic plane arrive whole.
  std::wstring shown;
  host.OnGui([&] { host.View().GetViewer()->GetElementTextById(first, &shown); });
  EXPECT_NE(shown.find(ToWide("\xe6\x9b\xb8 \xf0\x9f\x98\x80")), std::wstring::npos) << ToNarrow(shown);
  ASSERT_EQ(host.EngineCommand([](CConductorFaces c) { return c.navigation.NextItem(); }), 0);
  host.Settle();
  EXPECT_NE(host.View().GetHighlight().elementId, first);
  ASSERT_EQ(host.EngineCommand([](CConductorFaces c) { return c.navigation.PrevItem(); }), 0);
  host.Settle();
  EXPECT_EQ(host.View().GetHighlight().elementId, first);
  EXPECT_EQ(host.EngineCommand([](CConductorFaces c) { return c.navigation.NextHeading(); }), 1);
}

std::string HtmlPage() {
  return "<html><head><title>Page</title></head><body><h1>Heading one</h1><p>Alpha sentence here. "
         "Beta sentence here.</p><h2>Heading two</h2><p>Gamma sentence.</p></body></html>";
}

TEST(ConductorPlayback, HtmlPageOpensOnTheViewThreadAndMovesBySentence) {
  tgtest::TempFolder folder;
  WriteFile(folder, "страница/page.html", HtmlPage());
  ConductorHost host;
  ASSERT_EQ(host.Open(ToWide(folder.Path().string() + "/страница/page.html")), 0);
  ASSERT_TRUE(host.WaitFor([&] { return host.View().GetHighlight().kind == CViewHighlight::kRange; }));
  host.Settle();
  EXPECT_TRUE(HasCommand(host.Commands(), CC_OPEN_HTML));
  EXPECT_TRUE(HasCommand(host.Commands(), CC_TOP_IN_VIEW));
  // The page's document-complete shows the book; the open itself must not show it a
  // second time (a second read of the book finds one open and answers 1).
  const auto opening = host.Commands();
  EXPECT_EQ(std::count_if(opening.begin(), opening.end(), [](const auto& c) { return c.code == CC_BOOK_SHOWN; }), 1);
  const CViewHighlight first = host.View().GetHighlight();
  ASSERT_EQ(host.EngineCommand([](CConductorFaces c) { return c.navigation.NextItem(); }), 0);
  host.Settle();
  EXPECT_GT(host.View().GetHighlight().start, first.start);
  ASSERT_EQ(host.EngineCommand([](CConductorFaces c) { return c.navigation.NextHeading(); }), 0);
  host.Settle();
  EXPECT_TRUE(HasCommand(host.Commands(), CC_NEXT_HEADING_IN_VIEW));
  EXPECT_EQ(host.EngineCommand([](CConductorFaces c) { return c.navigation.NextPage(); }), 1);
  EXPECT_FALSE(host.Conductor().engine.IsCommandPending());
}

TEST(ConductorPlayback, HtmlPageIsReadAloudSentenceBySentence) {
  tgtest::TempFolder folder;
  WriteFile(folder, "page.html", HtmlPage());
  ConductorHost host(true);
  ASSERT_EQ(host.Open(ToWide(folder.Path().string() + "/page.html")), 0);
  host.Settle();
  host.OnEngine([&] { host.Conductor().settings.SetPlaybackMode(2); });
  const CViewHighlight first = host.View().GetHighlight();
  ASSERT_EQ(first.kind, CViewHighlight::kRange);
  host.Clear();
  ASSERT_EQ(host.EngineCommand([](CConductorFaces c) { return c.media.Play(); }), 0);
  // The end of a sentence's speech moves the reader on (22), and the next sentence is
  // highlighted and spoken in turn.
  ASSERT_TRUE(
      host.WaitFor([&] { return HasCommand(host.CommandsLocked(), CC_NEXT_ITEM_IN_VIEW); }, std::chrono::seconds(20)));
  ASSERT_TRUE(host.WaitFor([&] { return host.View().GetHighlight().start > first.start; }, std::chrono::seconds(5)));
  EXPECT_TRUE(host.WaitFor(
      [&] {
        const auto& commands = host.CommandsLocked();
        return std::count_if(commands.begin(), commands.end(),
                             [](const auto& c) { return c.code == CC_NEXT_ITEM_IN_VIEW; }) >= 2;
      },
      std::chrono::seconds(20)));
  EXPECT_EQ(host.EngineCommand([](CConductorFaces c) { return c.media.Stop(); }), 0);
}

// After an open that fails, the previous page (the user's own file) is shown again and
// is never handed to the view as a temporary page to delete.
TEST(ConductorPlayback, AFailedOpenRestoresThePreviousPageWithoutOwningIt) {
  tgtest::TempFolder folder;
  const std::string root = folder.Path().string();
  WriteFile(folder, "own.html", HtmlPage());
  WriteFile(folder, "broken.smil", "<smil><body><seq>");
  ConductorHost host;
  ASSERT_EQ(host.Open(ToWide(root + "/own.html")), 0);
  host.Settle();
  EXPECT_NE(host.Open(ToWide(root + "/broken.smil")), 0);
  host.Settle();
  EXPECT_EQ(host.Conductor().book.GetBookPath(), ToWide(root + "/own.html"));
  EXPECT_TRUE(host.View().GetTemporaryPage().empty());
  // The previous book reads on where it was.
  const CViewHighlight before = host.View().GetHighlight();
  ASSERT_EQ(host.EngineCommand([](CConductorFaces c) { return c.navigation.NextItem(); }), 0);
  host.Settle();
  EXPECT_GT(host.View().GetHighlight().start, before.start);
  tgtest::TempFolder other;
  WriteFile(other, "next.html", HtmlPage());
  ASSERT_EQ(host.Open(ToWide(other.Path().string() + "/next.html")), 0);
  host.Settle();
  EXPECT_TRUE(std::filesystem::exists(root + "/own.html"));
}

// The page of the book shown before is freed while the next book opens, whichever kind
// of book either is, and the next book is shown and read all the same.
TEST(ConductorPlayback, ThePreviousBooksPageIsFreedWhenTheNextOneOpens) {
  DaisyBook daisy;
  tgtest::TempFolder folder;
  WriteFile(folder, "page.html", HtmlPage());
  const std::wstring html = ToWide(folder.Path().string() + "/page.html");
  ConductorHost host;
  ASSERT_EQ(host.Open(html), 0);
  host.Settle();
  for (const std::wstring& next : {daisy.ncc, html, daisy.ncc}) {
    SCOPED_TRACE(ToNarrow(next));
    std::weak_ptr<html::Document> shown;
    host.OnGui([&] { shown = host.View().GetViewer()->GetDocument(); });
    ASSERT_FALSE(shown.expired());
    const size_t highlights = host.View().GetHighlightCount();
    ASSERT_EQ(host.Open(next), 0);
    EXPECT_TRUE(host.WaitFor([&] { return shown.expired(); }));
    EXPECT_TRUE(host.WaitFor([&] { return host.View().GetHighlightCount() > highlights; }));
    host.Settle();
    EXPECT_EQ(host.Conductor().book.GetBookPath(), next);
  }
}

// An EPUB is shown as one page written in a folder of its own, which goes when the
// next book has opened.
TEST(ConductorPlayback, EpubOpensAsOnePageAndItsFolderGoesWithIt) {
  ziptest::TempFolder folder;
  const std::wstring epub = epubtest::WriteArchive(folder, epubtest::Epub2Entries());
  ConductorHost host;
  ASSERT_EQ(host.Open(epub), 0);
  ASSERT_TRUE(host.WaitFor([&] { return host.View().GetHighlight().kind == CViewHighlight::kRange; }));
  host.Settle();
  EXPECT_TRUE(HasCommand(host.Commands(), CC_OPEN_EPUB));
  const std::wstring page = host.View().GetTemporaryPage();
  ASSERT_FALSE(page.empty());
  const std::filesystem::path pageFolder = std::filesystem::path(ToNarrow(page)).parent_path();
  ASSERT_EQ(host.EngineCommand([](CConductorFaces c) { return c.navigation.NextItem(); }), 0);
  host.Settle();

  tgtest::TempFolder other;
  WriteFile(other, "next.html", HtmlPage());
  ASSERT_EQ(host.Open(ToWide(other.Path().string() + "/next.html")), 0);
  host.Settle();
  EXPECT_FALSE(std::filesystem::exists(ToNarrow(page)));
  EXPECT_FALSE(std::filesystem::exists(pageFolder));
}

// A large publication takes seconds to unpack and join: its page is written while the
// view's thread goes on. The open returns with the empty page shown, and the book's page
// follows once written.
TEST(ConductorPlayback, EpubPageIsWrittenWhileTheViewsThreadGoesOn) {
  ziptest::TempFolder folder;
  const std::wstring epub = epubtest::WriteArchive(folder, epubtest::Epub2Entries());
  ConductorHost host;
  std::wstring pageAtReturn = L"none yet";
  ASSERT_EQ(host.OpenWith(
                [&] {
                  const int result = host.Wrapper().OpenBook(epub, 0);
                  pageAtReturn = host.View().GetTemporaryPage();
                  return result;
                },
                std::chrono::seconds(10)),
            0);
  EXPECT_EQ(pageAtReturn, L"");
  ASSERT_TRUE(host.WaitFor([&] { return host.View().GetHighlight().kind == CViewHighlight::kRange; }));
  EXPECT_FALSE(host.View().GetTemporaryPage().empty());
}

// What goes wrong with a publication shows once its page is being written: that open
// fails, and nothing of it is left in the temporary folder; so does a writing abandoned
// for the next book, or for the end of the program.
TEST(ConductorPlayback, EpubWhosePageCannotBeWrittenFailsAndLeavesNothing) {
  ziptest::TempFolder folder;
  std::vector<ziptest::Entry> noPackage = epubtest::Epub2Entries();
  std::erase_if(noPackage, [](const ziptest::Entry& e) { return e.name == "OEBPS/content.opf"; });
  const std::wstring broken = epubtest::WriteArchive(folder, noPackage, "broken.epub");
  const std::wstring fine = epubtest::WriteArchive(folder, epubtest::Epub2Entries());
  tgtest::TempFolder other;
  WriteFile(other, "next.html", HtmlPage());
  const std::wstring html = ToWide(other.Path().string() + "/next.html");
  epubtest::PrivateTemp temp;
  auto ours = [&temp] {
    std::vector<std::string> names = temp.Contents();
    std::erase_if(names, [](const std::string& name) { return name.rfind("tg_epub_", 0) != 0; });
    return names;
  };
  {
    ConductorHost host;
    const int result = host.Open(broken);
    EXPECT_NE(result, 0);
    EXPECT_NE(result, -1) << "the open never ended";
    host.Settle();
    EXPECT_EQ(ours(), std::vector<std::string>{});
    // Another book opened right after: the page being written goes.
    host.OnGui([&] { EXPECT_EQ(host.Conductor().book.OpenBookSync(fine, 0), 0); });
    EXPECT_EQ(host.Open(html), 0);
    host.Settle();
    // The program ends while a page is written.
    host.OnGui([&] { EXPECT_EQ(host.Conductor().book.OpenBookSync(fine, 0), 0); });
  }
  EXPECT_EQ(ours(), std::vector<std::string>{});
}

}  // namespace
