// Opening a large DAISY 2.02 book: 2,000 SMIL files and some 50,000 phrases, made by the
// sample generator with silent audio. Reports the time until the first item is queued
// for playback and the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/conductor/conductor.h"
#include "engine/formats/format_daisy.h"
#include "engine/synch/synch_manager.h"
#include "tools/sample_book.h"
#include "tools/sample_book_audio.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSections = 2000;
constexpr int kPhrases = 25;

class LargeBook {
 public:
  LargeBook() {
    std::string pattern = (fs::temp_directory_path() / "tg_daisybench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
    // Made in a child process, so that the peak memory reported is the reader's alone.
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
      int64_t phrases = 0;
      for (const auto& section : book.sections) phrases += static_cast<int64_t>(section.phrases.size());
      std::ofstream(dir_ / "phrases.txt") << phrases;
      _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    std::ifstream(dir_ / "phrases.txt") >> phrases_;
  }
  ~LargeBook() {
    std::error_code error;
    fs::remove_all(dir_, error);
  }

  std::wstring Ncc() const { return (dir_ / "ncc.html").wstring(); }
  int64_t Phrases() const { return phrases_; }

 private:
  fs::path dir_;
  int64_t phrases_ = 0;
};

const LargeBook& Book() {
  static const LargeBook book;
  return book;
}

void ReportPeakMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_kB"] = static_cast<double>(usage.ru_maxrss);
  state.counters["smil_files"] = kSections;
  state.counters["phrases"] = static_cast<double>(Book().Phrases());
}

// Open to the first playable item: the NCC, the playing times of every SMIL file, and the
// host of the first one, with its clips registered at the conductor.
void BM_OpenToFirstPlayableItem(benchmark::State& state) {
  const std::wstring ncc = Book().Ncc();
  for (auto _ : state) {
    CConductor conductor;
    conductor.Create(nullptr);
    const int result = conductor.OpenFormat(std::make_unique<CFormatDAISY>(), ncc, L"");
    if (result != 0 || conductor.GetSynchManager()->GetQueue().IsEmpty()) {
      state.SkipWithError("the book did not open to a playable item");
      break;
    }
    benchmark::DoNotOptimize(conductor.GetSynchManager()->GetQueue().GetItems().size());
  }
  ReportPeakMemory(state);
}
BENCHMARK(BM_OpenToFirstPlayableItem)->Unit(benchmark::kMillisecond);

// Every SMIL file made into a host, section by section, as reading the whole book would.
void BM_LoadEverySection(benchmark::State& state) {
  const std::wstring ncc = Book().Ncc();
  for (auto _ : state) {
    CConductor conductor;
    conductor.Create(nullptr);
    conductor.GetSynchManager()->SetPlayMode(2);
    conductor.OpenFormat(std::make_unique<CFormatDAISY>(), ncc, L"");
    int sections = 1;
    while (conductor.GetFormat()->NextSection() == 0) {
      conductor.GetSynchManager()->GetQueue().Clear();
      ++sections;
    }
    if (sections != kSections) state.SkipWithError("not every section loaded");
  }
  ReportPeakMemory(state);
}
BENCHMARK(BM_LoadEverySection)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
