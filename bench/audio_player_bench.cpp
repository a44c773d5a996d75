// The audio player: the time from Play to the first buffer reaching the device, and the gap
// between two contiguous clips of one file (which must be zero samples).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_bench_fixtures.h"
#include "engine/media/audio_player.h"
#include "platform/audio/null_audio.h"

namespace {

using Clock = std::chrono::steady_clock;

// Begin and end are in seconds. The id is the name by which Play finds the clip.
CMediaClip Clip(const std::string& file, double begin, double end, const std::string& id) {
  CMediaClip c;
  c.SetFile(file);
  c.SetBegin(begin);
  c.SetEnd(end);
  c.SetId(id);
  return c;
}

// Keeps this thread's message queue moving while it waits, which a plain wait would not. It gives
// up after 60 seconds and returns just as it does on success, so a stuck player cannot hang the
// run.
void Pump(const std::function<bool()>& done) {
  const auto limit = Clock::now() + std::chrono::seconds(60);
  while (!done() && Clock::now() < limit) {
    win::MSG msg;
    while (win::PeekMessageW(&msg, nullptr, 0, 0, win::PM_REMOVE)) win::DispatchMessageW(&msg);
    std::this_thread::yield();
  }
}

void BM_Player_PlayToFirstBuffer(benchmark::State& state) {
  audio::ForceNullAudio(true);
  audio::SetNullAudioSpeed(0);
  const std::string file = audiobench::WriteWave("speech.wav", audiobench::Speech(10), 22050);
  std::atomic<Clock::time_point::rep> first{0};
  audio::SetNullOutputObserver([&](const WAVEFORMATEX&, const audio::BYTE*, size_t) {
    Clock::time_point::rep none = 0;
    // Zero means "nothing heard yet", so only the first buffer after a reset stores its time. A
    // failed exchange overwrites none, which is why it is set anew in each call.
    first.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
  });
  CAudioPlayer player;
  player.Create();
  // Starts two seconds into the file, so the measured time includes reaching that position.
  player.AddClip(Clip(file, 2.0, 8.0, "a"));
  for (auto _ : state) {
    first = 0;
    const auto start = Clock::now();
    player.Play("a", -1);
    while (first.load() == 0) std::this_thread::yield();
    // Both values count from the same clock's epoch, so their difference is the delay.
    const auto elapsed = Clock::duration(first.load()) - start.time_since_epoch();
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    player.Stop();
  }
  // The observer refers to locals of this function and must be detached before they go.
  audio::SetNullOutputObserver({});
}
BENCHMARK(BM_Player_PlayToFirstBuffer)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Player_ContiguousClipGap(benchmark::State& state) {
  audio::ForceNullAudio(true);
  audio::SetNullAudioSpeed(0);
  const auto speech = audiobench::Speech(6);
  const std::string file = audiobench::WriteWave("gap.wav", speech, 22050);
  std::mutex mutex;
  std::vector<int16_t> heard;
  audio::SetNullOutputObserver([&](const WAVEFORMATEX&, const audio::BYTE* data, size_t bytes) {
    std::lock_guard lock(mutex);
    const size_t at = heard.size();
    heard.resize(at + bytes / 2);
    // Copies whole samples only: 5 bytes would give 2 samples and 4 copied bytes.
    std::memcpy(heard.data() + at, data, bytes / 2 * 2);
  });
  double gap = 0;
  for (auto _ : state) {
    CAudioPlayer player;
    player.Create();
    player.AddClip(Clip(file, 0.0, 2.5, "a"));
    player.AddClip(Clip(file, 2.5, 5.0, "b"));
    {
      std::lock_guard lock(mutex);
      heard.clear();
    }
    player.Play("a", -1);
    Pump([&] { return !player.IsPlaying(); });
    // Declared after the player, so it is released before the player is destroyed and an observer
    // call cannot be left waiting on it.
    std::lock_guard lock(mutex);
    // Samples missing or repeated around the joint: the heard stream against the file.
    const size_t joint = static_cast<size_t>(2.5 * 22050);
    // Five seconds are 110250 samples. The sizes are unsigned, so the smaller is taken from the
    // larger.
    size_t differing = heard.size() > 5 * 22050 ? heard.size() - 5 * 22050 : 5 * 22050 - heard.size();
    // The joint is sample 55125, so this compares samples 53125 to 57124.
    for (size_t i = joint - 2000; i < joint + 2000 && i < heard.size(); ++i) differing += heard[i] != speech[i];
    gap = static_cast<double>(differing);
  }
  state.counters["gap_samples"] = gap;
  audio::SetNullOutputObserver({});
}
BENCHMARK(BM_Player_ContiguousClipGap)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
