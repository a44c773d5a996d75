// Books whose files name others outside the book's folder, in each way a reference can
// leave it: climbing out with "..", an absolute path, a file: address and a link lying
// in the book. Read through the conductor, no file outside is ever opened (the folder
// outside is watched for opens by this process), and the listener hears once of each
// file passed over.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/formats/format_base.h"
#include "foundation/text_functions.h"
#include "tests/engine/conductor/conductor_test_host.h"
#include "tests/engine/formats/daisy_test_book.h"
#include "tests/engine/formats/epub_test_book.h"
#include "tests/engine/formats/niso_test_book.h"

namespace {

namespace fs = std::filesystem;
using conductortest::ConductorHost;

// The ways a reference can leave the book. The first three show it in their text; kLink gives a
// plain name in the book's own folder, and only following the link on the disk leads outside.
enum class Leave { kParent, kAbsolute, kFileUrl, kLink };

// Filler for files outside the book. The test judges by the opens and the reports, not by
// searching for this text.
const std::string kSecret = "SECRET-OUTSIDE-THE-BOOK";

// The files opened in a folder (not its sub-folders) from the watch's start, by anyone.
class OpenWatch {
 public:
  // Non-blocking, so that Opened can read until the queue is empty and return, where a blocking
  // read would wait for the next event.
  explicit OpenWatch(const fs::path& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (m_fd >= 0) m_watch = inotify_add_watch(m_fd, folder.c_str(), IN_OPEN);
  }
  ~OpenWatch() {
    // Closing the descriptor also ends its watch.
    if (m_fd >= 0) close(m_fd);
  }
  // A copy would close the same descriptor a second time.
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  // Must be checked before the result of Opened is trusted: without a watch the list is empty
  // whatever was opened.
  bool Watching() const { return m_watch >= 0; }

