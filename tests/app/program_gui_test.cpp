// The program as a person starts and ends it: the real executable, run with a home, a
// settings folder and a temporary folder of the test's own, heard through its self-voicing
// log and ended by the signals a desktop or a terminal sends.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/library_wiring.h"
#include "engine/formats/epub_test_book.h"
#include "foundation/own_temp_folder.h"
#include "platform/win/utf8.h"
#include "platform/xml/save_files.h"
#include "temp_folder.h"
#include "ui/library/bookmark_list.h"
#include "ui/library/library_list.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Waits for the condition, looking every 50 ms, at most the bound (generous: the machine
// may be loaded, and a web engine starts in the program).
bool WaitFor(const std::function<bool()>& condition, int seconds = 90) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The folders an unpacked book is put in.
std::vector<std::string> BookFoldersIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_directory() && entry.path().filename().string().rfind("tg_epub_", 0) == 0)
      names.push_back(entry.path().filename());
  return names;
}

// One run of the program.
class Program {
 public:
  explicit Program(const tgtest::TempFolder& folder) : m_root(folder.Path()) {
    fs::create_directories(Settings().parent_path());
    fs::create_directories(Temp());
    // A second start: no first-run wizard, self-voicing on.
    std::ofstream(Settings())
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n"
           "\t<group name=\"main\">\n\t\t<setting name=\"firstRunDone\" type=\"Int\" value=\"1\"/>\n\t</group>\n"
           "\t<group name=\"SelfVoice\">\n\t\t<setting name=\"mode\" type=\"Int\" value=\"0\"/>\n\t</group>\n"
           "</settings>\n";
  }
  ~Program() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }

  fs::path UserFolder() const { return m_root / "data" / "Brennix" / "Tomeglider"; }
  fs::path Settings() const { return UserFolder() / "tgsettings.xml"; }
  fs::path Temp() const { return m_root / "tmp"; }
  std::string Heard() const { return ReadAll(m_root / "voice.log"); }

  // Started in the folder given (the test's own when empty).
  void Start(const std::string& executable, const std::vector<std::string>& arguments,
             const std::vector<std::string>& extraEnvironment = {}, const fs::path& startFolder = {}) {
    std::vector<std::string> env = extraEnvironment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      // This test's own windows draw offscreen; the program shows its window on the display.
      if (name == "QT_QPA_PLATFORM" && std::getenv("DISPLAY")) continue;
      if (name != "HOME" && name.rfind("XDG_", 0) != 0 && name != "TMPDIR" && name != "TG_SELFVOICE_LOG" &&
          name != "GLIBC_TUNABLES")
        env.push_back(entry);
    }
    env.push_back("HOME=" + (m_root / "home").string());
    env.push_back("XDG_DATA_HOME=" + (m_root / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (m_root / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (m_root / "cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + (m_root / "run").string());
    env.push_back("TMPDIR=" + Temp().string());
    env.push_back("TG_SELFVOICE_LOG=" + (m_root / "voice.log").string());
    env.push_back("TG_NULL_AUDIO=1");
    env.push_back("QTWEBENGINE_DISABLE_SANDBOX=1");
    env.push_back(std::string("TG_COMMON_APPDATA=") + TG_BINARY_DIR + "/share");
    fs::create_directories(m_root / "run");
    fs::permissions(m_root / "run", fs::perms::owner_all, fs::perm_options::replace);
    std::vector<std::string> argv{executable};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args, envs;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& e : env) envs.push_back(e.data());
    envs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!startFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, startFolder.c_str());
    const int spawned = ::posix_spawn(&m_pid, executable.c_str(), &actions, nullptr, args.data(), envs.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
  }

  // Whether the program still runs (not yet ended or reaped).
  bool Runs() {
    if (m_pid <= 0) return false;
    const pid_t done = ::waitpid(m_pid, &m_status, WNOHANG);
    if (done == m_pid) m_pid = -1;
    return m_pid > 0;
  }
  void Signal(int signal) { ::kill(m_pid, signal); }
  pid_t Pid() const { return m_pid; }
  // The exit status once it has ended by itself; -1 when it was ended by a signal.
  int WaitForExit() {
    if (!WaitFor([&] { return !Runs(); })) return -2;
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
  }

 private:
  fs::path m_root;
  pid_t m_pid = -1;
  int m_status = 0;
};

const std::string kProgram = std::string(TG_BINARY_DIR) + "/app/tomeglider";
const std::string kReader = std::string(TG_BINARY_DIR) + "/app/tomeglider-reader";

TEST(Program, StartsWithoutItsVersionRecordAndEndsOnTermAsOnClose) {
  tgtest::TempFolder folder("tg_program_");
  // A copy of the program whose version record cannot be found, started on its own.
  std::string bytes = ReadAll(kReader);
  const std::string marker = "\x01TG-VERSION-RECORD:";
  int blanked = 0;
  for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) {
    const size_t after = at + marker.size();
    if (after < bytes.size() && bytes[after] >= '0' && bytes[after] <= '9') bytes[after] = 'x', ++blanked;
  }
  ASSERT_GT(blanked, 0);
  const fs::path copy = folder.Path() / "tomeglider-reader";
  std::ofstream(copy, std::ios::binary) << bytes;
  fs::permissions(copy, fs::perms::owner_all);

  Program program(folder);
  program.Start(copy.string(), {});
  ASSERT_TRUE(WaitFor([&] {
    return program.Heard().find("Brennix Tomeglider") != std::string::npos || !program.Runs();
  })) << "the program said nothing";
  ASSERT_TRUE(program.Runs()) << "the program ended at its start";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0);
  // Closed as its close button closes it: the settings were written.
  EXPECT_NE(ReadAll(program.Settings()).find("windowPos"), std::string::npos);
}

