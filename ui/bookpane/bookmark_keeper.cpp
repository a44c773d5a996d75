/*
 * Keeps the open book's bookmark list in step with its file and with the pins on the bookmark bar.
 * Routed commands go from OnWindowMessage to OnMessage, which first reloads the list if another
 * book was opened. Adding and removing change the list, save it and run UpdatePins, which creates
 * and drops pins and then lets PlacePins line them up with the text. OnPositionReached matches the
 * reading position against the list and reports a change of the active bookmark. Scroll and resize
 * requests are gathered into one posted message.
 */
#include "ui/bookpane/bookmark_keeper.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "engine/conductor/conductor_factory.h"
#include "engine/conductor/conductor_view.h"
#include "engine/formats/format_base.h"
#include "engine/media/audio_player.h"
#include "engine/view/html_viewer.h"
#include "foundation/app_messages.h"
#include "foundation/global_settings.h"
#include "foundation/message_router.h"
#include "foundation/prompts.h"
#include "foundation/settings.h"
#include "foundation/text_functions.h"
#include "platform/html/page_view.h"
#include "ui/bookpane/brio_thread.h"
#include "ui/bookpane/brio_wrapper.h"
#include "ui/bookpane/short_sound.h"
#include "ui/library/bookmark_bar.h"
#include "ui/library/bookmark_file_name.h"
#include "ui/library/note_file.h"

namespace {

constexpr const wchar_t* kKeeperClass = L"TgBookmarkKeeper";
// Posted to the keeper's own window: place the pins once the scroll events have passed.
constexpr win::UINT kPlacePins = win::WM_APP + 0x219;
// Long enough for any bookmark sound; the player stops at the file's end.
constexpr double kLongestSoundSeconds = 30.0;

std::wstring LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  // The tm structure counts years from 1900 and months from 0, hence the two corrections.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return ToWide(text);
}

