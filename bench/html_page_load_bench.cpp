// Loading a 5 MB book page into the view (goal: under 300 ms): from the view's Navigate on
// the file to the owner's document-complete report and then a sentence three quarters
// into the page highlighted, scrolled to and painted. That covers reading the file into
// the document model, writing it for the view, serving it through our scheme, the web
// engine's parsing and whatever layout it needs to show the page and the highlight.
#include <fstream>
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
  const std::wstring far = L"s" + std::to_wstring(sections * 3 / 4) + L"_3";
  ShownView shown;
  // Where the time goes, on average: our reading and writing of the page (up to the
  // view's Navigate returning) and the engine's loading up to the owner's load report.
  double read = 0, loaded = 0;
  shown.viewer.SetHighlightColor(0x0000E0);  // red, as the settings write it
  shown.viewer.SetScrollPolicy(1, 0);
  for (auto _ : state) {
    const int before = shown.viewer.loads;
    QElapsedTimer timer;
    timer.start();
    const bool navigated = shown.viewer.Navigate(xml::WideFromUtf8(file), false) == 0;
    read += timer.nsecsElapsed() / 1e6;
    if (!navigated || !WaitFor([&] { return shown.viewer.loads > before; })) {
      state.SkipWithError("the page did not load");
      break;
    }
    loaded += timer.nsecsElapsed() / 1e6;
    auto document = shown.viewer.GetDocument();
    auto range = document ? shown.viewer.RangeFromElement(document->getElementById(far)) : std::nullopt;
    if (!range || shown.viewer.HighlightRange(*range) != 0) {
      state.SkipWithError("the far sentence was not highlighted");
      break;
    }
    auto where = shown.page->GetRangeGeometry(range->start(), range->end());
    if (!where || !WaitFor([&] { return Painted(shown.page->Widget(), *where); }, 5000)) {
      state.SkipWithError("the far sentence's highlight was not painted");
      break;
    }
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  state.counters["navigate_ms"] = benchmark::Counter(read, benchmark::Counter::kAvgIterations);
  state.counters["loaded_ms"] = benchmark::Counter(loaded, benchmark::Counter::kAvgIterations);
  std::remove(file.c_str());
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