// The environment a process was started with, one entry per item.
std::vector<std::string> StartEnvironment(pid_t pid) {
  std::vector<std::string> entries;
  std::stringstream all(ReadAll("/proc/" + std::to_string(pid) + "/environ"));
  for (std::string entry; std::getline(all, entry, '\0');) entries.push_back(entry);
  return entries;
}

bool Has(const std::vector<std::string>& entries, const std::string& entry) {
  return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// The processes whose parent is the given one.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadAll(entry.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
  }
  return children;
}

TEST(Program, TheLauncherBecomesTheReaderWithTheLargerAllocatorCacheAndItsChildrenGetTheUsersEnvironment) {
  tgtest::TempFolder folder("tg_program_");
  Program program(folder);
  program.Start(kProgram, {}, {"GLIBC_TUNABLES=glibc.malloc.perturb=0"});
  ASSERT_TRUE(WaitFor([&] {
    return program.Heard().find("Brennix Tomeglider") != std::string::npos || !program.Runs();
  })) << "the program said nothing";
  ASSERT_TRUE(program.Runs());
  const pid_t pid = program.Pid();
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe").filename(), "tomeglider-reader");
  // The user's own tunables are kept beside the cache's. (The C library cuts the list into
  // its items where the process's environment is kept.)
  const std::string started = ReadAll("/proc/" + std::to_string(pid) + "/environ");
  EXPECT_NE(started.find("GLIBC_TUNABLES=glibc.malloc.perturb=0"), std::string::npos);
  EXPECT_NE(started.find("glibc.malloc.tcache_count=500"), std::string::npos);
  // The web engine's processes are started with the environment as the user gave it.
  std::vector<pid_t> children;
  ASSERT_TRUE(WaitFor([&] {
    children = ChildrenOf(pid);
    return !children.empty() || !program.Runs();
  })) << "the program started no other process";
  for (pid_t child : children) {
    const std::vector<std::string> environment = StartEnvironment(child);
    if (environment.empty()) continue;  // already gone, or not ours to read
    EXPECT_TRUE(Has(environment, "GLIBC_TUNABLES=glibc.malloc.perturb=0")) << child;
    EXPECT_TRUE(std::none_of(environment.begin(), environment.end(), [](const std::string& entry) {
      return entry.find("tcache_count") != std::string::npos || entry.rfind("TG_ALLOCATOR_", 0) == 0;
    })) << child;
  }
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0);
}

