// The program's arguments come from whoever starts it: any bytes, split on zero bytes into
// arguments, must parse, and every argument must come back as the bytes it was given (a
// file name that did not would name another file, or none).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/win/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> given(1, "tomeglider");
  given.emplace_back();
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      given.emplace_back();
    else
      given.back().push_back(static_cast<char>(data[i]));
  }
  std::vector<char*> argv;
  for (std::string& argument : given) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::vector<std::wstring> arguments = CommandLineArguments(static_cast<int>(given.size()), argv.data());
  if (arguments.size() + 1 != given.size()) std::abort();
  for (size_t i = 0; i < arguments.size(); ++i)
    if (win::Utf8FromWide(arguments[i]) != given[i + 1]) std::abort();
  // Relative names are looked for in a folder that does not exist, so that nothing of the
  // machine running the fuzzer decides what is an option.
  CTGCmdLine line(L"/nonexistent-folder-of-the-fuzzer");
  ParseCommandLine(line, arguments);
  for (const std::wstring& path : line.GetPaths()) (void)AbsoluteBookPath(path, L"/start");
  (void)line.WantsHelp();
  return 0;
}
