// The tomeglider executable: the toolkit's application object, the program's services,
// then the application shell's start-up and message loop.
#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/library_wiring.h"
#include "app/program_services.h"
#include "app/settings_file.h"
#include "app/shell_services.h"
#include "app/single_instance.h"
#include "app/tomeglider_app.h"
#include "engine/conductor/conductor_epub_writer.h"
#include "engine/conductor/xml_book_transform.h"
#include "foundation/allocator_cache.h"
#include "foundation/own_temp_folder.h"
#include "foundation/startup_trace.h"
#include "foundation/text_functions.h"
#include "platform/html/view/web_page_view.h"
#include "platform/shell/folders.h"
#include "platform/win/file_name.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/utf8.h"
#include "platform/xml/save_files.h"

namespace {

std::wstring CurrentFolder() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? win::WideFromFileName(buffer) : std::wstring();
}

std::vector<win::RECT> ScreenRects() {
  std::vector<win::RECT> rects;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect r = screen->availableGeometry();
    rects.push_back(win::RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
  }
  return rects;
}

// Ctrl+C or a polite kill closes the window as its close button would, so the settings
// are written: the handler only writes a byte, the GUI loop does the rest. The handler is
// there from the first line of main, so a signal during the start-up is kept until the
// window is up instead of ending the process on the spot.
int g_signalPipe[2] = {-1, -1};
volatile sig_atomic_t g_endAsked = 0;
// The program's loop runs: a close asked for now is safe to post.
bool g_running = false;

