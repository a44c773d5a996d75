// A 5 MB page: loaded into the model beside a bare parse of libxml2's HTML parser (the
// anchor: the model builds its own tree while that parser runs), walked sentence by
// sentence and searched with findText, per step.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/txt_range.h"
#include "platform/win/utf8.h"

namespace {

std::wstring MakePage(std::size_t bytes) {
  static const wchar_t* kWords[] = {L"reader",    L"talking", L"book",     L"chapter", L"voice", L"page",   L"sentence",
                                    L"highlight", L"ear",     L"keyboard", L"quiet",   L"river", L"number", L"3.14"};
  std::wstring page = L"<html lang=\"en\"><head><title>Large</title></head><body>";
  std::size_t word = 0;
  for (int section = 0; page.size() < bytes; ++section) {
    page += L"<h2 id=\"h" + std::to_wstring(section) + L"\">Section " + std::to_wstring(section) + L"</h2>";
    for (int para = 0; para < 8; ++para) {
      page += L"<p>";
      for (int sentence = 0; sentence < 5; ++sentence) {
        page += L"The ";
        for (int w = 0; w < 10; ++w) {
          if (w == 4) page += L"<b>";
          page += kWords[word++ % std::size(kWords)];
          if (w == 5) page += L"</b>";
          page += L' ';
        }
        page += sentence % 2 ? L"ends here. " : L"needle ends. ";
      }
      page += L"</p>\n";
    }
  }
  return page + L"</body></html>";
}

std::shared_ptr<html::Document> LargeDocument() {
  static std::shared_ptr<html::Document> doc = [] {
    auto d = html::Document::Create();
    d->LoadFromString(MakePage(5u << 20));
    // Build the text index and the word and sentence tables before timing steps.
    html::TxtRange warm = d->createTextRange();
    warm.collapse(true);
    warm.moveEnd(html::TextUnit::Word, 1);
    warm.moveEnd(html::TextUnit::Sentence, 1);
    warm.findText(L"warm");
    return d;
  }();
  return doc;
}

bool IsSentenceEnd(wchar_t c) { return c == L'.' || c == L'?' || c == L'!' || c == L':'; }
bool IsSentenceEndOrNewline(wchar_t c) { return IsSentenceEnd(c) || c == L'\r' || c == L'\n'; }

// One forward step of the sentence reader: the range's end grows one character at a
// time until the text after a sentence end starts the next sentence.
bool NextSentence(html::TxtRange& cursor) {
  int state = 0;
  long previous = -1;
  bool undoLast = true, boundaryBefore = false;
  while (state < 2) {
    const long moved = cursor.moveEnd(html::TextUnit::Character, 1);
    const std::wstring text = cursor.text();
    if (text.empty() && moved == 0) return false;
    if (!text.empty()) {
      const long length = static_cast<long>(text.size());
      const wchar_t c = text.back();
      bool boundaryNow = false;
      if (length == previous && moved != 0) {
        if (state == 0) {
          state = 1;
          boundaryNow = boundaryBefore = true;
        } else {
          state = 2;
          undoLast = boundaryBefore;
        }
      } else {
        boundaryBefore = false;
      }
      if (state == 0 && IsSentenceEndOrNewline(c)) state = 1;
      if (state == 1 && !((IsSentenceEndOrNewline(c) || c == L' ') && moved != 0)) {
        state = 2;
        if (boundaryNow) undoLast = false;
      }
      previous = length;
    }
    if (state == 2 && moved != 0 && undoLast) cursor.moveEnd(html::TextUnit::Character, -1);
  }
  cursor.collapse(false);
  return true;
}

// The page as an HTML file (no XML declaration, so the HTML parser reads it) in a folder
// of its own, removed at exit.
class PageFile {
 public:
  PageFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tg_htmlbench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
    path_ = dir_ / "page.html";
    bytes_ = win::Utf8FromWide(MakePage(5u << 20));
    std::ofstream(path_, std::ios::binary) << bytes_;
  }
  ~PageFile() { std::filesystem::remove_all(dir_); }
  const std::filesystem::path& path() const { return path_; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path path_;
  std::string bytes_;
};

const PageFile& File() {
  static const PageFile file;
  return file;
}

// The anchor: libxml2's HTML parser building its own tree from the same file, set up as
// the model sets it up (a memory context made HTML, the UTF-8 bytes read as they stand,
// no encoding pass), so that only the tree built differs.
void BM_BareLibxml2HtmlParse(benchmark::State& state) {
  const std::string path = File().path().string();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    htmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
    if (!context || !context->sax) {
      state.SkipWithError("no parser context");
      break;
    }
    htmlCtxtUseOptions(context, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                    HTML_PARSE_NODEFDTD | HTML_PARSE_COMPACT | HTML_PARSE_IGNORE_ENC);
    context->html = 1;
    xmlSAX2InitHtmlDefaultSAXHandler(context->sax);
    htmlParseDocument(context);
    if (!context->myDoc) state.SkipWithError("libxml2 refused the page");
    xmlFreeDoc(context->myDoc);
    context->myDoc = nullptr;
    htmlFreeParserCtxt(context);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * File().bytes().size()));
}
BENCHMARK(BM_BareLibxml2HtmlParse)->Unit(benchmark::kMillisecond);