// Only A to Z are folded to lower case, so "CH01.SMIL" matches whatever the locale is. The length
// test keeps the index below from running under zero for short names.
bool EndsWithSmil(const std::wstring& name) {
  static const std::wstring suffix = L".smil";
  if (name.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    wchar_t c = name[name.size() - suffix.size() + i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

PinPlacement PlacePin(bool onShownPage, int y, int pinHeight, const PinViewState& view) {
  if (!onShownPage) return {};
  // A zoom of zero or less counts as 1.0; otherwise the offsets would collapse to 0 or change
  // sign.
  const double zoom = view.zoom > 0 ? view.zoom : 1.0;
  // The bar stands beside the view, so the pin's top is the line's offset in the view.
  const int offset = static_cast<int>((y - view.scrollTop) * zoom);
  // With y 500, scrollTop 300 and zoom 1.5 the offset is 300. A pin 20 high is hidden at -20 but
  // shown at -19, where one pixel row still reaches into the view. An offset equal to viewHeight
  // still counts as shown.
  if (offset <= -pinHeight || offset > view.viewHeight) return {};
  return {true, offset};
}

PinAnchor AnchorOfBookmark(int formatKind, const CBookmarkItem& item, const std::wstring& shownFile) {
  const bool hasPosition = !item.GetAbsolutePosition().empty();
  // Paths are compared as written: the file system tells "A" from "a".
  const bool samePage = item.GetHFile() == shownFile;
  if (formatKind == BFK_HTML || formatKind == BFK_DTBOOK) return {!hasPosition || samePage, true};
  // The pin is shown without being measured, so PlacePins uses y 0 and the pin scrolls away with
  // the top of the page.
  if (!hasPosition) return {true, false};
  const bool shown = !item.GetHid().empty() && samePage;
  return {shown, shown};
}

// Plays bookmark sounds on the GUI thread, one at a time.
class CBookmarkKeeper::SoundPlayer {
 public:
  void Play(const std::wstring& path) { PlayShortSound(m_player, path, kLongestSoundSeconds); }

 private:
  std::unique_ptr<CAudioPlayer> m_player;
};

CBookmarkKeeper::CBookmarkKeeper(CBRIOWrapper& wrapper, std::wstring folder)
    : CRoutedHiddenWindow(kKeeperClass), m_wrapper(wrapper), m_folder(std::move(folder)) {}

// The window has to go here and not in the base destructor, where virtual calls no longer reach
// this class and its members are already destroyed.
CBookmarkKeeper::~CBookmarkKeeper() { Destroy(); }

win::LRESULT CBookmarkKeeper::OnWindowMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  if (message == kPlacePins) {
    // Cleared before the work, so that a request made while the pins are being placed posts a new
    // message instead of being dropped.
    m_updatePosted = false;
    UpdatePins();
    return 0;
  }
  // The window's own messages are no commands: its end comes when the book pane, and the
  // wrapper with it, may already be gone.
  if (message < win::WM_USER) return win::DefWindowProcW(GetSafeHwnd(), message, wParam, lParam);
  return OnMessage(message, wParam, lParam);
}

MessageSubscriptions CBookmarkKeeper::GetSubscriptions() {
  MessageSubscriptions subscriptions;
  // Each message listed here has its branch in OnMessage; a new command needs an entry in both
  // places.
  for (unsigned int message :
       {ZEP_ON_BRIOWRAPPER_BOOKLOADED, ZEP_GUI_ADDBOOKMARK, ZEP_DO_BRIOWRAPPER_EDITBOOKMARK,
        ZEP_DO_BRIOWRAPPER_SAVEBOOKMARKS, ZEP_GUI_REMOVEBOOKMARK, ZEP_BRIOWRAPPER_PROPPAGEBOOKMARKSELECTED,
        ZEP_BRIOWRAPPER_BOOKMARKPINCLICK, ZEP_DO_BRIOWRAPPER_UPDATEBOOKMARKPINS})
    subscriptions.emplace_back(message, DELIVERY_SEND);
  return subscriptions;
}

win::LRESULT CBookmarkKeeper::OnMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  // Meaningful only for the commands that carry a bookmark id in lParam. The edit command carries
  // a pointer there, and a pin click has its id in wParam.
  const int id = static_cast<int>(lParam);
  // Every command names a bookmark of the book open now, whoever heard of it first.
  EnsureListOfOpenBook();
  // Nothing is left to do, since the call above has already loaded the new book's list.
  if (message == ZEP_ON_BRIOWRAPPER_BOOKLOADED) return 0;
  if (message == ZEP_GUI_ADDBOOKMARK) {
    OnAddBookmarkCommand(wParam == 1);
    return 0;
  }
  if (message == ZEP_DO_BRIOWRAPPER_EDITBOOKMARK) return EditBookmark(reinterpret_cast<CBookmarkItem*>(lParam));
  if (message == ZEP_DO_BRIOWRAPPER_SAVEBOOKMARKS) {
    SaveBookmarks();
    return 0;
  }
  if (message == ZEP_GUI_REMOVEBOOKMARK) {
    RemoveBookmark(id);
    return 0;
  }
  if (message == ZEP_BRIOWRAPPER_PROPPAGEBOOKMARKSELECTED) {
    // An active pin (reading is at the bookmark) means edit, otherwise go there.
    const bool active =
        m_bar ? win::SendMessageW(m_bar, ZEP_DO_BRIOWRAPPER_BOOKMARKBARISPINACTIVE, 0, lParam) != 0 : id == m_activeId;
    return OnBookmarkPinClick(id, active);
  }
  if (message == ZEP_BRIOWRAPPER_BOOKMARKPINCLICK) return OnBookmarkPinClick(static_cast<int>(wParam), lParam != 0);
  if (message == ZEP_DO_BRIOWRAPPER_UPDATEBOOKMARKPINS) {
    // Asked for after a page was shown, a scroll, a resize or a colour change: placed
    // once those events have passed.
    RequestPinUpdate();
    return 0;
  }
  return win::DefWindowProcW(GetSafeHwnd(), message, wParam, lParam);
}

// Compares the count of opened books, not their names, so opening the same book again also reloads
// the list. The starting value ~0u makes the first call load.
void CBookmarkKeeper::EnsureListOfOpenBook() {
  if (m_loadedFor != m_wrapper.GetOpenedBookCount()) LoadForOpenBook();
}

void CBookmarkKeeper::LoadForOpenBook() {
  // Noted before any early return, so a book without a summary or a name leaves an empty list and
  // is not tried again at every command.
  m_loadedFor = m_wrapper.GetOpenedBookCount();
  m_list.Clear();
  m_file.clear();
  m_noteStem.clear();
  m_activeId = -1;
  if (m_bar) win::SendMessageW(m_bar, ZEP_DO_BRIOWRAPPER_BOOKMARKBARREMOVEALLPINS, 0, 0);
  BookSummary summary;
  if (!m_wrapper.GetBookSummary(&summary)) return;
  // A book with neither an identifier nor a file has nothing to name a file by.
  const std::wstring& bookPath = m_wrapper.GetBookPath();
  if (summary.identifier.empty() && bookPath.empty()) return;
  m_list.SetTitle(summary.title);
  m_list.SetUid(summary.identifier);
  if (m_folder.empty()) return;
  // Web pages can share an identifier, so the path takes part in their file name, as it must when
  // there is no identifier at all. The file and the note stem are chosen by the same test and have
  // to stay a pair.
  const bool byPath = summary.identifier.empty() || summary.formatName == L"html";
  m_file = byPath ? BookmarkFilePathAt(m_folder, summary.identifier, bookPath)
                  : BookmarkFilePath(m_folder, summary.identifier);
  m_noteStem = byPath ? BookmarkFileStemAt(summary.identifier, bookPath) : BookmarkFileStem(summary.identifier);
  // Only reading may use another file: source can point to the shared one, while m_file stays the
  // book's own and receives the saves.
  std::wstring source = m_file;
  std::error_code ignored;
  if (byPath && !summary.identifier.empty() && !std::filesystem::exists(ToNarrow(m_file), ignored)) {
    // Web pages of one title once shared one file: each starts from what that file
    // holds and goes on in its own.
    const std::wstring shared = BookmarkFilePath(m_folder, summary.identifier);
    if (std::filesystem::exists(ToNarrow(shared), ignored)) source = shared;
  }
  CBookmarkListStorage storage;
  // A load that fails because no file exists just means that the book has no bookmarks yet. Only a
  // file that exists and cannot be read is set aside and reported.
  if (storage.Load(source, m_list) != 0 && std::filesystem::exists(ToNarrow(source), ignored)) {
    // Set aside now rather than at the next save, so that what it held can still be found.
    const std::wstring aside = SetAsideFile(source);
    if (loadFailed) loadFailed(source, aside);
  }
  // The file may name another title; the open book's own is the one shown.
  m_list.SetTitle(summary.title);
  m_list.SetUid(summary.identifier);
  UpdatePins();
}

int CBookmarkKeeper::SaveBookmarks() {
  if (m_folder.empty()) return 1;
  // Covers a list that has an identifier but was given no file name when it was loaded.
  if (m_file.empty() && !m_list.GetUid().empty()) {
    m_file = BookmarkFilePath(m_folder, m_list.GetUid());
    m_noteStem = BookmarkFileStem(m_list.GetUid());
  }
  if (m_file.empty()) return 1;
  std::error_code ignored;
  // An error here is ignored because the result of the save below is the one that counts.
  std::filesystem::create_directories(std::filesystem::path(ToNarrow(m_folder)), ignored);
  CBookmarkListStorage storage;
  const int result = storage.Save(m_file, m_list);
  // A failure is told once, until a save succeeds again: a book's place is saved often.
  if (result != 0 && !m_saveFailureTold) {
    if (saveFailed) {
      saveFailed(m_file);
    } else if (showMessage) {
      std::wstring text = CPrompts::Instance().GetPrompt("", "BrioWindow", "msgBookmarksSaveFail",
                                                         L"The bookmarks could not be saved to %s.");
      // Only the first %s is replaced, and a translated prompt without one is shown as it stands.
      if (const size_t at = text.find(L"%s"); at != std::wstring::npos) text.replace(at, 2, m_file);
      showMessage(text);
    }
  }
  // With the results fail, fail, success, fail, the first and the fourth are reported.
  m_saveFailureTold = result != 0;
  return result;
}

// Equal strings answer 0 without asking the format, so they compare equal even when no conductor
// or format is there. Without a format all other pairs answer 0 too, which makes AddBookmark
// append.
int CBookmarkKeeper::ComparePositions(const std::wstring& a, const std::wstring& b) const {
  if (a == b) return 0;
  CConductor* conductor = m_wrapper.GetConductor();
  CFormatBase* format = conductor ? FacesOf(*conductor).book.GetFormat() : nullptr;
  return format ? format->ComparePositions(a, b) : 0;
}

int CBookmarkKeeper::AddBookmark(const std::wstring& title, const std::wstring& note, const std::wstring& audioNoteFile,
                                 int audioNoteLength) {
  CConductor* conductor = m_wrapper.GetConductor();
  if (!conductor || !m_wrapper.HasOpenBook()) return -2;
  // Must come before the new id is taken and the item inserted, or both would refer to the
  // previous book's list.
  EnsureListOfOpenBook();
  const CConductorLocation& location = FacesOf(*conductor).state.GetLocation();
  CBookmarkItem item;
  item.SetTitle(title);
  item.SetNote(note);
  item.SetCreated(LocalTimeText());
  // A SMIL page is recorded in the S fields as well as in the H fields, which are filled for every
  // page and are the ones the pins are matched by.
  if (EndsWithSmil(location.pageFileName)) {
    item.SetSFile(location.pageFileName);
    item.SetSid(ToWide(location.lastHighlightedId));
  }
  item.SetHFile(location.pageFileName);
  item.SetHid(ToWide(location.lastHighlightedId));
  item.SetAid(ToWide(location.audioId));
  item.SetAbsolutePosition(m_wrapper.GetCurrentPosition());
  const std::wstring heading = m_wrapper.GetCurrentHeading(false);
  item.SetChapter(heading.empty() ? m_wrapper.GetBookTitle() : heading);
  item.SetTime(FacesOf(*conductor).state.GetElapsedTime());
  item.SetAudioNotePath(audioNoteFile);
  item.SetAudioNoteLength(audioNoteLength);
  item.SetShortCutNo(-1);
  // One above the highest id in the list, so ids 1, 2 and 5 are followed by 6 and the gaps stay
  // unused.
  item.SetId(m_list.GetMaxId() + 1);
  item.SetDeleted(false);
  // Tells UpdatePins that the bar has no pin for this bookmark yet.
  item.SetPinPending(true);

  // Position order; bookmarks at one position keep the order they were made in.
  int index = -1;
  int walked = 0;
  CBookmarkItem* current = nullptr;
  // Inserts before the first bookmark that lies further on. For a new 20 among 10, 20, 20, 30 the
  // comparisons give less, equal, equal, greater, so it goes in at index 3, behind both equals.
  for (int at = m_list.MoveFirst(); at == 0 && m_list.GetCurrent(&current) == 0; at = m_list.MoveNext(), ++walked) {
    if (ComparePositions(current->GetAbsolutePosition(), item.GetAbsolutePosition()) >= 1) {
      m_list.InsertAtCurrent(item);
      index = walked;
      break;
    }
  }
  // The index stays -1 for an appended bookmark, and listeners receive that same -1 cast to
  // WPARAM.
  if (index < 0) m_list.AddItem(item);
  SaveBookmarks();
  // UpdatePins creates the pin, so it has to run before the message that activates it.
  UpdatePins();
  if (m_bar) win::SendMessageW(m_bar, ZEP_DO_BRIOWRAPPER_BOOKMARKBARACTIVATEPIN, 1, item.GetId());
  // The pointer refers to a local variable and is valid only until this method returns, so a
  // listener must not keep it.
  CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_ADDBOOKMARK, static_cast<win::WPARAM>(index),
                                           reinterpret_cast<win::LPARAM>(&item));
  return index;
}