TEST(Program, ABookOnTheCommandLineThatIsNotThereIsToldByName) {
  tgtest::TempFolder folder("tg_program_");
  const std::string missing = (folder.Path() / "Книги" / "Title: a story.epub").string();
  Program program(folder);
  program.Start(kProgram, {missing});
  EXPECT_TRUE(WaitFor([&] {
    const std::string heard = program.Heard();
    return heard.find("was not found") != std::string::npos && heard.find(missing) != std::string::npos;
  })) << program.Heard();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0);
}

TEST(Program, FoldersLeftBehindByAnEndedRunGoAtTheNextStart) {
  tgtest::TempFolder folder("tg_program_");
  Program program(folder);
  // A process of ours that has ended (a child started and reaped), one that runs (this
  // test), and a folder that only looks like ours.
  pid_t child = -1;
  char* childArgs[] = {const_cast<char*>("/bin/true"), nullptr};
  ASSERT_EQ(::posix_spawn(&child, "/bin/true", nullptr, nullptr, childArgs, environ), 0);
  ::waitpid(child, nullptr, 0);
  struct Left {
    const char* name;
    std::string marker;
    bool stays;
  };
  const Left left[] = {
      {"tg_epub_ended", std::to_string(child) + " 1\n", false},
      {"tg_math_ended", "99999999 5\n", false},
      {"tg_epub_same_id_other_start", std::to_string(::getpid()) + " 1\n", false},
      {"tg_epub_no_marker", "", true},
  };
  for (const Left& l : left) {
    fs::create_directories(program.Temp() / l.name / "OEBPS");
    std::ofstream(program.Temp() / l.name / "OEBPS" / "ch1.xhtml") << "<html/>";
    if (!l.marker.empty()) std::ofstream(program.Temp() / l.name / kOwnTempFolderMarker) << l.marker;
  }
  // A folder made the way the program makes its own, by this running process.
  const std::wstring running = [&] {
    setenv("TMPDIR", program.Temp().c_str(), 1);
    std::wstring made = MakeOwnTempFolder("tg_epub_");
    unsetenv("TMPDIR");
    return made;
  }();
  ASSERT_FALSE(running.empty());
  // Beside the library: what a save killed half-way by the ended process left, and the
  // temporary file of a save this running process is making.
  fs::create_directories(program.UserFolder());
  const fs::path leftSave = program.UserFolder() / (".tg~" + std::to_string(child) + "-1-abcdef");
  std::ofstream(leftSave) << "<books><book><title>Half";
  std::string writing = xml::SaveTempPattern((program.UserFolder() / "Library.xml").string());
  const int writingFd = ::mkstemp(writing.data());
  ASSERT_GE(writingFd, 0);
  ::close(writingFd);

  program.Start(kProgram, {});
  ASSERT_TRUE(WaitFor([&] { return program.Heard().find("Brennix Tomeglider") != std::string::npos; }));
  for (const Left& l : left) EXPECT_EQ(fs::exists(program.Temp() / l.name), l.stays) << l.name;
  EXPECT_TRUE(fs::exists(fs::path(running.begin(), running.end()))) << "a folder whose process runs stays";
  EXPECT_FALSE(fs::exists(leftSave)) << "a save's leftover whose writer has ended goes";
  EXPECT_TRUE(fs::exists(writing)) << "a save that is being written stays";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0);
}

// The paths of the books the program's library holds, as the file system's bytes.
std::vector<std::string> LibraryBooks(const Program& program) {
  CLibraryList list;
  CLibraryListStorage storage;
  storage.Load(win::WideFromPath(program.UserFolder() / "Library.xml"), list);
  std::vector<std::string> paths;
  for (int i = 0; const CLibraryItem* item = list.GetItem(i); ++i) paths.push_back(win::Utf8FromWide(item->GetPath()));
  return paths;
}

// Where the library keeps the book's reading place; empty when it has none.
std::wstring PlaceInLibrary(const Program& program, const fs::path& book) {
  CLibraryList list;
  CLibraryListStorage storage;
  storage.Load(win::WideFromPath(program.UserFolder() / "Library.xml"), list);
  for (int i = 0; const CLibraryItem* item = list.GetItem(i); ++i)
    if (win::Utf8FromWide(item->GetPath()) == book.string()) return item->GetAbsolutePosition();
  return {};
}