void OnSignal(int) {
  g_endAsked = 1;
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

void CatchEndSignals() {
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Closes the main window for a signal once the program runs its loop; a signal that came
// during the start-up is acted on as soon as the loop runs.
void CloseOnSignals(CBrennixTomegliderApp& app, QObject* parent) {
  if (g_signalPipe[0] < 0) return;
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [&app] {
    char bytes[16];
    while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (!g_running) return;
    if (CMainFrame* frame = app.GetMainFrame(); frame && frame->GetSafeHwnd()) frame->PostMessage(win::WM_CLOSE);
  });
}

// How long a start waits for the reader that runs on its user folder to take its book
// (that reader may itself still be starting), and then for the lock of one that is ending.
constexpr int kHandOverMs = 30000;
constexpr int kEndingReaderMs = 10000;

// Books later starts handed over, until the main window can take them.
std::vector<std::wstring> g_handedBooks;

void OpenHandedBooks(CBrennixTomegliderApp& app) {
  CMainFrame* frame = app.GetMainFrame();
  if (!g_running || !frame || !frame->GetSafeHwnd()) return;
  for (const std::wstring& book : std::exchange(g_handedBooks, {})) frame->OpenHandedBook(book);
}

// Later starts of the program on this user folder are answered from the GUI loop: an
// answer means this reader is alive and has the book.
std::unique_ptr<QSocketNotifier> ListenForLaterStarts(CInstanceLock& instance, CBrennixTomegliderApp& app) {
  const int listening = instance.Listen();
  if (listening < 0) return nullptr;
  auto notifier = std::make_unique<QSocketNotifier>(listening, QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [listening, &app] {
    std::string book;
    if (!TakeHandedBook(listening, &book)) return;
    g_handedBooks.push_back(win::WideFromFileName(book));
    OpenHandedBooks(app);
  });
  return notifier;
}

// What our own writers left beside the user's files when a run was killed in a save.
void RemoveLeftSaves(const std::wstring& userFolder) {
  const LibraryFolders folders = LibraryFoldersIn(userFolder);
  for (const std::wstring& folder : {userFolder, folders.bookmarks})
    if (!folder.empty()) xml::RemoveLeftSaveFiles(win::Utf8FromWide(folder));
}

// The toolkit and the web engine take the better part of a second to start before the
// book is opened: the kernel reads the named book's first file meanwhile, so that a book
// on a slow disc or stick is already in memory when the reader asks for it. Nothing is
// waited for and nothing is kept; a path that is no file is left alone.
void ReadBookAhead(const std::wstring& path) {
  if (path.empty()) return;
  const int fd = ::open(win::Utf8FromWide(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
  ::close(fd);
}

// An EPUB is made into one page before it can be read, which takes about as long as the
// window takes to be built: the page of the book the reader opens at its start is written
// meanwhile, and the open takes that writing over.
void WriteBookPageAhead(const std::wstring& path) {
  constexpr std::wstring_view kEpub = L".epub";
  if (path.size() <= kEpub.size() || LowerAscii(path.substr(path.size() - kEpub.size())) != kEpub) return;
  CXmlBookTransform own;
  own.SetOwnStylesheets();
  StartEarlyEpubPage(path, own);
}

}  // namespace

int main(int argc, char** argv) {
  TakeBackAllocatorEnvironment();
  StartupMark("main");
  CatchEndSignals();
  const std::vector<std::wstring> arguments = CommandLineArguments(argc, argv);
  const std::wstring startFolder = CurrentFolder();
  CTGCmdLine commandLine(startFolder);
  ParseCommandLine(commandLine, arguments);
  if (commandLine.WantsHelp()) {
    std::fputs(CommandLineUsage(), stdout);
    return 0;
  }
  for (const std::wstring& option : commandLine.GetUnknownOptions())
    std::fprintf(stderr, "tomeglider: unknown option %s (ignored)\n", win::Utf8FromWide(option).c_str());
  // One reader per user folder: a second start hands its book to the first and ends.
  const std::wstring userFolder = shell::GetUserDataFolder();
  CInstanceLock instance;
  if (!userFolder.empty() && !instance.Take(win::Utf8FromWide(userFolder)) && instance.HeldByAnother()) {
    const std::wstring book = AbsoluteBookPath(commandLine.GetBookPath(), startFolder);
    if (HandBookToRunningReader(win::Utf8FromWide(userFolder), win::Utf8FromWide(book), kHandOverMs)) return 0;
    std::fputs("tomeglider: the reader already running on this user folder does not answer; starting anyway\n", stderr);
    instance.TakeWithin(win::Utf8FromWide(userFolder), kEndingReaderMs);
  }
  ReadBookAhead(commandLine.GetBookPath());

  // The book view's page scheme and engine switches must be set before the toolkit starts.
  html::PrepareWebEngine();
  QApplication toolkit(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tomeglider"));
  win::qt::InstallGuiLoop();
  StartupMark("toolkit");
  ProgramServiceOptions options;
  // Every text the self-voicing voice is given is also written to this file, when named.
  if (const char* log = std::getenv("TG_SELFVOICE_LOG"); log && *log) options.speechLogPath = win::WideFromUtf8(log);
  // What a run that was killed left in the temporary folder goes now.
  RemoveLeftTempFolders();
  if (instance.Held()) RemoveLeftSaves(userFolder);
  ConnectProgramServices(options);
  GetShellServices().rest.screenRects = ScreenRects;
  const std::wstring startBook = AbsoluteBookPath(commandLine.GetBookPath(), startFolder);
  WriteBookPageAhead(startBook.empty() ? LastBookInFile(UserSettingsFilePath()) : startBook);

  int result = 1;
  {
    CBrennixTomegliderApp app;
    CloseOnSignals(app, &toolkit);
    std::unique_ptr<QSocketNotifier> laterStarts = ListenForLaterStarts(instance, app);
    app.SetCommandLine(arguments, startFolder);
    const bool started = app.InitInstance();
    if (started) {
      g_running = true;
      if (g_endAsked)
        if (CMainFrame* frame = app.GetMainFrame(); frame && frame->GetSafeHwnd()) frame->PostMessage(win::WM_CLOSE);
      OpenHandedBooks(app);
      app.Run();
      g_running = false;
    }
    // A later start from now on waits for this reader to end instead of handing its book
    // to a window that is gone.
    laterStarts.reset();
    instance.StopListening();
    result = app.ExitInstance();
    EndEarlyEpubPage();
    if (!started) result = 1;
  }
  DisconnectProgramServices();
  return result;
}
