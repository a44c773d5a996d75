// The engine bridge end to end: a DAISY 2.02 book opened through the wrapper, played on
// the null audio device and moved through, checked by the wrapper's notifications and the
// view's highlights.

#include <gtest/gtest.h>

#include "engine/media/tts_facade.h"
#include "tests/ui/bookpane/engine_bridge_host.h"

namespace {

using bookpanetest::DaisyBook;
using bookpanetest::EngineHost;
using bookpanetest::PumpUntil;
using bookpanetest::Recorder;

std::vector<unsigned int> Notices() {
  return {ZEP_ON_BRIOWRAPPER_BOOKLOADED, ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE, ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL,
          ZEP_ON_BRIOWRAPPER_PLAY, ZEP_ON_BRIOWRAPPER_PAUSE};
}

TEST(EngineBridge, OpensPlaysAndMovesThroughADaisyBook) {
  DaisyBook book("Один");
  EngineHost host;
  ASSERT_TRUE(host.created);
  ASSERT_TRUE(host.started);
  Recorder recorder(Notices());

  ASSERT_EQ(host.wrapper.OpenBook(book.ncc), 0);
  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) > 0; }));
  EXPECT_EQ(recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL), 0);
  EXPECT_EQ(host.wrapper.GetFormatKind(), BFK_DAISY);
  EXPECT_EQ(host.wrapper.GetBookTitle(), L"Один");
  // The path is kept as it was written.
  EXPECT_EQ(host.wrapper.GetBookPath(), book.ncc);
  ASSERT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == "c1a"; }));

  // Playing: the clips end in order and the highlight follows them.
  host.wrapper.Play();
  ASSERT_TRUE(PumpUntil([&] { return host.HighlightedIds().size() >= 4; }));
  const std::vector<std::string> played = host.HighlightedIds();
  const std::vector<std::string> order = {"c1a", "c1b", "c1c", "c2a", "c2b", "c2c", "c3a", "c3b", "c3c"};
  ASSERT_LE(played.size(), order.size());
  EXPECT_TRUE(std::equal(played.begin(), played.end(), order.begin()));
  EXPECT_GE(recorder.Count(ZEP_ON_BRIOWRAPPER_PLAY), 1);

  host.wrapper.StopAndWait();
  ASSERT_TRUE(PumpUntil([&] { return !host.Conductor().media.IsPlaying() && !host.thread->IsBusy(); }));

  // Moves by heading and page, as the book window posts them.
  struct Move {
    int code;
    std::string highlight;
  };
  const Move moves[] = {{EC_GO_TO_TOP, "c1a"}, {EC_NEXT_HEADING, "c2a"}, {EC_NEXT_PAGE, "c2b"},
                        {EC_NEXT_PAGE, "c3b"}, {EC_PREV_PAGE, "c2b"},    {EC_NEXT_HEADING, "c3a"}};
  for (const Move& move : moves) {
    ASSERT_TRUE(PumpUntil([&] { return !host.thread->IsBusy() && !host.Conductor().engine.IsCommandPending(); }));
    ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, move.code), 1) << move.code;
    EXPECT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == move.highlight; }))
        << "after command " << move.code << " the highlight is on " << host.CurrentHighlight();
  }
  // Every position reached went into the history.
  EXPECT_GE(host.wrapper.GetHistory().GetEntries().size(), 3u);
}

// A search hit or list entry chosen while the engine is still busy is kept, not dropped,
// and goes out once the engine is free, even when no result message follows.
TEST(EngineBridge, AChosenPlaceWaitsForABusyEngineAndIsThenReached) {
  DaisyBook book("Warten");
  EngineHost host;
  ASSERT_TRUE(host.started);
  Recorder recorder(Notices());
  ASSERT_EQ(host.wrapper.OpenBook(book.ncc), 0);
  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) > 0; }));
  CConductorFaces conductor = host.Conductor();
  auto idle = [&] { return !host.thread->IsBusy() && !conductor.engine.IsCommandPending(); };

  // The place of the last heading, then back to the top.
  ASSERT_TRUE(PumpUntil(idle));
  ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, EC_GO_TO_LAST), 1);
  ASSERT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == "c3c"; }));
  std::wstring place;
  ASSERT_TRUE(PumpUntil([&] { return idle() && !(place = host.wrapper.GetCurrentPosition()).empty(); }));
  ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, EC_GO_TO_TOP), 1);
  ASSERT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == "c1a" && idle(); }));

  conductor.engine.SetCommandPending(true);
  CZEPNavigationItemInfo item;
  item.m_nKind = CZEPNavigationItemInfo::kGoToPosition;
  item.m_strFirstText = place;
  win::SendMessageW(host.wrapper.GetSafeHwnd(), ZEP_MATERIALVIEW_NAVIGATIONCMD, reinterpret_cast<win::WPARAM>(&item),
                    0);
  EXPECT_TRUE(item.m_bHandled);
  EXPECT_FALSE(PumpUntil([&] { return host.CurrentHighlight() != "c1a"; }, std::chrono::milliseconds(300)));
  conductor.engine.SetCommandPending(false);
  EXPECT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == "c3c"; })) << host.CurrentHighlight();
}

