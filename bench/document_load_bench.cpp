// Load throughput of a large XHTML book page: the document reader's paths against a bare
// libxml2 parse of the same file. Every side is warmed alike before it is timed (one
// untimed load, then the allocator's free memory handed back), so that no side runs in an
// allocator state the other never sees; each reports the least, median and most of
// several runs.
#include "engine/synch/xml_reader_base.h"
#include "platform/encoding/detect.h"
#include "platform/html/document.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One generated page in a folder of its own, removed at exit.
class LargePage {
 public:
  LargePage() {
    std::string pattern = (fs::temp_directory_path() / "tg_loadbench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
    path_ = dir_ / "large.xhtml";
    std::ofstream out(path_, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Large</title></head><body>\n";
    for (int chapter = 1; chapter <= 200; ++chapter) {
      out << "<h1 id=\"ch" << chapter << "\">Chapter " << chapter << "</h1>\n";
      for (int p = 1; p <= 60; ++p)
        out << "<p id=\"c" << chapter << "p" << p << "\">Every morning the librarian opened the windows "
            << "of the great reading room. Les livres ont besoin d\xE2\x80\x99"
               "air, disait-elle; "
            << "\xD0\xBA\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0\xD0\xBC \xD0\xBD\xD1\x83\xD0\xB6\xD0\xB5\xD0\xBD "
            << "<em>fresh air</em> too, she said, <span class=\"page\">" << p << "</span>.</p>\n";
    }
    out << "</body></html>\n";
    out.close();
    size_ = static_cast<int64_t>(fs::file_size(path_));
  }
  ~LargePage() { fs::remove_all(dir_); }

  std::wstring Path() const { return path_.wstring(); }
  const fs::path& NarrowPath() const { return path_; }
  int64_t Size() const { return size_; }

 private:
  fs::path dir_;
  fs::path path_;
  int64_t size_ = 0;
};

const LargePage& Page() {
  static const LargePage page;
  return page;
}

// One untimed load, its memory freed and handed back to the system.
template <class Load>
void WarmAlike(const Load& load) {
  load();
  malloc_trim(0);
}

void BM_BareLibxml2Parse(benchmark::State& state) {
  const std::string path = Page().NarrowPath().string();
  const auto load = [&] {
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (!doc) state.SkipWithError("libxml2 refused the page");
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  };
  WarmAlike(load);
  for (auto _ : state) load();
  state.SetBytesProcessed(state.iterations() * Page().Size());
}

void BM_ReaderLoadDocument(benchmark::State& state) {
  CXMLReaderBase reader;
  const auto load = [&] {
    xml::DOMDocument document;
    if (reader.LoadDocument(document, Page().Path()) != 0) state.SkipWithError("the reader refused the page");
    benchmark::DoNotOptimize(document);
  };
  WarmAlike(load);
  for (auto _ : state) load();
  state.SetBytesProcessed(state.iterations() * Page().Size());
}

void BM_ReaderLoadHtmlIntoDocument(benchmark::State& state) {
  CXMLReaderBase reader;
  const auto load = [&] {
    std::shared_ptr<html::Document> document;
    if (reader.LoadHtmlIntoDocument(Page().Path(), &document) != 0) state.SkipWithError("no HTML document");
    benchmark::DoNotOptimize(document);
  };
  WarmAlike(load);
  for (auto _ : state) load();
  state.SetBytesProcessed(state.iterations() * Page().Size());
}

void SeveralRuns(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

void BM_DetectCodePage(benchmark::State& state) {
  std::ifstream in(Page().NarrowPath(), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (auto _ : state) benchmark::DoNotOptimize(encoding::DetectCodePages(bytes.data(), bytes.size(), {.html = true}));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

BENCHMARK(BM_BareLibxml2Parse)->Apply(SeveralRuns);
BENCHMARK(BM_ReaderLoadDocument)->Apply(SeveralRuns);
BENCHMARK(BM_ReaderLoadHtmlIntoDocument)->Apply(SeveralRuns);
BENCHMARK(BM_DetectCodePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
