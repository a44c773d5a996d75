// From a key press to the first audio of its announcement (goal: under 50 ms): the key
// goes through the hook chain (Ctrl+Down changes the navigation level and announces it),
// the request is queued and taken as the main frame's timer would take it, and the
// self-voicing synthesiser speaks it into the null audio device. The 300 ms timer and the
// 100 ms settling time of the queue are waits by design and are left out: the queue's
// clock is moved past them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/audio/null_audio.h"
#include "platform/speech/audio_sink.h"
#include "platform/speech/synth_voice.h"
#include "platform/win/input.h"
#include "ui/selfvoice/self_voicing.h"

namespace {

using Clock = std::chrono::steady_clock;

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
  std::optional<Clock::time_point> WaitForAudio() {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(5), [this] { return firstAudio_.has_value(); });
    return firstAudio_;
  }

 private:
  std::unique_ptr<speech::AudioSink> inner_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::optional<Clock::time_point> firstAudio_;
};

void BM_KeyPressToFirstAudio(benchmark::State& state) {
  audio::ForceNullAudio(true);
  WatchedSink* sink = nullptr;
  auto* hook = new CSelfVoiceHook(nullptr, win::GetCurrentThreadId(), [&sink] {
    return speech::SynthVoice::Create([&sink](int rate) {
      auto s = std::make_unique<WatchedSink>(speech::OpenDeviceSink(rate));
      sink = s.get();
      return s;
    });
  });
  win::DWORD now = 1000;
  hook->Queue().SetClock([&now] { return now; });
  hook->Init(nullptr);
  SelfVoicingSetup setup;
  setup.selfVoiceHook = hook;
  setup.globalKeys = false;
  InstallSelfVoicing(nullptr, setup);
  hook->SetOn(true);
  if (!sink) {
    state.SkipWithError("no synthesiser");
    UninstallSelfVoicing();
    return;
  }
  bool down = true;
  for (auto _ : state) {
    sink->Arm();
    const auto start = Clock::now();
    win::input::NoteKey(win::VK_CONTROL, true);
    const int vk = down ? win::VK_DOWN : win::VK_UP;
    win::input::FeedKeyboardHooks(vk, win::input::MakeKeyLParam(1, 0, false, false, false, false));
    win::input::NoteKey(win::VK_CONTROL, false);
    down = !down;
    now += 150;
    hook->SpeakNext(true);
    const auto heard = sink->WaitForAudio();
    if (!heard) {
      state.SkipWithError("no audio");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(*heard - start).count());
    hook->StopSpeaking();
  }
  UninstallSelfVoicing();
}
BENCHMARK(BM_KeyPressToFirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
