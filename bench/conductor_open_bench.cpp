// A large DAISY 2.02 book (2,000 SMIL files, made by the sample generator with silent
// audio) opened through the conductor as the program opens it: the view prepared on the
// GUI side, the book read on an engine thread, the first drain shown in the view's
// document model. Beside it, what one phrase costs the drain of the queue.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/engine/conductor/conductor_test_host.h"
#include "tools/sample_book.h"
#include "tools/sample_book_audio.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSections = 2000;
constexpr int kPhrases = 25;

class LargeBook {
 public:
  LargeBook() {
    std::string pattern = (fs::temp_directory_path() / "tg_conductorbench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
    // Made in a child process: the generator's memory is not the reader's.
    const pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
      samplebook::Options options;
      options.outDir = dir_.string();
      options.sections = kSections;
      options.phrases = kPhrases;
      options.fast = true;
      samplebook::Book book = samplebook::PlanBook(options);
      samplebook::MakeAudio(book);
      samplebook::WriteBookFiles(book);
      _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  }
  ~LargeBook() {
    std::error_code error;
    fs::remove_all(dir_, error);
  }

  std::wstring Ncc() const { return (dir_ / "ncc.html").wstring(); }

 private:
  fs::path dir_;
};

const LargeBook& Book() {
  static const LargeBook book;
  return book;
}

size_t HighlightCount(conductortest::ConductorHost& host) { return host.View().GetHighlightCount(); }

conductortest::ConductorHost& Host() {
  static conductortest::ConductorHost host;
  return host;
}

// From the open on the GUI side to the first phrase highlighted in the view's model (the
// goal is under 300 ms). One conductor opens the book again at each repetition, so the
// previous book is put aside and freed as a real second open does.
void BM_OpenThroughConductorToFirstHighlight(benchmark::State& state) {
  const std::wstring ncc = Book().Ncc();
  conductortest::ConductorHost& host = Host();
  for (auto _ : state) {
    const size_t before = HighlightCount(host);
    const auto start = std::chrono::steady_clock::now();
    if (host.Open(ncc, std::chrono::seconds(60)) != 0) {
      state.SkipWithError("the book did not open");
      break;
    }
    // Polled without spinning: the threads measured need every core there is.
    while (HighlightCount(host) == before) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    state.PauseTiming();
    host.Settle(std::chrono::milliseconds(50));
    // Each open starts from a quiet program: what the last one left to do after its
    // first highlight (freeing the page before it) is not this open's time.
    host.OnGui([] {});
    host.OnEngine([] {});
    state.ResumeTiming();
  }
}
// The process's first (cold) open stands apart; the opens after it give the min, median
// and max the goal is about.
BENCHMARK(BM_OpenThroughConductorToFirstHighlight)
    ->Name("BM_FirstOpenOfTheProcess")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_OpenThroughConductorToFirstHighlight)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

// One phrase step as the GUI side drains it: the move on the engine thread is set aside,
// the drain of the queue it filled (page kept, phrase highlighted, reports queued) is
// timed.
void BM_DispatchPerPhrase(benchmark::State& state) {
  const std::wstring ncc = Book().Ncc();
  conductortest::ConductorHost host;
  if (host.Open(ncc, std::chrono::seconds(60)) != 0) {
    state.SkipWithError("the book did not open");
    return;
  }
  // The first drain loads the book's page, which takes longer than a quiet moment.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((HighlightCount(host) == 0 || host.Conductor().engine.IsDispatchWaiting()) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  host.Settle(std::chrono::milliseconds(50));
  int64_t phrases = 0;
  for (auto _ : state) {
    int moved = 1;
    host.OnEngine([&] { moved = host.Conductor().navigation.NextItem(); });
    if (moved != 0) {
      state.SkipWithError("the move to the next phrase failed");
      break;
    }
    std::chrono::steady_clock::duration elapsed{};
    host.OnGui([&] {
      const auto start = std::chrono::steady_clock::now();
      host.Conductor().engine.DispatchSynchQueue();
      elapsed = std::chrono::steady_clock::now() - start;
    });
    // The engine's deferred work runs before the next move, as it would.
    host.OnEngine([] {});
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    ++phrases;
  }
  state.SetItemsProcessed(phrases);
}
BENCHMARK(BM_DispatchPerPhrase)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
