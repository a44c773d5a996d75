#pragma once
// The program's arguments. An option is "-x" or "--long"; every other argument names the
// book to open, exactly as the shell handed it over: absolute paths, several spaces in a
// row and leading dashes after "--" all stay as written. An argument that looks like an
// option the program does not know but names an existing file is that file: a book may be
// called "-notes.txt".

#include <string>
#include <utility>
#include <vector>

class CTGCmdLine {
 public:
  // Relative names are looked for from the start folder (the current folder when empty).
  explicit CTGCmdLine(std::wstring startFolder = {}) : m_startFolder(std::move(startFolder)) {}
  virtual ~CTGCmdLine() = default;

  // Called once per argument, in order; an option arrives with its dashes.
  virtual void ParseParam(const std::wstring& param, bool isSwitch, bool isLast);

  // The first path given; empty when none.
  std::wstring GetBookPath() const { return m_paths.empty() ? std::wstring() : m_paths.front(); }
  const std::vector<std::wstring>& GetPaths() const { return m_paths; }
  // Options the program does not know; they are ignored.
  const std::vector<std::wstring>& GetUnknownOptions() const { return m_unknownOptions; }
  bool WantsHelp() const { return m_help; }

 private:
  std::wstring m_startFolder;
  std::vector<std::wstring> m_paths;
  std::vector<std::wstring> m_unknownOptions;
  bool m_help = false;
};

// "-" alone is a path (a file may carry that name), as is anything after a lone "--".
bool IsCommandLineOption(const std::wstring& argument);
// Hands each argument to the parser; a lone "--" is not handed on.
void ParseCommandLine(CTGCmdLine& info, const std::vector<std::wstring>& arguments);
// Arguments of main as wide texts, without the program name. They are file names, so bytes
// that are not UTF-8 are kept (win::WideFromFileName) and the name opens as given.
std::vector<std::wstring> CommandLineArguments(int argc, char** argv);
// A relative path is taken from the folder the program was started in.
std::wstring AbsoluteBookPath(const std::wstring& path, const std::wstring& startFolder);
// The usage text printed for --help.
const char* CommandLineUsage();
