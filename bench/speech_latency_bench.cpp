// How quickly speech starts and stops: from Speak to the first samples handed to the
// audio output (goal: under 100 ms, also while another voice is in the middle of a
// long text), and from a stop to a silent output with no synthesis left running (goal:
// under 60 ms). Runs on the null audio device.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/audio/null_audio.h"
#include "platform/speech/audio_sink.h"
#include "platform/speech/synth_voice.h"

namespace {

using Clock = std::chrono::steady_clock;

// Passes samples on to the device and notes when the first ones arrive.
class WatchedSink final : public speech::AudioSink {
 public:
  explicit WatchedSink(std::unique_ptr<speech::AudioSink> inner) : inner_(std::move(inner)) {}

  bool Write(const int16_t* samples, size_t count) override {
    {
      std::lock_guard lock(mutex_);
      if (!firstAudio_) firstAudio_ = Clock::now();
    }
    arrived_.notify_all();
    return inner_->Write(samples, count);
  }
  uint64_t Written() override { return inner_->Written(); }
  uint64_t Played() override { return inner_->Played(); }
  void Drop() override { inner_->Drop(); }

  void Arm() {
    std::lock_guard lock(mutex_);
    firstAudio_.reset();
  }
  Clock::time_point WaitForAudio() {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(5), [this] { return firstAudio_.has_value(); });
    return firstAudio_.value_or(Clock::now());
  }

 private:
  std::unique_ptr<speech::AudioSink> inner_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::optional<Clock::time_point> firstAudio_;
};

struct Rig {
  WatchedSink* sink = nullptr;
  std::unique_ptr<speech::SynthVoice> voice;

  Rig() {
    audio::ForceNullAudio(true);
    voice = speech::SynthVoice::Create([this](int rate) {
      auto s = std::make_unique<WatchedSink>(speech::OpenDeviceSink(rate));
      sink = s.get();
      return s;
    });
  }
};

const std::wstring kSentence =
    L"The reader speaks this sentence, which is about as long as a sentence in a book usually is.";

void BM_SpeakToFirstAudio(benchmark::State& state) {
  Rig rig;
  if (!rig.voice) {
    state.SkipWithError("no synthesiser");
    return;
  }
  for (auto _ : state) {
    rig.sink->Arm();
    const auto start = Clock::now();
    rig.voice->Speak(kSentence, speech::SPF_ASYNC | speech::SPF_PURGEBEFORESPEAK);
    const auto first = rig.sink->WaitForAudio();
    state.SetIterationTime(std::chrono::duration<double>(first - start).count());
    rig.voice->Speak(L"", speech::SPF_PURGEBEFORESPEAK);
  }
}
BENCHMARK(BM_SpeakToFirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond);

// The self-voicing voice speaks while the book's voice synthesises a long chapter: the
// two take turns on the synthesiser, so the wait is at most one of the book's sentences.
void BM_SpeakToFirstAudioWhileAnotherVoiceReads(benchmark::State& state) {
  Rig menu;
  Rig book;
  if (!menu.voice || !book.voice) {
    state.SkipWithError("no synthesiser");
    return;
  }
  std::wstring chapter;
  for (int i = 0; i < 100; ++i) chapter += kSentence + L" ";
  for (auto _ : state) {
    book.sink->Arm();
    book.voice->Speak(chapter, speech::SPF_ASYNC | speech::SPF_PURGEBEFORESPEAK);
    book.sink->WaitForAudio();
    menu.sink->Arm();
    const auto start = Clock::now();
    menu.voice->Speak(kSentence, speech::SPF_ASYNC | speech::SPF_PURGEBEFORESPEAK);
    const auto first = menu.sink->WaitForAudio();
    state.SetIterationTime(std::chrono::duration<double>(first - start).count());
    menu.voice->Speak(L"", speech::SPF_PURGEBEFORESPEAK);
  }
  book.voice->Speak(L"", speech::SPF_PURGEBEFORESPEAK);
}
BENCHMARK(BM_SpeakToFirstAudioWhileAnotherVoiceReads)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StopToSilence(benchmark::State& state) {
  Rig rig;
  if (!rig.voice) {
    state.SkipWithError("no synthesiser");
    return;
  }
  for (auto _ : state) {
    rig.sink->Arm();
    rig.voice->Speak(kSentence + kSentence, speech::SPF_ASYNC | speech::SPF_PURGEBEFORESPEAK);
    rig.sink->WaitForAudio();
    const auto start = Clock::now();
    rig.voice->Speak(L"", speech::SPF_PURGEBEFORESPEAK);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_StopToSilence)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
