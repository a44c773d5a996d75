/*
 * Ties the library's dialogs, files and drive monitors to the book pane. CProgramLibrary loads the
 * library list when it is made; AttachBookPane then makes the bookmark keeper on the pane's
 * wrapper and hands store, keeper and book reader to the pane as plain pointers and callbacks.
 * DetachBookPane takes these back and has to run while pane and library both exist; the destructor
 * calls it. Dialogs opened from the callbacks run inside Modal, and a cancelled one yields an
 * empty path or false. A map keyed by wrapper lets the side panel find the bookmarks of its book.
 */
#include "app/library_wiring.h"

#include <map>

#include <cstdlib>
#include "app/book_adapters.h"
#include "app/engine_book_info.h"
#include "app/user_notices.h"

#include "foundation/file_functions.h"
#include "foundation/global_settings.h"
#include "foundation/path_functions.h"
#include "foundation/prompts.h"
#include "foundation/text_functions.h"
#include "platform/mfc/app.h"
#include "platform/shell/folders.h"
#include "ui/bookpane/book_info_dlg.h"
#include "ui/bookpane/bookmark_keeper.h"
#include "ui/bookpane/brio_wnd.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/bookpane/library_position_store.h"
#include "ui/bookpane/next_volume.h"
#include "ui/bookpane/thumbnail.h"
#include "ui/library/bookmark_dlg.h"
#include "ui/library/bookshelf_dlg.h"
#include "ui/library/browse_open_dlg.h"
#include "ui/library/dialog_support.h"
#include "ui/library/monitor_manager.h"
#include "ui/library/note_file.h"
#include "ui/library/removable_media_monitor.h"
#include "ui/library/standard_open_dlg.h"
#include "ui/library/udisks_drive_source.h"
#include "ui/selfvoice/self_voice_hook.h"
#include "ui/sidepanel/side_panel_book.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/modal_focus.h"

namespace {

constexpr int kIdOk = 1;

std::wstring WithSlash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'/') folder += L'/';
  return folder;
}

// Runs a dialog between the modal-focus calls, which stop playback and give the focus back.
template <typename Run>
auto Modal(Run run) {
  const win::HWND focus = BeginModalFocus();
  auto result = run();
  EndModalFocus(nullptr, focus);
  return result;
}

// The open book's bookmarks as the side panel's bookmarks page reads them.
class CKeeperSidePanelBookmarks : public ISidePanelBookmarks {
 public:
  explicit CKeeperSidePanelBookmarks(CBookmarkKeeper& keeper) : m_keeper(keeper) {}
  // The keeper first brings its list to the open book. Deleted bookmarks remain in that list with
  // a mark and are left out here.
  std::vector<SidePanelBookmark> GetBookmarks() override {
    m_keeper.EnsureListOfOpenBook();
    std::vector<SidePanelBookmark> bookmarks;
    for (const CBookmarkItem& item : m_keeper.GetList().GetItems())
      if (!item.GetDeleted()) bookmarks.push_back(Row(item));
    return bookmarks;
  }
  // A record is the address of a keeper's item, as FindRecord hands it out, so it may be used only
  // while that item exists; 0 stands for none.
  std::optional<SidePanelBookmark> ReadRecord(win::LPARAM record) override {
    if (!record) return std::nullopt;
    return Row(*reinterpret_cast<const CBookmarkItem*>(record));
  }
  win::LPARAM FindRecord(int id) override {
    m_keeper.EnsureListOfOpenBook();
    return reinterpret_cast<win::LPARAM>(m_keeper.FindBookmark(id));
  }

 private:
  // A length of 2500 becomes 2.5; a length of zero or less becomes 0.0.
  static SidePanelBookmark Row(const CBookmarkItem& item) {
    // The page shows the note's length in seconds; the file keeps milliseconds.
    const double seconds = item.GetAudioNoteLength() > 0 ? item.GetAudioNoteLength() / 1000.0 : 0.0;
    return {item.GetId(), item.GetTitle(), item.GetNote(), item.GetChapter(), seconds};
  }
  CBookmarkKeeper& m_keeper;
};

// The side panel's view refers to the keeper, which CProgramLibrary owns, so an entry has to be
// erased before its keeper is destroyed.
struct KeeperEntry {
  CBookmarkKeeper* keeper = nullptr;
  std::unique_ptr<CKeeperSidePanelBookmarks> sidePanel;
};

std::map<const CBRIOWrapper*, KeeperEntry>& Keepers() {
  static std::map<const CBRIOWrapper*, KeeperEntry> keepers;
  return keepers;
}

