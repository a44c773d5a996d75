// How long the sentence reader takes to find the next sentence, by sentence length and by
// page size: each step grows a text range by one character and reads its text.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/view/html_viewer.h"
#include "engine/view/tts_handler.h"
#include "platform/html/document.h"

namespace {

std::wstring MakePage(int paragraphs, int wordsPerSentence) {
  std::wstring body;
  for (int p = 0; p < paragraphs; ++p) {
    body += L"<p>";
    for (int s = 0; s < 5; ++s) {
      for (int w = 0; w < wordsPerSentence; ++w) body += L"word ";
      body += L"end. ";
    }
    body += L"</p>";
  }
  return L"<html><body>" + body + L"</body></html>";
}

// Reads the page from its first sentence to its last, again and again, and reports how
// many sentences a second the reader steps through.
void ReadThrough(benchmark::State& state, const std::wstring& markup, const std::wstring& url) {
  auto document = html::Document::Create();
  document->LoadFromString(markup);
  CHtmlViewer viewer;
  viewer.SetDocument(document, url);
  CTTSHandler handler;
  handler.AttachBrowser(&viewer);
  long sentences = 0;
  for (auto _ : state) {
    if (handler.GoToFirstSentence() != 0) {
      state.SkipWithError("no first sentence");
      return;
    }
    ++sentences;
    while (handler.GoToNextSentence() == 0) ++sentences;
  }
  state.counters["sentences_per_second"] =
      benchmark::Counter(static_cast<double>(sentences), benchmark::Counter::kIsRate);
}

void BM_SentenceReader_ReadWholePage(benchmark::State& state) {
  ReadThrough(state, MakePage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))), L"/bench/page.html");
}
BENCHMARK(BM_SentenceReader_ReadWholePage)
    ->Args({20, 8})
    ->Args({200, 8})
    ->Args({20, 60})
    ->Unit(benchmark::kMillisecond);

// One sentence with no end for the given number of characters: a page of a book whose
// text lost its punctuation. The search must stay linear in the sentence's length.
void BM_SentenceReader_LongSentence(benchmark::State& state) {
  const auto characters = static_cast<std::size_t>(state.range(0));
  std::wstring text;
  text.reserve(characters + 8);
  while (text.size() < characters) text += L"word ";
  text.resize(characters);
  auto document = html::Document::Create();
  document->LoadFromString(L"<html><body><p>" + text + L"</p></body></html>");
  CHtmlViewer viewer;
  viewer.SetDocument(document, L"/bench/long.html");
  CTTSHandler handler;
  handler.AttachBrowser(&viewer);
  for (auto _ : state) {
    if (handler.GoToFirstSentence() != 0) {
      state.SkipWithError("no first sentence");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * characters));
}
BENCHMARK(BM_SentenceReader_LongSentence)->Arg(4000)->Arg(32000)->Unit(benchmark::kMillisecond);

// A page of a mathematics book taken in up to its first sentence: every equation is
// worded when the reader attaches. Small inline equations, and every sixth paragraph a
// displayed one nested as converters write them (rows in rows).
std::wstring MakeMathPage(int paragraphs) {
  std::wstring body;
  for (int p = 0; p < paragraphs; ++p) {
    body += L"<p>Some words come first. Then <math><msup><mi>x</mi><mn>2</mn></msup></math> holds. Words end.</p>";
    if (p % 6 == 0) {
      std::wstring nested = L"<mfrac><mrow><mi>a</mi><mo>+</mo><mn>1</mn></mrow><msqrt><mi>b</mi></msqrt></mfrac>";
      for (int depth = 0; depth < 12; ++depth) nested = L"<mrow>" + nested + L"<mo>+</mo><mi>c</mi></mrow>";
      body += L"<p><math display=\"block\">" + nested + L"</math></p>";
    }
  }
  return L"<html><body>" + body + L"</body></html>";
}

void BM_SentenceReader_AttachMathPage(benchmark::State& state) {
  const int paragraphs = static_cast<int>(state.range(0));
  auto document = html::Document::Create();
  document->LoadFromString(MakeMathPage(paragraphs));
  CHtmlViewer viewer;
  viewer.SetDocument(document, L"/bench/math.html");
  for (auto _ : state) {
    CTTSHandler handler;
    handler.AttachBrowser(&viewer);
    if (handler.GoToFirstSentence() != 0) {
      state.SkipWithError("no first sentence");
      return;
    }
  }
  state.counters["equations"] = paragraphs + (paragraphs + 5) / 6;
}
BENCHMARK(BM_SentenceReader_AttachMathPage)->Arg(600)->Arg(6000)->Unit(benchmark::kMillisecond);

// The same page read from its first sentence to its last: each step of the search asks
// which equation it meets, and what that costs must not grow with how far into the page
// the reading has come.
void BM_SentenceReader_ReadMathPage(benchmark::State& state) {
  ReadThrough(state, MakeMathPage(static_cast<int>(state.range(0))), L"/bench/math.html");
}
BENCHMARK(BM_SentenceReader_ReadMathPage)->Arg(600)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