// Searches with the list's own cursor and leaves it moved, so it must not be called from inside
// another walk that uses the cursor.
CBookmarkItem* CBookmarkKeeper::FindBookmark(int id) {
  CBookmarkItem* item = nullptr;
  for (int at = m_list.MoveFirst(); at == 0 && m_list.GetCurrent(&item) == 0; at = m_list.MoveNext())
    if (item->GetId() == id && !item->GetDeleted()) return item;
  return nullptr;
}

void CBookmarkKeeper::RemoveBookmark(int id) {
  CBookmarkItem* item = FindBookmark(id);
  if (!item) return;
  // The audio note belongs to the bookmark and goes with it.
  const std::wstring note = GetNoteFile(*item);
  item->SetDeleted(true);
  item->SetAudioNotePath(L"");
  item->SetAudioNoteLength(0);
  if (m_activeId == id) {
    m_activeId = -1;
    CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_DEACTIVATEBOOKMARK, 0, 0);
  }
  // This drops the bookmark marked as deleted, so item must not be used from here on.
  UpdatePins();
  SaveBookmarks();
  if (!note.empty()) RemoveNoteFile(note);
}

std::wstring CBookmarkKeeper::GetNoteFile(const CBookmarkItem& item) const {
  // The file keeps the note's bare file name in the bookmark folder, which has no folder
  // part to cut.
  const std::wstring& stored = item.GetAudioNotePath();
  if (stored.empty() || m_folder.empty()) return {};
  // Any folder part in the stored path is cut: with the folder "/b", both "n_3.wav" and
  // "old/n_3.wav" give "/b/n_3.wav".
  const size_t slash = stored.find_last_of(L'/');
  const std::wstring folder = m_folder.back() == L'/' ? m_folder : m_folder + L'/';
  return folder + (slash == std::wstring::npos ? stored : stored.substr(slash + 1));
}

