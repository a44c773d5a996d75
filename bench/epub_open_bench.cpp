// A large EPUB publication: 2,000 chapters making a joined page of some 34 MB, written
// when the benchmark starts. Reports the time to open it to its first sentence with the
// process's peak memory, and the time to read the book information of the closed file.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/epub/book_page.h"
#include "engine/formats/epub/format_epub.h"
#include "engine/formats/epub/temp_folder.h"
#include "engine/formats/zip/zep_zip_job.h"
#include "engine/synch/xml_reader_base.h"
#include "engine/view/html_viewer.h"
#include "engine/view/tts_handler.h"
#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/win/utf8.h"
#include "tests/engine/formats/epub_test_book.h"

namespace {

// Several samples in one process, each a fresh open: the least, the median and the most.
void SeveralSamples(benchmark::internal::Benchmark* b) {
  b->Iterations(1)
      ->Repetitions(5)
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

namespace fs = std::filesystem;

constexpr int kChapters = 2000;
constexpr int kParagraphsPerChapter = 40;

std::string ChapterBody(int chapter) {
  const std::string number = std::to_string(chapter + 1);
  std::string body = "<h1 id=\"title\">Chapter " + number + "</h1>";
  for (int p = 0; p < kParagraphsPerChapter; ++p) {
    body += "<p id=\"p" + std::to_string(p) + "\">";
    for (int s = 0; s < 5; ++s)
      body += "The reader follows sentence " + std::to_string(s) + " of paragraph " + std::to_string(p) +
              " in chapter " + number + ", where nothing much happens. ";
    body += "</p>";
  }
  return body;
}

class LargeEpub {
 public:
  LargeEpub() {
    // Written in a child process, so that the peak memory reported is the reader's alone.
    const pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
      std::vector<ziptest::Entry> entries{ziptest::Entry("mimetype", "application/epub+zip").Stored(),
                                          {"META-INF/container.xml", epubtest::kContainer}};
      std::string manifest;
      std::string spine;
      for (int c = 0; c < kChapters; ++c) {
        const std::string id = "c" + std::to_string(c);
        manifest += epubtest::Item(id, "Text/" + id + ".xhtml");
        spine += "<itemref idref=\"" + id + "\"/>";
        entries.push_back({"OEBPS/Text/" + id + ".xhtml", epubtest::Chapter(id, ChapterBody(c))});
      }
      entries.push_back({"OEBPS/content.opf", epubtest::Opf(epubtest::kStandardMetadata, manifest, spine)});
      ziptest::Write(m_folder.path() / "large.epub", entries);
      _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  }

  std::wstring Path() const { return (m_folder.path() / "large.epub").wstring(); }

 private:
  ziptest::TempFolder m_folder;
};

const LargeEpub& Book() {
  static const LargeEpub book;
  return book;
}

class SilentOwner : public CFormatOwner {
 public:
  int ReportFromFormat(int, const std::wstring&, const std::wstring&, const std::wstring&,
                       const std::wstring&) override {
    return 0;
  }
  int PeekMessages(int, int) override { return 0; }
  int OnAudioClipRegistered(int, int, int, const std::wstring&, double*, double*, const std::wstring&,
                            CSynchItem*) override {
    return 0;
  }
  int OnVideoClipsRegistered(int, int, int, const std::wstring&, double*, double*, const std::wstring&,
                             CSynchItem*) override {
    return 0;
  }
  int OnTtsItemRegistered(int, int, int, const std::wstring&, CSynchItem*, unsigned char) override { return 0; }
};

void ReportPeakMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["chapters"] = kChapters;
}

// What reading a closed publication's title and key costs: the open dialog and the
// removable-media monitor do it for every book they list.
void BM_ClosedEpubBookInfo(benchmark::State& state) {
  const std::wstring path = Book().Path();
  CXMLReaderBase reader;
  for (auto _ : state) {
    CFormatEpub format;
    format.SetReader(&reader);
    const CFormatBase::BookInfoList* info = format.ReadBookInfo(path);
    if (info->empty() || info->front().title.text != L"Two Chapters") {
      state.SkipWithError("the book information was not read");
      break;
    }
  }
}
BENCHMARK(BM_ClosedEpubBookInfo)->Unit(benchmark::kMillisecond);

// The part of the open that unpacks the publication's 2,000 entries into its folder.
void BM_UnpackLargeEpub(benchmark::State& state) {
  const std::wstring path = Book().Path();
  // Made and removed outside the timed runs: each run unpacks into a fresh folder.
  std::vector<std::unique_ptr<ziptest::TempFolder>> targets;
  for (benchmark::IterationCount i = 0; i < state.max_iterations; ++i)
    targets.push_back(std::make_unique<ziptest::TempFolder>());
  std::size_t run = 0;
  for (auto _ : state) {
    CZEPZIPJob job;
    if (job.Run(path, targets[run++]->path().wstring(), true) != 0) {
      state.SkipWithError("the publication was not unpacked");
      break;
    }
  }
}
BENCHMARK(BM_UnpackLargeEpub)->Unit(benchmark::kMillisecond)->Iterations(5);

// From the file to the first sentence the sentence reader would speak, as the conductor
// opens a publication: preparation, the page in the view (the tree built by the
// preparation, as the view takes it), the book opened on it.
void OpenToFirstSentence(benchmark::State& state, const std::wstring& path, const std::wstring& firstSentence) {
  for (auto _ : state) {
    EpubPreparedBook prepared;
    if (PrepareEpubPublication(path, &prepared) != 0) {
      state.SkipWithError("the publication was not prepared");
      break;
    }
    {
      auto document = CHtmlViewer::LoadPage(prepared.pagePath);
      CHtmlViewer viewer;
      viewer.SetDocument(document, prepared.pagePath);
      CTTSHandler handler;
      handler.AttachBrowser(&viewer);
      SilentOwner owner;
      CXMLReaderBase reader;
      CFormatEpub format;
      format.SetOwner(&owner);
      format.SetReader(&reader);
      format.SetHtmlViewer(&viewer);
      format.SetTTSHandler(&handler);
      format.SetOpfPath(prepared.opfPath);
      CTTSHandler::Range range;
      if (format.Open(prepared.pagePath) != 0 || handler.GetSentenceRange(&range) != 0 ||
          html::Trim(range->text()) != firstSentence)
        state.SkipWithError("the book did not open to its first sentence");
    }
    RemoveEpubFolder(prepared.folder);
  }
  ReportPeakMemory(state);
}

void BM_OpenLargeEpubToFirstSentence(benchmark::State& state) {
  OpenToFirstSentence(state, Book().Path(), L"Chapter 1");
}
BENCHMARK(BM_OpenLargeEpubToFirstSentence)->Unit(benchmark::kMillisecond)->Apply(SeveralSamples);

// A publication shaped like a large public one (goal: to its first sentence in under a
// second and 250 MB): 2,200 chapters of long paragraphs of varied prose, an id on every
// paragraph and sentence, links across chapters, and one large stylesheet every chapter
// uses; some 11 MB packed.
class ProseEpub {
 public:
  static constexpr int kChapters = 2200;

