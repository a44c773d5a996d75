#include "ui/library/open_dialog_logic.h"

#include <sys/stat.h>

#include "engine/formats/book_finder.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"

namespace {

bool IsFolder(const std::wstring& path) {
  struct stat info {};
  return ::stat(ToNarrow(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::wstring& path) {
  struct stat info {};
  return ::stat(ToNarrow(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

int GetBookKind(const std::wstring& path) {
  static const wchar_t* const kNames[] = {L"daisy202", L"niso2002", L"nimas", L"text", L"html",
                                          L"dtbook",   L"epub",     L"distinfo", L"discinfo"};
  const std::wstring format = CBookFinder().DetectBookFormat(path);
  for (int i = 0; i < 9; ++i)
    if (format == kNames[i]) return i + 1;
  return 0;
}

int GetFolderBookKind(const std::wstring& folder) {
  if (folder.empty()) return 0;
  CBookFinder finder;
  const std::wstring dir = AppendBackslash(folder);
  if (!finder.FindNccFile(dir).empty()) return 1;
  const std::wstring package = finder.FindPackageFile(dir);
  if (package.empty()) return 0;
  return GetBookKind(package.find(L'/') == std::wstring::npos ? dir + package : package);
}

bool ShowFileInList(const std::wstring& path, int selectedFilter, int folderBookKind) {
  if (CBookFinder::ToLowerCopy(GetFileExtension(path)) == L"zip") return false;
  const int kind = GetBookKind(path);
  if (selectedFilter != 0 || folderBookKind == 0) return kind >= 1 && kind <= 7;
  return kind == folderBookKind;
}

OpenDecision DecideOpen(const std::wstring& folder, std::wstring name) {
  if (name == L"..") return {OpenDecision::kGoUp, {}};
  if (name == L"." || name.empty()) return {};
  // Only "/" separates folders here: a colon, a question mark, quotation marks and the
  // like are ordinary letters of a file name (book titles often hold a colon).
  if (name.find(L'/') != std::wstring::npos) {
    const std::wstring path = name[0] == L'/' ? name : AppendBackslash(folder) + name;
    if (IsFolder(path)) return {OpenDecision::kNavigate, path};
    if (IsFile(path)) return GetBookKind(path) != 0 ? OpenDecision{OpenDecision::kAccept, path}
                                                   : OpenDecision{OpenDecision::kNotABook, path};
    return {OpenDecision::kInvalidPath, path};
  }
  const std::wstring path = AppendBackslash(folder) + name;
  // A typed pattern names no file unless a file bears that very name.
  if (name.find_first_of(L"*?") != std::wstring::npos && !IsFile(path) && !IsFolder(path))
    return {OpenDecision::kInvalidPath, path};
  if (GetBookKind(path) == 0) return {OpenDecision::kNothing, path};
  if (IsFile(path)) return {OpenDecision::kAccept, path};
  return {OpenDecision::kNotABook, path};
}

int PreviewPictureId(int kind, bool inLibrary) {
  switch (kind) {
    case 1:
    case 2: return 426;
    case 3: return 429;
    case 4: return 1073;
    case 5: return inLibrary ? 1076 : 1075;
    case 6: return 427;
    case 7: return 428;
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
      copy = *item;
      return &copy;
    }
  }
  return nullptr;
}
