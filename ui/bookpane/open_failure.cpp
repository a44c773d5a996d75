#include "ui/bookpane/open_failure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/conductor/conductor.h"
#include "foundation/prompts.h"
#include "foundation/text_functions.h"

OpenFailureKind ClassifyOpenFailure(const std::wstring& path) {
  const std::string narrow = ToNarrow(path);
  struct stat info {};
  if (path.empty()) return OpenFailureKind::kNotFound;
  if (::stat(narrow.c_str(), &info) != 0)
    return errno == EACCES ? OpenFailureKind::kNotReadable : OpenFailureKind::kNotFound;
  if (!S_ISREG(info.st_mode))
    return S_ISDIR(info.st_mode) ? OpenFailureKind::kUnknownKind : OpenFailureKind::kNotReadable;
  if (::access(narrow.c_str(), R_OK) != 0) return OpenFailureKind::kNotReadable;
  if (CConductor::DecideBookKind(CConductor::SplitBookPath(path), path) == CBK_NONE)
    return OpenFailureKind::kUnknownKind;
  return OpenFailureKind::kDamaged;
}

std::wstring DescribeOpenFailure(const std::wstring& path) {
  struct Text {
    const char* key;
    const wchar_t* english;
  };
  static const Text texts[] = {
      {"failedNotFound", L"The file %s does not exist."},
      {"failedNotReadable", L"The file %s cannot be read."},
      {"failedUnknownKind", L"The file %s is not a book of a kind this program reads."},
      {"failedDamaged", L"The book %s is damaged or incomplete."},
  };
  const Text& text = texts[static_cast<int>(ClassifyOpenFailure(path))];
  std::wstring sentence = CPrompts::Instance().GetPrompt("", "LoadBook", text.key, text.english);
  const size_t at = sentence.find(L"%s");
  if (at != std::wstring::npos) sentence.replace(at, 2, path);
  return sentence;
}