void BM_ModelLoadFromFile(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = html::Document::Create();
    if (!doc->LoadFromFile(File().path())) state.SkipWithError("the model refused the page");
    benchmark::DoNotOptimize(doc->body());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * File().bytes().size()));
}
BENCHMARK(BM_ModelLoadFromFile)->Unit(benchmark::kMillisecond);

// The load and the first question that needs the rendered text (markup positions too).
void BM_ModelLoadAndIndex(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = html::Document::Create();
    doc->LoadFromFile(File().path());
    benchmark::DoNotOptimize(doc->MarkupEnd());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * File().bytes().size()));
}
BENCHMARK(BM_ModelLoadAndIndex)->Unit(benchmark::kMillisecond);

void BM_ParseFiveMegabytes(benchmark::State& state) {
  const std::wstring page = MakePage(5u << 20);
  for (auto _ : state) {
    auto doc = html::Document::Create();
    doc->LoadFromString(page);
    benchmark::DoNotOptimize(doc->MarkupEnd());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ParseFiveMegabytes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SentenceReaderStep(benchmark::State& state) {
  auto doc = LargeDocument();
  html::TxtRange cursor = doc->createTextRange();
  cursor.collapse(true);
  for (auto _ : state) {
    if (!NextSentence(cursor)) {
      cursor = doc->createTextRange();
      cursor.collapse(true);
    }
  }
}
BENCHMARK(BM_SentenceReaderStep)->Unit(benchmark::kMicrosecond);

void BM_SentenceMoveStep(benchmark::State& state) {
  auto doc = LargeDocument();
  html::TxtRange cursor = doc->createTextRange();
  cursor.collapse(true);
  for (auto _ : state) {
    if (cursor.moveEnd(html::TextUnit::Sentence, 1) == 0) {
      cursor = doc->createTextRange();
      cursor.collapse(true);
    }
    benchmark::DoNotOptimize(cursor.text());
    cursor.collapse(false);
  }
}
BENCHMARK(BM_SentenceMoveStep)->Unit(benchmark::kMicrosecond);

void BM_FindTextStep(benchmark::State& state) {
  auto doc = LargeDocument();
  html::TxtRange search = doc->createTextRange();
  for (auto _ : state) {
    if (!search.findText(L"NEEDLE", 1, 0)) {
      search = doc->createTextRange();
      continue;
    }
    html::TxtRange next = doc->createTextRange();
    next.setEndPoint(html::EndPoints::StartToEnd, search);
    search = next;
  }
}
BENCHMARK(BM_FindTextStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
