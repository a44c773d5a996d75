// Where reading stops and starts again: moves right after a pause, the position read while
// the engine is still settling, and a book reopened (also by a new engine) at the phrase
// it was left at.

#include <gtest/gtest.h>

#include <map>

#include "tests/engine/formats/epub_test_book.h"
#include "tests/engine/formats/niso_test_book.h"
#include "tests/ui/bookpane/engine_bridge_host.h"
#include "ui/bookpane/brio_wrapper.h"
#include "ui/bookpane/reading_position_store.h"

namespace {

using bookpanetest::DaisyBook;
using bookpanetest::EngineHost;
using bookpanetest::PumpUntil;
using bookpanetest::Recorder;

// The library's part: one position per book path, and what identifier it was asked with.
class MemoryPositionStore : public CReadingPositionStore {
 public:
  bool FindPosition(const std::wstring& path, const std::wstring& identifier, std::wstring* position,
                    std::wstring* timeInBook) override {
    askedIdentifiers.push_back(identifier);
    const auto found = positions.find(path);
    if (found == positions.end()) return false;
    *position = found->second;
    timeInBook->clear();
    return true;
  }
  void AddRecentBook(const BookSummary&, const std::wstring&) override {}
  void SavePosition(const std::wstring& path, const std::wstring& identifier, const std::wstring& position) override {
    positions[path] = position;
    savedIdentifiers.push_back(identifier);
  }

  std::map<std::wstring, std::wstring> positions;
  std::vector<std::wstring> askedIdentifiers;
  std::vector<std::wstring> savedIdentifiers;
};

std::vector<unsigned int> Notices() { return {ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE, ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL}; }

bool OpenAndSettle(EngineHost& host, Recorder& recorder, const std::wstring& path) {
  const int before = recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE);
  if (host.wrapper.OpenBook(path) != 0) return false;
  return PumpUntil([&] { return recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) > before; }) &&
         PumpUntil([&] { return !host.wrapper.IsOpenInProgress() && !host.thread->IsBusy(); });
}

bool Idle(EngineHost& host) {
  return PumpUntil([&] { return !host.thread->IsBusy() && !host.Conductor().engine.IsCommandPending(); });
}

// Plays until the given phrase is reached, then pauses the way the pane's key does.
bool PlayThenPauseAt(EngineHost& host, const std::string& phrase) {
  host.wrapper.Play();
  if (!PumpUntil([&] { return host.CurrentHighlight() == phrase; })) return false;
  host.wrapper.Stop();
  return PumpUntil([&] { return !host.Conductor().media.IsPlaying(); });
}

TEST(EngineBridgeResume, MovesRightAfterAPauseAreTakenAndLand) {
  // Long clips: the pause comes while a phrase still sounds.
  DaisyBook book("Пауза", 1.0);
  EngineHost host;
  ASSERT_TRUE(host.started);
  Recorder recorder(Notices());
  ASSERT_TRUE(OpenAndSettle(host, recorder, book.ncc));

  struct Move {
    int code;
    std::string lands;
  };
  const Move moves[] = {{EC_NEXT_HEADING, "c2a"}, {EC_NEXT_PAGE, "c2b"}, {EC_NEXT_ITEM, "c1c"}};
  for (const Move& move : moves) {
    ASSERT_TRUE(Idle(host));
    ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, EC_GO_TO_TOP), 1);
    ASSERT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == "c1a"; }));
    ASSERT_TRUE(Idle(host));
    ASSERT_TRUE(PlayThenPauseAt(host, "c1b")) << move.code;
    // The engine has answered the pause: the next key press is taken at once.
    ASSERT_TRUE(PumpUntil([&] { return !host.thread->IsBusy(); }));
    EXPECT_EQ(host.wrapper.PostEngineCommand(nullptr, move.code), 1) << move.code;
    EXPECT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == move.lands; }))
        << "after command " << move.code << " the highlight is on " << host.CurrentHighlight();
    EXPECT_FALSE(host.Conductor().media.IsPlaying());
  }
}

