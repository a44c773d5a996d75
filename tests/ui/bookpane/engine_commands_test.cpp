// The commands the hotkeys, the next-volume offer and the reader's own moves give the engine
// thread and the wrapper, through the real wrapper window and engine thread, each checked by
// where reading lands or what the wrapper answers.

#include <gtest/gtest.h>

#include "engine/conductor/conductor_report.h"
#include "engine/formats/daisy/format_daisy.h"
#include "engine/formats/daisy3/format_niso.h"
#include "tests/engine/formats/niso_test_book.h"
#include "tests/ui/bookpane/engine_bridge_host.h"

namespace {

using bookpanetest::DaisyBook;
using bookpanetest::EngineHost;
using bookpanetest::PumpUntil;
using bookpanetest::Recorder;

// Every phrase of the book lasts four seconds: a section is twelve.
constexpr double kClip = 4.0;

struct OpenedBook {
  explicit OpenedBook(const std::string& title) : book(title, kClip) {
    Recorder loaded({ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE});
    if (host.started && host.wrapper.OpenBook(book.ncc) == 0)
      opened =
          PumpUntil([&] { return loaded.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) > 0; }, std::chrono::seconds(30));
  }
  bool Idle() {
    return !host.thread->IsBusy() && !host.Conductor().engine.IsCommandPending() && !host.Conductor().media.IsPlaying();
  }
  bool Lands(const std::string& id) {
    return PumpUntil([&] { return Idle() && host.CurrentHighlight() == id; }, std::chrono::seconds(20));
  }

  DaisyBook book;
  EngineHost host;
  bool opened = false;
};

// Ctrl+F8 and Ctrl+F7: ten seconds of the book's playing time on or back, across sections.
TEST(EngineCommands, TenSecondJumpsMoveByThePlayingTime) {
  OpenedBook opened("Zehn");
  ASSERT_TRUE(opened.opened);
  ASSERT_TRUE(opened.Lands("c1a"));
  struct Jump {
    bool back;
    const char* lands;  // phrase n of section s starts at ((s - 1) * 3 + n - 1) * 4 seconds
  };
  const Jump jumps[] = {{false, "c1c"}, {false, "c2c"}, {true, "c1c"}, {false, "c2c"}, {false, "c3b"}};
  for (const Jump& jump : jumps) {
    ASSERT_TRUE(opened.Lands(opened.host.CurrentHighlight()));
    // The hotkey reaches the wrapper through the router.
    CMessageRouter::GetRouter().RouteMessage(ZEP_DO_BRIOWRAPPER_NAVIGATE_10SEC, jump.back ? 1 : 0, 0);
    EXPECT_TRUE(opened.Lands(jump.lands))
        << (jump.back ? "back" : "on") << " to " << jump.lands << ", at " << opened.host.CurrentHighlight();
  }
}

// The jump counts from where the reading is even while the players are busy (their lock
// taken): the wrapper asks for the time without waiting for the engine.
TEST(EngineCommands, TenSecondJumpWhileThePlayersAreBusyCountsFromThePlace) {
  OpenedBook opened("Eile");
  ASSERT_TRUE(opened.opened);
  EngineHost& host = opened.host;
  ASSERT_TRUE(opened.Lands("c1a"));
  ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, EC_NEXT_HEADING), 1);
  ASSERT_TRUE(opened.Lands("c2a"));
  ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, EC_NEXT_ITEM), 1);
  ASSERT_TRUE(opened.Lands("c2b"));
  // The second phrase of the second section: 12 s for the first section, 4 s into this one.
  ASSERT_NEAR(host.Conductor().state.GetElapsedTime(), 16.0, 0.02);
  {
    CSemaphoreLock busy(host.Conductor().engine.GetMediaLock(), win::INFINITE);
    ASSERT_TRUE(busy.IsHeld());
    CMessageRouter::GetRouter().RouteMessage(ZEP_DO_BRIOWRAPPER_NAVIGATE_10SEC, 0, 0);
  }
  // 26 s is the first phrase of the third section.
  EXPECT_TRUE(opened.Lands("c3a")) << "at " << opened.host.CurrentHighlight();
}

