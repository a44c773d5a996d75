// Speed change without pitch change, in input samples per second: ours against SoundTouch
// on the same speech, at 1.5x, 2x and 3x. Each checks that it gave the length the speed
// asks for, so that neither side is quick by dropping or holding back sound.
#include <benchmark/benchmark.h>
#include <soundtouch/SoundTouch.h>

#include <cstddef>
#include <vector>

#include "audio_bench_fixtures.h"
#include "engine/media/speed_changer.h"

namespace {

// Output samples per input sample against 100 / percent, and how far off that is in
// percent; more than 10% off (sound dropped or held back) is an error.
void CheckOutputLength(benchmark::State& state, std::size_t produced, std::size_t input, int percent) {
  const double ratio = input ? static_cast<double>(produced) / static_cast<double>(input) : 0.0;
  const double expected = 100.0 / percent;
  state.counters["output_per_input"] = ratio;
  state.counters["output_off_percent"] = (ratio / expected - 1.0) * 100.0;
  if (ratio < expected * 0.9 || ratio > expected * 1.1) state.SkipWithError("output length is not the speed's");
}

const std::vector<int16_t>& Speech() {
  static const std::vector<int16_t> speech = audiobench::Speech(20);
  return speech;
}

void BM_Speed_Ours(benchmark::State& state) {
  const auto& speech = Speech();
  const int percent = static_cast<int>(state.range(0));
  CITC itc;
  itc.Init(percent, audio::MakePcmFormat(1, 22050, 16));
  // The player hands over at most 8192 samples at a time.
  std::vector<int16_t> out(8192 * 2 + 2 * CITC::kBufferSamples);
  size_t produced = 0;
  for (auto _ : state) {
    for (size_t at = 0; at < speech.size(); at += 8192) {
      const int n = static_cast<int>(std::min<size_t>(8192, speech.size() - at));
      // The changer answers in bytes.
      produced += static_cast<size_t>(itc.Process(out.data(), speech.data() + at, n)) / sizeof(int16_t);
    }
  }
  benchmark::DoNotOptimize(produced);
  CheckOutputLength(state, produced, state.iterations() * speech.size(), percent);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * speech.size()));
}
BENCHMARK(BM_Speed_Ours)->Arg(150)->Arg(200)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_Speed_SoundTouch(benchmark::State& state) {
  const auto& speech = Speech();
  std::vector<soundtouch::SAMPLETYPE> input(speech.begin(), speech.end());
  std::vector<soundtouch::SAMPLETYPE> out(8192 * 4);
  soundtouch::SoundTouch st;
  st.setSampleRate(22050);
  st.setChannels(1);
  st.setTempo(static_cast<double>(state.range(0)) / 100);
  st.setSetting(SETTING_USE_QUICKSEEK, 1);
  size_t produced = 0;
  for (auto _ : state) {
    for (size_t at = 0; at < input.size(); at += 8192) {
      const auto n = static_cast<unsigned>(std::min<size_t>(8192, input.size() - at));
      st.putSamples(input.data() + at, n);
      while (const unsigned got = st.receiveSamples(out.data(), static_cast<unsigned>(out.size()))) produced += got;
    }
  }
  benchmark::DoNotOptimize(produced);
  CheckOutputLength(state, produced, state.iterations() * speech.size(), static_cast<int>(state.range(0)));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * speech.size()));
}
BENCHMARK(BM_Speed_SoundTouch)->Arg(150)->Arg(200)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
