#pragma once
// The bookmarks of the book open in a book pane: loaded from the book's file when it
// opens, added at the reading position in position order, edited, removed, gone to, and
// written back after each change. The keeper answers the bookmark commands routed by the
// menus, the hotkeys, the side panel and the bookmark bar, and reports when reading
// enters or leaves a bookmark. The dialogs are the application's (hooks below). GUI
// thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/win/win.h"
#include "ui/bookpane/routed_hidden_window.h"
#include "ui/library/bookmark_list.h"

class CBRIOWrapper;
class CHtmlViewer;

// What the add-bookmark dialog returns.
struct BookmarkDraft {
  std::wstring title;
  std::wstring note;
  // The full path of the note file the dialog recorded; empty for none.
  std::wstring audioNotePath;
  int audioNoteLength = 0;
};

// What the pins are placed against: the shown page's scroll position and zoom (1.0 is
// 100 %) and the height of the view, in the view's own pixels.
struct PinViewState {
  int scrollTop = 0;
  double zoom = 1.0;
  int viewHeight = 0;
};
struct PinPlacement {
  bool shown = false;
  // The pin's top in the bar, level with the bookmarked line.
  int top = 0;
};
// A pin of the given height for text whose line lies at document position y (page
// pixels); hidden when its text is not on the shown page, lies more than the pin's own
// height above the view or starts below it.
PinPlacement PlacePin(bool onShownPage, int y, int pinHeight, const PinViewState& view);
// Whether a bookmark's text is on the shown page, and whether its line is measured there
// (else the pin stands at the page's top). In web and DTBook books every pin is measured
// by its text id, and one without a position belongs to every page; in other books a
// bookmark without a position stands at the top, one with a position is shown only with
// a text id on the shown page.
struct PinAnchor {
  bool onShownPage = false;
  bool measured = false;
};
PinAnchor AnchorOfBookmark(int formatKind, const CBookmarkItem& item, const std::wstring& shownFile);

class CBookmarkKeeper : public CRoutedHiddenWindow {
 public:
  // The folder of the bookmark files (empty: bookmarks are kept for the session only).
  CBookmarkKeeper(CBRIOWrapper& wrapper, std::wstring folder);
  ~CBookmarkKeeper() override;
  CBookmarkKeeper(const CBookmarkKeeper&) = delete;
  CBookmarkKeeper& operator=(const CBookmarkKeeper&) = delete;

  MessageSubscriptions GetSubscriptions() override;

  // The open book's bookmarks from its file (an empty list for a book without one).
  void LoadForOpenBook();
  // Loads the open book's bookmarks unless the list already is that book's. Whoever
  // reads the list calls it first: the keeper may hear of a new book after others do.
  void EnsureListOfOpenBook();
  // A bookmark at the reading position; its index in the list, -1 when appended at the
  // end, -2 when no book is open.
  int AddBookmark(const std::wstring& title, const std::wstring& note, const std::wstring& audioNoteFile,
                  int audioNoteLength);
  void RemoveBookmark(int id);
  // Edit (the dialog) or go to the bookmark.
  int OnBookmarkPinClick(int id, bool edit);
  // The add-bookmark command: a bookmark already at the reading position is edited
  // instead; a quick one takes the default title without the dialog.
  void OnAddBookmarkCommand(bool quick);
  void UpdatePins();
  // The page scrolled or was resized: the pins are placed again once the events of the
  // moment have been handled (many scroll events make one update).
  void RequestPinUpdate();
  // 0 when written; 1 without a folder or file; else the storage's failure, told once
  // (through saveFailed, else as a message) until a save succeeds again.
  int SaveBookmarks();
  // The id of the first bookmark at the reading position; -1 for none.
  int FindBookmarkAtCurrentPosition();
  // The note file for a new bookmark: one that does not exist yet in the folder.
  std::wstring GetAudioNotePath() const;
  // The file that holds a bookmark's audio note; empty when it has none.
  std::wstring GetNoteFile(const CBookmarkItem& item) const;
  // The reading position moved: reports entering and leaving bookmarks.
  void OnPositionReached(const std::wstring& position);

  CBookmarkList& GetList() { return m_list; }
  const CBRIOWrapper& GetWrapper() const { return m_wrapper; }
  // Null when no bookmark has the id.
  CBookmarkItem* FindBookmark(int id);
  const std::wstring& GetBookmarkFile() const { return m_file; }
  const std::wstring& GetFolder() const { return m_folder; }
  void SetBarWindow(win::HWND bar) { m_bar = bar; }
  win::HWND GetBarWindow() const { return m_bar; }
  // The sound heard when reading reaches a bookmark (empty: none); it is played while
  // Settings/bmAudio is on and the reader is not muted.
  void SetBookmarkSoundPath(const std::wstring& path) { m_soundPath = path; }
  const std::wstring& GetBookmarkSoundPath() const { return m_soundPath; }

  // The application's dialogs. addBookmarkDialog fills the draft (its title set to the
  // suggestion and its note path to GetAudioNotePath) and is true on OK;
  // editBookmarkDialog changes the item and is true on OK; showMessage tells the user.
  std::function<bool(BookmarkDraft& draft)> addBookmarkDialog;
  std::function<bool(CBookmarkItem& item)> editBookmarkDialog;
  std::function<void(const std::wstring& text)> showMessage;
  // The bookmark file (its path given) could not be written.
  std::function<void(const std::wstring& path)> saveFailed;
  // The open book's bookmark file could not be read and was set aside to `aside` (empty
  // when even that failed): the book has no bookmarks now, and the user must know why.
  std::function<void(const std::wstring& path, const std::wstring& aside)> loadFailed;
  // Plays a sound file without waiting for it; the audio device's when left empty.
  std::function<void(const std::wstring& path)> playSound;

 private:
  win::LRESULT OnWindowMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
  win::LRESULT OnMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
  int ComparePositions(const std::wstring& a, const std::wstring& b) const;
  int EditBookmark(CBookmarkItem* item);
  void GoToBookmark(const CBookmarkItem& item);
  void PlacePins();
  CHtmlViewer* ShownViewer() const;
  void PlayBookmarkSound();
  class SoundPlayer;

  CBRIOWrapper& m_wrapper;
  std::wstring m_folder;
  std::wstring m_file;
  // The open book's notes are named from this.
  std::wstring m_noteStem;
  CBookmarkList m_list;
  // The wrapper's count of opened books when the list was loaded.
  unsigned int m_loadedFor = ~0u;
  win::HWND m_bar = nullptr;
  int m_activeId = -1;
  bool m_updatePosted = false;
  bool m_saveFailureTold = false;
  std::wstring m_soundPath;
  std::unique_ptr<SoundPlayer> m_soundPlayer;
};
