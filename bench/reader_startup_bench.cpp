// The book pane inside a process already running Qt: the pane with its web view and
// engine is made, a small spoken DAISY 2.02 book opened and played until the first phrase
// is highlighted and playing. The counters split the time into making the pane, opening
// the book and starting to play, averaged over the runs of a sample. This is an in-process
// figure, not the program's start: the real binary started cold on a large book is the
// program-level benchmark's. The first pane of the process also starts the web engine; the
// later ones show what every further pane costs, as the least, median and most of several.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/conductor/conductor_factory.h"
#include "platform/html/view/web_page_view.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/utf8.h"
#include "ui/bookpane/book_view.h"
#include "ui/bookpane/brio_wnd.h"
#include "ui/bookpane/brio_wrapper_sa.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string LittleEndian(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// A book of one heading and four phrases of half a second of silence each.
std::wstring MakeBook(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const uint32_t rate = 22050, samples = rate * 2;
  WriteFile(folder / "a.wav", "RIFF" + LittleEndian(36 + samples * 2, 4) + "WAVEfmt " + LittleEndian(16, 4) +
                                  LittleEndian(1, 2) + LittleEndian(1, 2) + LittleEndian(rate, 4) +
                                  LittleEndian(rate * 2, 4) + LittleEndian(2, 2) + LittleEndian(16, 2) + "data" +
                                  LittleEndian(samples * 2, 4) + std::string(samples * 2, '\0'));
  std::string pars, content;
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    pars += "<par endsync=\"last\" id=\"p" + n + "\"><text src=\"content.html#t" + n + "\" id=\"x" + n +
            "\"/><audio src=\"a.wav\" clip-begin=\"npt=" + std::to_string(i * 0.5) +
            "s\" clip-end=\"npt=" + std::to_string(i * 0.5 + 0.5) + "s\" id=\"a" + n + "\"/></par>";
    content += i == 0 ? "<h1 id=\"t0\">Start</h1>" : "<p id=\"t" + n + "\">Phrase " + n + ".</p>";
  }
  const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">";
  WriteFile(folder / "s.smil",
            "<?xml version=\"1.0\"?>\n<smil><head></head><body><seq dur=\"2s\">" + pars + "</seq></body></smil>\n");
  WriteFile(folder / "content.html", head + "<head><title>Start</title></head><body>" + content + "</body></html>\n");
  WriteFile(folder / "ncc.html", head +
                                     "<head><title>Start</title><meta name=\"dc:title\" content=\"Start\"/>"
                                     "<meta name=\"dc:identifier\" content=\"bench-start\"/></head><body>"
                                     "<h1 id=\"h\"><a href=\"s.smil#p0\">Start</a></h1></body></html>\n");
  return win::WideFromUtf8((folder / "ncc.html").string());
}

bool SpinUntil(const std::function<bool()>& condition, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

std::wstring g_book;

void StartToFirstPhrase(benchmark::State& state) {
  double paneMs = 0, openMs = 0, playMs = 0;
  for (auto _ : state) {
    CBRIOWnd pane;
    bool played = false;
    QElapsedTimer clock;
    clock.start();
    qint64 created = 0, opened = 0;
    if (pane.Create(nullptr, 0) && pane.GetBRIOWrapper()) {
      created = clock.elapsed();
      CBRIOWrapperSA& wrapper = *pane.GetBRIOWrapper();
      pane.OpenBook(g_book);
      if (SpinUntil([&] { return wrapper.HasOpenBook() && !wrapper.IsOpenInProgress(); }, 20000)) {
        opened = clock.elapsed();
        wrapper.Play();
        // The first phrase is highlighted as soon as the book shows: the clock stops when it
        // also plays.
        played = SpinUntil(
            [&] {
              return FacesOf(*wrapper.GetConductor()).media.IsPlaying() &&
                     !pane.GetBookView()->GetHighlight().elementId.empty();
            },
            20000);
      }
    }
    paneMs += static_cast<double>(created);
    openMs += static_cast<double>(opened - created);
    playMs += static_cast<double>(clock.elapsed() - opened);
    state.PauseTiming();
    if (!played) state.SkipWithError("the first phrase did not play");
    if (pane.GetSafeHwnd()) pane.DestroyWindow();
    state.ResumeTiming();
  }
  state.counters["pane_ms"] = benchmark::Counter(paneMs, benchmark::Counter::kAvgIterations);
  state.counters["open_ms"] = benchmark::Counter(openMs, benchmark::Counter::kAvgIterations);
  state.counters["play_ms"] = benchmark::Counter(playMs, benchmark::Counter::kAvgIterations);
}
// The first run in the process starts the web engine; registered first so that it runs first.
BENCHMARK(StartToFirstPhrase)
    ->Name("StartToFirstPhrase/first_pane_in_process")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(StartToFirstPhrase)
    ->Name("StartToFirstPhrase/later_pane_in_process")
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  html::PrepareWebEngine();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 1);
  setenv("TG_NULL_AUDIO", "1", 0);
  char folder[] = "/tmp/tg_startup_bench_XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  g_book = MakeBook(std::filesystem::path(folder) / "книга");
  QApplication app(argc, argv);
  win::qt::InstallGuiLoop();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