  // The kernel queues an event as the file opens: all of them are there to read.
  std::vector<std::string> Opened() {
    std::vector<std::string> names;
    // One read can return several events packed one behind the other. The alignment is needed for
    // reading them in place through the event type, and the size leaves room for many names.
    alignas(inotify_event) char buffer[8192];
    // Reading takes the events off the queue, so each call returns only what was opened since the
    // last one. The loop ends when read returns -1 because nothing is left.
    for (ssize_t got; (got = read(m_fd, buffer, sizeof buffer)) > 0;) {
      for (const char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        // Opening a folder is no read of a file and is left out. An event without a name concerns
        // the watched folder itself.
        if (!(event->mask & IN_ISDIR) && event->len > 0) names.emplace_back(event->name);
        // Events differ in length: len counts the name with the zeros that pad it, so it leads
        // exactly to the next event.
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int m_fd;
  int m_watch = -1;
};

// A book's folder and, beside it, a folder of files no book of it may read.
class Shelf {
 public:
  // Both paths are built from m_temp, which therefore has to be declared before them. The Cyrillic
  // letters and the blank in the book's folder take such a path through each format as well.
  Shelf() : m_book(m_temp.Path() / "Книга книг"), m_outside(m_temp.Path() / "outside") {
    fs::create_directories(m_book);
    fs::create_directories(m_outside);
    // A file that no book refers to. The test opens it itself at the end to show that the watch
    // works.
    WriteOutside("watched", kSecret);
  }

  std::wstring Write(const std::string& name, const std::string& bytes) const {
    const fs::path path = m_book / name;
    // A name may contain folders, as "one/book.opf" does for the distribution list, so they are
    // created first.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return ToWide(path.string());
  }
  void WriteOutside(const std::string& name, const std::string& bytes) const {
    // The files lie directly in the folder, because the watch does not see into sub-folders.
    std::ofstream(m_outside / name, std::ios::binary) << bytes;
  }
  // How a file of the book in the folder `from` (below the book's) names the outside
  // file. Enough ".." reach the root from any folder, the unpacked copy of an archive
  // in the temporary folder among them.
  std::string Ref(Leave how, const std::string& from, const std::string& name) const {
    const fs::path target = m_outside / name;
    switch (how) {
      case Leave::kParent: {
        std::string up;
        // Going up from the root stays at the root, so surplus steps do no harm. For a target
        // /tmp/x/outside/f the result is 24 times "../" and then tmp/x/outside/f, as
        // relative_path() drops the leading slash.
        for (int i = 0; i < 24; ++i) up += "../";
        return up + target.relative_path().string();
      }
      case Leave::kAbsolute: return target.string();
      // The path starts with a slash of its own, so the address has three and an empty host.
      case Leave::kFileUrl: return "file://" + target.string();
      case Leave::kLink: {
        // The link is put into the folder of the file that refers to it, so its bare name is a
        // valid reference from there.
        const fs::path link = m_book / from / ("link_" + name);
        fs::create_directories(link.parent_path());
        // The target need not exist yet, so callers may ask for the reference before they write
        // the file. An existing link makes this throw, so a name can be asked for only once per
        // folder and shelf.
        fs::create_symlink(target, link);
        return "link_" + name;
      }
    }
    return {};
  }
  const fs::path& Book() const { return m_book; }
  const fs::path& Outside() const { return m_outside; }

 private:
  tgtest::TempFolder m_temp;
  fs::path m_book;
  fs::path m_outside;
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // Goes on behind the inserted text, so a replacement that contains the searched text is not
  // replaced again. The searched text must not be empty, or the loop would not end. If it is not
  // found, the text comes back unchanged, and a book would then keep its reference inside.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Two ids, so that two places in a book can point into this one file and the test can see that it
// is reported only once.
std::string SecretPage() {
  return "<html><body><p id=\"t1\">" + kSecret + "</p><p id=\"t2\">" + kSecret + "</p></body></html>";
}

std::wstring Daisy202Text(const Shelf& shelf, Leave how) {
  // Asked for once and used for both references, since a second request would try to create the
  // same link again.
  const std::string secret = shelf.Ref(how, "", "secret.html");
  shelf.WriteOutside("secret.html", SecretPage());
  shelf.Write("a.wav", nisotest::SilentWave(0.3));
  shelf.Write("page.html", "<html><body><p id=\"p\">Inside.</p></body></html>");
  // The first two of three items point to the outside page, the third to a page in the book, so
  // reading has something to go on to. Par names a.mp3, which is swapped for the silent file
  // written above; its 0.3 seconds cover the clips from 0 to 0.3.
  const std::string pars =
      Replaced(daisytest::Par("p1", secret + "#t1", "0", "0.1") + daisytest::Par("p2", secret + "#t2", "0.1", "0.2") +
                   daisytest::Par("p3", "page.html#p", "0.2", "0.3"),
               "a.mp3", "a.wav");
  shelf.Write("s.smil", daisytest::Smil(pars));
  // The only heading leads to p1, so reading starts right at a reference that leaves the book.
  return shelf.Write("ncc.html", daisytest::Ncc("", "<h1 id=\"h\"><a href=\"s.smil#p1\">One</a></h1>"));
}

std::wstring Daisy202Smil(const Shelf& shelf, Leave how) {
  const std::string secret = shelf.Ref(how, "", "secret.smil");
  shelf.WriteOutside("secret.html", SecretPage());
  // The outside file names another one beside it. If it were followed, secret.html would be in
  // reach as well.
  shelf.WriteOutside("secret.smil", daisytest::Smil(daisytest::Par("x1", "secret.html#t1", "0", "0.1")));
  shelf.Write("a.wav", nisotest::SilentWave(0.3));
  shelf.Write("page.html", "<html><body><p id=\"p\">Inside.</p></body></html>");
  shelf.Write("s.smil", daisytest::Smil(Replaced(daisytest::Par("p1", "page.html#p", "0", "0.1"), "a.mp3", "a.wav")));
  // The first heading leads out and the second to a file in the book, so the book still has a part
  // that can be read.
  return shelf.Write("ncc.html",
                     daisytest::Ncc("", "<h1 id=\"h1\"><a href=\"" + secret +
                                            "#x1\">Out</a></h1><h1 id=\"h2\"><a href=\"s.smil#p1\">In</a></h1>"));
}

std::wstring WriteDaisy3(const Shelf& shelf, std::map<std::string, std::string> files) {
  std::wstring package;
  for (const auto& [name, bytes] : files) {
    const std::wstring path = shelf.Write(name, bytes);
    // The path of the package is what the test opens. It stays empty if the files have no
    // book.opf.
    if (name == "book.opf") package = path;
  }
  return package;
}

std::wstring Daisy3Text(const Shelf& shelf, Leave how) {
  // A complete copy of the book's text with only the words "Chapter one" changed. Its ids still
  // match the references, so nothing but the place of the file speaks against opening it.
  shelf.WriteOutside("secret.xml", Replaced(nisotest::BookFiles()["dtbook.xml"], "Chapter one", kSecret));
  std::map<std::string, std::string> files = nisotest::BookFiles();
  // Only the file name before the # is replaced, so each reference keeps its id.
  files["s1.smil"] = Replaced(files["s1.smil"], "dtbook.xml#", shelf.Ref(how, "", "secret.xml") + "#");
  return WriteDaisy3(shelf, files);
}

std::wstring Daisy3Smil(const Shelf& shelf, Leave how) {
  std::map<std::string, std::string> files = nisotest::BookFiles();
  shelf.WriteOutside("secret.smil", files["s1.smil"]);
  // The manifest now names the outside copy. The book's own s1.smil is still written, but this
  // entry no longer leads to it.
  files["book.opf"] =
      Replaced(files["book.opf"], "href=\"s1.smil\"", "href=\"" + shelf.Ref(how, "", "secret.smil") + "\"");
  return WriteDaisy3(shelf, files);
}

// The book's sound file named in each way out of the book.
std::wstring Daisy3Audio(const Shelf& shelf, Leave how) {
  std::map<std::string, std::string> files = nisotest::BookFiles();
  shelf.WriteOutside("secret.wav", files["audio.wav"]);
  // One reference serves all three files: asking again inside the loop would fail for kLink, as
  // the link would already exist.
  const std::string secret = shelf.Ref(how, "", "secret.wav");
  // The names must match the keys of the map exactly, the capital S included, because operator[]
  // would add an empty file for one that is not there.
  for (const char* smil : {"s1.smil", "s2.smil", "S3.smil"})
    files[smil] = Replaced(files[smil], "src=\"audio.wav\"", "src=\"" + secret + "\"");
  return WriteDaisy3(shelf, files);
}

std::wstring Dtbook(const Shelf& shelf, Leave how) {
  // Only the style sheet lies outside. The text is complete in itself, so the book can be opened
  // without it.
  shelf.WriteOutside("secret.css", "p { color: red }");
  return shelf.Write("book.xml",
                     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<?xml-stylesheet type=\"text/css\" href=\"" +
                         shelf.Ref(how, "", "secret.css") +
                         "\"?>\n<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\" version=\"2005-2\"><head>"
                         "<meta name=\"dtb:uid\" content=\"DT-1\"/></head><book><bodymatter><level1>"
                         "<h1 id=\"c1\">Roots</h1><p id=\"a\">Roots drink water.</p></level1></bodymatter></book>"
                         "</dtbook>\n");
}

std::wstring Epub(const Shelf& shelf, Leave how) {
  shelf.WriteOutside("secret.xhtml", epubtest::Chapter("Secret", "<p>" + kSecret + "</p>"));
  std::vector<ziptest::Entry> entries = epubtest::Epub2Entries();
  // Only the package file is changed: its entry for the second chapter points outside, while the
  // rest of the archive stays as it was.
  for (ziptest::Entry& entry : entries)
    if (entry.name == "OEBPS/content.opf")
      entry.data =
          Replaced(entry.data, "href=\"Text/ch2.xhtml\"", "href=\"" + shelf.Ref(how, "", "secret.xhtml") + "\"");
  const fs::path path = shelf.Book() / "book.epub";
  ziptest::Write(path, entries);
  return ToWide(path.string());
}

std::wstring Html(const Shelf& shelf, Leave how) {
  // Two outside files of different names, so that kLink can create a link for each.
  shelf.WriteOutside("secret.png", kSecret);
  shelf.WriteOutside("secret.css", "p { color: red }");
  return shelf.Write("page.html", "<html><head><title>Page</title><link rel=\"stylesheet\" href=\"" +
                                      shelf.Ref(how, "", "secret.css") +
                                      "\"/></head><body><p>One sentence. <img src=\"" +
                                      shelf.Ref(how, "", "secret.png") + "\" alt=\"\"/>Two.</p></body></html>");
}

std::wstring DistInfo(const Shelf& shelf, Leave how) {
  // The same book goes into the folder "one" and outside, so the outside package would open if it
  // were followed. The list names the outside one first and the inner one second.
  for (const auto& [name, bytes] : nisotest::BookFiles()) {
    shelf.Write("one/" + name, bytes);
    shelf.WriteOutside(name, bytes);
  }
  return shelf.Write("distinfo.dinf", "<distInfo><book uid=\"uid-9\" pkgRef=\"" + shelf.Ref(how, "", "book.opf") +
                                          "\"><changeMsg mediaRef=\"2:x\"><text>Insert disc two.</text></changeMsg>"
                                          "</book><book uid=\"uid-123\" pkgRef=\"one/book.opf\"><changeMsg "
                                          "mediaRef=\"3:y\"><text>Insert disc three.</text></changeMsg></book>"
                                          "</distInfo>");
}

struct BoundaryCase {
  const char* name;
  // Builds the book on the shelf and returns the path of the file to open.
  std::function<std::wstring(const Shelf&, Leave)> write;
  Leave how;
  // A page's own pictures and style sheets are fetched by the web view, which serves
  // nothing from outside the book; the engine names none of them.
  bool told = true;
};

// Found by GoogleTest through the type's namespace. A failure then names the case, where the
// default would print the bytes of the struct.
void PrintTo(const BoundaryCase& test, std::ostream* out) { *out << test.name; }

class ConductorBookBoundary : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(ConductorBookBoundary, OpensNothingOutsideAndTellsOnceOfEach) {
  const BoundaryCase& test = GetParam();
  Shelf shelf;
  const std::wstring path = test.write(shelf, test.how);
  // The watch starts only after the book is written, because writing the outside files opens them
  // too and would be counted.
  OpenWatch watch(shelf.Outside());
  ASSERT_TRUE(watch.Watching());
  std::vector<CConductorReport> told;
  {
    // The host lives in a block of its own, so it is destroyed before the watch is read and opens
    // made while it shuts down are counted as well.
    ConductorHost host;
    host.Open(path);
    // Read on past where the outside files would have been shown.
    for (int step = 0; step < 4; ++step) {
      // Each step is taken only after the work of the one before has settled. A result other than
      // 0 ends the reading early, which is fine for a short book.
      host.Settle();
      if (host.EngineCommand([](CConductorFaces c) { return c.navigation.NextItem(); }) != 0) break;
    }
    host.Settle();
    for (const CConductorReport& report : host.Reports())
      if (report.kind == CRK_ERROR && report.text1.rfind(kFileOutsideBookMessage, 0) == 0) told.push_back(report);
  }
  EXPECT_EQ(watch.Opened(), std::vector<std::string>{});
  std::map<std::wstring, int> times;
  // Counted by the whole text, so two reports with the same wording count as a repeat, while
  // different wordings are counted apart.
  for (const CConductorReport& report : told) ++times[report.text1];
  // Passing over a file in silence is a failure too: the formats marked as told must give at least
  // one message, the others none.
  EXPECT_EQ(times.empty(), !test.told);
  for (const auto& [message, count] : times) EXPECT_EQ(count, 1) << ToNarrow(message);

  // The watch does see an open where there is one.
  std::ifstream(shelf.Outside() / "watched");
  // The first call has emptied the queue, so only the open just made is left. Without this check,
  // a watch that reports nothing would let every case pass.
  EXPECT_EQ(watch.Opened(), std::vector<std::string>{"watched"});
}

// The case names become part of the test names, so each must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(
    Books, ConductorBookBoundary,
    ::testing::Values(
        BoundaryCase{"Daisy202TextParent", Daisy202Text, Leave::kParent},
        BoundaryCase{"Daisy202TextAbsolute", Daisy202Text, Leave::kAbsolute},
        BoundaryCase{"Daisy202TextFileUrl", Daisy202Text, Leave::kFileUrl},
        BoundaryCase{"Daisy202TextLink", Daisy202Text, Leave::kLink},
        BoundaryCase{"Daisy202SmilParent", Daisy202Smil, Leave::kParent},
        BoundaryCase{"Daisy202SmilAbsolute", Daisy202Smil, Leave::kAbsolute},
        BoundaryCase{"Daisy202SmilFileUrl", Daisy202Smil, Leave::kFileUrl},
        BoundaryCase{"Daisy202SmilLink", Daisy202Smil, Leave::kLink},
        BoundaryCase{"Daisy3TextParent", Daisy3Text, Leave::kParent},
        BoundaryCase{"Daisy3TextAbsolute", Daisy3Text, Leave::kAbsolute},
        BoundaryCase{"Daisy3TextFileUrl", Daisy3Text, Leave::kFileUrl},
        BoundaryCase{"Daisy3TextLink", Daisy3Text, Leave::kLink},
        BoundaryCase{"Daisy3SmilParent", Daisy3Smil, Leave::kParent},
        BoundaryCase{"Daisy3SmilAbsolute", Daisy3Smil, Leave::kAbsolute},
        BoundaryCase{"Daisy3SmilFileUrl", Daisy3Smil, Leave::kFileUrl},
        BoundaryCase{"Daisy3SmilLink", Daisy3Smil, Leave::kLink},
        BoundaryCase{"Daisy3AudioParent", Daisy3Audio, Leave::kParent},
        BoundaryCase{"Daisy3AudioAbsolute", Daisy3Audio, Leave::kAbsolute},
        BoundaryCase{"Daisy3AudioFileUrl", Daisy3Audio, Leave::kFileUrl},
        BoundaryCase{"Daisy3AudioLink", Daisy3Audio, Leave::kLink},
        BoundaryCase{"DtbookParent", Dtbook, Leave::kParent}, BoundaryCase{"DtbookAbsolute", Dtbook, Leave::kAbsolute},
        BoundaryCase{"DtbookFileUrl", Dtbook, Leave::kFileUrl}, BoundaryCase{"DtbookLink", Dtbook, Leave::kLink},
        // An archive's entries are never links: its references leave the unpacked copy.
        BoundaryCase{"EpubParent", Epub, Leave::kParent}, BoundaryCase{"EpubAbsolute", Epub, Leave::kAbsolute},
        BoundaryCase{"EpubFileUrl", Epub, Leave::kFileUrl}, BoundaryCase{"HtmlParent", Html, Leave::kParent, false},
        BoundaryCase{"HtmlAbsolute", Html, Leave::kAbsolute, false},
        BoundaryCase{"HtmlFileUrl", Html, Leave::kFileUrl, false}, BoundaryCase{"HtmlLink", Html, Leave::kLink, false},
        BoundaryCase{"DistInfoParent", DistInfo, Leave::kParent},
        BoundaryCase{"DistInfoAbsolute", DistInfo, Leave::kAbsolute},
        BoundaryCase{"DistInfoFileUrl", DistInfo, Leave::kFileUrl},
        BoundaryCase{"DistInfoLink", DistInfo, Leave::kLink}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