bool InLibrary(const Program& program, const fs::path& book) {
  const std::vector<std::string> books = LibraryBooks(program);
  return std::find(books.begin(), books.end(), book.string()) != books.end();
}

TEST(Program, ABookOnTheCommandLineOpensWhateverBytesItsNameHolds) {
  struct Case {
    std::string name;
    bool relative;
    const char* what;
  };
  const Case cases[] = {
      {"caf\xE9.txt", false, "a name that is not UTF-8"},
      {"-Kapitel eins.txt", true, "a name that starts with a dash, given from its folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tgtest::TempFolder folder("tg_program_");
    const fs::path book = folder.Path() / c.name;
    std::ofstream(book) << "Erstes Kapitel.\n\nEin Satz, der gelesen wird.\n";
    Program program(folder);
    program.Start(kProgram, {c.relative ? c.name : book.string()}, {}, folder.Path());
    EXPECT_TRUE(WaitFor([&] { return InLibrary(program, book) || !program.Runs(); })) << program.Heard();
    EXPECT_EQ(program.Heard().find("was not found"), std::string::npos) << program.Heard();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0);
  }
}

// The bookmarks the program's files hold, by the title each was given.
std::vector<std::string> BookmarksOnDisk(const Program& program) {
  std::vector<std::string> titles;
  const fs::path folder = win::Utf8FromWide(LibraryFoldersIn(win::WideFromPath(program.UserFolder())).bookmarks);
  std::error_code missing;
  for (const auto& entry : fs::directory_iterator(folder, missing)) {
    if (entry.path().extension() != ".xml") continue;
    CBookmarkList list;
    CBookmarkListStorage storage;
    if (storage.Load(win::WideFromPath(entry.path()), list) != 0) continue;
    for (const CBookmarkItem& item : list.GetItems())
      if (!item.GetDeleted()) titles.push_back(win::Utf8FromWide(item.GetTitle()));
  }
  std::sort(titles.begin(), titles.end());
  return titles;
}

// Keys pressed as a person presses them, into the window that has the focus.
bool Press(const std::string& keys) {
  return std::system(("xdotool key --clearmodifiers --delay 80 " + keys + " > /dev/null 2>&1").c_str()) == 0;
}
bool Type(const std::string& text) {
  return std::system(("xdotool type --delay 40 '" + text + "' > /dev/null 2>&1").c_str()) == 0;
}

// A bookmark added by keys where the reading is, named as given when the program asks for
// a name; true once the program's files hold it.
bool AddBookmarkByKeys(const Program& program, const std::string& name) {
  const size_t before = BookmarksOnDisk(program).size();
  const size_t heard = program.Heard().size();
  if (!Press("ctrl+shift+b")) return false;
  const auto added = [&] { return BookmarksOnDisk(program).size() > before; };
  // A place with no text to name the bookmark by opens the bookmark dialog on its name.
  const auto asked = [&] { return program.Heard().find("Add Bookmark", heard) != std::string::npos; };
  if (!WaitFor([&] { return added() || asked(); }, 30)) return false;
  if (!added() && !(Type(name) && Press("Return"))) return false;
  return WaitFor(added, 30);
}

// The reader's window has the book open and the keyboard: the load is heard, then its play
// button.
bool ReadyForKeys(const Program& program, size_t heardBefore) {
  return WaitFor([&] {
    const std::string heard = program.Heard();
    const size_t loaded = heard.find("Load completed", heardBefore);
    return loaded != std::string::npos && heard.find("Play Button", loaded) != std::string::npos;
  });
}