std::wstring LibraryPrompt(const char* key, const wchar_t* english, const std::wstring& path) {
  return CPrompts::Instance().GetPrompt("", "Main", key, english) + L"\n" + path;
}

// Called from the bookshelf, which is itself inside Modal, so the focus calls nest: this pair ends
// first, while the bookshelf is still open.
void ShowBookInfo(const CLibraryItem& book) {
  CDlgBookInfo dialog;
  dialog.m_title = book.GetTitle();
  dialog.m_formatName = book.GetBookformat();
  dialog.m_author = book.GetAuthor();
  dialog.m_location = book.GetPath();
  dialog.m_length = book.GetLength();
  dialog.m_pageCount = book.GetPages();
  dialog.m_thumbnailPath = book.GetThumbnail();
  Modal([&] { return dialog.DoModal(); });
}

}  // namespace

// With no user folder the names stay empty, which AttachBookPane tests before it creates folders.
// Both /a and /a/ give /a/Library.xml, /a/BookMarks and /a/Thumbnails.
LibraryFolders LibraryFoldersIn(const std::wstring& userFolder) {
  if (userFolder.empty()) return {};
  const std::wstring base = WithSlash(userFolder);
  return {base + L"Library.xml", base + L"BookMarks", base + L"Thumbnails"};
}

bool CHookSelfVoiceSwitch::IsOn() const {
  const CSelfVoiceHook* hook = GetSelfVoiceHook();
  return !hook || hook->IsOn();
}

void CHookSelfVoiceSwitch::SetOn(bool on) {
  if (CSelfVoiceHook* hook = GetSelfVoiceHook()) hook->SetOn(on);
}

std::wstring OpenDialogStartFolder() {
  const std::wstring stored = CGlobalSettings::Instance().GetSetting(L"Settings", L"lastBookPathFileOpen").GetString();
  if (!stored.empty()) return stored;
  const char* home = std::getenv("HOME");
  return home ? WithSlash(ToWide(home)) + L"Documents/My Books/" : std::wstring();
}

// A cancelled dialog gives an empty path, which must not replace the remembered folder.
void RememberOpenDialogFolder(const std::wstring& bookPath) {
  if (bookPath.empty()) return;
  CGlobalSettings::Instance().SetSetting(L"Settings", CSetting(L"lastBookPathFileOpen", GetFolderPath(bookPath)));
}

std::wstring ChooseBookToOpen(CLibraryList* library, CBookInfoSource* books) {
  const std::wstring start = OpenDialogStartFolder();
  // Language 81 gets the standard dialog whatever the setting says; only the browsing dialog uses
  // the library list and the book reader.
  const bool standard = CPrompts::Instance().GetDefaultLanguage() == 81 ||
                        CGlobalSettings::Instance().GetSetting(L"Settings", L"useStandardFileOpen").GetBool();
  std::wstring path;
  if (standard) {
    CTGOpenDlg dialog(false);
    dialog.SetInitialDirectory(start);
    if (Modal([&] { return dialog.DoModal(); }) == kIdOk) path = dialog.GetPathName();
  } else {
    CBrowseOpenDlg dialog;
    dialog.SetInitialFolder(start);
    dialog.SetLibraryList(library);
    dialog.SetBookInfoSource(books);
    if (Modal([&] { return dialog.DoModal(); }) == kIdOk) path = dialog.GetPathName();
  }
  RememberOpenDialogFolder(path);
  return path;
}

std::wstring ChooseBookFromBookshelf(CLibraryPositionStore& store, bool arrival) {
  CBookShelfDlg dialog;
  dialog.SetLibraryList(&store.GetList());
  dialog.SetOpenedForArrival(arrival);
  dialog.SetBookInfoHandler(ShowBookInfo);
  const int result = Modal([&] { return dialog.DoModal(); });
  // The bookshelf changes the list itself (favourites, removals): kept either way.
  store.Save();
  return result == kIdOk ? dialog.GetSelectedPath() : std::wstring();
}

