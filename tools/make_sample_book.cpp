// make_sample_book: writes a DAISY 2.02 talking book for trying out and measuring the
// reader.
//
// Usage:
//   tools/make_sample_book --out FOLDER [--sections N] [--phrases N] [--depth N]
//                          [--page-every N] [--note-every N] [--title TEXT]
//                          [--voice NAME] [--fast] [--real-time] [--daisy3]
//
//   --out FOLDER     where the book goes (created when missing; files in it are replaced)
//   --sections N     number of sections, one SMIL file and one audio file each (default 3)
//   --phrases N      text phrases per section, besides headings, pages and notes (default 6)
//   --depth N        heading levels used, 1 to 6: sections cycle h1, h2, ... hN (default 3)
//   --page-every N   a page number before every N-th text phrase; 0 for none (default 4)
//   --note-every N   a note reference in every N-th text phrase, its note read right
//                    after it; 0 for none (default 5)
//   --title TEXT     the book's title, also its first heading
//   --voice NAME     espeak-ng voice (default "en")
//   --fast           no speech: each section gets a short silent WAVE written here and
//                    the clips get estimated times (they run past the silent file), so
//                    that large books for benchmarks take seconds, e.g.
//                    --sections 2000 --phrases 25 --fast  (2,000 SMIL files, 76,000 phrases)
//   --real-time      with --fast: the silence lasts as long as the clips, so that the book
//                    plays for its real time (one file on disk, hard-linked per section)
//   --daisy3         a DAISY 3 book instead: book.opf, navigation.ncx (headings nested by
//                    level, page list, note list), dtbook.xml and SMIL 2 files
//
// The book: ncc.html (XHTML with the DAISY 2.02 metadata, headings linking to the SMIL
// files, page-normal and noteref spans), content.html (the text, every phrase with an id),
// s0001.smil ... (SMIL 1.0: one par of text and audio clip per phrase), and the audio
// s0001.mp3 ... (espeak-ng speech encoded by lame) or s0001.wav ... in fast mode.
// Without --fast, espeak-ng and lame must be on the PATH.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "tools/sample_book.h"
#include "tools/sample_book_audio.h"
#include "tools/tool_options.h"

namespace {

constexpr int kMaxSections = 100000;
constexpr int kMaxPhrases = 100000;

void Usage() {
  std::fputs(
      "usage: make_sample_book --out FOLDER [--sections N] [--phrases N] [--depth N]\n"
      "                        [--page-every N] [--note-every N] [--title TEXT]\n"
      "                        [--voice NAME] [--fast] [--real-time] [--daisy3]\n",
      stderr);
}

// False, after saying why, when the command line is not usable.
bool ParseOptions(int argc, char** argv, samplebook::Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--fast") {
      options.fast = true;
      continue;
    }
    if (option == "--real-time") {
      options.realTime = true;
      continue;
    }
    if (option == "--daisy3") {
      options.daisy3 = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "make_sample_book: %s needs a value\n", option.c_str());
      return false;
    }
    const char* value = argv[++i];
    bool ok = true;
    if (option == "--out")
      options.outDir = value;
    else if (option == "--title")
      options.title = value;
    else if (option == "--voice")
      options.voice = value;
    else if (option == "--sections")
      ok = sampletools::ParseCount(value, 1, kMaxSections, options.sections);
    else if (option == "--phrases")
      ok = sampletools::ParseCount(value, 1, kMaxPhrases, options.phrases);
    else if (option == "--depth")
      ok = sampletools::ParseCount(value, 1, 6, options.depth);
    else if (option == "--page-every")
      ok = sampletools::ParseCount(value, 0, kMaxPhrases, options.pageEvery);
    else if (option == "--note-every")
      ok = sampletools::ParseCount(value, 0, kMaxPhrases, options.noteEvery);
    else {
      std::fprintf(stderr, "make_sample_book: unknown option %s\n", option.c_str());
      return false;
    }
    if (!ok) {
      std::fprintf(stderr, "make_sample_book: bad value for %s: %s\n", option.c_str(), value);
      return false;
    }
  }
  if (options.outDir.empty()) {
    std::fputs("make_sample_book: --out is required\n", stderr);
    return false;
  }
  if (options.realTime && !options.fast) {
    std::fputs("make_sample_book: --real-time goes with --fast\n", stderr);
    return false;
  }
  if (options.title.empty()) options.title = "Untitled";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  samplebook::Options options;
  if (!ParseOptions(argc, argv, options)) {
    Usage();
    return 2;
  }
  try {
    // Absolute, so that no folder name is ever taken for an option of a child program.
    options.outDir = std::filesystem::absolute(options.outDir).string();
    std::filesystem::create_directories(options.outDir);
    samplebook::Book book = samplebook::PlanBook(options);
    samplebook::MakeAudio(book);
    if (options.daisy3)
      samplebook::WriteDaisy3Files(book);
    else
      samplebook::WriteBookFiles(book);
    size_t phrases = 0;
    for (const samplebook::Section& section : book.sections) phrases += section.phrases.size();
    std::printf("%s: %zu sections, %zu phrases, %d pages, %d notes, %s\n", options.outDir.c_str(), book.sections.size(),
                phrases, book.pageCount, book.noteCount, samplebook::FormatClock(book.totalMs).c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_sample_book: %s\n", error.what());
    return 1;
  }
}
