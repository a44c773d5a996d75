#include "platform/speech/synth_voice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/null_audio.h"

namespace speech {
namespace {

class SynthVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audio::ForceNullAudio(true);
    audio::SetNullAudioSpeed(4.0);
    voice_ = SynthVoice::Create();
    ASSERT_NE(voice_, nullptr);
    voice_->SetNotify([this] {
      std::lock_guard lock(mutex_);
      ++notified_;
      wake_.notify_all();
    });
  }

  // Collects every event until the end of `stream` (or gives up after a generous wait so
  // that a fault fails instead of hanging).
  std::vector<SpeechEvent> EventsUntilEnd(unsigned long stream) {
    std::vector<SpeechEvent> out;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      SpeechEvent e;
      while (voice_->GetEvent(e)) {
        out.push_back(e);
        if (e.kind == SpeechEventKind::EndInputStream && e.stream == stream) return out;
      }
      std::unique_lock lock(mutex_);
      if (wake_.wait_until(lock, limit) == std::cv_status::timeout) return out;
    }
  }

  std::unique_ptr<SynthVoice> voice_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int notified_ = 0;
};

std::vector<std::wstring> Words(const std::wstring& text, const std::vector<SpeechEvent>& events) {
  std::vector<std::wstring> words;
  for (const auto& e : events) {
    if (e.kind != SpeechEventKind::WordBoundary) continue;
    EXPECT_GE(e.inputWordPos, 0);
    EXPECT_LE(e.inputWordPos + e.inputWordLen, static_cast<int>(text.size()));
    words.push_back(text.substr(e.inputWordPos, e.inputWordLen));
  }
  return words;
}

TEST_F(SynthVoiceTest, WordsAreReportedInTheCallersText) {
  struct Case {
    const char* voice;  // language tag whose voice speaks it
    std::wstring text;
    std::vector<std::wstring> words;
  };
  const Case cases[] = {
      {"en-us", L"A quick  fox,\u00a0jumps.", {L"A", L"quick", L"fox", L"jumps"}},
      {"ru", L"Привет мир", {L"Привет", L"мир"}},
      {"el", L"Καλημέρα κόσμε", {L"Καλημέρα", L"κόσμε"}},
  };
  const auto tokens = SynthVoice::EnumerateTokens();
  for (const auto& c : cases) {
    size_t index = tokens.size();
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i].languageTag == c.voice) {
        index = i;
        break;
      }
    }
    ASSERT_LT(index, tokens.size()) << c.voice;
    ASSERT_EQ(voice_->SetVoice(index), 0);
    unsigned long stream = 0;
    ASSERT_EQ(voice_->Speak(c.text, SPF_ASYNC, &stream), 0);
    auto events = EventsUntilEnd(stream);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, SpeechEventKind::EndInputStream);
    EXPECT_EQ(Words(c.text, events), c.words) << c.voice;
  }
}

TEST_F(SynthVoiceTest, MarkupIsCountedInPositionsButNotSpoken) {
  const std::wstring text = L"<pitch absmiddle=\"3\">hello world</pitch>";
  unsigned long stream = 0;
  ASSERT_EQ(voice_->Speak(text, SPF_ASYNC | SPF_IS_XML, &stream), 0);
  auto events = EventsUntilEnd(stream);
  EXPECT_EQ(Words(text, events), (std::vector<std::wstring>{L"hello", L"world"}));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().inputWordPos, 21);
}

TEST_F(SynthVoiceTest, PurgeDropsEverythingOfTheEarlierText) {
  unsigned long first = 0;
  ASSERT_EQ(voice_->Speak(L"one two three four five six seven eight nine ten", SPF_ASYNC, &first), 0);
  unsigned long second = 0;
  ASSERT_EQ(voice_->Speak(L"eleven", SPF_ASYNC | SPF_PURGEBEFORESPEAK, &second), 0);
  auto events = EventsUntilEnd(second);
  int ends = 0;
  for (const auto& e : events) {
    EXPECT_EQ(e.stream, second);
    if (e.kind == SpeechEventKind::EndInputStream) ++ends;
  }
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(Words(L"eleven", events), std::vector<std::wstring>{L"eleven"});
}