TEST(EngineBridge, MissingBookFailsAndASecondOpenWaitsForTheFirst) {
  DaisyBook first("First");
  DaisyBook second("Second");
  EngineHost host;
  ASSERT_TRUE(host.started);
  Recorder recorder(Notices());

  EXPECT_EQ(host.wrapper.OpenBook(first.folder.File("missing/ncc.html")), 1);
  EXPECT_EQ(recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL), 1);
  EXPECT_FALSE(host.wrapper.IsOpenInProgress());

  ASSERT_EQ(host.wrapper.OpenBook(first.ncc), 0);
  ASSERT_TRUE(host.wrapper.IsOpenInProgress());
  // Asked while the engine still reads the first: queued, and opened after it.
  EXPECT_EQ(host.wrapper.OpenBook(second.ncc), 0);
  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOADED) >= 2; }));
  ASSERT_TRUE(PumpUntil([&] { return !host.wrapper.IsOpenInProgress(); }));
  EXPECT_EQ(host.wrapper.GetBookTitle(), L"Second");
  EXPECT_EQ(host.wrapper.GetBookPath(), second.ncc);
  EXPECT_EQ(recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL), 1);
}

}  // namespace

// A window that keeps the play-command records it is sent, as the main window would hear them.
std::vector<int>& MainWindowCommands() {
  static std::vector<int> commands;
  return commands;
}

win::LRESULT MainWindowProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  if (message == ZEP_MATERIALVIEW_AUDIOPLAYBACKCMD && wParam)
    MainWindowCommands().push_back(reinterpret_cast<const CZEPAudioPlaybackItemInfo*>(wParam)->m_nCommand);
  return win::DefWindowProcW(hwnd, message, wParam, lParam);
}

// The voice page's Test button is heard as the reading would be: its speed, pitch and
// volume (the voice's share of the master volume) go with the test sentence.
TEST(EngineBridge, TheVoiceTestSpeaksAtTheReadingsSpeedPitchAndVolume) {
  EngineHost host(2);
  ASSERT_TRUE(host.created);
  ASSERT_TRUE(host.started);
  ASSERT_NE(host.wrapper.GetConductor(), nullptr);
  CConductorFaces conductor = host.Conductor();
  ASSERT_NE(conductor.media.GetTTS(), nullptr);
  struct Case {
    int speed, pitch, volume, master, heard;
  };
  const Case cases[] = {{3, 120, 80, 50, 40}, {-5, 90, 100, 100, 100}, {0, 113, 60, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    conductor.settings.SetTtsSpeed(c.speed);
    conductor.settings.SetTtsPitch(c.pitch);
    conductor.settings.SetTtsVolume(c.volume);
    conductor.settings.SetMasterVolume(c.master);
    host.wrapper.SpeakTestText(L"Проба");
    CTTSSAPI5& voice = conductor.media.GetTTS()->Sapi5();
    EXPECT_TRUE(
        PumpUntil([&] { return voice.m_rate == c.speed && voice.m_pitch == c.pitch && voice.m_volume == c.heard; }));
  }
}

TEST(EngineBridge, ALinkTheViewCannotFollowWhilePlayingIsToldToTheMainWindow) {
  win::WNDCLASSW windowClass{};
  windowClass.lpszClassName = L"TgTestMainWindow";
  windowClass.lpfnWndProc = &MainWindowProc;
  win::RegisterClassW(&windowClass);
  const win::HWND main =
      win::CreateWindowExW(0, L"TgTestMainWindow", L"", win::WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr);
  ASSERT_NE(main, nullptr);

  DaisyBook book("Verweis", 0.5);
  EngineHost host;
  ASSERT_TRUE(host.started);
  host.wrapper.SetMainWindowLookup([main] { return main; });
  Recorder recorder(Notices());
  ASSERT_EQ(host.wrapper.OpenBook(book.ncc), 0);
  ASSERT_TRUE(PumpUntil([&] { return recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) > 0; }));

  // A DAISY 2.02 book has no page of its own in the view: its links are not followed there.
  const std::wstring link = L"Anmerkung\n#nirgends";
  auto followInView = [&] {
    win::SendMessageW(host.wrapper.GetSafeHwnd(), ZEP_CONDUCTOR_INTERTHREADCOMMAND, CC_FOLLOW_LINK_IN_VIEW,
                      reinterpret_cast<win::LPARAM>(link.c_str()));
  };
  MainWindowCommands().clear();
  followInView();
  EXPECT_TRUE(MainWindowCommands().empty()) << "paused: nothing to tell";

  host.wrapper.Play();
  ASSERT_TRUE(PumpUntil([&] { return host.Conductor().media.IsPlaying(); }));
  followInView();
  EXPECT_EQ(MainWindowCommands(), std::vector<int>{15});
  win::DestroyWindow(main);
}
