#pragma once
// What the speaking open dialog decides without a window: the kind of book a file is,
// which files its list shows, and what a typed name and Open lead to.

#include <string>

#include "ui/library/library_list.h"

// The kinds of file the dialog tells apart, in the order of their numbers.
enum class BookKind {
  kNone,
  kDaisy2,
  kDaisy3,
  kNimas,
  kText,
  kHtml,
  kDtbook,
  kEpub,
  kDistInfo,  // a list of the books on a medium
  kDiscInfo,  // a medium's disc information page
};
// A book of its own, as against none or a list of the books on a medium.
inline bool IsSingleBook(BookKind kind) { return kind >= BookKind::kDaisy2 && kind <= BookKind::kEpub; }

BookKind GetBookKind(const std::wstring& path);
// The kind of the DAISY book a folder holds (its ncc.html in any case, else its first
// package file), or none. Only asked while the first filter is chosen.
BookKind GetFolderBookKind(const std::wstring& folder);
// Whether the list shows a file: never archives, never multi-book lists; in a DAISY
// folder under the first filter only that book's own file.
bool ShowFileInList(const std::wstring& path, int selectedFilter, BookKind folderBookKind);

struct OpenDecision {
  enum Action { kNothing, kGoUp, kNavigate, kAccept, kInvalidPath, kNotABook };
  Action action = kNothing;
  std::wstring path;
};
// The Open command for the file name box's text in the folder.
OpenDecision DecideOpen(const std::wstring& folder, std::wstring name);

// The picture shown for a book that has no thumbnail, by kind and whether the library
// knows it.
int PreviewPictureId(BookKind kind, bool inLibrary);
// The library's entry for a path (compared without regard to letter case), under the
// list's lock; null when none.
const CLibraryItem* FindLibraryEntryByPath(CLibraryList* library, const std::wstring& path, CLibraryItem& copy);
