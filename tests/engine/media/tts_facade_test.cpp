/*
 * Tests CTTS, which puts a desktop speech service and a built-in synthesiser behind one list of
 * voices. The service is the fake, so its calls can be inspected and its events raised by hand,
 * while the synthesiser is real except in the last test. Results travel as window messages to
 * owner_, so a test has to pump before it looks at the records. EnumVoices comes first in each
 * test, since it fills the list that SelectVoice indexes.
 */
#include "engine/media/tts_facade.h"

#include <gtest/gtest.h>

#include "platform/speech/synth_voice.h"
#include "speech_fake_service.h"
#include "speech_test_owner.h"

namespace {

using speech::ServiceEventKind;

std::shared_ptr<FakeServiceState> ServiceWithVoices(std::vector<std::string> names) {
  auto state = std::make_shared<FakeServiceState>();
  for (const auto& n : names) state->voices.push_back({"mod", n, "en", ""});
  return state;
}

// A factory that yields a null pointer, as where no speech service can be made.
auto NoService() {
  return [] { return std::unique_ptr<speech::SpeechService>(); };
}

class TtsFacadeTest : public ::testing::Test {
 protected:
  ScratchUserFolder folder_;
  SpeechTestOwner owner_;
};

TEST_F(TtsFacadeTest, SynthesiserVoicesFollowServiceVoicesInOneIndexSpace) {
  auto state = ServiceWithVoices({"s1", "s2"});
  CTTS tts(FakeServiceFactory(state), {});
  EXPECT_GE(tts.EnumVoices(owner_.hwnd(), 3), 0);
  // The number of synthesiser voices depends on the machine, so expectations are written relative
  // to c5, and at least one voice is required.
  const int c5 = static_cast<int>(tts.Sapi5().GetVoices().size());
  ASSERT_GT(c5, 0);
  EXPECT_EQ(tts.GetVoiceCount(), 2 + c5);
  ASSERT_EQ(tts.GetVoiceInfoList().size(), static_cast<size_t>(2 + c5));
  EXPECT_EQ(tts.GetVoiceInfoList()[1].m_name, L"s2");
  EXPECT_EQ(tts.GetVoiceInfoList()[2].m_engineKind, 2);

  struct Case {
    unsigned index;
    int result;
    int kind;
    int current;
  };
  // The cases run in order on one CTTS. The third goes back to voice 0, which is why the refused
  // ones after it expect kind 1 and voice 0.
  const Case cases[] = {
      {1, 0, 1, 1},
      {2, 0, 2, 2},
      {0, 0, 1, 0},
      // Past the list: refused, and the kind and the current voice stay as they were.
      {static_cast<unsigned>(2 + c5), 1, 1, 0},
      {static_cast<unsigned>(-1), 1, 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tts.SelectVoice(c.index), c.result) << c.index;
    EXPECT_EQ(tts.GetCurrentEngine(), c.kind) << c.index;
    EXPECT_EQ(tts.GetCurrentVoice(), c.current) << c.index;
  }
}

TEST_F(TtsFacadeTest, AnUnavailableServiceListStillShiftsSelection) {
  auto state = ServiceWithVoices({"s1", "s2"});
  state->selectWorks = false;  // listed, but no mode could be chosen
  CTTS tts(FakeServiceFactory(state), {});
  tts.EnumVoices(owner_.hwnd(), 1);
  EXPECT_FALSE(tts.Sapi4().IsAvailable());
  tts.EnumVoices(owner_.hwnd(), 2);
  const int c5 = static_cast<int>(tts.Sapi5().GetVoices().size());
  // The count leaves out the two service voices although indexes still start behind them, so here
  // the last synthesiser voice has index c5 + 1, beyond the count.
  EXPECT_EQ(tts.GetVoiceCount(), c5);
  EXPECT_EQ(tts.GetVoiceInfoList().size(), static_cast<size_t>(c5));
  // Index 2 is the first synthesiser voice, behind the two listed service voices.
  EXPECT_EQ(tts.SelectVoice(2), 0);
  EXPECT_EQ(tts.GetCurrentEngine(), 2);
}

TEST_F(TtsFacadeTest, LimitsByEngine) {
  auto state = ServiceWithVoices({"s1"});
  CTTS tts(FakeServiceFactory(state), {});
  tts.EnumVoices(owner_.hwnd(), 3);
  struct Case {
    unsigned voice;
    int speed, minSpeed, maxSpeed, pitch, minPitch, maxPitch;
  };
  // With one service voice, index 1 is the first synthesiser voice and index 0 the service's. The
  // synthesiser goes first, so the second case also shows that the limits change back with the
  // engine.
  const Case cases[] = {{1, 0, -10, 10, 0, -10, 10}, {0, 140, 70, 350, 120, 60, 240}};
  for (const auto& c : cases) {
    ASSERT_EQ(tts.SelectVoice(c.voice), 0);
    EXPECT_EQ(tts.GetSpeed(), c.speed);
    EXPECT_EQ(tts.GetPitch(), c.pitch);
    EXPECT_EQ(tts.GetMinSpeed(), c.minSpeed);
    EXPECT_EQ(tts.GetMaxSpeed(), c.maxSpeed);
    EXPECT_EQ(tts.GetMinPitch(), c.minPitch);
    EXPECT_EQ(tts.GetMaxPitch(), c.maxPitch);
  }
}

TEST_F(TtsFacadeTest, SpeaksThroughTheSelectedEngineWithItsTag) {
  auto state = ServiceWithVoices({"s1"});
  CTTS tts(FakeServiceFactory(state), {});
  tts.EnumVoices(owner_.hwnd(), 3);
  tts.SetTag(42);

  ASSERT_EQ(tts.SelectVoice(0), 0);
  ASSERT_EQ(tts.Speak(L"service text"), 0);
  EXPECT_EQ(state->spoken.back(), L"service text");
  // Position 8 is where "text" starts in "service text", and the engine cuts the word out of the
  // spoken string from there. Raise has returned before the pump starts, so the records are
  // delivered by the pump.
  state->Raise({Report(ServiceEventKind::Begin), Report(ServiceEventKind::WordMark, 8), Report(ServiceEventKind::End)});
  ASSERT_TRUE(owner_.PumpUntilEnds(1, 2000));
  EXPECT_EQ(owner_.records.front().m_word, L"text");

  ASSERT_EQ(tts.SelectVoice(1), 0);
  // Selecting stopped the engine used before.
  EXPECT_GE(state->cancels, 2);
  tts.SetSpeed(3);
  tts.SetVolume(80);
  ASSERT_EQ(tts.Speak(L"hello there"), 0);
  // Ends are counted over all records kept, so the second utterance is finished when the total
  // reaches 2. The longer default wait is used because real synthesis runs here.
  ASSERT_TRUE(owner_.PumpUntilEnds(2));
  const auto& end = owner_.records.back();
  EXPECT_EQ(end.m_start, -1);
  EXPECT_EQ(end.m_length, -1);
  EXPECT_TRUE(end.m_word.empty());
  EXPECT_EQ(end.m_tag, 42);
  EXPECT_EQ(tts.Sapi5().m_rate, 3);
  // The volume reaches the service engine too, although a synthesiser voice is selected.
  EXPECT_EQ(tts.Sapi4().m_volume, 80);
}

TEST_F(TtsFacadeTest, WithoutAnyVoiceNothingIsSpoken) {
  CTTS tts(NoService(), [] { return std::unique_ptr<speech::SynthVoice>(); });
  tts.EnumVoices(owner_.hwnd(), 3);
  EXPECT_EQ(tts.GetVoiceCount(), 0);
  // The maker's layer always says it is available, yet speaks nothing.
  EXPECT_TRUE(tts.IsAvailable());
  // In this layer 0 means success and 1 means refusal.
  EXPECT_EQ(tts.SelectVoice(0), 1);
  EXPECT_EQ(tts.Speak(L"x"), 1);
  EXPECT_EQ(tts.Stop(), 1);
}

}  // namespace
