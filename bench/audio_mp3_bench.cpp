// MP3 decoding speed in multiples of real time, and the cost of a jump into a file: our
// reader against libmpg123 on the same file.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <vector>

#include "audio_bench_fixtures.h"
#include "engine/media/mp3_reader.h"

namespace {

constexpr double kSeconds = 30;

void ReportRealTime(benchmark::State& state, double audioSeconds) {
  state.counters["x_real_time"] =
      benchmark::Counter(audioSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Mp3_OurReader(benchmark::State& state) {
  const std::string file = audiobench::SpeechMp3(kSeconds);
  if (file.empty()) {
    state.SkipWithError("no MP3 encoder");
    return;
  }
  CMp3FileReader reader;
  reader.Init();
  std::vector<uint8_t> buffer(0x18000);
  double seconds = 0;
  for (auto _ : state) {
    if (reader.Open(file) != 0) {
      state.SkipWithError("open failed");
      return;
    }
    long bytes = 0;
    while (reader.IsDecoding()) bytes += reader.Read(buffer.data(), static_cast<int>(buffer.size()));
    seconds = static_cast<double>(bytes) / reader.GetFormat().nAvgBytesPerSec;
    reader.Close();
  }
  ReportRealTime(state, seconds);
}
BENCHMARK(BM_Mp3_OurReader)->Unit(benchmark::kMillisecond);

void BM_Mp3_Mpg123(benchmark::State& state) {
  const std::string file = audiobench::SpeechMp3(kSeconds);
  if (file.empty()) {
    state.SkipWithError("no MP3 encoder");
    return;
  }
  mpg123_init();
  int error = 0;
  mpg123_handle* handle = mpg123_new(nullptr, &error);
  std::vector<unsigned char> buffer(0x18000);
  double seconds = 0;
  for (auto _ : state) {
    if (mpg123_open(handle, file.c_str()) != MPG123_OK) {
      state.SkipWithError("open failed");
      break;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_getformat(handle, &rate, &channels, &encoding);
    size_t done = 0, total = 0;
    while (mpg123_read(handle, buffer.data(), buffer.size(), &done) == MPG123_OK) total += done;
    total += done;
    seconds = static_cast<double>(total) / (rate * channels * 2.0);
    mpg123_close(handle);
  }
  mpg123_delete(handle);
  ReportRealTime(state, seconds);
}
BENCHMARK(BM_Mp3_Mpg123)->Unit(benchmark::kMillisecond);

// A jump into a clip as the player makes it: open, seek, and the first buffer's worth
// (a quarter second) decoded. Seek times step through the file so that every jump lands
// somewhere new.
void BM_Mp3Seek_OurReader(benchmark::State& state) {
  const std::string file = audiobench::SpeechMp3(kSeconds);
  if (file.empty()) {
    state.SkipWithError("no MP3 encoder");
    return;
  }
  CMp3FileReader reader;
  reader.Init();
  std::vector<uint8_t> buffer(22050 / 2);
  double at = 0.37;
  for (auto _ : state) {
    if (reader.Open(file) != 0) {
      state.SkipWithError("open failed");
      return;
    }
    reader.Seek(at);
    benchmark::DoNotOptimize(reader.Read(buffer.data(), static_cast<int>(buffer.size())));
    reader.Close();
    at += 1.37;
    if (at > kSeconds - 1) at -= kSeconds - 1;
  }
}
BENCHMARK(BM_Mp3Seek_OurReader)->Unit(benchmark::kMicrosecond);

void BM_Mp3Seek_Mpg123(benchmark::State& state) {
  const std::string file = audiobench::SpeechMp3(kSeconds);
  if (file.empty()) {
    state.SkipWithError("no MP3 encoder");
    return;
  }
  mpg123_init();
  int error = 0;
  mpg123_handle* handle = mpg123_new(nullptr, &error);
  // As our reader does after a seek: frames before the target are decoded unheard, so
  // that the first frame heard has its bit reservoir and is not a glitch.
  mpg123_param(handle, MPG123_PREFRAMES, 3, 0);
  std::vector<unsigned char> buffer(22050 / 2);
  double at = 0.37;
  for (auto _ : state) {
    if (mpg123_open(handle, file.c_str()) != MPG123_OK) {
      state.SkipWithError("open failed");
      break;
    }
    mpg123_seek(handle, static_cast<off_t>(at * 22050), SEEK_SET);
    size_t done = 0;
    mpg123_read(handle, buffer.data(), buffer.size(), &done);
    benchmark::DoNotOptimize(done);
    mpg123_close(handle);
    at += 1.37;
    if (at > kSeconds - 1) at -= kSeconds - 1;
  }
  mpg123_delete(handle);
}
BENCHMARK(BM_Mp3Seek_Mpg123)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