void ConnectBookmarkDialogs(CBookmarkKeeper& keeper) {
  // The draft is written only after OK, so a cancelled dialog leaves it as it was.
  keeper.addBookmarkDialog = [](BookmarkDraft& draft) {
    CDlgBookmark dialog(mfc::AfxGetMainWnd());
    dialog.SetName(draft.title);
    dialog.SetAudioNotePath(draft.audioNotePath);
    dialog.SetAudioNoteLength(0);
    if (Modal([&] { return dialog.DoModal(); }) != kIdOk) return false;
    draft.title = dialog.GetName();
    draft.note = dialog.GetNotes();
    draft.audioNotePath = dialog.GetAudioNotePath();
    draft.audioNoteLength = dialog.GetAudioNoteLength();
    return true;
  };
  keeper.editBookmarkDialog = [&keeper](CBookmarkItem& item) {
    CDlgBookmark dialog(mfc::AfxGetMainWnd());
    dialog.SetName(item.GetTitle());
    dialog.SetNotes(item.GetNote());
    // The item keeps a bare file name, as set below, so the keeper is asked for the file behind
    // it. An item without a note gets the keeper's path with length 0, which the test below treats
    // as no note.
    if (!item.GetAudioNotePath().empty()) {
      dialog.SetAudioNotePath(keeper.GetNoteFile(item));
      dialog.SetAudioNoteLength(item.GetAudioNoteLength());
    } else {
      dialog.SetAudioNotePath(keeper.GetAudioNotePath());
      dialog.SetAudioNoteLength(0);
    }
    if (Modal([&] { return dialog.DoModal(); }) != kIdOk) return false;
    item.SetTitle(dialog.GetName());
    item.SetNote(dialog.GetNotes());
    const std::wstring note = dialog.GetAudioNotePath();
    // The path alone proves nothing, because it was filled in above even for a bookmark without a
    // note. With length 0, or no file on disk, name and length are both cleared, so that they
    // agree.
    const bool hasNote = !note.empty() && dialog.GetAudioNoteLength() > 0 && NoteFileExists(note);
    item.SetAudioNotePath(hasNote ? GetFileName(note) : std::wstring());
    item.SetAudioNoteLength(hasNote ? dialog.GetAudioNoteLength() : 0);
    return true;
  };
  keeper.showMessage = [](const std::wstring& text) { LibraryMessageBox(nullptr, text, L"Brennix Tomeglider", MB_OK); };
}

void ConnectLibraryToBookPane(CBRIOWnd& pane, CLibraryPositionStore& store, CBookmarkKeeper* keeper,
                              CBookInfoSource* books) {
  CBRIOWrapperSA* wrapper = pane.GetBRIOWrapper();
  if (!wrapper) return;
  // The store, the reader and the keeper are held by address from here on, so these links must be
  // cleared before any of them is destroyed.
  wrapper->SetPositionStore(&store);
  pane.chooseBookToOpen = [&store, books] { return ChooseBookToOpen(&store.GetList(), books); };
  pane.chooseBookFromBookshelf = [&store](bool arrival) { return ChooseBookFromBookshelf(store, arrival); };
  if (keeper)
    wrapper->positionReached = [keeper](const std::wstring& position) { keeper->OnPositionReached(position); };
}

// The launched flag is kept apart from the object itself: after a failed launch the object stays,
// so StartMonitors answers false without a second try and StopMonitors skips Shutdown.
struct CProgramLibrary::Monitors {
  CMonitorManager manager;
  bool launched = false;
};

CProgramLibrary::CProgramLibrary(const LibraryFolders& folders)
    : m_books(std::make_unique<CEngineBookInfoSource>()),
      m_store(std::make_unique<CLibraryPositionStore>(folders.libraryFile, folders.thumbnails)),
      m_folders(folders) {
  m_store->SetExcludedPath(StartPagePath());
  m_store->saveFailed = [](const std::wstring& path) {
    PostUserNotice(LibraryPrompt("msgLibrarySaveFail",
                                 L"Your library could not be saved: recent books, favourites and reading places "
                                 L"are not being kept.",
                                 path));
  };
  m_store->Load();
  if (!m_store->GetSetAsidePath().empty())
    PostUserNotice(LibraryPrompt("msgLibrarySetAside",
                                 L"Your library could not be read, so it starts empty. The damaged file was kept as:",
                                 m_store->GetSetAsidePath()));
  SetSelfVoiceSwitch(&m_selfVoiceSwitch);
}

// The order matters: the drive monitor was given m_books, so it stops first; the pane is detached
// while the keeper still exists; the map entry, which refers to the keeper and is found through
// it, goes before the keeper does.
CProgramLibrary::~CProgramLibrary() {
  StopMonitors();
  DetachBookPane();
  if (m_keeper) Keepers().erase(&m_keeper->GetWrapper());
  m_keeper.reset();
  SetSelfVoiceSwitch(nullptr);
}

