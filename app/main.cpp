// The tomeglider executable: the toolkit's application object, the program's services,
// then the application shell's start-up and message loop.
#include <QApplication>
#include <QScreen>

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "app/command_line.h"
#include "app/shell_services.h"
#include "app/tomeglider_app.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/utf8.h"

namespace {

std::wstring CurrentFolder() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? win::WideFromUtf8(buffer) : std::wstring();
}

std::vector<win::RECT> ScreenRects() {
  std::vector<win::RECT> rects;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect r = screen->availableGeometry();
    rects.push_back(win::RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
  }
  return rects;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::wstring> arguments = CommandLineArguments(argc, argv);
  CTGCmdLine commandLine;
  ParseCommandLine(commandLine, arguments);
  if (commandLine.WantsHelp()) {
    std::fputs(CommandLineUsage(), stdout);
    return 0;
  }
  for (const std::wstring& option : commandLine.GetUnknownOptions())
    std::fprintf(stderr, "tomeglider: unknown option %s (ignored)\n", win::Utf8FromWide(option).c_str());

  QApplication toolkit(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tomeglider"));
  win::qt::InstallGuiLoop();
  GetShellServices().rest.screenRects = ScreenRects;

  CBrennixTomegliderApp app;
  app.SetCommandLine(arguments, CurrentFolder());
  if (!app.InitInstance()) {
    app.ExitInstance();
    return 1;
  }
  app.Run();
  return app.ExitInstance();
}