  ProseEpub() {
    const pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
      std::uint32_t seed = 12345;
      auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
      };
      std::vector<std::string> words;
      for (int w = 0; w < 600; ++w) {
        std::string word;
        const int letters = 2 + static_cast<int>(next() % 8);
        for (int l = 0; l < letters; ++l) word += static_cast<char>('a' + next() % 26);
        words.push_back(word);
      }
      std::string css;
      for (int rule = 0; css.size() < (400u << 10); ++rule)
        css += ".style" + std::to_string(rule) + " p.note" + std::to_string(rule % 97) + " { margin: 0 0 " +
               std::to_string(rule % 13) + "px 0; text-indent: 1.5em; font-family: serif; }\n";
      std::vector<ziptest::Entry> entries{ziptest::Entry("mimetype", "application/epub+zip").Stored(),
                                          {"META-INF/container.xml", epubtest::kContainer},
                                          {"OEBPS/Styles/book.css", css}};
      std::string manifest = epubtest::Item("css", "Styles/book.css", "text/css");
      std::string spine;
      for (int c = 0; c < kChapters; ++c) {
        const std::string id = "c" + std::to_string(c);
        std::string page =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
            "<head><title>" +
            id +
            "</title><link rel=\"stylesheet\" type=\"text/css\" "
            "href=\"../Styles/book.css\"/></head><body><h1 id=\"h" +
            id + "\">Chapter " + std::to_string(c + 1) + "</h1>";
        for (int p = 0; p < 8; ++p) {
          page += "<p id=\"" + id + "p" + std::to_string(p) + "\" class=\"style" + std::to_string(p) + "\">";
          for (int sentence = 0; sentence < 12; ++sentence) {
            page += "<span id=\"" + id + "p" + std::to_string(p) + "s" + std::to_string(sentence) + "\">";
            const int length = 8 + static_cast<int>(next() % 14);
            for (int w = 0; w < length; ++w) page += (w ? " " : "") + words[next() % words.size()];
            page += ".</span> ";
            if (sentence == 5) page += "<a href=\"c" + std::to_string(next() % kChapters) + ".xhtml#c0p0\">see</a> ";
          }
          page += "</p>";
        }
        page += "</body></html>\n";
        manifest += epubtest::Item(id, "Text/" + id + ".xhtml");
        spine += "<itemref idref=\"" + id + "\"/>";
        entries.push_back({"OEBPS/Text/" + id + ".xhtml", page});
      }
      entries.push_back({"OEBPS/content.opf", epubtest::Opf(epubtest::kStandardMetadata, manifest, spine)});
      ziptest::Write(m_folder.path() / "prose.epub", entries);
      _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  }
  std::wstring Path() const { return (m_folder.path() / "prose.epub").wstring(); }
  double PackedMegabytes() const {
    return static_cast<double>(fs::file_size(m_folder.path() / "prose.epub")) / (1 << 20);
  }