// Play pressed while the engine still finishes a command (the stop a change of voice
// asks for) is kept and starts once the engine is free, as a held move is; a stop asked
// for meanwhile drops it.
TEST(EngineCommands, PlayAskedForWhileTheEngineIsBusyStartsOnceItIsFree) {
  OpenedBook opened("Warten");
  ASSERT_TRUE(opened.opened);
  EngineHost& host = opened.host;
  ASSERT_TRUE(opened.Lands("c1a"));
  for (const bool stoppedMeanwhile : {true, false}) {
    SCOPED_TRACE(stoppedMeanwhile ? "stopped meanwhile" : "kept");
    ASSERT_TRUE(host.thread->TryTakeBusy());
    host.wrapper.PlayPause();
    if (stoppedMeanwhile) host.wrapper.Stop();
    host.thread->SetBusy(false);
    // Either way a command goes through after: the play, or a move asked for now.
    if (stoppedMeanwhile) {
      ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, EC_NEXT_ITEM), 1);
      ASSERT_TRUE(opened.Lands("c1b"));
      EXPECT_FALSE(host.Conductor().media.IsPlaying());
    } else {
      EXPECT_TRUE(PumpUntil([&] { return host.Conductor().media.IsPlaying(); }, std::chrono::seconds(20)));
    }
  }
  host.wrapper.StopAndWait();
}

// Play with a link target starts there; a content id and a re-synchronisation reach the
// text element they name.
TEST(EngineCommands, PlayFromATargetAndContentIdsReachTheirElement) {
  OpenedBook opened("Ziel");
  ASSERT_TRUE(opened.opened);
  EngineHost& host = opened.host;
  ASSERT_TRUE(opened.Lands("c1a"));
  // Ids in SMIL files not read yet are found through the map the SMIL thread makes.
  ASSERT_NE(host.Conductor().book.GetFormat(), nullptr);
  ASSERT_EQ(host.Conductor().book.GetFormat()->GetFormatKind(), BFK_DAISY);
  auto* daisy = static_cast<CFormatDAISY*>(host.Conductor().book.GetFormat());
  ASSERT_TRUE(PumpUntil([&] { return !daisy->FindSmilForReference(L"c3b").empty(); }));

  for (const auto& [code, id] : {std::pair{EC_CONTENT_ID, "c2c"}, std::pair{EC_RESYNC_CONTENT_ID, "c3b"}}) {
    const std::wstring text = ToWide(id);
    ASSERT_TRUE(opened.Idle());
    ASSERT_EQ(host.wrapper.PostEngineCommand(&text, code), 1);
    EXPECT_TRUE(opened.Lands(id)) << code << " landed on " << host.CurrentHighlight();
  }

  ASSERT_TRUE(host.thread->PostEngineCommand(EC_PLAY, {}, reinterpret_cast<win::LPARAM>(new std::wstring(L"c2a"))));
  ASSERT_TRUE(PumpUntil([&] { return !host.HighlightedIds().empty() && host.HighlightedIds().back() == "c2a"; }))
      << host.CurrentHighlight();
  host.wrapper.StopAndWait();
}

// The next volume names where to start and what kind of place that is, as the DAISY book
// reports it.
TEST(EngineCommands, AnotherVolumeOpensAtThePlaceOfTheKindReported) {
  OpenedBook opened("Band");
  ASSERT_TRUE(opened.opened);
  EngineHost& host = opened.host;
  ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, EC_GO_TO_LAST), 1);
  ASSERT_TRUE(opened.Lands("c3c"));
  std::wstring lastPlace;
  ASSERT_TRUE(PumpUntil([&] { return !(lastPlace = host.wrapper.GetCurrentPosition()).empty(); }));

  struct Case {
    std::wstring value;
    std::wstring kind;
    const char* lands;
  };
  const Case cases[] = {{L"h2", L"top", "c2a"},
                        {lastPlace, L"abspos", "c3c"},
                        {L"h2", L"last", "c2c"},
                        {L"ncc.html#h3", L"reference", "c3a"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(opened.Lands(host.CurrentHighlight()));
    Recorder loaded({ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE, ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL});
    ASSERT_EQ(host.wrapper.OpenNextVolume(opened.book.ncc, c.value, c.kind), 0);
    ASSERT_TRUE(PumpUntil([&] { return !loaded.notices.empty() && !host.wrapper.IsOpenInProgress(); },
                          std::chrono::seconds(30)));
    EXPECT_EQ(loaded.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL), 0) << ToNarrow(c.kind);
    EXPECT_TRUE(opened.Lands(c.lands)) << ToNarrow(c.kind) << " landed on " << host.CurrentHighlight();
  }
}