TEST(EngineBridgeResume, ThePositionIsReadWhileTheEngineHoldsItsLock) {
  DaisyBook book("Место");
  EngineHost host;
  ASSERT_TRUE(host.started);
  Recorder recorder(Notices());
  ASSERT_TRUE(OpenAndSettle(host, recorder, book.ncc));
  ASSERT_TRUE(Idle(host));
  ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, EC_NEXT_HEADING), 1);
  ASSERT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == "c2a"; }));
  ASSERT_TRUE(Idle(host));
  const std::wstring position = host.wrapper.GetCurrentPosition();
  ASSERT_FALSE(position.empty());

  // The engine is busy with the book (a drain waiting for a player, a slow move): the
  // place where the reader is must still be known, at once.
  CConductorFaces conductor = host.Conductor();
  // The engine thread takes the lock for a moment after each of its messages to keep
  // the elapsed time: the test waits its turn rather than trying once.
  ASSERT_TRUE(conductor.engine.WaitForSynch(kSynchWaitMs));
  const auto asked = std::chrono::steady_clock::now();
  const std::wstring whileHeld = host.wrapper.GetCurrentPosition();
  const auto answered = std::chrono::steady_clock::now();
  conductor.engine.ReleaseSynch();
  EXPECT_EQ(whileHeld, position);
  // Not a speed goal: the read must not sit out the engine's lock time-out.
  EXPECT_LT(answered - asked, std::chrono::milliseconds(kSynchWaitMs / 2));
}

// The engine thread writes the playing times of a DAISY 3 book's SMIL files as it loads
// them; what the pane shows of the book is read from the copy the engine made at the open.
TEST(EngineBridgeResume, TheBookSummaryIsRightWhileTheEngineWorks) {
  tgtest::TempFolder folder;
  for (const auto& [name, bytes] : nisotest::BookFiles()) folder.Write("Книга/" + name, bytes);
  EngineHost host;
  ASSERT_TRUE(host.started);
  Recorder recorder(Notices());
  ASSERT_TRUE(OpenAndSettle(host, recorder, folder.File("Книга/book.opf")));
  const auto check = [&](const char* when) {
    BookSummary summary;
    ASSERT_TRUE(host.wrapper.GetBookSummary(&summary)) << when;
    EXPECT_EQ(summary.title, L"Test Book") << when;
    EXPECT_EQ(summary.identifier, L"uid-123") << when;
    EXPECT_DOUBLE_EQ(summary.totalTime, 19.0) << when;
    EXPECT_EQ(summary.length, L"0:00.19") << when;
  };
  check("after the open");

  // Moves through every SMIL file make the engine load them while the summary is read.
  for (int code : {EC_NEXT_HEADING, EC_NEXT_HEADING, EC_PREV_HEADING, EC_NEXT_HEADING}) {
    ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, code), 1) << code;
    while (host.thread->IsBusy() || host.Conductor().engine.IsCommandPending()) {
      check("while the engine moves");
      bookpanetest::Pump(std::chrono::milliseconds(1));
    }
  }
  ASSERT_TRUE(Idle(host));

  CConductorFaces conductor = host.Conductor();
  // The engine thread takes the lock for a moment after each of its messages to keep
  // the elapsed time: the test waits its turn rather than trying once.
  ASSERT_TRUE(conductor.engine.WaitForSynch(kSynchWaitMs));
  const auto asked = std::chrono::steady_clock::now();
  check("while the engine holds its lock");
  const auto answered = std::chrono::steady_clock::now();
  conductor.engine.ReleaseSynch();
  // Not a speed goal: the read must not sit out the engine's lock time-out.
  EXPECT_LT(answered - asked, std::chrono::milliseconds(kSynchWaitMs / 2));
}

TEST(EngineBridgeResume, AReopenedBookStartsWhereItWasLeft) {
  DaisyBook book("Закладка", 0.5);
  MemoryPositionStore store;
  std::wstring stored;
  std::string left;
  {
    EngineHost host;
    ASSERT_TRUE(host.started);
    host.wrapper.SetPositionStore(&store);
    Recorder recorder(Notices());
    ASSERT_TRUE(OpenAndSettle(host, recorder, book.ncc));
    // The identifier is known before the start position is looked up.
    ASSERT_FALSE(store.askedIdentifiers.empty());
    EXPECT_EQ(store.askedIdentifiers.back(), L"id-Закладка");
    ASSERT_TRUE(Idle(host));
    ASSERT_TRUE(PlayThenPauseAt(host, "c2b"));
    ASSERT_TRUE(Idle(host));
    left = host.CurrentHighlight();

    // Reopened in the same engine, the way the pane opens a book again.
    host.wrapper.SaveReadingPosition();
    ASSERT_EQ(store.positions.count(book.ncc), 1u);
    stored = store.positions[book.ncc];
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(store.savedIdentifiers.back(), L"id-Закладка");
    ASSERT_TRUE(OpenAndSettle(host, recorder, book.ncc));
    EXPECT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == left; }))
        << "reopened at " << host.CurrentHighlight();
    EXPECT_EQ(host.wrapper.GetCurrentPosition(), stored);
  }
  // And after the program started again.
  EngineHost host;
  ASSERT_TRUE(host.started);
  host.wrapper.SetPositionStore(&store);
  Recorder recorder(Notices());
  ASSERT_TRUE(OpenAndSettle(host, recorder, book.ncc));
  EXPECT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == left; })) << "restarted at " << host.CurrentHighlight();
  EXPECT_EQ(host.wrapper.GetCurrentPosition(), stored);
}