void CProgramLibrary::AttachBookPane(CBRIOWnd& pane) {
  CBRIOWrapperSA* wrapper = pane.GetBRIOWrapper();
  if (!wrapper) return;
  for (const std::wstring& folder : {m_folders.bookmarks, m_folders.thumbnails})
    if (!folder.empty()) CreateFolderTree(folder);
  // The keeper is made once, on the wrapper of the first pane, and survives DetachBookPane; a
  // later call only connects it again. After this block m_keeper is never null, which the lines
  // below rely on.
  if (!m_keeper) {
    m_keeper = std::make_unique<CBookmarkKeeper>(*wrapper, m_folders.bookmarks);
    m_keeper->Create();
    ConnectBookmarkDialogs(*m_keeper);
    m_keeper->saveFailed = [](const std::wstring& path) {
      PostUserNotice(LibraryPrompt("msgBookmarksSaveFail", L"The bookmarks of this book could not be saved.", path));
    };
    // An empty aside means no copy was kept, so the message names the unreadable file; otherwise
    // it names the kept copy.
    m_keeper->loadFailed = [](const std::wstring& path, const std::wstring& aside) {
      PostUserNotice(aside.empty() ? LibraryPrompt("msgBookmarksUnreadable",
                                                   L"The bookmarks of this book could not be read.", path)
                                   : LibraryPrompt("msgBookmarksSetAside",
                                                   L"The bookmarks of this book could not be read, so it has none "
                                                   L"now. The damaged file was kept as:",
                                                   aside));
    };
    KeeperEntry& entry = Keepers()[&m_keeper->GetWrapper()];
    entry.keeper = m_keeper.get();
    entry.sidePanel = std::make_unique<CKeeperSidePanelBookmarks>(*m_keeper);
  }
  ConnectLibraryToBookPane(pane, *m_store, m_keeper.get(), m_books.get());
  // The pane's bookmark pins, page pictures and next-volume dialog work on the library.
  m_keeper->SetBarWindow(pane.GetBookmarkBarWindow());
  m_keeper->SetBookmarkSoundPath(shell::GetCommonDataFolder() + L"/sounds/bookmark.wav");
  if (CThumbnailKeeper* thumbnails = pane.GetThumbnails()) {
    thumbnails->SetLibrary(m_store.get());
    thumbnails->SetFolder(m_folders.thumbnails);
  }
  if (CNextVolumeOffer* offer = pane.GetNextVolumeOffer()) {
    offer->SetLibraryList(&m_store->GetList());
    offer->SetBookInfoSource(m_books.get());
  }
  m_pane = &pane;
}

// Takes back the pointers and callbacks the pane was given; the keeper and its map entry stay, so
// the side panel can still find the bookmarks. m_pane is cleared last because the steps before
// reach the pane through it, and a second call then returns at once.
void CProgramLibrary::DetachBookPane() {
  if (!m_pane) return;
  if (CBRIOWrapperSA* wrapper = m_pane->GetBRIOWrapper()) {
    wrapper->SetPositionStore(nullptr);
    wrapper->positionReached = nullptr;
  }
  m_pane->chooseBookToOpen = nullptr;
  m_pane->chooseBookFromBookshelf = nullptr;
  if (m_keeper) m_keeper->SetBarWindow(nullptr);
  if (CThumbnailKeeper* thumbnails = m_pane->GetThumbnails()) thumbnails->SetLibrary(nullptr);
  if (CNextVolumeOffer* offer = m_pane->GetNextVolumeOffer()) {
    offer->SetLibraryList(nullptr);
    offer->SetBookInfoSource(nullptr);
  }
  m_pane = nullptr;
}

bool CProgramLibrary::StartMonitors(win::HWND notify) {
  if (m_monitors) return m_monitors->launched;
  m_monitors = std::make_unique<Monitors>();
  if (!m_monitors->manager.Launch()) return false;
  m_monitors->launched = true;
  m_monitors->manager.SetNotifyWindow(notify);
  CMonitorManager::SetInstance(&m_monitors->manager);
  // The manager owns the monitor from here and releases it at shut-down.
  auto* monitor = new CRemovableMediaBookMonitor(CreateRemovableDriveSource(), m_books.get());
  m_monitors->manager.AddMonitor(monitor);
  monitor->StartMountWatch();
  return true;
}

void CProgramLibrary::StopMonitors() {
  if (!m_monitors) return;
  // Only a launched manager is shut down. The object is dropped in either case, so a later
  // StartMonitors tries afresh.
  if (m_monitors->launched) m_monitors->manager.Shutdown();
  CMonitorManager::SetInstance(nullptr);
  m_monitors.reset();
}

ISidePanelBookmarks* SidePanelBookmarksOfWrapper(const CBRIOWrapper* wrapper) {
  // Unlike operator[], find adds no empty entry for an unknown wrapper. The result belongs to the
  // map and ends with the CProgramLibrary that registered it.
  auto found = Keepers().find(wrapper);
  return found == Keepers().end() ? nullptr : found->second.sidePanel.get();
}
