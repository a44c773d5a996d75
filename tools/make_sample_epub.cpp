// make_sample_epub: writes an EPUB 3 publication shaped like the largest real ones, for
// trying out and measuring the reader.
//
// Usage:
//   tools/make_sample_epub --out FILE.epub [--chapters N] [--megabytes M] [--mathml]
//                          [--title TEXT]
//
//   --chapters N     content documents in the spine (default 20)
//   --megabytes M    XHTML of all content documents together, in MB (default 1): the
//                    chapters share it evenly
//   --mathml         the text of a mathematics textbook: mostly prose, with a small
//                    equation in MathML inside about one sentence in three (a variable, a
//                    sum, a power, a function applied: a few mi, mo and mn) and a displayed
//                    equation (fraction, root, sum with limits) after every sixth paragraph
//   --title TEXT     the book's title
//
// The book: a navigation document listing every chapter, one style sheet, and the
// chapters (headings, paragraphs with ids, a link back to the contents now and then).
// The words are drawn from a few thousand made-up ones, so that the archive compresses
// about as much as a real book's text does.

#include <minizip/zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/tool_options.h"

namespace {

struct Options {
  std::string out;
  int chapters = 20;
  int megabytes = 1;
  bool mathml = false;
  std::string title = "Tomeglider Sample Publication";
};

// A small generator of its own, so that every run writes the same book.
class Random {
 public:
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

