#include "platform/speech/synth_voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cwctype>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/null_audio.h"
#include "test_wait.h"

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
  EXPECT_TRUE(voice_->WaitUntilDone(tgtest::ScaledMs(tgtest::kEventWaitMs)));
  SpeechEvent e;
  EXPECT_FALSE(voice_->GetEvent(e));
}

// Takes samples at a chosen pace and measures them; what it takes counts as heard at
// once, so a voice's events follow its synthesis.
class RecordingSink final : public AudioSink {
 public:
  explicit RecordingSink(std::chrono::milliseconds pause = {}) : pause_(pause) {}
  bool Write(const int16_t* samples, size_t count) override {
    if (pause_.count()) std::this_thread::sleep_for(pause_);
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < count; ++i) energy_ += static_cast<double>(samples[i]) * samples[i];
    written_ += count;
    return true;
  }
  uint64_t Written() override {
    std::lock_guard lock(mutex_);
    return written_;
  }
  uint64_t Played() override { return Written(); }
  void Drop() override {}
  double Loudness() {
    std::lock_guard lock(mutex_);
    return written_ ? std::sqrt(energy_ / static_cast<double>(written_)) : 0.0;
  }

 private:
  std::chrono::milliseconds pause_;
  std::mutex mutex_;
  uint64_t written_ = 0;
  double energy_ = 0;
};

// A voice whose samples go to a RecordingSink the caller can watch.
struct RecordedVoice {
  RecordingSink* sink = nullptr;
  std::unique_ptr<SynthVoice> voice;

  explicit RecordedVoice(std::chrono::milliseconds pause = {}) {
    voice = SynthVoice::Create([this, pause](int) {
      auto made = std::make_unique<RecordingSink>(pause);
      sink = made.get();
      return made;
    });
  }
  void WaitForAudio() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sink->Written() == 0 && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

size_t VoiceIndex(const std::string& tag) {
  const auto tokens = SynthVoice::EnumerateTokens();
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].languageTag == tag) return i;
  }
  return tokens.size();
}

std::wstring LongChapter(int sentences) {
  std::wstring chapter;
  for (int i = 0; i < sentences; ++i) chapter += L"This sentence belongs to a long chapter of the book. ";
  return chapter;
}

// Every run of letters of a text, as {position, length}.
std::vector<std::pair<int, int>> LetterRuns(const std::wstring& text) {
  std::vector<std::pair<int, int>> runs;
  for (size_t i = 0; i < text.size();) {
    if (!std::iswalpha(static_cast<wint_t>(text[i]))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && std::iswalpha(static_cast<wint_t>(text[end]))) ++end;
    runs.emplace_back(static_cast<int>(i), static_cast<int>(end - i));
    i = end;
  }
  return runs;
}