// Answers 0 only when the dialog was confirmed; a null item, a missing dialog and a cancel all
// give 1. Saving and refreshing the pins are left to the caller.
int CBookmarkKeeper::EditBookmark(CBookmarkItem* item) {
  if (!item || !editBookmarkDialog) return 1;
  return editBookmarkDialog(*item) ? 0 : 1;
}

void CBookmarkKeeper::GoToBookmark(const CBookmarkItem& item) {
  const std::wstring position = item.GetAbsolutePosition();
  if (!position.empty()) m_wrapper.PostEngineCommand(&position, EC_POSITION);
}

int CBookmarkKeeper::OnBookmarkPinClick(int id, bool edit) {
  CBookmarkItem* item = FindBookmark(id);
  if (!item) return 0;
  if (!edit) {
    GoToBookmark(*item);
    return 0;
  }
  // A cancelled edit stops here, so nothing is saved or announced.
  if (EditBookmark(item) != 0) return 0;
  UpdatePins();
  CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_BOOKMARKUPDATED, 0, reinterpret_cast<win::LPARAM>(item));
  SaveBookmarks();
  return 0;
}

void CBookmarkKeeper::UpdatePins() {
  CBookmarkItem* item = nullptr;
  int at = m_list.MoveFirst();
  // After a removal, at keeps its old 0 and GetCurrent decides whether another bookmark follows.
  // Calling MoveNext there would skip the one that moved up into the gap.
  while (at == 0 && m_list.GetCurrent(&item) == 0) {
    if (item->GetDeleted()) {
      if (m_bar)
        win::SendMessageW(m_bar, ZEP_DO_BRIOWRAPPER_BOOKMARKBARREMOVEPIN, static_cast<win::WPARAM>(item->GetId()), 0);
      m_list.RemoveCurrent();
      continue;  // the cursor is on the next bookmark already
    }
    if (item->GetPinPending()) {
      if (m_bar) {
        BookmarkPinDescription pin{item->GetId(), item->GetTitle(), item->GetNote()};
        // The description lives on the stack, which works because SendMessageW returns only after
        // the bar has handled it.
        win::SendMessageW(m_bar, ZEP_DO_BRIOWRAPPER_BOOKMARKBARCREATEPIN, 0, reinterpret_cast<win::LPARAM>(&pin));
      }
      item->SetPinPending(false);
    }
    at = m_list.MoveNext();
  }
  // Comes after the loop because placing a pin asks the bar for its rectangle, and the pin must
  // exist by then.
  PlacePins();
  if (m_bar) {
    win::SendMessageW(m_bar, ZEP_DO_BRIOWRAPPER_BOOKMARKBARUPDATE, 0, 0);
    win::SendMessageW(m_bar, ZEP_DO_BRIOWRAPPER_BOOKMARKBARINVALIDATE, 0, 0);
  }
}

