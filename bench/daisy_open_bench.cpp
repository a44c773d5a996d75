// Opening and reading a large DAISY 2.02 book: 2,000 SMIL files and some 76,000 items,
// made by the sample generator with silent audio. Side by side: a bare libxml2 parse of
// the NCC and the first SMIL file (the anchor of the open), the open to the first
// playable item, and the whole book walked phrase by phrase with its resident memory.
// Peak memory is per process: run a benchmark alone (--benchmark_filter) for its own peak.
#include <benchmark/benchmark.h>

#include <libxml/parser.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/conductor/conductor_factory.h"
#include "engine/formats/daisy/format_daisy.h"
#include "engine/synch/synch_manager.h"
#include "tools/sample_book.h"
#include "tools/sample_book_audio.h"

namespace {

// Several samples in one process, each a fresh open: the least, the median and the most.
void SeveralSamples(benchmark::internal::Benchmark* b) {
  b->Iterations(1)
      ->Repetitions(5)
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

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
  std::string File(const char* name) const { return (dir_ / name).string(); }
  int64_t Phrases() const { return phrases_; }

 private:
  fs::path dir_;
  int64_t phrases_ = 0;
};

const LargeBook& Book() {
  static const LargeBook book;
  return book;
}

// The resident memory of the process now, in kB.
double ResidentKb() {
  long pages = 0;
  long resident = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

void ReportPeakMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_kB"] = static_cast<double>(usage.ru_maxrss);
  state.counters["smil_files"] = kSections;
  state.counters["phrases"] = static_cast<double>(Book().Phrases());
}

// The anchor of the open: libxml2 alone parsing the NCC and the first SMIL file into its
// own trees, nothing else.
void BM_BareParseNccAndFirstSmil(benchmark::State& state) {
  const std::string ncc = Book().File("ncc.html");
  const std::string smil = Book().File("s0001.smil");
  for (auto _ : state) {
    for (const std::string* file : {&ncc, &smil}) {
      xmlDocPtr doc = xmlReadFile(file->c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
      if (!doc) {
        state.SkipWithError("libxml2 could not parse the book");
        return;
      }
      xmlFreeDoc(doc);
    }
  }
}
BENCHMARK(BM_BareParseNccAndFirstSmil)->Unit(benchmark::kMillisecond);

// A conductor of its own without an owner window, for the book it opens.
struct BenchConductor {
  CConductorPtr made = MakeConductor();
  CConductorBookFace& book = FacesOf(*made).book;
  BenchConductor() { FacesOf(*made).engine.Create(nullptr); }
};

// Open to the first playable item: the NCC, the playing times of every SMIL file, and the
// host of the first one, with its clips registered at the conductor.
void BM_OpenToFirstPlayableItem(benchmark::State& state) {
  const std::wstring ncc = Book().Ncc();
  for (auto _ : state) {
    const BenchConductor owned;
    CConductorBookFace& conductor = owned.book;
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

// The open as the engine thread does it before the book's first sound: to the first
// playable item, then the book's summary (its information and total time) and the elapsed
// time at the place the reading starts.
void BM_OpenWithSummaryAndElapsedTime(benchmark::State& state) {
  const std::wstring ncc = Book().Ncc();
  for (auto _ : state) {
    const BenchConductor owned;
    CConductorBookFace& conductor = owned.book;
    if (conductor.OpenFormat(std::make_unique<CFormatDAISY>(), ncc, L"") != 0) {
      state.SkipWithError("the book did not open");
      break;
    }
    benchmark::DoNotOptimize(conductor.GetFormat()->GetBookInfo());
    benchmark::DoNotOptimize(conductor.GetFormat()->GetTotalTime());
    benchmark::DoNotOptimize(FacesOf(*owned.made).state.GetElapsedTime());
  }
  ReportPeakMemory(state);
}
BENCHMARK(BM_OpenWithSummaryAndElapsedTime)->Unit(benchmark::kMillisecond)->Apply(SeveralSamples);

// Every SMIL file made into a host, section by section, as reading the whole book would.
void BM_LoadEverySection(benchmark::State& state) {
  const std::wstring ncc = Book().Ncc();
  for (auto _ : state) {
    const BenchConductor owned;
    CConductorBookFace& conductor = owned.book;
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
BENCHMARK(BM_LoadEverySection)->Unit(benchmark::kMillisecond)->Apply(SeveralSamples);

// The whole book read from start to end as a listener moving phrase by phrase would: every
// step is a move to the next phrase (into the next SMIL file at the end of one), and the
// queue each move fills is taken as the conductor takes it. rss_kB is the resident memory
// at the end of the walk, with the book still open.
void BM_WalkWholeBookByPhrase(benchmark::State& state) {
  const std::wstring ncc = Book().Ncc();
  int64_t steps = 0;
  double residentKb = 0;
  for (auto _ : state) {
    const BenchConductor owned;
    CConductorBookFace& conductor = owned.book;
    conductor.GetSynchManager()->SetPlayMode(2);
    conductor.OpenFormat(std::make_unique<CFormatDAISY>(), ncc, L"");
    CFormatBase* format = conductor.GetFormat();
    CSynchManager* manager = conductor.GetSynchManager();
    steps = 1;
    while (format->NextItem() == 0) {
      format->OnItemReached(nullptr, 1);
      for (auto& [info, kind] : manager->GetQueue().GetItems())
        if (kind != -1) format->OnItemReached(info, kind);
      manager->GetQueue().Clear();
      format->OnItemReached(nullptr, 2);
      ++steps;
    }
    residentKb = ResidentKb();
  }
  if (steps < Book().Phrases()) state.SkipWithError("the walk stopped before the end of the book");
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["rss_kB"] = residentKb;
  ReportPeakMemory(state);
}
BENCHMARK(BM_WalkWholeBookByPhrase)->Unit(benchmark::kMillisecond)->Apply(SeveralSamples);

}  // namespace

BENCHMARK_MAIN();