 private:
  std::uint32_t state_ = 2463534242u;
};

// Words made of syllables: varied enough to compress as prose does.
std::vector<std::string> MakeWords(Random& random) {
  static const char* const kSyllables[] = {"ta", "ren",   "mo", "li",  "sar", "ve",  "do", "quin", "ha",  "bel",
                                           "o",  "strum", "ca", "nis", "pe",  "lor", "an", "tu",   "gri", "em"};
  std::vector<std::string> words;
  for (int i = 0; i < 4000; ++i) {
    std::string word;
    for (int s = 1 + random.Below(3); s >= 0; --s) word += kSyllables[random.Below(20)];
    words.push_back(word);
  }
  return words;
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

class BookText {
 public:
  BookText() : words_(MakeWords(random_)) {}

  std::string Sentence() {
    std::string text;
    const int count = 6 + random_.Below(14);
    for (int i = 0; i < count; ++i) {
      std::string word = words_[static_cast<size_t>(random_.Below(static_cast<int>(words_.size())))];
      if (i == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      text += word;
      text += i + 1 == count ? ". " : (random_.Below(9) == 0 ? ", " : " ");
    }
    return text;
  }

  // An equation in MathML. Inline ones are as small as a textbook's running text has
  // them; displayed ones are the larger formulas set apart.
  std::string Equation(bool display) {
    const char* const kNames[] = {"x", "y", "z", "n", "k", "t", "a", "b"};
    auto name = [&] { return std::string("<mi>") + kNames[random_.Below(8)] + "</mi>"; };
    auto number = [&] { return "<mn>" + std::to_string(1 + random_.Below(99)) + "</mn>"; };
    std::string math = display ? "<math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"block\"><mrow>"
                               : "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">";
    if (!display) {
      switch (random_.Below(5)) {
        case 0: math += name(); break;
        case 1: math += name() + "<mo>=</mo>" + number(); break;
        case 2: math += "<mrow>" + name() + "<mo>+</mo>" + name() + "</mrow>"; break;
        case 3: math += "<msup>" + name() + number() + "</msup>"; break;
        default: math += "<mi>f</mi><mo>(</mo>" + name() + "<mo>)</mo>"; break;
      }
      return math + "</math>";
    }
    math += name() + "<mo>=</mo><mfrac><mrow>" + name() + "<mo>+</mo>" + number() + "</mrow><msqrt>" + name() +
            "</msqrt></mfrac><mo>+</mo><munderover><mo>&#x2211;</mo><mrow>" + name() + "<mo>=</mo><mn>0</mn></mrow>" +
            name() + "</munderover><msup>" + name() + number() + "</msup>";
    return math + "</mrow></math>";
  }

  int Below(int n) { return random_.Below(n); }

 private:
  Random random_;
  std::vector<std::string> words_;
};

std::string ChapterName(int chapter) {
  char name[32];
  std::snprintf(name, sizeof name, "c%04d.xhtml", chapter);
  return name;
}

std::string Chapter(const Options& options, BookText& text, int chapter, size_t bytes) {
  const std::string number = std::to_string(chapter);
  std::string page =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>Chapter " +
      number +
      "</title><link rel=\"stylesheet\" type=\"text/css\" href=\"../Styles/book.css\"/></head><body>\n"
      "<section epub:type=\"chapter\" id=\"chapter\"><h1 id=\"title\">Chapter " +
      number + "</h1>\n";
  const std::string end = "</section></body></html>\n";
  // Paragraphs while the next still fits, and at least one.
  for (int p = 1;; ++p) {
    std::string paragraph = "<p id=\"p" + std::to_string(p) + "\">";
    for (int s = 1 + text.Below(5); s > 0; --s) {
      paragraph += text.Sentence();
      if (options.mathml && text.Below(3) == 0) paragraph += "Then " + text.Equation(false) + " holds. ";
    }
    if (p % 25 == 0) paragraph += "<a href=\"../nav.xhtml#toc\">Contents</a>";
    paragraph += "</p>\n";
    if (options.mathml && p % 6 == 0) paragraph += "<p class=\"equation\">" + text.Equation(true) + "</p>\n";
    if (p % 30 == 0) paragraph += "<h2 id=\"h" + std::to_string(p) + "\">" + text.Sentence() + "</h2>\n";
    if (p > 1 && page.size() + paragraph.size() + end.size() > bytes) break;
    page += paragraph;
  }
  return page + end;
}

class Archive {
 public:
  explicit Archive(const std::string& path) : zip_(zipOpen64(path.c_str(), APPEND_STATUS_CREATE)) {
    if (!zip_) throw std::runtime_error("cannot create " + path);
  }
  ~Archive() {
    if (zip_) zipClose(zip_, nullptr);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // The mimetype entry goes first and stored, as readers expect.
  void Add(const std::string& name, const std::string& data, bool stored = false) {
    zip_fileinfo info{};
    info.tmz_date.tm_year = 2024;
    info.tmz_date.tm_mday = 1;
    if (zipOpenNewFileInZip64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                              stored ? 0 : Z_DEFAULT_COMPRESSION, 0) != ZIP_OK ||
        (!data.empty() && zipWriteInFileInZip(zip_, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK) ||
        zipCloseFileInZip(zip_) != ZIP_OK)
      throw std::runtime_error("cannot write " + name);
    bytes_ += data.size();
  }

  void Close() {
    if (zipClose(zip_, nullptr) != ZIP_OK) throw std::runtime_error("cannot finish the archive");
    zip_ = nullptr;
  }

  size_t Bytes() const { return bytes_; }

 private:
  zipFile zip_;
  size_t bytes_ = 0;
};

void WriteBook(const Options& options) {
  Archive archive(options.out);
  archive.Add("mimetype", "application/epub+zip", true);
  archive.Add(
      "META-INF/container.xml",
      "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
      "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
      "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n");
  std::string manifest =
      "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>"
      "<item id=\"css\" href=\"Styles/book.css\" media-type=\"text/css\"/>\n";
  std::string spine;
  std::string contents;
  for (int c = 1; c <= options.chapters; ++c) {
    const std::string id = "c" + std::to_string(c);
    manifest += "<item id=\"" + id + "\" href=\"Text/" + ChapterName(c) + "\" media-type=\"application/xhtml+xml\"" +
                (options.mathml ? " properties=\"mathml\"" : "") + "/>\n";
    spine += "<itemref idref=\"" + id + "\"/>";
    contents += "<li><a href=\"Text/" + ChapterName(c) + "\">Chapter " + std::to_string(c) + "</a></li>\n";
  }
  archive.Add("OEBPS/content.opf",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" "
              "version=\"3.0\" unique-identifier=\"bookid\"><metadata "
              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
                  Escape(options.title) +
                  "</dc:title><dc:creator>Tomeglider sample generator</dc:creator><dc:language>en</dc:language>"
                  "<dc:identifier id=\"bookid\">urn:uuid:5a3c6d2e-0d6b-4f51-9d0a-" +
                  std::to_string(100000000000 + options.chapters) + "</dc:identifier></metadata><manifest>" + manifest +
                  "</manifest><spine>" + spine + "</spine></package>\n");
  archive.Add("OEBPS/nav.xhtml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n<html "
              "xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>"
              "Contents</title></head><body><nav epub:type=\"toc\" id=\"toc\"><h1>Contents</h1><ol>\n" +
                  contents + "</ol></nav></body></html>\n");
  archive.Add("OEBPS/Styles/book.css",
              "body { margin: 1em; line-height: 1.4; }\nh1 { font-size: 1.6em; }\np { text-indent: 1em; }\n"
              "p.equation { text-align: center; text-indent: 0; }\n");
  BookText text;
  const size_t total = static_cast<size_t>(options.megabytes) * 1000 * 1000;
  for (int c = 1; c <= options.chapters; ++c)
    archive.Add("OEBPS/Text/" + ChapterName(c),
                Chapter(options, text, c, total / static_cast<size_t>(options.chapters)));
  const size_t bytes = archive.Bytes();
  archive.Close();
  std::printf("%s: %d chapters, %.1f MB of XHTML%s\n", options.out.c_str(), options.chapters, bytes / 1e6,
              options.mathml ? " with MathML" : "");
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--mathml") {
      options.mathml = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "make_sample_epub: %s needs a value\n", option.c_str());
      return false;
    }
    const char* value = argv[++i];
    bool ok = true;
    if (option == "--out")
      options.out = value;
    else if (option == "--title")
      options.title = value;
    else if (option == "--chapters")
      ok = sampletools::ParseCount(value, 1, 100000, options.chapters);
    else if (option == "--megabytes")
      ok = sampletools::ParseCount(value, 1, 2000, options.megabytes);
    else {
      std::fprintf(stderr, "make_sample_epub: unknown option %s\n", option.c_str());
      return false;
    }
    if (!ok) {
      std::fprintf(stderr, "make_sample_epub: bad value for %s: %s\n", option.c_str(), value);
      return false;
    }
  }
  if (options.out.empty()) {
    std::fputs("make_sample_epub: --out is required\n", stderr);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs("usage: make_sample_epub --out FILE.epub [--chapters N] [--megabytes M] [--mathml] [--title TEXT]\n",
               stderr);
    return 2;
  }
  try {
    WriteBook(options);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_sample_epub: %s\n", error.what());
    return 1;
  }
}
