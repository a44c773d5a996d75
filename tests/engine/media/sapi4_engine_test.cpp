/*
 * Drives CTTSSAPI4 against a fake speech service. The test and the engine share one state object:
 * Speak leaves the text and settings there, and Raise sends reports back as the service would.
 * Those reports are queued and reach the owner only when its messages are pumped, which is why the
 * tests look at the records before and after pumping. Much of the checking is about reports that
 * arrive for a text no longer being spoken.
 */
#include "engine/media/sapi4_engine.h"

#include <gtest/gtest.h>

#include "platform/speech/guid.h"
#include "platform/xml/utf8.h"
#include "speech_fake_service.h"
#include "speech_test_owner.h"

namespace {

using speech::ServiceEventKind;

// Three voices in two modules. The module acts as the engine, so anna and bert share an engine
// GUID and cora has another.
std::shared_ptr<FakeServiceState> TwoModules() {
  auto state = std::make_shared<FakeServiceState>();
  state->voices = {{"alpha", "anna", "en", ""}, {"alpha", "bert", "de", ""}, {"beta", "cora", "fr", ""}};
  return state;
}

class Sapi4EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = TwoModules();
    engine_ = std::make_unique<CTTSSAPI4>(FakeServiceFactory(state_));
    ASSERT_EQ(engine_->EnumVoices(owner_.hwnd()), 0);
  }

  // Members are destroyed from last to first, so the engine goes before the owner window it
  // reports to.
  ScratchUserFolder folder_;
  SpeechTestOwner owner_;
  std::shared_ptr<FakeServiceState> state_;
  std::unique_ptr<CTTSSAPI4> engine_;
};

TEST_F(Sapi4EngineTest, ModesAreListedWithTheirEngine) {
  ASSERT_TRUE(engine_->IsAvailable());
  const auto& voices = engine_->GetVoices();
  ASSERT_EQ(voices.size(), 3u);
  EXPECT_EQ(voices[0].m_name, L"anna");
  EXPECT_EQ(voices[0].m_engineKind, 1);
  EXPECT_EQ(voices[2].m_tokenIndex, 2);
  EXPECT_EQ(voices[0].m_engineGuid, voices[1].m_engineGuid);
  EXPECT_NE(voices[0].m_engineGuid, voices[2].m_engineGuid);
  EXPECT_NE(voices[0].m_modeGuid, voices[1].m_modeGuid);
  // Three voices have the indexes 0 to 2, so 3 is the first one refused.
  EXPECT_EQ(engine_->SelectVoice(3), 1);
  EXPECT_EQ(engine_->SelectVoice(2), 0);
}

TEST_F(Sapi4EngineTest, WordProgressRunsToTheNextSpace) {
  struct Case {
    uint32_t byteOffset;
    int start, length;
    std::wstring word;
  };
  // Offsets are in bytes at two per character: 16 is character 8, where "fox" starts. 22 is
  // character 11, the end of the text, and gives an empty word.
  const Case cases[] = {{0, 0, 1, L"A"}, {4, 2, 5, L"quick"}, {16, 8, 3, L"fox"}, {22, 11, 0, L""}};
  ASSERT_EQ(engine_->Speak(L"A quick\u00a0fox"), 0);
  // The no-break space is replaced by a plain one, character for character, so positions still fit
  // the caller's text and the word search finds its end.
  EXPECT_EQ(state_->spoken.back(), L"A quick fox");
  engine_->OnTextStarted();
  for (const auto& c : cases) {
    engine_->OnWordPosition(c.byteOffset);
    ASSERT_FALSE(owner_.records.empty());
    const auto& r = owner_.records.back();
    EXPECT_EQ(r.m_start, c.start);
    EXPECT_EQ(r.m_length, c.length);
    EXPECT_EQ(r.m_word, c.word);
  }
}

TEST_F(Sapi4EngineTest, ServiceReportsReachTheOwnerOnItsThread) {
  engine_->m_tag = 9;
  ASSERT_EQ(engine_->Speak(L"A quick fox"), 0);
  // WordMark counts in characters, unlike the byte offsets of OnWordPosition: 2 is the start of
  // "quick". Four reports give three records, as Begin makes none.
  state_->Raise({Report(ServiceEventKind::Begin), Report(ServiceEventKind::WordMark, 0),
                 Report(ServiceEventKind::WordMark, 2), Report(ServiceEventKind::End)});
  // Nothing is delivered on the service's thread.
  EXPECT_TRUE(owner_.records.empty());
  ASSERT_TRUE(owner_.PumpUntilEnds(1, 2000));
  ASSERT_EQ(owner_.records.size(), 3u);
  EXPECT_EQ(owner_.records[1].m_word, L"quick");
  EXPECT_EQ(owner_.records[2].m_start, -1);
  EXPECT_EQ(owner_.records[2].m_tag, 9);
}

TEST_F(Sapi4EngineTest, StopDuringSpeechSendsNoEnd) {
  ASSERT_EQ(engine_->Speak(L"A quick fox"), 0);
  state_->Raise({Report(ServiceEventKind::Begin), Report(ServiceEventKind::WordMark, 0)});
  owner_.Pump(20);
  EXPECT_EQ(engine_->Stop(), 0);
  // The service may go on reporting after a stop; neither the word nor the end may get through.
  state_->Raise({Report(ServiceEventKind::WordMark, 2), Report(ServiceEventKind::End)});
  owner_.Pump(50);
  EXPECT_EQ(owner_.records.size(), 1u);
  EXPECT_EQ(owner_.Ends(), 0);
}

