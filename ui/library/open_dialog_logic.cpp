/*
 * Sorts files into book kinds by the format name CBookFinder gives, and rests the open dialog's
 * decisions on that. GetBookKind is the common base: ShowFileInList uses it directly, DecideOpen
 * through OpensAsBook, and GetFolderBookKind for a package file. ShowFileInList in turn takes a
 * folder kind such as GetFolderBookKind gives. Nothing is kept between calls, and the one lock
 * taken is the library list's, in FindLibraryEntryByPath.
 */
#include "ui/library/open_dialog_logic.h"

#include <sys/stat.h>

#include "engine/formats/book_finder.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"

namespace {

// stat follows links, so a link to a folder counts as a folder; a failed call gives false.
bool IsFolder(const std::wstring& path) {
  struct stat info {};
  return ::stat(ToNarrow(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::wstring& path) {
  struct stat info {};
  return ::stat(ToNarrow(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A SMIL file opens on its own, as it does from the command line, though no list shows
// it: a book's folder holds hundreds of them.
bool OpensAsBook(const std::wstring& path) {
  return GetBookKind(path) != BookKind::kNone || CBookFinder::ToLowerCopy(GetFileExtension(path)) == L"smil";
}

}  // namespace

BookKind GetBookKind(const std::wstring& path) {
  static const struct {
    const wchar_t* format;
    BookKind kind;
  } kKinds[] = {
      {L"daisy202", BookKind::kDaisy2}, {L"niso2002", BookKind::kDaisy3},   {L"nimas", BookKind::kNimas},
      {L"text", BookKind::kText},       {L"html", BookKind::kHtml},         {L"dtbook", BookKind::kDtbook},
      {L"epub", BookKind::kEpub},       {L"distinfo", BookKind::kDistInfo}, {L"discinfo", BookKind::kDiscInfo},
  };
  const std::wstring format = CBookFinder().DetectBookFormat(path);
  // The name must match a row exactly; a format without a row ends as kNone.
  for (const auto& k : kKinds)
    if (format == k.format) return k.kind;
  return BookKind::kNone;
}

BookKind GetFolderBookKind(const std::wstring& folder) {
  if (folder.empty()) return BookKind::kNone;
  CBookFinder finder;
  const std::wstring dir = AppendBackslash(folder);
  if (!finder.FindNccFile(dir).empty()) return BookKind::kDaisy2;
  const std::wstring package = finder.FindPackageFile(dir);
  if (package.empty()) return BookKind::kNone;
  // A package name without "/" is relative and gets the folder in front; one with "/" is passed on
  // as it is.
  return GetBookKind(package.find(L'/') == std::wstring::npos ? dir + package : package);
}

bool ShowFileInList(const std::wstring& path, int selectedFilter, BookKind folderBookKind) {
  if (CBookFinder::ToLowerCopy(GetFileExtension(path)) == L"zip") return false;
  const BookKind kind = GetBookKind(path);
  // Under the first filter in a kDaisy2 folder a kHtml page fails the last test and stays hidden;
  // under another filter it shows.
  if (selectedFilter != 0 || folderBookKind == BookKind::kNone) return IsSingleBook(kind);
  return kind == folderBookKind;
}

OpenDecision DecideOpen(const std::wstring& folder, std::wstring name) {
  if (name == L"..") return {OpenDecision::kGoUp, {}};
  if (name == L"." || name.empty()) return {};
  // Only "/" separates folders here: a colon, a question mark, quotation marks and the
  // like are ordinary letters of a file name (book titles often hold a colon).
  if (name.find(L'/') != std::wstring::npos) {
    // In the folder "/books", "a/ncc.html" becomes "/books/a/ncc.html", while "/mnt/b.epub" stands
    // as typed.
    const std::wstring path = name[0] == L'/' ? name : AppendBackslash(folder) + name;
    if (IsFolder(path)) return {OpenDecision::kNavigate, path};
    if (IsFile(path))
      return OpensAsBook(path) ? OpenDecision{OpenDecision::kAccept, path}
                               : OpenDecision{OpenDecision::kNotABook, path};
    return {OpenDecision::kInvalidPath, path};
  }
  const std::wstring path = AppendBackslash(folder) + name;
  // A typed pattern names no file unless a file bears that very name.
  if (name.find_first_of(L"*?") != std::wstring::npos && !IsFile(path) && !IsFolder(path))
    return {OpenDecision::kInvalidPath, path};
  // The kind is asked before the file type: a name of no book kind gives kNothing, and one that
  // passes but is no regular file gives kNotABook.
  if (!OpensAsBook(path)) return {OpenDecision::kNothing, path};
  if (IsFile(path)) return {OpenDecision::kAccept, path};
  return {OpenDecision::kNotABook, path};
}

int PreviewPictureId(BookKind kind, bool inLibrary) {
  switch (kind) {
    case BookKind::kDaisy2:
    case BookKind::kDaisy3: return 426;
    case BookKind::kNimas: return 429;
    case BookKind::kText: return 1073;
    case BookKind::kHtml: return inLibrary ? 1076 : 1075;
    case BookKind::kDtbook: return 427;
    case BookKind::kEpub: return 428;
    default: return 1076;
  }
}

const CLibraryItem* FindLibraryEntryByPath(CLibraryList* library, const std::wstring& path, CLibraryItem& copy) {
  if (!library) return nullptr;
  const std::wstring lower = LowerForMatch(path);
  ZepLock lock(*library);
  for (int i = 0; i < library->GetCount(); ++i) {
    const CLibraryItem* item = library->GetItem(i);
    if (item && LowerForMatch(item->GetPath()) == lower) {
      // Copied while the lock is held, so the result does not change with the list; the pointer is
      // to the caller's copy and lives only as long as that.
      copy = *item;
      return &copy;
    }
  }
  return nullptr;
}