void CBookmarkKeeper::RequestPinUpdate() {
  // Without a window there is nothing to post to, so the pins are updated at once.
  if (!GetSafeHwnd()) {
    UpdatePins();
    return;
  }
  if (m_updatePosted) return;
  // If posting fails the flag stays false and the next request tries again. While it is true,
  // further requests are absorbed, so ten scroll events lead to one update.
  m_updatePosted = win::PostMessageW(GetSafeHwnd(), kPlacePins, 0, 0) != 0;
}

// Gives null as soon as one link is missing, from the conductor to the browser. PlacePins relies
// on this when it uses the page view without a check of its own.
CHtmlViewer* CBookmarkKeeper::ShownViewer() const {
  CConductor* conductor = m_wrapper.GetConductor();
  CConductorView* view = nullptr;
  if (conductor) {
    CConductorViewFace& views = FacesOf(*conductor).view;
    view = views.FindView(views.GetCurrentViewIndex());
  }
  CHtmlViewer* viewer = view ? view->GetViewer() : nullptr;
  return viewer && viewer->GetPageView() && viewer->HasBrowser() ? viewer : nullptr;
}

void CBookmarkKeeper::PlacePins() {
  CConductor* conductor = m_wrapper.GetConductor();
  CHtmlViewer* viewer = ShownViewer();
  // Returning here leaves the pins in the bar as they were, neither moved nor hidden.
  if (!m_bar || !conductor || !viewer || !m_wrapper.HasOpenBook()) return;
  const html::PageMetrics metrics = viewer->GetPageView()->GetMetrics();
  // Read once for the whole pass, so that all pins are placed against the same scroll position and
  // zoom.
  const PinViewState view{static_cast<int>(metrics.scrollTop), metrics.zoom, static_cast<int>(metrics.widgetHeight)};
  const std::wstring shownFile = FacesOf(*conductor).state.GetLocation().pageFileName;
  for (const CBookmarkItem& item : m_list.GetItems()) {
    if (item.GetDeleted()) continue;
    const int id = item.GetId();
    const PinAnchor anchor = AnchorOfBookmark(m_wrapper.GetFormatKind(), item, shownFile);
    // The answer for the bookmark's text id serves as the line's position in the document.
    // Bookmarks that are not on the page or not measured get 0.
    const int y =
        anchor.onShownPage && anchor.measured ? FacesOf(*conductor).view.SetScrollTarget(ToNarrow(item.GetHid())) : 0;
    win::RECT rect{};
    // The bar fills in the size, which PlacePin needs to tell when a pin has left the view at the
    // top. The move below passes the same size back, so only the place changes.
    win::SendMessageW(m_bar, ZEP_DO_BRIOWRAPPER_BOOKMARKBARGETPINRECT, static_cast<win::WPARAM>(id),
                      reinterpret_cast<win::LPARAM>(&rect));
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const PinPlacement placement = PlacePin(anchor.onShownPage, y, height, view);
    win::SendMessageW(m_bar, ZEP_DO_BRIOWRAPPER_BOOKMARKBARSHOWPIN, placement.shown ? 1 : 0, id);
    if (placement.shown) {
      BookmarkPinMove move{id, 2, placement.top, width, height};
      win::SendMessageW(m_bar, ZEP_DO_BRIOWRAPPER_BOOKMARKBARMOVEPIN, 0, reinterpret_cast<win::LPARAM>(&move));
    }
  }
}