// Two starts on one user folder would each write the library and the bookmarks over the
// other's: the later start hands its book to the reader that runs and ends, and every
// book, every place and every bookmark added before and after is kept.
TEST(Program, ASecondStartHandsItsBookToTheRunningReaderAndNothingIsLost) {
  // Keys reach the program on the test's own display.
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool presses the keys";
  for (const bool sameBook : {false, true}) {
    SCOPED_TRACE(sameBook ? "the same book" : "another book");
    tgtest::TempFolder folder("tg_program_");
    const fs::path first = folder.Path() / "Erstes Buch.txt", second = folder.Path() / "Zweites Buch.txt";
    for (const fs::path& book : {first, second})
      std::ofstream(book) << book.stem().string() << ".\n\nEin Satz, der gelesen wird.\n\nUnd noch einer.\n";
    Program reader(folder), later(folder);
    reader.Start(kProgram, {first.string()});
    ASSERT_TRUE(ReadyForKeys(reader, 0)) << reader.Heard();
    ASSERT_TRUE(InLibrary(reader, first));
    ASSERT_TRUE(AddBookmarkByKeys(reader, "Vorher")) << reader.Heard();

    const size_t heard = reader.Heard().size();
    later.Start(kProgram, {(sameBook ? first : second).string()});
    EXPECT_EQ(later.WaitForExit(), 0) << "the later start ends once it has handed its book over";
    if (!sameBook) {
      EXPECT_TRUE(WaitFor([&] { return InLibrary(reader, second) || !reader.Runs(); })) << "the reader opens it";
      ASSERT_TRUE(ReadyForKeys(reader, heard)) << reader.Heard();
    }
    ASSERT_TRUE(reader.Runs());
    // On to the book's end, where no bookmark is yet.
    ASSERT_TRUE(Press("ctrl+End"));
    ASSERT_TRUE(AddBookmarkByKeys(reader, "Nachher")) << reader.Heard();
    reader.Signal(SIGTERM);
    EXPECT_EQ(reader.WaitForExit(), 0);
    EXPECT_TRUE(InLibrary(reader, first));
    EXPECT_EQ(InLibrary(reader, second), !sameBook);
    EXPECT_EQ(LibraryBooks(reader).size(), sameBook ? 1u : 2u);
    for (const fs::path& book : {first, second}) {
      if (book == second && sameBook) continue;
      EXPECT_FALSE(PlaceInLibrary(reader, book).empty()) << book;
    }
    EXPECT_EQ(BookmarksOnDisk(reader).size(), 2u) << reader.Heard();
  }
}

// An EPUB of some megabytes: unpacking and showing it takes a while.
void WriteLargeEpub(const fs::path& path) {
  std::vector<ziptest::Entry> entries{ziptest::Entry("mimetype", "application/epub+zip").Stored(),
                                      ziptest::Entry("META-INF/container.xml", epubtest::kContainer)};
  std::string manifest = epubtest::Item("ncx", "toc.ncx", "application/x-dtbncx+xml"), spine;
  std::string paragraphs;
  for (int p = 0; p < 50; ++p)
    paragraphs +=
        "<p>A sentence of the large book, one of many that make it long to unpack and to show. "
        "Another sentence follows it, and then one more, so that each paragraph fills some lines.</p>";
  for (int c = 0; c < 600; ++c) {
    const std::string id = "c" + std::to_string(c);
    entries.emplace_back("OEBPS/" + id + ".xhtml", epubtest::Chapter(id, "<h1>Chapter " + id + "</h1>" + paragraphs));
    manifest += epubtest::Item(id, id + ".xhtml");
    spine += "<itemref idref=\"" + id + "\"/>";
  }
  entries.emplace_back("OEBPS/toc.ncx", epubtest::Ncx("Large", "Author"));
  entries.emplace_back("OEBPS/content.opf", epubtest::Opf(epubtest::kStandardMetadata, manifest, spine));
  ziptest::Write(path, entries);
}

TEST(Program, AnEndSignalDuringALargeBooksLoadEndsCleanlyAndLeavesNoFolder) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    tgtest::TempFolder folder("tg_program_");
    const fs::path book = folder.Path() / "Большая книга.epub";
    WriteLargeEpub(book);
    Program program(folder);
    program.Start(kProgram, {book.string()});
    // The signal comes as soon as the book is being unpacked.
    ASSERT_TRUE(WaitFor([&] { return !BookFoldersIn(program.Temp()).empty(); }));
    program.Signal(signal);
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_TRUE(BookFoldersIn(program.Temp()).empty());
    EXPECT_NE(ReadAll(program.Settings()).find("windowPos"), std::string::npos);
  }
}

}  // namespace