namespace formats {

using bookpanetest::Pump;

struct Kind {
  const char* name;
  std::function<std::wstring(tgtest::TempFolder&)> write;
};

std::string Html(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
         "<title>Страница</title></head><body>" +
         body + "</body></html>\n";
}

const std::string kSentences =
    "<h1>Глава</h1><p>First sentence here. Second sentence there.</p>"
    "<p>Third sentence now. Fourth sentence last.</p>";

const Kind kKinds[] = {
    {"daisy3",
     [](tgtest::TempFolder& folder) {
       for (const auto& [name, bytes] : nisotest::BookFiles()) folder.Write("Книга/" + name, bytes);
       return folder.File("Книга/book.opf");
     }},
    {"text",
     [](tgtest::TempFolder& folder) {
       return folder.Write("Тексты/заметки.txt",
                           "First sentence here. Second sentence there.\n\n"
                           "Third sentence now. Fourth sentence last.\n");
     }},
    {"html", [](tgtest::TempFolder& folder) { return folder.Write("Страницы/page.html", Html(kSentences)); }},
    {"epub",
     [](tgtest::TempFolder& folder) {
       std::filesystem::create_directories(folder.Path() / "Книги");
       ziptest::Write(folder.Path() / "Книги" / "два.epub", epubtest::Epub2Entries());
       return folder.File("Книги/два.epub");
     }},
};

bool SameHighlight(const CViewHighlight& a, const CViewHighlight& b) {
  return a.kind == b.kind && a.elementId == b.elementId && a.start == b.start && a.end == b.end;
}

std::string Describe(const CViewHighlight& h) {
  return std::to_string(h.kind) + ":" + h.elementId + ":" + std::to_string(h.start) + "-" + std::to_string(h.end);
}

class EveryFormat : public testing::TestWithParam<Kind> {};

TEST_P(EveryFormat, AReopenedBookGoesBackToThePhraseItWasLeftAt) {
  tgtest::TempFolder folder;
  const std::wstring path = GetParam().write(folder);
  MemoryPositionStore store;
  CViewHighlight left;
  std::wstring stored;
  {
    EngineHost host;
    ASSERT_TRUE(host.started);
    host.wrapper.SetPositionStore(&store);
    Recorder recorder(Notices());
    ASSERT_TRUE(OpenAndSettle(host, recorder, path));
    ASSERT_TRUE(PumpUntil([&] { return host.view.GetHighlight().kind != CViewHighlight::kNone; }));
    for (int step = 0; step < 2; ++step) {
      ASSERT_TRUE(Idle(host));
      const CViewHighlight before = host.view.GetHighlight();
      ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, EC_NEXT_ITEM), 1);
      ASSERT_TRUE(PumpUntil([&] { return !SameHighlight(host.view.GetHighlight(), before); }));
    }
    ASSERT_TRUE(Idle(host));
    Pump(std::chrono::milliseconds(100));
    left = host.view.GetHighlight();
    host.wrapper.SaveReadingPosition();
    stored = store.positions[path];
    ASSERT_FALSE(stored.empty());
  }
  EngineHost host;
  ASSERT_TRUE(host.started);
  host.wrapper.SetPositionStore(&store);
  Recorder recorder(Notices());
  ASSERT_TRUE(OpenAndSettle(host, recorder, path));
  EXPECT_TRUE(PumpUntil([&] { return SameHighlight(host.view.GetHighlight(), left); }))
      << "left at " << Describe(left) << ", reopened at " << Describe(host.view.GetHighlight());
  ASSERT_TRUE(Idle(host));
  EXPECT_EQ(host.wrapper.GetCurrentPosition(), stored);
}

INSTANTIATE_TEST_SUITE_P(Readers, EveryFormat, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace formats

}  // namespace
