// From a phrase change to the highlight painted (goal: under one frame, 16 ms): the book
// text view moves the range highlight to the next phrase, and the time runs until the
// view's picture shows the highlight colour inside the phrase's first line. Taking the
// picture costs time of its own, so the figure is an upper bound.
#include <filesystem>
#include <string>

#include "bench/web_view_bench_support.h"
#include "platform/html/document.h"
#include "platform/html/txt_range.h"
#include "platform/xml/utf8.h"

namespace {

using namespace bench_view;

constexpr int kPhrases = 400;

void BM_PhraseChangeToHighlightPainted(benchmark::State& state) {
  ShownView shown;
  std::wstring markup = L"<html><body>";
  for (int k = 0; k < kPhrases; ++k)
    markup += L"<p><span id=\"s" + std::to_wstring(k) + L"\">Phrase number " + std::to_wstring(k) +
              L" of a long chapter, spoken and shown as the reader goes on.</span></p>";
  markup += L"</body></html>";
  auto document = html::Document::Create();
  document->LoadFromString(markup);
  const std::wstring url = xml::WideFromUtf8((std::filesystem::temp_directory_path() / "phrases.html").string());
  shown.viewer.ShowDocument(document, url);
  if (!WaitFor([&] { return shown.viewer.loads > 0; })) {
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

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
