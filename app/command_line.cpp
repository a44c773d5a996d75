/*
 * Sorts the program's arguments into help, book paths and unknown options. ParseCommandLine
 * decides from the dashes, and from whether a lone "--" has passed, if an argument may be an
 * option; ParseParam then has the final say and can still take it as a path. Paths are stored as
 * typed, and AbsoluteBookPath joins them to the start folder where a full path is needed.
 */
#include "app/command_line.h"

#include <sys/stat.h>

#include "platform/win/file_name.h"
#include "platform/win/utf8.h"

namespace {

// A folder counts as well as a file. stat follows links, so a link whose target is missing does
// not count.
bool NamesExistingEntry(const std::wstring& path) {
  struct stat info {};
  return ::stat(win::Utf8FromWide(path).c_str(), &info) == 0;
}

}  // namespace

void CTGCmdLine::ParseParam(const std::wstring& param, bool isSwitch, bool) {
  // Tested before the file lookup, so a file named "-h" is not found by that name alone; it has to
  // follow "--" or be written "./-h".
  if (isSwitch && (param == L"-h" || param == L"--help")) {
    m_help = true;
  } else if (!isSwitch || NamesExistingEntry(AbsoluteBookPath(param, m_startFolder))) {
    m_paths.push_back(param);
  } else {
    m_unknownOptions.push_back(param);
  }
}

bool IsCommandLineOption(const std::wstring& argument) { return argument.size() > 1 && argument[0] == L'-'; }

void ParseCommandLine(CTGCmdLine& info, const std::vector<std::wstring>& arguments) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    const bool last = i + 1 == arguments.size();
    // Only the first "--" is swallowed: the arguments -- -h -- yield two paths, "-h" and "--".
    if (!optionsEnded && argument == L"--") {
      optionsEnded = true;
      continue;
    }
    info.ParseParam(argument, !optionsEnded && IsCommandLineOption(argument), last);
  }
}

std::vector<std::wstring> CommandLineArguments(int argc, char** argv) {
  std::vector<std::wstring> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(win::WideFromFileName(argv[i] ? argv[i] : ""));
  return arguments;
}

std::wstring AbsoluteBookPath(const std::wstring& path, const std::wstring& startFolder) {
  if (path.empty() || path.front() == L'/' || startFolder.empty()) return path;
  // "a.txt" becomes "/books/a.txt" from either "/books" or "/books/". Parts such as ".." are left
  // as they are.
  return startFolder.back() == L'/' ? startFolder + path : startFolder + L'/' + path;
}

const char* CommandLineUsage() {
  return "usage: tomeglider [options] [book]\n"
         "  book        the book to open: a file or folder path, exactly as given\n"
         "  -h, --help  show this text\n"
         "  --          every later argument is a path, even one that starts with '-'\n"
         "  a name that starts with '-' and is no option above opens when such a file exists\n";
}