// Reports of a text that were still waiting for the owner's thread when the next Speak
// or a Stop came are dropped: they would move the highlight on the new text or end it.
TEST_F(Sapi4EngineTest, ReportsQueuedBeforeSpeakOrStopAreDropped) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stop" : "speak");
    owner_.records.clear();
    ASSERT_EQ(engine_->Speak(L"A quick fox"), 0);
    state_->Raise({Report(ServiceEventKind::Begin), Report(ServiceEventKind::WordMark, 0),
                   Report(ServiceEventKind::WordMark, 2), Report(ServiceEventKind::End)});
    if (stop) {
      engine_->Stop();
    } else {
      // No reports are raised for this second text, so any record found below would have come from
      // the first.
      ASSERT_EQ(engine_->Speak(L"Something else entirely"), 0);
    }
    owner_.Pump(50);
    EXPECT_TRUE(owner_.records.empty());
    EXPECT_EQ(owner_.Ends(), 0);
  }
}

TEST_F(Sapi4EngineTest, ReportsTheServiceNumbersForAnEarlierTextAreDropped) {
  ASSERT_EQ(engine_->Speak(L"A quick fox"), 0);
  // The number the service gave to this text; each report carries one, and that is how late
  // reports are told apart.
  const int first = state_->lastMessage;
  ASSERT_EQ(engine_->Speak(L"Slow dog"), 0);
  const int second = state_->lastMessage;
  // The first text's cancel and end arrive late, after the second text began.
  state_->Raise({Report(ServiceEventKind::Begin, 0, second), Report(ServiceEventKind::WordMark, 2, first),
                 Report(ServiceEventKind::End, 0, first), Report(ServiceEventKind::WordMark, 5, second),
                 Report(ServiceEventKind::End, 0, second)});
  ASSERT_TRUE(owner_.PumpUntilEnds(1, 2000));
  owner_.Pump(20);
  ASSERT_EQ(owner_.records.size(), 2u);
  // Position 5 in "Slow dog". Had the reports of the first text counted, its end would have closed
  // the second one before this word.
  EXPECT_EQ(owner_.records[0].m_word, L"dog");
  EXPECT_EQ(owner_.Ends(), 1);
}

TEST_F(Sapi4EngineTest, SettingsReachTheServiceWhenSpeaking) {
  // Plain members: setting them sends nothing by itself, Speak passes them on.
  engine_->m_volume = 50;
  engine_->m_speed = 350;
  engine_->m_pitch = 60;
  ASSERT_EQ(engine_->Speak(L"x"), 0);
  // The service's settings run from -100 to 100. A volume of 50 percent falls on the middle, 0,
  // while this speed and pitch land on the two ends.
  EXPECT_EQ(state_->rate, 100);
  EXPECT_EQ(state_->pitch, -100);
  EXPECT_EQ(state_->volume, 0);
}

TEST(Sapi4Volume, BothChannelsFromPercent) {
  struct Case {
    uint16_t percent;
    uint32_t value;
  };
  // The same 16-bit level stands in both halves: 50 percent of 0xFFFF is 0x7FFF, cut to a whole
  // number.
  for (const Case c : {Case{100, 0xFFFFFFFFu}, Case{50, 0x7FFF7FFFu}, Case{0, 0}}) {
    EXPECT_EQ(CTTSSAPI4::VolumeValue(c.percent), c.value) << c.percent;
  }
}

TEST(Sapi4Exclusion, AnExcludedEngineTakesAllItsModes) {
  ScratchUserFolder folder;
  SpeechTestOwner owner;
  std::wstring guid = speech::FormatGuid(speech::GuidFromName("alpha"));
  // Takes off the first and last characters, the braces, so the list is tested with a bare GUID.
  guid = guid.substr(1, guid.size() - 2);
  const auto file = folder.Root() / "exclude.xml";
  folder.Write(file, "<x><voice version=\"sapi4\" guid=\"" + xml::Utf8FromWide(guid) + "\"/></x>");
  folder.SetExcludePath(file.string());
  CTTSSAPI4 engine(FakeServiceFactory(TwoModules()));
  ASSERT_EQ(engine.EnumVoices(owner.hwnd()), 0);
  ASSERT_EQ(engine.GetVoices().size(), 1u);
  EXPECT_EQ(engine.GetVoices()[0].m_name, L"cora");
  // The token index still counts the excluded voices: cora is first in the list but third in the
  // service.
  EXPECT_EQ(engine.GetVoices()[0].m_tokenIndex, 2);
}

// The address is set before the engine is made, so its default connection finds no socket.
// EnumVoices then fails with a negative value, and Speak and Stop answer 1.
TEST(Sapi4WithoutService, NoVoicesAndNotAvailable) {
  ScratchUserFolder folder;
  SpeechTestOwner owner;
  ::setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/tomeglider-test/speechd.sock", 1);
  CTTSSAPI4 engine;
  EXPECT_LT(engine.EnumVoices(owner.hwnd()), 0);
  EXPECT_FALSE(engine.IsAvailable());
  EXPECT_TRUE(engine.GetVoices().empty());
  EXPECT_EQ(engine.Speak(L"x"), 1);
  EXPECT_EQ(engine.Stop(), 1);
}

}  // namespace
