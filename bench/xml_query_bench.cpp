// Queries on a book-sized document in both selection modes: names as written (the
// default, which rewrites each name test) and XPath proper.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/xml/dom.h"

namespace {

// Paragraph ids run on through the sections, 20 to each: section 3 holds p60 to p79. The default
// namespace on the root takes in every element below it.
xml::DOMDocument MakeBook(int sections) {
  std::wstring text = L"<dtbook xmlns='http://www.daisy.org/z3986/2005/dtbook/'><book><bodymatter>";
  for (int s = 0; s < sections; ++s) {
    text += L"<level1 id='l" + std::to_wstring(s) + L"'><h1>Heading " + std::to_wstring(s) + L"</h1>";
    for (int p = 0; p < 20; ++p) text += L"<p id='p" + std::to_wstring(s * 20 + p) + L"'>Some text <em>here</em>.</p>";
    text += L"</level1>";
  }
  text += L"</bodymatter></book></dtbook>";
  xml::DOMDocument doc;
  doc.loadXML(text);
  return doc;
}

void BM_SelectHeadingsAsWritten(benchmark::State& state) {
  xml::DOMDocument doc = MakeBook(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(doc.selectNodes(L"//level1/h1").length());
}

void BM_SelectHeadingsXPath(benchmark::State& state) {
  xml::DOMDocument doc = MakeBook(static_cast<int>(state.range(0)));
  doc.setProperty(L"SelectionLanguage", L"XPath");
  // In XPath 1.0 a name without a prefix matches only elements in no namespace, so the book's
  // elements need the prefix d here.
  doc.setProperty(L"SelectionNamespaces", L"xmlns:d='http://www.daisy.org/z3986/2005/dtbook/'");
  for (auto _ : state) benchmark::DoNotOptimize(doc.selectNodes(L"//d:level1/d:h1").length());
}

// p1000 is the first paragraph of section 50, so the book needs at least 51 sections for a match.
// With 100 sections the ids run to p1999 and the match lies halfway.
void BM_FindByIdVariable(benchmark::State& state) {
  xml::DOMDocument doc = MakeBook(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(doc.selectSingleNode(L"//p[@id=$id]", {{L"id", L"p1000"}}));
}

}  // namespace

BENCHMARK(BM_SelectHeadingsAsWritten)->Arg(100)->Arg(1000);
BENCHMARK(BM_SelectHeadingsXPath)->Arg(100)->Arg(1000);
BENCHMARK(BM_FindByIdVariable)->Arg(100);
BENCHMARK_MAIN();
