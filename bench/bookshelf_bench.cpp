// How long a library of 10,000 books takes to show in the bookshelf (goal: under 200 ms),
// to read from and write to Library.xml, and how long the window stands still when a place
// is stored in it (goal: under 20 ms; the file itself is written aside).
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "foundation/text_functions.h"
#include "platform/win/qt/gui_loop.h"
#include "ui/bookpane/library_position_store.h"
#include "ui/library/bookshelf_dlg.h"
#include "ui/library/library_list.h"

namespace {

constexpr int kBooks = 10000;

CLibraryList MakeLibrary() {
  CLibraryList library;
  const std::time_t now = std::time(nullptr);
  for (int i = 0; i < kBooks; ++i) {
    std::time_t when = now - (i % 400) * 3600;
    std::tm local{};
    localtime_r(&when, &local);
    const int index =
        library.AddRecentBook(L"Book " + std::to_wstring(i), L"/books/" + std::to_wstring(i) + L"/ncc.html", L"",
                              L"uid" + std::to_wstring(i), L"Author", L"daisy202", L"1:00:00", 100, local, L"0");
    library.GetItem(index)->SetIsFavourite(i % 10 == 0);
  }
  return library;
}

void BM_BookshelfShows(benchmark::State& state) {
  CLibraryList library = MakeLibrary();
  for (auto _ : state) {
    CBookShelfDlg dialog;
    dialog.SetLibraryList(&library);
    // Closed as soon as its loop runs, that is once it is on screen.
    QTimer::singleShot(0, [&] { QMetaObject::invokeMethod(dialog.GetDialogWidget(), "reject", Qt::QueuedConnection); });
    benchmark::DoNotOptimize(dialog.DoModal());
  }
}
BENCHMARK(BM_BookshelfShows)->Unit(benchmark::kMillisecond);

void BM_LibraryFileRoundTrip(benchmark::State& state) {
  CLibraryList library = MakeLibrary();
  const std::string folder = (std::filesystem::temp_directory_path() / "tg_bench_libraryXXXXXX").string();
  std::string pattern = folder;
  if (!::mkdtemp(pattern.data())) return state.SkipWithError("no temporary folder");
  const std::wstring path = ToWide(pattern) + L"/Library.xml";
  CLibraryListStorage storage;
  for (auto _ : state) {
    storage.Save(path, library);
    CLibraryList loaded;
    storage.Load(path, loaded);
    benchmark::DoNotOptimize(loaded.GetCount());
  }
  std::filesystem::remove_all(pattern);
}
BENCHMARK(BM_LibraryFileRoundTrip)->Unit(benchmark::kMillisecond);

// A temporary folder that goes with the benchmark.
struct BenchFolder {
  std::string path = (std::filesystem::temp_directory_path() / "tg_bench_libraryXXXXXX").string();
  bool made = ::mkdtemp(path.data()) != nullptr;
  ~BenchFolder() {
    if (made) std::filesystem::remove_all(path);
  }
};

// The write alone: what the window waited for at every open and stored place when the
// list was written on its thread.
void BM_LibraryFileSave(benchmark::State& state) {
  CLibraryList library = MakeLibrary();
  BenchFolder folder;
  if (!folder.made) return state.SkipWithError("no temporary folder");
  const std::wstring path = ToWide(folder.path) + L"/Library.xml";
  for (auto _ : state) benchmark::DoNotOptimize(CLibraryListStorage().Save(path, library));
}
BENCHMARK(BM_LibraryFileSave)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);

// A place stored as the book pane stores it, on the calling (GUI) thread; the writer is
// waited for outside the timing, so that each store finds it idle as after a pause.
void BM_PlaceStoredOnTheGuiThread(benchmark::State& state) {
  BenchFolder folder;
  if (!folder.made) return state.SkipWithError("no temporary folder");
  const std::wstring path = ToWide(folder.path) + L"/Library.xml";
  CLibraryListStorage().Save(path, MakeLibrary());
  CLibraryPositionStore store(path, L"");
  store.Load();
  int k = 0;
  for (auto _ : state) {
    store.SavePosition(L"/books/5000/ncc.html", L"uid5000", L"s1.smil#p" + std::to_wstring(++k));
    state.PauseTiming();
    store.Flush();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlaceStoredOnTheGuiThread)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  win::qt::InstallGuiLoop();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
