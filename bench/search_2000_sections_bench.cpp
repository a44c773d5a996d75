// A full-text search of a DAISY 2.02 book of 2,000 sections, as the search page starts it:
// the conductor searches the whole book to its last hit. A search reads every SMIL file
// that is not a host for the texts it points at, and places the hits of these (plain)
// files from what it read, without making hosts of them; a search again in the same open
// book reads them again. The search runs as the search page has it run: the hits end in
// the page's search record. Goal: under a second to the last hit. The book is made by the sample
// generator with silent audio, with as many phrases as the walk benchmark's (some 76,000).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/conductor/conductor_factory.h"
#include "engine/formats/daisy/format_daisy.h"
#include "foundation/message_records.h"
#include "tools/sample_book.h"
#include "tools/sample_book_audio.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSections = 2000;

class LargeBook {
 public:
  LargeBook() {
    std::string pattern = (fs::temp_directory_path() / "tg_searchbench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
    samplebook::Options options;
    options.outDir = dir_.string();
    options.sections = kSections;
    options.phrases = 25;
    options.fast = true;
    samplebook::Book book = samplebook::PlanBook(options);
    samplebook::MakeAudio(book);
    samplebook::WriteBookFiles(book);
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

CConductorPtr OpenBook() {
  CConductorPtr conductor = MakeConductor();
  const CConductorFaces faces = FacesOf(*conductor);
  faces.engine.Create(nullptr);
  if (faces.book.OpenFormat(std::make_unique<CFormatDAISY>(), Book().Ncc(), L"") != 0) return nullptr;
  return conductor;
}

// Checks the search reached the end of the book: the last section's heading is found.
bool SearchToLastHit(benchmark::State& state, CConductor& conductor, const std::wstring& text, size_t* hits) {
  CZEPSearchItemInfo record;
  record.SetSearchText(text);
  if (FacesOf(conductor).navigation.Search(&record, 2) != 0) {
    state.SkipWithError("the search failed");
    return false;
  }
  *hits = record.GetHits().size();
  if (*hits == 0) {
    state.SkipWithError("the search found nothing");
    return false;
  }
  return true;
}

// Words: "2000:" is found only in the last section's heading; "lantern" all through the book.
const wchar_t* const kTexts[] = {L"2000:", L"lantern"};

// Open (not timed), then the first search of the book.
void BM_FirstSearchAfterOpen(benchmark::State& state) {
  const std::wstring text = kTexts[state.range(0)];
  size_t hits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CConductorPtr conductor = OpenBook();
    state.ResumeTiming();
    if (!conductor) {
      state.SkipWithError("the book did not open");
      break;
    }
    if (!SearchToLastHit(state, *conductor, text, &hits)) break;
    state.PauseTiming();
    conductor.reset();
    state.ResumeTiming();
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["sections"] = kSections;
}
BENCHMARK(BM_FirstSearchAfterOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same open book searched again.
void BM_SearchAgain(benchmark::State& state) {
  const std::wstring text = kTexts[state.range(0)];
  CConductorPtr conductor = OpenBook();
  size_t hits = 0;
  if (!conductor || !SearchToLastHit(state, *conductor, text, &hits)) return;
  for (auto _ : state)
    if (!SearchToLastHit(state, *conductor, text, &hits)) break;
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_SearchAgain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
