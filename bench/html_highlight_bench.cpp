// From a phrase change to the highlight painted (goal: under one frame, 16 ms): the book
// text view moves the range highlight to the next phrase, and the time runs until the
// view's picture shows the highlight colour inside the phrase's first line. Taking the
// picture costs time of its own, so the figure is an upper bound.
#include <filesystem>
#include <memory>
#include <string>

#include "bench/web_view_bench_support.h"
#include "platform/html/document.h"
#include "platform/html/txt_range.h"
#include "platform/xml/utf8.h"

namespace {

using namespace bench_view;

constexpr int kPhrases = 400;

// The markup shown in the view as a file of that name in the temporary folder; null when
// the page did not load within the time.
std::shared_ptr<html::Document> ShowMarkup(ShownView& shown, const std::wstring& markup, const char* name,
                                           int ms = 20000) {
  auto document = html::Document::Create();
  document->LoadFromString(markup);
  shown.viewer.ShowDocument(document, xml::WideFromUtf8((std::filesystem::temp_directory_path() / name).string()));
  if (!WaitFor([&] { return shown.viewer.loads > 0; }, ms)) return nullptr;
  return document;
}

void BM_PhraseChangeToHighlightPainted(benchmark::State& state) {
  ShownView shown;
  std::wstring markup = L"<html><body>";
  for (int k = 0; k < kPhrases; ++k)
    markup += L"<p><span id=\"s" + std::to_wstring(k) + L"\">Phrase number " + std::to_wstring(k) +
              L" of a long chapter, spoken and shown as the reader goes on.</span></p>";
  markup += L"</body></html>";
  const std::shared_ptr<html::Document> document = ShowMarkup(shown, markup, "phrases.html");
  if (!document) {
    state.SkipWithError("the page did not load");
    return;
  }
  shown.viewer.SetHighlightColor(0x0000E0);  // red, as the settings write it
  shown.viewer.SetScrollPolicy(1, 0);
  int phrase = 0;
  for (auto _ : state) {
    html::TxtRange range = *shown.viewer.RangeFromElement(document->getElementById(L"s" + std::to_wstring(phrase)));
    phrase = (phrase + 1) % kPhrases;
    QElapsedTimer timer;
    timer.start();
    shown.viewer.HighlightRange(range);
    auto where = shown.page->GetRangeGeometry(range.start(), range.end());
    if (!where || !WaitFor([&] { return Painted(shown.page->Widget(), *where); }, 2000)) {
      state.SkipWithError("the highlight was not painted");
      return;
    }
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
}
BENCHMARK(BM_PhraseChangeToHighlightPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// What the window waits for at each phrase of a book whose text is one long page (the
// 2,000-section sample book's 1.5 MB, 20,000 phrases): the last phrase's element loses
// its highlight and the next one gains it, as the reader does it, with the page's answers
// waited for on the GUI thread. Goal: under 50 ms.
void BM_PhraseChangeWaitOnABookPage(benchmark::State& state) {
  ShownView shown;
  std::wstring markup = L"<html><body>";
  constexpr int kSections = 2000;
  constexpr int kPerSection = 10;
  for (int s = 0; s < kSections; ++s) {
    markup += L"<h2 id=\"h" + std::to_wstring(s) + L"\">Chapter " + std::to_wstring(s) + L"</h2>";
    for (int k = 0; k < kPerSection; ++k)
      markup += L"<p><span id=\"s" + std::to_wstring(s * kPerSection + k) +
                L"\">The lantern letter candle compass valley of the mountain island.</span></p>";
  }
  markup += L"</body></html>";
  if (!ShowMarkup(shown, markup, "book-page.html", 60000)) {
    state.SkipWithError("the page did not load");
    return;
  }
  shown.viewer.SetScrollPolicy(5, 30);
  int phrase = 0;
  std::string last;
  for (auto _ : state) {
    const std::string id = "s" + std::to_string(phrase);
    phrase = (phrase + 37) % (kSections * kPerSection);
    QElapsedTimer timer;
    timer.start();
    if (!last.empty()) shown.viewer.HighlightElementById(last, false, false, nullptr);
    if (shown.viewer.HighlightElementById(id, true, false, nullptr) != 1) {
      state.SkipWithError("the phrase was not highlighted");
      return;
    }
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    last = id;
    // The page paints between phrases, as it does while a phrase plays.
    WaitFor([] { return false; }, 100);
  }
}
BENCHMARK(BM_PhraseChangeWaitOnABookPage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
