#pragma once
// The library joins the reader: the list of books (Library.xml) is the book pane's
// reading-position store, the open and bookshelf commands run the library's dialogs, the
// open book's bookmarks are kept by a keeper with the bookmark dialog, and the drive
// monitor looks for books on inserted media. GUI thread only.

#include <memory>
#include <string>

#include "platform/win/win.h"
#include "ui/library/self_voice_switch.h"

class CBRIOWnd;
class CBRIOWrapper;
class ISidePanelBookmarks;
class CBookInfoSource;
class CBookmarkKeeper;
class CLibraryPositionStore;
class CLibraryList;

// Where the library keeps its files, below the per-user folder.
struct LibraryFolders {
  std::wstring libraryFile;
  std::wstring bookmarks;
  std::wstring thumbnails;
};
LibraryFolders LibraryFoldersIn(const std::wstring& userFolder);

// The open dialogs' view of the self-voice hook; on while no hook is installed.
class CHookSelfVoiceSwitch : public CSelfVoiceSwitch {
 public:
  bool IsOn() const override;
  void SetOn(bool on) override;
};

// The open dialog's start folder: Settings/lastBookPathFileOpen, else "My Books" in the
// user's documents folder.
std::wstring OpenDialogStartFolder();
// The folder of a chosen book, kept as the next start folder.
void RememberOpenDialogFolder(const std::wstring& bookPath);
// The desktop's dialog when the language file asks for it or Settings/useStandardFileOpen
// is on, else the speaking dialog. The chosen path; empty when cancelled.
std::wstring ChooseBookToOpen(CLibraryList* library, CBookInfoSource* books);
// The bookshelf over the store's list, which is saved afterwards. The chosen path; empty
// when cancelled.
std::wstring ChooseBookFromBookshelf(CLibraryPositionStore& store, bool arrival);

// Fills the pane's library hooks and gives its wrapper the store and the keeper (none of
// which the pane owns). Nothing for a pane whose engine failed.
void ConnectLibraryToBookPane(CBRIOWnd& pane, CLibraryPositionStore& store, CBookmarkKeeper* keeper,
                              CBookInfoSource* books);
// Fills the keeper's dialogs (the bookmark dialog with audio notes, message boxes).
void ConnectBookmarkDialogs(CBookmarkKeeper& keeper);

// The program's library: made when the panes exist, released at shut-down.
class CProgramLibrary {
 public:
  explicit CProgramLibrary(const LibraryFolders& folders);
  ~CProgramLibrary();
  CProgramLibrary(const CProgramLibrary&) = delete;
  CProgramLibrary& operator=(const CProgramLibrary&) = delete;

  // The library file is read and the pane is connected; books it opens join the list.
  void AttachBookPane(CBRIOWnd& pane);
  // The pane's wrapper forgets the store and the keeper (while the pane lives).
  void DetachBookPane();
  // The monitor thread and the removable-media monitor, reporting to the window.
  bool StartMonitors(win::HWND notify);
  void StopMonitors();

  CLibraryPositionStore& GetStore() { return *m_store; }
  CBookmarkKeeper* GetKeeper() { return m_keeper.get(); }
  CBookInfoSource& GetBookInfo() { return *m_books; }

 private:
  std::unique_ptr<CBookInfoSource> m_books;
  std::unique_ptr<CLibraryPositionStore> m_store;
  std::unique_ptr<CBookmarkKeeper> m_keeper;
  struct Monitors;
  std::unique_ptr<Monitors> m_monitors;
  LibraryFolders m_folders;
  CBRIOWnd* m_pane = nullptr;
  CHookSelfVoiceSwitch m_selfVoiceSwitch;
};

// The side panel's view of the bookmarks kept for the wrapper's book; null for none.
ISidePanelBookmarks* SidePanelBookmarksOfWrapper(const CBRIOWrapper* wrapper);