int CBookmarkKeeper::FindBookmarkAtCurrentPosition() {
  const std::wstring position = m_wrapper.GetCurrentPosition();
  // Without this test an empty position would match bookmarks that have no position themselves.
  if (position.empty()) return -1;
  // The same place gives the same position string; the format's comparison also answers
  // 0 for positions it cannot compare, which would match every bookmark.
  for (const CBookmarkItem& item : m_list.GetItems())
    if (!item.GetDeleted() && item.GetAbsolutePosition() == position) return item.GetId();
  return -1;
}

std::wstring CBookmarkKeeper::GetAudioNotePath() const {
  // The stem set with the bookmark file comes first; the identifier alone is the fallback.
  const std::wstring stem = m_noteStem.empty() ? BookmarkFileStem(m_list.GetUid()) : m_noteStem;
  if (m_folder.empty() || stem.empty()) return {};
  const std::wstring folder = m_folder.back() == L'/' ? m_folder : m_folder + L'/';
  // A note of a removed bookmark may still lie under the next number: never reuse it.
  for (int number = m_list.GetMaxId() + 1;; ++number) {
    const std::wstring path = folder + stem + L"_" + std::to_wstring(number) + L".wav";
    if (!NoteFileExists(path)) return path;
  }
}

void CBookmarkKeeper::OnAddBookmarkCommand(bool quick) {
  if (!m_wrapper.HasOpenBook()) return;
  BookSummary summary;
  m_wrapper.GetBookSummary(&summary);
  // Text with no path behind it has no file to return to, so the command ends with a message.
  if (m_wrapper.GetBookPath().empty() && summary.formatName == L"text") {
    if (showMessage)
      showMessage(CPrompts::Instance().GetPrompt("", "BrioWindow", "msgNoClipboardBM",
                                                 L"You cannot add a bookmark to a book opened from the clipboard."));
    return;
  }
  const int existing = FindBookmarkAtCurrentPosition();
  if (existing >= 0) {
    // Routed rather than called directly, so other listeners hear of the click too; the 1 asks for
    // editing.
    CMessageRouter::GetRouter().RouteMessage(ZEP_BRIOWRAPPER_BOOKMARKPINCLICK, static_cast<win::WPARAM>(existing), 1);
    return;
  }
  BookmarkDraft draft;
  draft.title = m_wrapper.GetDefaultBookmarkTitle();
  // A quick bookmark still opens the dialog when there is no default title to give it.
  if (!quick || draft.title.empty()) {
    draft.audioNotePath = GetAudioNotePath();
    if (!addBookmarkDialog || !addBookmarkDialog(draft)) return;
  }
  // A note counts only if the draft has a path, a length above zero and a file that exists. A
  // quick bookmark made without the dialog has no path and so no note.
  const bool hasNote = !draft.audioNotePath.empty() && draft.audioNoteLength > 0 && NoteFileExists(draft.audioNotePath);
  // Only the bare file name is stored; GetNoteFile puts the folder in front again.
  AddBookmark(draft.title, draft.note, hasNote ? FileNameOf(draft.audioNotePath) : std::wstring(),
              hasNote ? draft.audioNoteLength : 0);
}

