// Opening a large DAISY 3 book (2,000 SMIL files, some 50,000 phrases, made by the sample
// generator with silent audio) to its first playable item, indexing a 50 MB DTBook text
// beside a bare parse of the same file, and what each phrase asks of its content document.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/formats/daisy3/format_niso.h"
#include "engine/formats/dtbook/format_dtbook.h"
#include "engine/synch/format_xml_document.h"
#include "engine/synch/synch_manager.h"
#include "engine/synch/xml_reader_base.h"
#include "engine/view/html_viewer.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "tools/sample_book.h"
#include "tools/sample_book_audio.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSections = 2000;
constexpr int kPhrases = 25;
constexpr std::size_t kDtbookBytes = 50u << 20;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tg_nisobench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
  }
  ~TempDir() {
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  const fs::path& Path() const { return dir_; }

 private:
  fs::path dir_;
};

const TempDir& LargeBook() {
  static const TempDir dir = [] {
    TempDir made;
    // Made in a child process, so that the generator's memory is not the reader's.
    const pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
      samplebook::Options options;
      options.outDir = made.Path().string();
      options.sections = kSections;
      options.phrases = kPhrases;
      options.fast = true;
      options.daisy3 = true;
      samplebook::Book book = samplebook::PlanBook(options);
      samplebook::MakeAudio(book);
      samplebook::WriteDaisy3Files(book);
      _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    return made;
  }();
  return dir;
}

// The package of the large book, made before any timing.
std::wstring LargePackage() { return ToWide((LargeBook().Path() / "book.opf").string()); }

// A book opened as the reader opens it, up to its first item queued.
struct OpenedBook {
  OpenedBook(const std::wstring& package, benchmark::State& state) {
    format.SetSynchManager(&manager);
    format.SetReader(&reader);
    if (format.Open(package) != 0 || manager.GetQueue().GetItems().empty()) state.SkipWithError("not opened");
  }
  CSynchManager manager;
  CXMLReaderBase reader;
  CFormatNISO format;
};

// The package, the NCX and the first SMIL file made into a host, up to the first item
// queued.
void BM_OpenDaisy3ToFirstItem(benchmark::State& state) {
  const std::wstring package = LargePackage();
  for (auto _ : state) OpenedBook book(package, state);
  state.counters["smil_files"] = kSections;
}
BENCHMARK(BM_OpenDaisy3ToFirstItem)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the program does when it opens the book: the first item queued, then the book's
// length asked for, which needs the playing time of every SMIL file.
void BM_OpenDaisy3WithTimes(benchmark::State& state) {
  const std::wstring package = LargePackage();
  for (auto _ : state) {
    OpenedBook book(package, state);
    if (book.format.GetTotalTime() <= 0.0) state.SkipWithError("no length");
  }
  state.counters["smil_files"] = kSections;
}
BENCHMARK(BM_OpenDaisy3WithTimes)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first question for the book's length alone, the book opened and closed outside the
// timing: the longest a second asker waits for the times.
void BM_Daisy3TimesScan(benchmark::State& state) {
  const std::wstring package = LargePackage();
  for (auto _ : state) {
    state.PauseTiming();
    auto book = std::make_unique<OpenedBook>(package, state);
    state.ResumeTiming();
    if (book->format.GetTotalTime() <= 0.0) state.SkipWithError("no length");
    state.PauseTiming();
    book.reset();
    state.ResumeTiming();
  }
  state.counters["smil_files"] = kSections;
}
BENCHMARK(BM_Daisy3TimesScan)->Unit(benchmark::kMillisecond)->Iterations(5);

// A DTBook text of about 50 MB: many levels of headings, paragraphs, pages and notes.
const fs::path& LargeDtbook() {
  static const TempDir dir;
  static const fs::path file = [] {
    const fs::path path = dir.Path() / "large.xml";
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\">"
           "<head><meta name=\"dtb:uid\" content=\"large\"/></head><book><bodymatter>";
    std::size_t written = 0;
    for (int n = 0; written < kDtbookBytes; ++n) {
      std::string chunk = "<level1><h1>Chapter " + std::to_string(n) + "</h1><pagenum id=\"pg" + std::to_string(n) +
                          "\">" + std::to_string(n) + "</pagenum>";
      for (int p = 0; p < 20; ++p)
        chunk +=
            "<p>Some sentence of the text of this chapter, long enough to be like a real one. "
            "Another sentence follows it here.<noteref idref=\"#n" +
            std::to_string(n) + "_" + std::to_string(p) + "\">" + std::to_string(p) + "</noteref></p><note id=\"n" +
            std::to_string(n) + "_" + std::to_string(p) + "\"><p>A note.</p></note>";
      chunk += "</level1>";
      out << chunk;
      written += chunk.size();
    }
    out << "</bodymatter></book></dtbook>\n";
    return path;
  }();
  return file;
}

