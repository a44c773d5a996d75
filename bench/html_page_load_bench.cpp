// Loading a 5 MB book page into the view (goal: under 300 ms): from the view's Navigate on
// the file to the owner's document-complete report, which covers reading the file into
// the document model, writing it for the view, serving it through our scheme and the web
// engine's parsing and first layout.
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/web_view_bench_support.h"
#include "platform/html/document.h"
#include "platform/html/xhtml_page.h"
#include "platform/xml/utf8.h"

namespace {

using namespace bench_view;

std::string MakePage(std::size_t bytes) {
  std::string page = "<html><head><title>Large page</title></head><body>\n";
  for (int k = 0; page.size() < bytes; ++k) {
    page += "<h2 id=\"h" + std::to_string(k) + "\">Section " + std::to_string(k) + "</h2>\n<p id=\"p" +
            std::to_string(k) + "\">";
    for (int s = 0; s < 8; ++s)
      page += "<span id=\"s" + std::to_string(k) + "_" + std::to_string(s) +
              "\">A sentence of ordinary book text, long enough to wrap over a line or two.</span> ";
    page += "</p>\n";
  }
  return page + "</body></html>\n";
}

void BM_LoadFiveMegabytePage(benchmark::State& state) {
  char folder[] = "/tmp/tg_load_bench_XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string file = std::string(folder) + "/page.html";
  std::ofstream(file, std::ios::binary) << MakePage(5u << 20);
  ShownView shown;
  for (auto _ : state) {
    const int before = shown.viewer.loads;
    QElapsedTimer timer;
    timer.start();
    if (shown.viewer.Navigate(xml::WideFromUtf8(file), false) != 0 ||
        !WaitFor([&] { return shown.viewer.loads > before; })) {
      state.SkipWithError("the page did not load");
      break;
    }
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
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
  std::ofstream(file, std::ios::binary) << MakePage(5u << 20);
  for (auto _ : state) {
    auto document = html::Document::Create();
    document->LoadFromFile(file);
    benchmark::DoNotOptimize(html::WriteXhtmlPage(*document).size());
  }
  std::remove(file.c_str());
  rmdir(folder);
}
BENCHMARK(BM_ReadAndWriteFiveMegabytePage)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK(BM_LoadFiveMegabytePage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