 private:
  ziptest::TempFolder m_folder;
};

void BM_OpenProseEpubToFirstSentence(benchmark::State& state) {
  static const ProseEpub book;
  OpenToFirstSentence(state, book.Path(), L"Chapter 1");
  state.counters["chapters"] = ProseEpub::kChapters;
  state.counters["packed_MB"] = book.PackedMegabytes();
}
BENCHMARK(BM_OpenProseEpubToFirstSentence)->Unit(benchmark::kMillisecond)->Apply(SeveralSamples);

// A publication of one short chapter with one attribute of 16 MB (goal: under 2 s).
class EpubWithLargeAttribute {
 public:
  EpubWithLargeAttribute() {
    const std::string body = "<h1 id=\"title\">Chapter 1</h1><p id=\"p0\" title=\"" + std::string(16u << 20, 'a') +
                             "\">The only paragraph. It is short.</p>";
    ziptest::Write(
        m_folder.path() / "attribute.epub",
        {ziptest::Entry("mimetype", "application/epub+zip").Stored(),
         {"META-INF/container.xml", epubtest::kContainer},
         {"OEBPS/Text/c0.xhtml", epubtest::Chapter("c0", body)},
         {"OEBPS/content.opf", epubtest::Opf(epubtest::kStandardMetadata, epubtest::Item("c0", "Text/c0.xhtml"),
                                             "<itemref idref=\"c0\"/>")}});
  }
  std::wstring Path() const { return (m_folder.path() / "attribute.epub").wstring(); }

 private:
  ziptest::TempFolder m_folder;
};

void BM_OpenEpubWithOneLargeAttribute(benchmark::State& state) {
  static const EpubWithLargeAttribute book;
  OpenToFirstSentence(state, book.Path(), L"Chapter 1");
  state.counters["chapters"] = 1;
}
BENCHMARK(BM_OpenEpubWithOneLargeAttribute)->Unit(benchmark::kMillisecond)->Apply(SeveralSamples);

}  // namespace

BENCHMARK_MAIN();