TEST_F(SynthVoiceTest, StopLeavesTheVoiceSilentWithNoEvents) {
  ASSERT_EQ(voice_->Speak(L"one two three four five six", SPF_ASYNC), 0);
  ASSERT_EQ(voice_->Speak(L"", SPF_ASYNC | SPF_PURGEBEFORESPEAK), 0);
  EXPECT_FALSE(voice_->GetStatus().speaking);
  EXPECT_TRUE(voice_->WaitUntilDone(1000));
  SpeechEvent e;
  EXPECT_FALSE(voice_->GetEvent(e));
}

// Takes samples slowly, so that a long text holds the synthesiser for a long time.
class SlowSink final : public AudioSink {
 public:
  bool Write(const int16_t*, size_t count) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    written_ += count;
    return true;
  }
  uint64_t Written() override { return written_; }
  uint64_t Played() override { return written_; }
  void Drop() override {}

 private:
  std::atomic<uint64_t> written_{0};
};

// The self-voicing voice and the book's voice are two voices of one synthesiser: a stop
// on one returns at once while the other is in the middle of a long text.
TEST_F(SynthVoiceTest, APurgeDoesNotWaitForAnotherVoicesSynthesis) {
  SlowSink* slow = nullptr;
  auto book = SynthVoice::Create([&slow](int) {
    auto sink = std::make_unique<SlowSink>();
    slow = sink.get();
    return sink;
  });
  ASSERT_NE(book, nullptr);
  std::wstring chapter;
  for (int i = 0; i < 40; ++i) chapter += L"This sentence belongs to a long chapter of the book. ";
  ASSERT_EQ(book->Speak(chapter, SPF_ASYNC), 0);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (slow->Written() == 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GT(slow->Written(), 0u) << "the book's voice is synthesising";

  // This voice's text waits for the synthesiser; the purge must not.
  ASSERT_EQ(voice_->Speak(L"Menu item", SPF_ASYNC), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(voice_->Speak(L"", SPF_ASYNC | SPF_PURGEBEFORESPEAK), 0);
  EXPECT_FALSE(voice_->GetStatus().speaking);
  EXPECT_TRUE(book->GetStatus().speaking) << "the purge returned while the other voice was still synthesising";
  book.reset();
  EXPECT_TRUE(voice_->WaitUntilDone(10000));
  SpeechEvent e;
  EXPECT_FALSE(voice_->GetEvent(e)) << "nothing of the purged text is reported";
}

TEST_F(SynthVoiceTest, EachTextEndsOnceInOrder) {
  // Queued texts (no purge) are spoken one after the other, an empty one included.
  unsigned long a = 0, b = 0, c = 0;
  ASSERT_EQ(voice_->Speak(L"first", SPF_ASYNC, &a), 0);
  ASSERT_EQ(voice_->Speak(L"", SPF_ASYNC, &b), 0);
  ASSERT_EQ(voice_->Speak(L"third", SPF_ASYNC, &c), 0);
  auto events = EventsUntilEnd(c);
  std::vector<unsigned long> ends;
  for (const auto& e : events) {
    if (e.kind == SpeechEventKind::EndInputStream) ends.push_back(e.stream);
  }
  EXPECT_EQ(ends, (std::vector<unsigned long>{a, b, c}));
}

TEST_F(SynthVoiceTest, SynchronousSpeakReturnsOnceHeard) {
  ASSERT_EQ(voice_->Speak(L"done", SPF_DEFAULT), 0);
  EXPECT_FALSE(voice_->GetStatus().speaking);
}

TEST(SynthVoiceTokens, VoicesCarryLanguageAndVendor) {
  const auto tokens = SynthVoice::EnumerateTokens();
  ASSERT_FALSE(tokens.empty());
  bool american = false;
  for (const auto& t : tokens) {
    EXPECT_FALSE(t.description.empty());
    EXPECT_FALSE(t.vendorAttr.empty());
    if (t.languageTag == "en-us") american = t.languageAttr == L"409";
  }
  EXPECT_TRUE(american);
}

TEST(SynthVoiceTokens, UnknownVoiceIsRefused) {
  audio::ForceNullAudio(true);
  auto voice = SynthVoice::Create();
  ASSERT_NE(voice, nullptr);
  EXPECT_NE(voice->SetVoice(SynthVoice::EnumerateTokens().size()), 0);
}

}  // namespace
}  // namespace speech
