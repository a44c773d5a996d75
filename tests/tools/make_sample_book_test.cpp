// Runs the sample-book generator and checks that what it writes is a well-formed,
// self-consistent DAISY 2.02 book.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <mpg123.h>

// Starts the generator as a child process for each command line, reads back the folder it wrote
// and holds the NCC, the SMIL files, the content page and the audio against each other and against
// the counts each test states. CheckBook does the comparing: one walk over ncc.html gathers links,
// headings and metadata, then each SMIL file is followed to the content ids and the audio it
// names. Small readers turn attributes, clock values, MP3 and WAVE files into strings and seconds
// for it. Each test writes below a TempFolder that is removed with its contents when the scope
// ends.
extern char** environ;

namespace {

namespace fs = std::filesystem;

int RunTool(std::vector<std::string> args) {
  // The program's path goes in before any pointer is taken: argv points into these strings, and a
  // later insertion could move them.
  args.insert(args.begin(), TG_MAKE_SAMPLE_BOOK);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's output is discarded; the tests judge it by its exit code and its files alone.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error instead of setting errno, and without a child there is nothing
  // to wait for.
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, so a crash matches neither the 0 of success nor the 2 of a
  // refused command line.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct XmlDocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocDeleter>;

// Parsed without network or DTD loading: a book must be well-formed on its own.
XmlDoc Parse(const fs::path& path) {
  // The parser stays silent about errors; a malformed file shows as a null document, which the
  // callers assert on.
  return XmlDoc(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// A missing attribute and an empty one both give "". xmlGetProp hands out a copy, so it is freed
// here once the text is taken.
std::string Attr(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

std::string Name(xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// Visits a node, its descendants and then its following siblings, in document order, which
// CheckBook relies on for heading levels and reading order. The visitor is copied at each level,
// so it must keep its results by reference.
template <typename Visit>
void ForEachElement(xmlNode* node, Visit visit) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    visit(node);
    ForEachElement(node->children, visit);
  }
}

std::set<std::string> Ids(xmlDoc* doc) {
  std::set<std::string> ids;
  ForEachElement(xmlDocGetRootElement(doc), [&](xmlNode* e) {
    if (!Attr(e, "id").empty()) ids.insert(Attr(e, "id"));
  });
  return ids;
}

// The number is read up to the first character that does not belong to it: "npt=1.234s" is cut to
// "1.234s" and gives 1.234. Text without a leading number gives 0.
double Seconds(std::string clock) {
  // "npt=1.234s" or "1.234s"
  if (auto eq = clock.find('='); eq != std::string::npos) clock = clock.substr(eq + 1);
  double seconds = 0;
  std::from_chars(clock.data(), clock.data() + clock.size(), seconds);
  return seconds;
}

// The whole file is scanned first, so the length is counted from its frames and not estimated.
// Anything that cannot be opened or measured gives -1, which fails the caller's check for a
// positive length.
double Mp3Seconds(const fs::path& path) {
  mpg123_handle* handle = mpg123_new(nullptr, nullptr);
  double seconds = -1;
  if (handle && mpg123_open(handle, path.c_str()) == MPG123_OK && mpg123_scan(handle) == MPG123_OK) {
    long rate = 0;
    int channels = 0, encoding = 0;
    const off_t samples = mpg123_length(handle);
    // The length counts samples per channel, so the rate alone turns it into seconds, mono or
    // stereo: 88200 samples at 44100 per second are 2 seconds.
    if (mpg123_getformat(handle, &rate, &channels, &encoding) == MPG123_OK && rate > 0 && samples > 0)
      seconds = static_cast<double>(samples) / rate;
    mpg123_close(handle);
  }
  mpg123_delete(handle);
  return seconds;
}

// The length of a PCM WAVE file from its chunks; -1 when it is not one.
double WaveSeconds(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return -1;
  // Puts the bytes together from the last to the first: 10 B1 02 00 becomes 0x0002B110, which is
  // 176400.
  auto little = [](const unsigned char* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  };
  unsigned char header[12], chunk[8], format[16];
  std::uint32_t byteRate = 0;
  double seconds = -1;
  if (std::fread(header, 1, 12, file) == 12 && std::memcmp(header, "RIFF", 4) == 0 &&
      std::memcmp(header + 8, "WAVE", 4) == 0)
    while (std::fread(chunk, 1, 8, file) == 8) {
      const std::uint32_t size = little(chunk + 4, 4);
      if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && std::fread(format, 1, 16, file) == 16) {
        byteRate = little(format + 8, 4);
        // Sixteen bytes of the chunk are read already; the rest is skipped with the pad byte of an
        // odd size. A size of 18 skips 2 more bytes.
        std::fseek(file, static_cast<long>(size - 16 + (size & 1)), SEEK_CUR);
      } else if (std::memcmp(chunk, "data", 4) == 0) {
        // The length comes from the declared size, without reading the sound: 176400 bytes at
        // 88200 per second are 2 seconds. A data chunk ahead of the format leaves -1.
        if (byteRate > 0) seconds = static_cast<double>(size) / byteRate;
        break;
      } else {
        std::fseek(file, static_cast<long>(size + (size & 1)), SEEK_CUR);
      }
    }
  std::fclose(file);
  return seconds;
}

// Rounds to whole seconds before splitting, so 59.6 becomes 0:01:00 and never 0:00:60.
std::string Clock(double seconds) {
  const long s = std::lround(seconds);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return buffer;
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tg_book_XXXXXX").string();
    // mkdtemp fills in the X's in place. If it fails the path stays empty, and the destructor then
    // removes nothing.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// What the command line should produce. The depth is the one asked for; CheckBook lowers it when
// there are fewer sections than levels.
struct Expect {
  int sections;
  int pages;
  int notes;
  int depth;
  bool spoken;
  bool realTime = false;  // silent audio as long as the clips
};

// Checks every cross-reference of the book in the folder.
void CheckBook(const fs::path& book, const Expect& expect) {
  const XmlDoc ncc = Parse(book / "ncc.html");
  const XmlDoc content = Parse(book / "content.html");
  ASSERT_TRUE(ncc) << "ncc.html is not well-formed";
  ASSERT_TRUE(content) << "content.html is not well-formed";
  const std::set<std::string> contentIds = Ids(content.get());

  std::map<std::string, std::string> meta;
  std::vector<std::string> smilOrder;
  std::vector<int> levels;
  int pageSpans = 0, noteSpans = 0;
  std::vector<std::pair<std::string, std::string>> links;
  ForEachElement(xmlDocGetRootElement(ncc.get()), [&](xmlNode* e) {
    const std::string name = Name(e);
    if (name == "meta" && !Attr(e, "name").empty()) meta[Attr(e, "name")] = Attr(e, "content");
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') levels.push_back(name[1] - '0');
    if (name == "span" && Attr(e, "class") == "page-normal") ++pageSpans;
    if (name == "span" && Attr(e, "class") == "noteref") ++noteSpans;
    if (name == "a") {
      const std::string href = Attr(e, "href");
      const auto hash = href.find('#');
      // A failed assertion leaves only this visit, and the walk goes on with the next element. It
      // stands before the split because that needs a real position of the '#'.
      ASSERT_NE(hash, std::string::npos) << href;
      links.emplace_back(href.substr(0, hash), href.substr(hash + 1));
      // A file is added at its first link only, so the list holds each SMIL file once, in reading
      // order.
      if (std::find(smilOrder.begin(), smilOrder.end(), links.back().first) == smilOrder.end())
        smilOrder.push_back(links.back().first);
    }
  });

  std::size_t files = 0;
  std::vector<std::string> smilFiles;
  for (const auto& item : fs::directory_iterator(book)) {
    ++files;
    if (item.path().extension() == ".smil") smilFiles.push_back(item.path().filename().string());
  }
  std::sort(smilFiles.begin(), smilFiles.end());
  EXPECT_EQ(smilFiles.size(), static_cast<std::size_t>(expect.sections));
  // The files are sorted as text, so their names must sort in reading order too: with 14 sections,
  // an unpadded 10 would come before 2.
  EXPECT_EQ(smilOrder, smilFiles) << "NCC links must name every SMIL file in reading order";

  // Looking up a missing entry yields an empty string, so an absent field fails its comparison
  // like a wrong one.
  EXPECT_EQ(meta["dc:format"], "Daisy 2.02");
  EXPECT_FALSE(meta["dc:title"].empty());
  EXPECT_FALSE(meta["dc:creator"].empty());
  EXPECT_EQ(meta["ncc:files"], std::to_string(files));
  EXPECT_EQ(meta["ncc:pageNormal"], std::to_string(expect.pages));
  EXPECT_EQ(meta["ncc:footnotes"], std::to_string(expect.notes));
  EXPECT_EQ(pageSpans, expect.pages);
  EXPECT_EQ(noteSpans, expect.notes);
  ASSERT_FALSE(levels.empty());
  EXPECT_EQ(levels.front(), 1);
  EXPECT_EQ(meta["ncc:depth"], std::to_string(*std::max_element(levels.begin(), levels.end())));
  // Each level needs a heading of its own: one section at depth 3 reaches only min(3, 1) = 1.
  EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), std::min(expect.depth, expect.sections));
  for (std::size_t i = 1; i < levels.size(); ++i)
    EXPECT_LE(levels[i], levels[i - 1] + 1) << "a heading may go only one level deeper";

  std::map<std::string, std::set<std::string>> smilIds;
  double total = 0;
  for (const std::string& smilName : smilFiles) {
    SCOPED_TRACE(smilName);
    const XmlDoc smil = Parse(book / smilName);
    ASSERT_TRUE(smil) << "not well-formed";
    smilIds[smilName] = Ids(smil.get());
    double seqDur = -1, lastEnd = 0;
    std::string audio;
    ForEachElement(xmlDocGetRootElement(smil.get()), [&](xmlNode* e) {
      const std::string name = Name(e);
      // Only the first seq in document order counts, the outer one whose duration covers the file;
      // nested ones are passed over.
      if (name == "seq" && seqDur < 0) seqDur = Seconds(Attr(e, "dur"));
      if (name == "text") {
        const std::string src = Attr(e, "src");
        ASSERT_EQ(src.rfind("content.html#", 0), 0u) << src;
        EXPECT_TRUE(contentIds.count(src.substr(13))) << src;
      }
      if (name == "audio") {
        audio = Attr(e, "src");
        EXPECT_TRUE(fs::exists(book / audio)) << audio;
        const double begin = Seconds(Attr(e, "clip-begin")), end = Seconds(Attr(e, "clip-end"));
        EXPECT_LT(begin, end);
        // The end starts at 0, so the first clip must begin at 0 as well.
        EXPECT_NEAR(begin, lastEnd, 1e-9) << "clips follow each other without gaps";
        lastEnd = end;
      }
    });
    EXPECT_NEAR(seqDur, lastEnd, 1e-9);
    total += seqDur;
    if (expect.spoken) {
      const double length = Mp3Seconds(book / audio);
      EXPECT_GT(length, 0) << audio;
      EXPECT_LE(lastEnd, length) << "a clip ends past its audio file";
    }
    if (expect.realTime) {
      EXPECT_LE(lastEnd, WaveSeconds(book / audio)) << "a clip ends past its silence";
    }
  }
  EXPECT_EQ(meta["ncc:totalTime"], Clock(total));

  // A link to a file that is not in the folder finds an empty set and fails here.
  for (const auto& [file, fragment] : links) EXPECT_TRUE(smilIds[file].count(fragment)) << file << "#" << fragment;

  ForEachElement(xmlDocGetRootElement(content.get()), [&](xmlNode* e) {
    if (Name(e) == "a" && Attr(e, "class") == "noteref") {
      EXPECT_TRUE(contentIds.count(Attr(e, "href").substr(1)));
    }
  });
}

TEST(MakeSampleBook, SpokenBookIsConsistentWithItsAudio) {
  TempFolder folder;
  const fs::path book = folder.path() / "spoken";
  ASSERT_EQ(RunTool({"--out", book.string(), "--sections", "2", "--phrases", "3", "--depth", "2", "--page-every", "2",
                     "--note-every", "2", "--title", "Fish & <Chips>"}),
            0);
  // Counts are per section: 3 phrases with a page at every second one, starting at the first, make
  // 2 pages, and one full pair makes 1 note. Two sections double that to 4 and 2. The title's &
  // and < must be escaped, or the files would not parse.
  CheckBook(book, {.sections = 2, .pages = 4, .notes = 2, .depth = 2, .spoken = true});
}

// Covers more levels than usual, pages and notes switched off with 0, a title that looks like an
// option, and silence of real length. Without --real-time, clips are not compared with the length
// of their audio.
TEST(MakeSampleBook, FastBookOfAnySizeIsConsistent) {
  struct Case {
    std::vector<std::string> args;
    Expect expect;
  } cases[] = {
      {{"--sections", "14", "--phrases", "10", "--depth", "6"},
       {.sections = 14, .pages = 42, .notes = 28, .depth = 6, .spoken = false}},
      {{"--sections", "1", "--phrases", "1", "--page-every", "0", "--note-every", "0"},
       {.sections = 1, .pages = 0, .notes = 0, .depth = 3, .spoken = false}},
      {{"--sections", "3", "--phrases", "2", "--depth", "1", "--note-every", "1", "--title", "-x"},
       {.sections = 3, .pages = 3, .notes = 6, .depth = 1, .spoken = false}},
      {{"--sections", "3", "--phrases", "12", "--real-time"},
       {.sections = 3, .pages = 9, .notes = 6, .depth = 3, .spoken = false, .realTime = true}},
  };
  for (Case& c : cases) {
    TempFolder folder;
    const fs::path book = folder.path() / "fast";
    std::vector<std::string> args = {"--out", book.string(), "--fast"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(RunTool(args), 0) << c.args[1];
    CheckBook(book, c.expect);
  }
}

TEST(MakeSampleBook, UnusableCommandLinesAreRefused) {
  TempFolder folder;
  const std::string out = (folder.path() / "never").string();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--sections", "2"},
      {"--out", out, "--sections", "0"},
      {"--out", out, "--phrases", "many"},
      {"--out", out, "--phrases", "5x"},
      {"--out", out, "--depth", "7"},
      {"--out", out, "--page-every", "-1"},
      {"--out", out, "--unknown"},
      {"--out"},
      {"--out", out, "--sections"},
      {"--out", out, "--real-time"},
  };
  // The cases share one output path, checked after each run, so a refused command line must fail
  // before it creates the folder.
  for (const auto& args : cases) {
    EXPECT_EQ(RunTool(args), 2) << (args.empty() ? "(none)" : args.back());
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