void CBookmarkKeeper::OnPositionReached(const std::wstring& position) {
  // Every bookmark at the new place lights its pin; the first is the one reported.
  int found = -1;
  for (const CBookmarkItem& item : m_list.GetItems()) {
    if (item.GetDeleted()) continue;
    // An empty position matches nothing, so it switches off every pin and ends the active
    // bookmark.
    const bool here = !position.empty() && item.GetAbsolutePosition() == position;
    if (here && found < 0) found = item.GetId();
    if (m_bar) win::SendMessageW(m_bar, ZEP_DO_BRIOWRAPPER_BOOKMARKBARACTIVATEPIN, here ? 1 : 0, item.GetId());
  }
  if (m_bar) win::SendMessageW(m_bar, ZEP_DO_BRIOWRAPPER_BOOKMARKBARUPDATE, 0, 0);
  // Staying on the same bookmark makes no sound and no report. Going from 3 straight to 5 reports
  // only that 5 is active; going from 5 to no bookmark reports the deactivation.
  if (found == m_activeId) return;
  if (found >= 0) PlayBookmarkSound();
  // Set before the report goes out, so that a listener which sends a command back finds the new
  // active bookmark.
  m_activeId = found;
  if (found >= 0)
    CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_ACTIVEBOOKMARK, static_cast<win::WPARAM>(found), 0);
  else
    CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_DEACTIVATEBOOKMARK, 0, 0);
}

void CBookmarkKeeper::PlayBookmarkSound() {
  if (m_soundPath.empty() || m_wrapper.IsMuted() || !NoteFileExists(m_soundPath)) return;
  // On until the settings say otherwise.
  const CSetting sounds = CGlobalSettings::Instance().GetSetting(L"Settings", L"bmAudio");
  // Only a stored boolean of false silences the sound; a setting that is missing or of another
  // type leaves it on.
  if (sounds.GetTypeId() == CSetting::Bool && !sounds.GetBool()) return;
  if (playSound) {
    playSound(m_soundPath);
    return;
  }
  // Created at the first sound and then kept, so a session without bookmark sounds never makes
  // one.
  if (!m_soundPlayer) m_soundPlayer = std::make_unique<SoundPlayer>();
  m_soundPlayer->Play(m_soundPath);
}
