#pragma once
// What the speaking open dialog decides without a window: the kind of book a file is,
// which files its list shows, and what a typed name and Open lead to.

#include <string>

#include "ui/library/library_list.h"

// 1 DAISY 2, 2 DAISY 3, 3 NIMAS, 4 text, 5 HTML, 6 DTBook, 7 EPUB, 8 distribution list,
// 9 disc information; 0 anything else.
int GetBookKind(const std::wstring& path);
// The kind of the DAISY book a folder holds (its ncc.html in any case, else its first
// package file), or 0. Only asked while the first filter is chosen.
int GetFolderBookKind(const std::wstring& folder);
// Whether the list shows a file: never archives, never multi-book lists; in a DAISY
// folder under the first filter only that book's own file.
bool ShowFileInList(const std::wstring& path, int selectedFilter, int folderBookKind);

struct OpenDecision {
  enum Action { kNothing, kGoUp, kNavigate, kAccept, kInvalidPath, kNotABook };
  Action action = kNothing;
  std::wstring path;
};
// The Open command for the file name box's text in the folder.
OpenDecision DecideOpen(const std::wstring& folder, std::wstring name);

// The picture shown for a book that has no thumbnail, by kind and whether the library
// knows it.
int PreviewPictureId(int kind, bool inLibrary);
// The library's entry for a path (compared without regard to letter case), under the
// list's lock; null when none.
const CLibraryItem* FindLibraryEntryByPath(CLibraryList* library, const std::wstring& path, CLibraryItem& copy);