void BM_BareParseOfDtbook(benchmark::State& state) {
  const std::string path = LargeDtbook().string();
  for (auto _ : state) {
    xmlDocPtr document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (!document) state.SkipWithError("not parsed");
    xmlFreeDoc(document);
  }
}
BENCHMARK(BM_BareParseOfDtbook)->Unit(benchmark::kMillisecond)->Iterations(3);

// The XML pass of the indexing (book information and the ids of every structure), with
// an empty page shown, so that the time is the DTBook's own.
void BM_IndexDtbook(benchmark::State& state) {
  const std::wstring path = ToWide(LargeDtbook().string());
  for (auto _ : state) {
    CXMLReaderBase reader;
    CHtmlViewer viewer;
    viewer.SetDocument(html::Document::Create(), L"/none.html");
    CFormatDtbook format;
    format.SetReader(&reader);
    format.SetHtmlViewer(&viewer);
    if (format.OpenDocument(path) != 0) state.SkipWithError("not indexed");
  }
}
BENCHMARK(BM_IndexDtbook)->Unit(benchmark::kMillisecond)->Iterations(3);

// A content document of 2,000 levels, each with an id, a heading and twenty paragraphs
// with ids: some 46,000 elements.
const fs::path& ContentDocument() {
  static const TempDir dir;
  static const fs::path file = [] {
    const fs::path path = dir.Path() / "content.xml";
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\">"
           "<head/><book><bodymatter>";
    for (int n = 0; n < 2000; ++n) {
      out << "<level1 id=\"L" << n << "\"><h1 id=\"h" << n << "\">Chapter " << n << "</h1>";
      for (int p = 0; p < 20; ++p)
        out << "<p id=\"p" << n << "_" << p << "\">Some sentence of the text of this chapter.</p>";
      out << "</level1>";
    }
    out << "</bodymatter></book></dtbook>\n";
    return path;
  }();
  return file;
}

// A phrase shown: its level's heading is looked for twice and its text once, ids of
// levels and paragraphs across the book in turn. The load, which builds the index, is
// counted apart.
void BM_PhraseIdQuestions(benchmark::State& state) {
  CXMLReaderBase reader;
  CFormatXMLDocument content;
  content.SetReader(&reader);
  const auto load = std::chrono::steady_clock::now();
  if (content.Load(ToWide(ContentDocument().string())) != 0) return state.SkipWithError("not loaded");
  state.counters["load_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - load).count();
  int n = 0;
  for (auto _ : state) {
    const std::wstring level = L"L" + std::to_wstring(n * 7 % 2000);
    const std::wstring paragraph = L"p" + std::to_wstring(n * 13 % 2000) + L"_" + std::to_wstring(n % 20);
    ++n;
    benchmark::DoNotOptimize(content.FindNodeById(level, false));
    benchmark::DoNotOptimize(content.FindNodeById(paragraph, false));
    benchmark::DoNotOptimize(content.GetElementTextById(paragraph, false));
  }
}
BENCHMARK(BM_PhraseIdQuestions)->Unit(benchmark::kMicrosecond)->Repetitions(3);

// The same three questions as the whole-document query each phrase used to run, for the
// figure before the index.
void BM_PhraseIdQuestionsByQuery(benchmark::State& state) {
  CXMLReaderBase reader;
  CFormatXMLDocument content;
  content.SetReader(&reader);
  xml::DOMDocument document;
  if (content.Load(ToWide(ContentDocument().string())) != 0 || content.GetDocument(&document) != 0)
    return state.SkipWithError("not loaded");
  const auto ask = [&](const std::wstring& id) {
    std::wstring upper = id;
    for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    return document.selectSingleNode(L"//*[translate(@id, $upper, $lower)=$lower]",
                                     {{L"upper", upper}, {L"lower", id}});
  };
  int n = 0;
  for (auto _ : state) {
    const std::wstring level = L"l" + std::to_wstring(n * 7 % 2000);
    const std::wstring paragraph = L"p" + std::to_wstring(n * 13 % 2000) + L"_" + std::to_wstring(n % 20);
    ++n;
    benchmark::DoNotOptimize(ask(level));
    benchmark::DoNotOptimize(ask(paragraph));
    benchmark::DoNotOptimize(ask(paragraph).text());
  }
}
BENCHMARK(BM_PhraseIdQuestionsByQuery)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
