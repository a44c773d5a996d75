#include "ui/bookpane/open_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "engine/conductor/conductor_factory.h"
#include "engine/formats/zip/zep_zip_job.h"
#include "foundation/prompts.h"
#include "foundation/text_functions.h"

namespace {

// Whether the file's first bytes could begin a book of the kind its name gives: an EPUB
// is a ZIP archive, every other kind is text. A picture or a program renamed to a book's
// name is no damaged book.
bool BeginsAsKind(const std::string& path, BookFileKind kind) {
  char head[512];
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return true;
  const ssize_t got = ::read(file, head, sizeof head);
  ::close(file);
  if (got <= 0) return true;
  const std::string_view bytes(head, static_cast<size_t>(got));
  if (kind == BookFileKind::kArchive) return bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06");
  // Text in UTF-16 holds zero bytes; it begins with its byte-order mark.
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return true;
  return bytes.find('\0') == std::string_view::npos;
}

}  // namespace

OpenFailureKind ClassifyOpenFailure(const std::wstring& path) {
  const std::string narrow = ToNarrow(path);
  struct stat info {};
  if (path.empty()) return OpenFailureKind::kNotFound;
  if (::stat(narrow.c_str(), &info) != 0)
    return errno == EACCES ? OpenFailureKind::kNotReadable : OpenFailureKind::kNotFound;
  if (!S_ISREG(info.st_mode))
    return S_ISDIR(info.st_mode) ? OpenFailureKind::kUnknownKind : OpenFailureKind::kNotReadable;
  if (::access(narrow.c_str(), R_OK) != 0) return OpenFailureKind::kNotReadable;
  const BookFileKind kind = BookFileKindOf(path);
  if (kind == BookFileKind::kNone || !BeginsAsKind(narrow, kind)) return OpenFailureKind::kUnknownKind;
  // Refused before anything was unpacked: nothing in it need be wrong.
  if (kind == BookFileKind::kArchive && CZEPZIPJob::IsTooLargeToUnpack(path)) return OpenFailureKind::kTooLarge;
  return OpenFailureKind::kDamaged;
}

std::wstring DescribeOpenFailure(const std::wstring& path) {
  return DescribeOpenFailure(path, ClassifyOpenFailure(path));
}

std::wstring DescribeOpenFailure(const std::wstring& path, OpenFailureKind kind) {
  struct Text {
    const char* key;
    const wchar_t* english;
  };
  static const Text texts[] = {
      {"failedNotFound", L"The file %s does not exist."},
      {"failedNotReadable", L"The file %s cannot be read."},
      {"failedUnknownKind", L"The file %s is not a book of a kind this program reads."},
      {"failedDamaged", L"The book %s is damaged or incomplete."},
      {"failedTooLarge",
       L"The book %s is too large to open safely: it would unpack to more than 1 GB, or one of its files to more "
       L"than 256 MB."},
      {"failedBusy", L"The book %s was not opened: the book before it was still busy. Try again."},
  };
  const Text& text = texts[static_cast<int>(kind)];
  std::wstring sentence = CPrompts::Instance().GetPrompt("", "LoadBook", text.key, text.english);
  const size_t at = sentence.find(L"%s");
  if (at != std::wstring::npos) sentence.replace(at, 2, path);
  return sentence;
}
