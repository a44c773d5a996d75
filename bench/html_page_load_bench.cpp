// Loading a 5 MB book page into the view (goal: under 300 ms): from the view's Navigate on
// the file to the owner's document-complete report and then a sentence three quarters
// into the page highlighted, scrolled to and painted. That covers reading the file into
// the document model, writing it for the view, serving it through our scheme, the web
// engine's parsing and whatever layout it needs to show the page and the highlight. Each
// load starts from a short page being read, as in a reader going from page to page; the
// first load of the process is reported apart (first_load_ms).
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#include "bench/web_view_bench_support.h"
#include "platform/html/document.h"
#include "platform/html/txt_range.h"
#include "platform/html/xhtml_page.h"
#include "platform/xml/utf8.h"

namespace {

using namespace bench_view;

// The page and the number of its sections.
std::pair<std::string, int> MakePage(std::size_t bytes) {
  std::string page = "<html><head><title>Large page</title></head><body>\n";
  int k = 0;
  for (; page.size() < bytes; ++k) {
    page += "<h2 id=\"h" + std::to_string(k) + "\">Section " + std::to_string(k) + "</h2>\n<p id=\"p" +
            std::to_string(k) + "\">";
    for (int s = 0; s < 8; ++s)
      page += "<span id=\"s" + std::to_string(k) + "_" + std::to_string(s) +
              "\">A sentence of ordinary book text, long enough to wrap over a line or two.</span> ";
    page += "</p>\n";
  }
  return {page + "</body></html>\n", k};
}

void BM_LoadFiveMegabytePage(benchmark::State& state) {
  char folder[] = "/tmp/tg_load_bench_XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string file = std::string(folder) + "/page.html";
  const auto [page, sections] = MakePage(5u << 20);
  std::ofstream(file, std::ios::binary) << page;
  // A short page read in between, as a reader goes on from one page to the next.
  const std::string other = std::string(folder) + "/other.html";
  std::ofstream(other, std::ios::binary) << MakePage(4u << 10).first;
  const std::wstring far = L"s" + std::to_wstring(sections * 3 / 4) + L"_3";
  ShownView shown;
  shown.viewer.SetHighlightColor(0x0000E0);  // red, as the settings write it
  shown.viewer.SetScrollPolicy(1, 0);
  // The short page is read for a moment, while the large one before it is freed.
  auto show = [&](const std::string& path) {
    const int before = shown.viewer.loads;
    if (shown.viewer.Navigate(xml::WideFromUtf8(path), false) != 0 ||
        !WaitFor([&] { return shown.viewer.loads > before; }))
      return false;
    QElapsedTimer reading;
    reading.start();
    WaitFor([&] { return reading.elapsed() >= 300; });
    return true;
  };
  // Where the time goes: our reading and writing of the page (up to the view's Navigate
  // returning) and the engine's loading up to the owner's load report.
  struct Times {
    double read = 0, loaded = 0, painted = 0;
  };
  auto load = [&]() -> std::optional<Times> {
    Times times;
    const int before = shown.viewer.loads;
    QElapsedTimer timer;
    timer.start();
    const bool navigated = shown.viewer.Navigate(xml::WideFromUtf8(file), false) == 0;
    times.read = timer.nsecsElapsed() / 1e6;
    if (!navigated || !WaitFor([&] { return shown.viewer.loads > before; })) {
      state.SkipWithError("the page did not load");
      return std::nullopt;
    }
    times.loaded = timer.nsecsElapsed() / 1e6;
    auto document = shown.viewer.GetDocument();
    auto range = document ? shown.viewer.RangeFromElement(document->getElementById(far)) : std::nullopt;
    if (!range || shown.viewer.HighlightRange(*range) != 0) {
      state.SkipWithError("the far sentence was not highlighted");
      return std::nullopt;
    }
    auto where = shown.page->GetRangeGeometry(range->start(), range->end());
    if (!where || !WaitFor([&] { return Painted(shown.page->Widget(), *where); }, 5000)) {
      state.SkipWithError("the far sentence's highlight was not painted");
      return std::nullopt;
    }
    times.painted = timer.nsecsElapsed() / 1e6;
    fprintf(stderr, "B %.0f %.0f %.0f\n", times.read, times.loaded, times.painted);
    return times;
  };
  // The first large page of a process also pays for the engine's start and for memory
  // the program has never used: it is reported on its own.
  const auto first = load();
  if (!first || !show(other)) return;
  Times sum;
  for (auto _ : state) {
    const auto times = load();
    if (!times) break;
    sum.read += times->read;
    sum.loaded += times->loaded;
    state.SetIterationTime(times->painted / 1e3);
    state.PauseTiming();
    if (!show(other)) state.SkipWithError("the short page did not load");
    state.ResumeTiming();
  }
  state.counters["navigate_ms"] = benchmark::Counter(sum.read, benchmark::Counter::kAvgIterations);
  state.counters["loaded_ms"] = benchmark::Counter(sum.loaded, benchmark::Counter::kAvgIterations);
  state.counters["first_load_ms"] = first->painted;
  std::remove(file.c_str());
  std::remove(other.c_str());
  rmdir(folder);
}
// The part of the load that is ours alone: the file read into the model and the page
// written for the view.
void BM_ReadAndWriteFiveMegabytePage(benchmark::State& state) {
  char folder[] = "/tmp/tg_load_bench_XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string file = std::string(folder) + "/page.html";
  std::ofstream(file, std::ios::binary) << MakePage(5u << 20).first;
  for (auto _ : state) {
    auto document = html::Document::Create();
    document->LoadFromFile(file);
    html::PageParts parts;
    benchmark::DoNotOptimize(html::WriteXhtmlPage(*document, 1 << 20, &parts).size());
  }
  std::remove(file.c_str());
  rmdir(folder);
}
BENCHMARK(BM_ReadAndWriteFiveMegabytePage)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK(BM_LoadFiveMegabytePage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