// The self-voicing voice and the book's voice are two voices of one synthesiser: a stop
// on one returns at once while the other is in the middle of a long text.
TEST_F(SynthVoiceTest, APurgeDoesNotWaitForAnotherVoicesSynthesis) {
  RecordedVoice recorded(std::chrono::milliseconds(3));
  ASSERT_NE(recorded.voice, nullptr);
  auto& book = recorded.voice;
  ASSERT_EQ(book->Speak(LongChapter(40), SPF_ASYNC), 0);
  recorded.WaitForAudio();
  ASSERT_GT(recorded.sink->Written(), 0u) << "the book's voice is synthesising";

  // This voice's text waits for the synthesiser; the purge must not.
  ASSERT_EQ(voice_->Speak(L"Menu item", SPF_ASYNC), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(voice_->Speak(L"", SPF_ASYNC | SPF_PURGEBEFORESPEAK), 0);
  EXPECT_FALSE(voice_->GetStatus().speaking);
  EXPECT_TRUE(book->GetStatus().speaking) << "the purge returned while the other voice was still synthesising";
  book.reset();
  EXPECT_TRUE(voice_->WaitUntilDone(tgtest::ScaledMs(tgtest::kEventWaitMs)));
  SpeechEvent e;
  EXPECT_FALSE(voice_->GetEvent(e)) << "nothing of the purged text is reported";
}

// A new text on one voice is not held up until another voice has finished a long text:
// the two take turns, a piece at a time, and the long text still reports every word.
TEST(SynthVoiceTurns, AnotherVoicesTextIsHeardBetweenTheLongTextsPieces) {
  audio::ForceNullAudio(true);
  RecordedVoice book(std::chrono::milliseconds(1));
  RecordedVoice menu;
  ASSERT_NE(book.voice, nullptr);
  ASSERT_NE(menu.voice, nullptr);
  const std::wstring chapter = LongChapter(8);
  const std::wstring item = L"Menu item";
  unsigned long bookStream = 0;
  ASSERT_EQ(book.voice->Speak(chapter, SPF_ASYNC, &bookStream), 0);
  book.WaitForAudio();
  unsigned long menuStream = 0;
  ASSERT_EQ(menu.voice->Speak(item, SPF_ASYNC, &menuStream), 0);

  // Both voices' events in the order they were raised.
  struct Raised {
    bool fromBook;
    SpeechEvent event;
  };
  std::vector<Raised> raised;
  bool bookEnded = false, menuEnded = false;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(bookEnded && menuEnded) && std::chrono::steady_clock::now() < limit) {
    SpeechEvent e;
    while (book.voice->GetEvent(e)) {
      raised.push_back({true, e});
      bookEnded |= e.kind == SpeechEventKind::EndInputStream;
    }
    while (menu.voice->GetEvent(e)) {
      raised.push_back({false, e});
      menuEnded |= e.kind == SpeechEventKind::EndInputStream;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(bookEnded && menuEnded);

  std::vector<SpeechEvent> bookEvents, menuEvents;
  size_t bookWordsBeforeMenu = 0;
  for (const auto& r : raised) {
    (r.fromBook ? bookEvents : menuEvents).push_back(r.event);
    if (r.fromBook && menuEvents.empty() && r.event.kind == SpeechEventKind::WordBoundary) ++bookWordsBeforeMenu;
  }
  ASSERT_FALSE(menuEvents.empty());
  EXPECT_EQ(menuEvents.front().kind, SpeechEventKind::WordBoundary);
  EXPECT_EQ(Words(item, menuEvents), (std::vector<std::wstring>{L"Menu", L"item"}));
  EXPECT_TRUE(raised.back().fromBook) << "the short text ended before the long one";
  // The menu's text came after the piece the book was in, not after the book's text.
  EXPECT_LE(bookWordsBeforeMenu, 2 * LetterRuns(L"This sentence belongs to a long chapter of the book.").size());

  // The synthesiser runs some short words into the next one ("of the") and reports
  // them as one word event, so each sentence has the first one's words, each where it
  // stands in the whole text.
  std::vector<std::pair<int, int>> bookWords;
  for (const auto& e : bookEvents) {
    EXPECT_EQ(e.stream, bookStream);
    if (e.kind == SpeechEventKind::WordBoundary) bookWords.emplace_back(e.inputWordPos, e.inputWordLen);
  }
  const int sentenceLength = static_cast<int>(LongChapter(1).size());
  std::vector<std::pair<int, int>> firstSentence;
  for (const auto& w : bookWords) {
    if (w.first < sentenceLength) firstSentence.push_back(w);
  }
  EXPECT_GE(firstSentence.size(), LetterRuns(LongChapter(1)).size() - 2);
  std::vector<std::pair<int, int>> expected;
  for (int s = 0; s < 8; ++s) {
    for (const auto& w : firstSentence) expected.emplace_back(w.first + s * sentenceLength, w.second);
  }
  EXPECT_EQ(bookWords, expected) << "every word of the long text, where it stands in the whole text";
  const auto runs = LetterRuns(chapter);
  for (const auto& w : bookWords) EXPECT_NE(std::find(runs.begin(), runs.end(), w), runs.end());
}

// Each voice speaks with its own voice, rate and volume whichever voice used the
// synthesiser between its pieces: its sound is as long and as loud as when it speaks
// alone. (The synthesiser adds a little noise of its own, so the samples themselves
// differ from one run to the next.)
TEST(SynthVoiceTurns, EachVoiceKeepsItsSettingsWhenTheyTakeTurns) {
  audio::ForceNullAudio(true);
  const size_t english = VoiceIndex("en-us"), russian = VoiceIndex("ru");
  ASSERT_LT(english, SynthVoice::EnumerateTokens().size());
  ASSERT_LT(russian, SynthVoice::EnumerateTokens().size());
  const std::wstring chapter = LongChapter(8);
  const std::wstring other =
      L"\u041f\u0435\u0440\u0432\u043e\u0435. \u0412\u0442\u043e\u0440\u043e\u0435. "
      L"\u0422\u0440\u0435\u0442\u044c\u0435. \u0427\u0435\u0442\u0432\u0451\u0440\u0442\u043e\u0435.";
  struct Heard {
    uint64_t samples;
    double loudness;
  };
  auto setUpBook = [&](RecordedVoice& v) {
    ASSERT_EQ(v.voice->SetVoice(english), 0);
    v.voice->SetRate(-3);
  };
  auto setUpOther = [&](RecordedVoice& v) {
    ASSERT_EQ(v.voice->SetVoice(russian), 0);
    v.voice->SetRate(8);
    v.voice->SetVolume(30);
  };
  auto expectAsAlone = [](RecordedVoice& v, const Heard& alone, const char* who) {
    SCOPED_TRACE(who);
    EXPECT_NEAR(static_cast<double>(v.sink->Written()), static_cast<double>(alone.samples), alone.samples * 0.02);
    EXPECT_NEAR(v.sink->Loudness(), alone.loudness, alone.loudness * 0.1);
  };

  Heard bookAlone{}, otherAlone{};
  {
    RecordedVoice book, otherVoice;
    setUpBook(book);
    setUpOther(otherVoice);
    ASSERT_EQ(book.voice->Speak(chapter, SPF_DEFAULT), 0);
    ASSERT_EQ(otherVoice.voice->Speak(other, SPF_DEFAULT), 0);
    bookAlone = {book.sink->Written(), book.sink->Loudness()};
    otherAlone = {otherVoice.sink->Written(), otherVoice.sink->Loudness()};
  }
  // The settings differ enough for a mix-up to show.
  ASSERT_GT(bookAlone.loudness, 2 * otherAlone.loudness);

  RecordedVoice book(std::chrono::milliseconds(1)), otherVoice(std::chrono::milliseconds(1));
  setUpBook(book);
  setUpOther(otherVoice);
  ASSERT_EQ(book.voice->Speak(chapter, SPF_ASYNC), 0);
  book.WaitForAudio();
  ASSERT_EQ(otherVoice.voice->Speak(other, SPF_ASYNC), 0);
  EXPECT_TRUE(otherVoice.voice->WaitUntilDone(60000));
  EXPECT_TRUE(book.voice->GetStatus().speaking) << "the two texts were synthesised in turns";
  EXPECT_TRUE(book.voice->WaitUntilDone(60000));
  expectAsAlone(book, bookAlone, "book");
  expectAsAlone(otherVoice, otherAlone, "other");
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
    // Only an English voice may say it speaks English: a voice of a language without a
    // number must not pass for the default one.
    ASSERT_FALSE(t.languageAttr.empty()) << t.languageTag;
    const int language = std::stoi(t.languageAttr, nullptr, 16) & 0x3FF;
    if (t.languageTag.rfind("en", 0) != 0) EXPECT_NE(language, 0x09) << t.languageTag;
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
