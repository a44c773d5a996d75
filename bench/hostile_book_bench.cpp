// Books made to exhaust the reader, written when the benchmark starts:
// - a 1 MB EPUB publication whose one chapter inflates to 1 GB: reports the memory the
//   process takes beyond its resting size until the book is refused (goal: under 100 MB);
// - an EPUB publication whose chapter holds one element with 200,000 attributes: reports
//   the time to prepare its page (goal: under a second).
// Peak memory is per process: run a benchmark alone (--benchmark_filter) for its own peak.
#include <benchmark/benchmark.h>
#include <minizip/zip.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/formats/epub/book_page.h"
#include "engine/formats/epub/temp_folder.h"
#include "tests/engine/formats/epub_test_book.h"

namespace {

namespace fs = std::filesystem;

constexpr int kInflatedMegabytes = 1024;
constexpr int kAttributes = 200000;

// The process's resident size or its high-water mark, in kB, from /proc/self/status.
long StatusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  return -1;
}

// Makes the high-water mark start again from the present size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Written in a child process, so that what the writer held is not the reader's peak.
template <class Write>
void InChild(Write write) {
  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    write();
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

std::vector<ziptest::Entry> Frame(const std::string& chapterHref) {
  return {ziptest::Entry("mimetype", "application/epub+zip").Stored(),
          {"META-INF/container.xml", epubtest::kContainer},
          {"OEBPS/content.opf",
           epubtest::Opf(epubtest::kStandardMetadata, epubtest::Item("c1", chapterHref), "<itemref idref=\"c1\"/>")}};
}

class InflatingEpub {
 public:
  InflatingEpub() {
    InChild([this] {
      const std::string path = Path();
      ziptest::Write(path, Frame("Text/c1.xhtml"));
      // Appended block by block: the gigabyte is never whole in memory.
      zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_ADDINZIP);
      if (!zip) std::abort();
      zip_fileinfo info{};
      if (zipOpenNewFileInZip64(zip, "OEBPS/Text/c1.xhtml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_BEST_COMPRESSION, 1) != ZIP_OK)
        std::abort();
      const std::string head = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>";
      zipWriteInFileInZip(zip, head.data(), static_cast<unsigned>(head.size()));
      const std::string block(1 << 20, ' ');
      for (int i = 0; i < kInflatedMegabytes; ++i)
        zipWriteInFileInZip(zip, block.data(), static_cast<unsigned>(block.size()));
      const std::string tail = "</p></body></html>";
      zipWriteInFileInZip(zip, tail.data(), static_cast<unsigned>(tail.size()));
      zipCloseFileInZip(zip);
      zipClose(zip, nullptr);
    });
  }
  std::string Path() const { return (m_folder.path() / "inflating.epub").string(); }

 private:
  ziptest::TempFolder m_folder;
};

class ManyAttributesEpub {
 public:
  ManyAttributesEpub() {
    InChild([this] {
      std::string paragraph = "<p";
      for (int i = 0; i < kAttributes; ++i) paragraph += " data-a" + std::to_string(i) + "=\"v\"";
      paragraph += ">One paragraph.</p>";
      std::vector<ziptest::Entry> entries = Frame("Text/c1.xhtml");
      entries.push_back({"OEBPS/Text/c1.xhtml", epubtest::Chapter("Many", paragraph)});
      ziptest::Write(Path(), entries);
    });
  }
  std::string Path() const { return (m_folder.path() / "attributes.epub").string(); }

 private:
  ziptest::TempFolder m_folder;
};

void BM_RefuseEpubInflatingToOneGigabyte(benchmark::State& state) {
  static const InflatingEpub book;
  state.counters["archive_MB"] = static_cast<double>(fs::file_size(book.Path())) / (1 << 20);
  for (auto _ : state) {
    ResetPeak();
    const long resting = StatusKb("VmRSS");
    EpubPreparedBook prepared;
    const int result = PrepareEpubPublication(fs::path(book.Path()).wstring(), &prepared);
    state.counters["peak_above_resting_MB"] = static_cast<double>(StatusKb("VmHWM") - resting) / 1024.0;
    state.counters["refused"] = result != 0 ? 1 : 0;
    if (result == 0) RemoveEpubFolder(prepared.folder);
  }
}
BENCHMARK(BM_RefuseEpubInflatingToOneGigabyte)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PrepareChapterWith200000Attributes(benchmark::State& state) {
  static const ManyAttributesEpub book;
  for (auto _ : state) {
    EpubPreparedBook prepared;
    if (PrepareEpubPublication(fs::path(book.Path()).wstring(), &prepared) != 0) {
      state.SkipWithError("the publication was not prepared");
      break;
    }
    RemoveEpubFolder(prepared.folder);
  }
}
BENCHMARK(BM_PrepareChapterWith200000Attributes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