// The volume questions the volume dialogs ask the wrapper, and picture and link cues.
TEST(EngineCommands, VolumesAreAnsweredAndCuesFollowTheLinkSoundSetting) {
  EngineHost host;
  ASSERT_TRUE(host.started);
  CMessageRouter& router = CMessageRouter::GetRouter();
  router.RouteMessage(ZEP_ON_BRIOWRAPPER_MASTERVOLUME, 40, 0);
  router.RouteMessage(ZEP_ON_BRIOWRAPPER_TTSVOLUME, 70, 0);
  EXPECT_EQ(router.RouteMessage(ZEP_GET_BRIOWRAPPER_MASTERVOLUME, 0, 0), 40);
  EXPECT_EQ(router.RouteMessage(ZEP_GET_BRIOWRAPPER_TTSVOLUME, 0, 0), 70);

  std::vector<std::wstring> played;
  host.wrapper.playCueSound = [&](const std::wstring& path) { played.push_back(path); };
  host.wrapper.SetCueSounds(L"/sounds/image.wav", L"/sounds/hyperlink.wav");
  const auto report = [&](int kind, const wchar_t* second, const wchar_t* third) {
    CConductorReport sent{kind, L"id", second, third, L""};
    win::SendMessageW(host.wrapper.GetSafeHwnd(), ZEP_CONDUCTOR_REPORT, reinterpret_cast<win::WPARAM>(&sent), 0);
  };
  struct Case {
    bool sounds;
    bool muted;
    std::vector<std::wstring> heard;
  };
  const Case cases[] = {{true, false, {L"/sounds/image.wav", L"/sounds/hyperlink.wav", L"/sounds/image.wav"}},
                        {false, false, {}},
                        {true, true, {}}};
  for (const Case& c : cases) {
    played.clear();
    host.wrapper.SetLinkSounds(c.sounds);
    host.wrapper.SetMuted(c.muted);
    report(CRK_NAV_ITEM_REACHED, L"navitem", L"svg");
    report(CRK_NAV_ITEM_REACHED, L"navitem", L"a");
    report(0, L"svg", L"");
    report(0, L"text", L"");
    EXPECT_EQ(played, c.heard) << "sounds " << c.sounds << ", muted " << c.muted;
  }
}

// A DAISY 3 book gets the map of the ids its SMIL files point to, by the files' names as
// the package lists them (one of them named in another case on disk).
TEST(EngineCommands, ADaisy3BookGetsItsSmilIdMap) {
  nisotest::Book book;
  EngineHost host;
  ASSERT_TRUE(host.started);
  Recorder loaded({ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE});
  ASSERT_EQ(host.wrapper.OpenBook(book.Path("book.opf")), 0);
  ASSERT_TRUE(
      PumpUntil([&] { return loaded.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) > 0; }, std::chrono::seconds(30)));
  ASSERT_NE(host.Conductor().book.GetFormat(), nullptr);
  ASSERT_EQ(host.Conductor().book.GetFormat()->GetFormatKind(), BFK_NISO);
  auto* niso = static_cast<CFormatNISO*>(host.Conductor().book.GetFormat());
  EXPECT_TRUE(PumpUntil([&] { return niso->FindSmilFileById(L"p4") == L"s3.smil"; }))
      << ToNarrow(niso->FindSmilFileById(L"p4"));
  EXPECT_EQ(niso->FindSmilFileById(L"p3"), L"s2.smil");
}

}  // namespace
