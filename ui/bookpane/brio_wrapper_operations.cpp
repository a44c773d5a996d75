// What the rest of the user interface reads of the open book and does with its view
// through the wrapper: navigation lists, title, positions, find and copy, zoom, the
// navigation requests and the history.

#include "ui/bookpane/brio_wrapper.h"

#include <algorithm>
#include <cwctype>

#include "engine/conductor/conductor_factory.h"
#include "engine/conductor/conductor_view.h"
#include "engine/view/html_viewer.h"
#include "foundation/app_messages.h"
#include "foundation/message_records.h"
#include "foundation/text_functions.h"
#include "platform/win/user.h"
#include "ui/bookpane/brio_thread.h"
#include "ui/bookpane/reading_position_store.h"
#include "ui/bookpane/utf16_bytes.h"

namespace {

// Takes its argument by value, so the caller's string stays as it was. Characters are folded one
// by one under the current C locale.
std::wstring Lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
  return text;
}

constexpr size_t kFindTextLength = 50;

}  // namespace

// Hands back a reference in every case: with no conductor, no format or no match it is the
// wrapper's own empty list, so callers can read entries or ask for a current entry without a null
// check. Case is ignored on both sides, and the first list that matches by name or kind wins.
const CNavList& CBRIOWrapper::FindNavList(const std::wstring& name) const {
  CFormatBase* format = m_conductor ? Faces().book.GetFormat() : nullptr;
  if (!format) return m_emptyNavList;
  const std::wstring wanted = Lower(name);
  // Asked for by its name ("Pages") or by its kind ("pagenum"), as the page box does.
  for (const CNavList& list : format->GetNavLists())
    if (Lower(list.name) == wanted || Lower(list.kind) == wanted) return list;
  return m_emptyNavList;
}

int CBRIOWrapper::GetNavListCount() const {
  CFormatBase* format = m_conductor ? Faces().book.GetFormat() : nullptr;
  return format ? static_cast<int>(format->GetNavLists().size()) : 0;
}

const CNavList* CBRIOWrapper::GetNavListAt(int index) const {
  CFormatBase* format = m_conductor ? Faces().book.GetFormat() : nullptr;
  if (!format || index >= GetNavListCount()) return nullptr;
  auto it = format->GetNavLists().begin();
  std::advance(it, std::max(index, 0));
  return &*it;
}

std::wstring CBRIOWrapper::GetNavListNameAt(int index) const {
  const CNavList* list = GetNavListAt(index);
  return list ? Lower(list->name) : std::wstring();
}

// Gives an empty string when there is no book, no headings list or no current entry in it, so a
// caller cannot tell these cases apart.
std::wstring CBRIOWrapper::GetCurrentHeading(bool id) const {
  const CNavList& list = FindNavList(L"headings");
  if (!list.HasCurrentEntry()) return {};
  return id ? list.currentEntry->id : list.currentEntry->label;
}

// A result of 0 means that there is no current heading.
int CBRIOWrapper::GetCurrentHeadingLevel() const {
  const CNavList& list = FindNavList(L"headings");
  return list.HasCurrentEntry() ? list.currentEntry->level : 0;
}

std::wstring CBRIOWrapper::GetDefaultBookmarkTitle() const {
  return m_conductor ? Faces().state.GetLocation().currentText : std::wstring();
}

// Reading is stopped before the view looks for the text. When nothing plays, a pause between
// sentences may still be running; its timer would call Play and carry the reader away, so it is
// cancelled. The find goes ahead even if the stop fails, unlike SearchText.
bool CBRIOWrapper::Find(const std::wstring& text, bool backward) {
  if (!m_conductor) return false;
  if (Faces().media.IsPlaying())
    StopAndWait();
  else
    CancelPauseTimer();
  return Faces().view.FindText(text, backward);
}

std::wstring CBRIOWrapper::GetDefaultFindText() const {
  // The sentence or phrase being read, whole up to the length a find box takes; without
  // one, the first word of the place's text.
  std::wstring sentence = m_conductor ? Faces().view.GetCurrentSentenceText() : std::wstring();
  // Trimmed before the test for empty, so a sentence of blanks alone falls through to the text of
  // the place.
  TrimLeft(sentence);
  TrimRight(sentence);
  if (!sentence.empty()) return sentence.substr(0, kFindTextLength);
  const std::wstring text = GetDefaultBookmarkTitle();
  const auto space = text.find(L' ');
  if (space == std::wstring::npos) return {};
  // "Chapter 3" has its space at 7 and gives "Chapter"; a first word of 60 characters is cut to
  // 50.
  return space > kFindTextLength ? text.substr(0, kFindTextLength) : text.substr(0, space);
}

std::wstring CBRIOWrapper::GetOpenBookKey() const { return HasOpenBook() ? m_bookIdentifier : std::wstring(); }

std::wstring CBRIOWrapper::GetCurrentPosition() const {
  return m_conductor ? Faces().state.GetPosition() : std::wstring();
}

// Each failing return comes before the first write to the record, so on false the caller's summary
// is unchanged.
bool CBRIOWrapper::GetBookSummary(BookSummary* summary) const {
  CFormatBase* format = m_conductor ? Faces().book.GetFormat() : nullptr;
  if (!summary || !format || m_formatKind == BFK_NONE) return false;
  {
    // StoreBookFacts replaces the facts under the same lock. The block ends the lock once the
    // fields are copied, so the formatting and the page lookup below run without it.
    std::lock_guard lock(m_bookFactsLock);
    if (!m_bookFacts) return false;
    summary->formatName = m_bookFacts->formatName;
    summary->identifier = m_bookFacts->identifier;
    summary->title = m_bookFacts->title;
    summary->author = m_bookFacts->author;
    summary->setInfo = m_bookFacts->setInfo;
    summary->totalTime = m_bookFacts->totalTime;
  }
  summary->location = m_bookPath;
  // Cleared first because the caller may pass a record used before; a book with no total time then
  // shows no length.
  summary->length.clear();
  if (summary->totalTime > 0) {
    // The fraction of a second is dropped. 3725.8 becomes 3725, which is 1 hour, 2 minutes and 5
    // seconds, written as "1:02.05".
    const long seconds = static_cast<long>(summary->totalTime);
    wchar_t text[32];
    swprintf(text, 32, L"%ld:%02ld.%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    summary->length = text;
  }
  summary->pageCount = static_cast<int>(FindNavList(L"pagenum").entries.size());
  return true;
}

// Only the first entry of the book information is used. A null format, or one without information,
// stores an empty optional, which makes GetBookSummary return false instead of showing the facts
// of an earlier book.
void CBRIOWrapper::StoreBookFacts(CFormatBase* format) {
  std::optional<BookSummary> facts;
  CFormatBase::BookInfoList* info = format ? format->GetBookInfo() : nullptr;
  if (info && !info->empty()) {
    const CBookInfo& first = info->front();
    facts.emplace();
    facts->formatName = first.formatName;
    facts->identifier = first.identifier;
    facts->title = first.title.text;
    facts->author = first.author.text;
    facts->setInfo = first.setInfo;
    facts->totalTime = format->GetTotalTime();
  }
  // The facts are gathered before the lock is taken, so a reader waits only for the move.
  std::lock_guard lock(m_bookFactsLock);
  m_bookFacts = std::move(facts);
}

void CBRIOWrapper::SpeakTestText(const std::wstring& text) {
  if (m_muted || !m_thread) return;
  SyncVoice();
  // The pointer travels in the message, so the text has to outlive this call. Once the post
  // succeeds the copy is no longer this method's to free; it is deleted here only when the post
  // fails.
  auto* copy = new std::wstring(text);
  if (!m_thread->PostThreadMessage(ZEP_MATERIALVIEW_CMD, EC_SPEAK_TEST, reinterpret_cast<win::LPARAM>(copy)))
    delete copy;
}

bool CBRIOWrapper::SearchText(const std::wstring& text) {
  if (!EngineReady()) return false;
  if (Faces().media.IsPlaying()) {
    // The search is given up if the engine could not be stopped, so the command is not sent while
    // reading goes on.
    if (StopAndWait() != 0) return false;
  } else {
    CancelPauseTimer();
  }
  // A member and not a local, because its address is posted to the engine thread and must stay
  // valid after this method returns.
  m_searchRecord = CZEPSearchItemInfo();
  m_searchRecord.SetSearchText(text);
  m_searchRecord.m_nState = CZEPSearchItemInfo::kStateRequest;
  m_searchRecord.m_nScope = 2;
  Faces().navigation.RequestSearch();
  if (!m_thread->PostEngineCommand(EC_SEARCH, {}, reinterpret_cast<win::LPARAM>(&m_searchRecord))) return false;
  m_lastEngineCommand = EC_SEARCH;
  return true;
}

void CBRIOWrapper::AbortSearch() {
  if (m_conductor) Faces().navigation.AbortSearch();
}

// Accepts 10 to 1000 percent, both included. The stored zoom changes only after the viewer has
// taken the new value.
bool CBRIOWrapper::SetZoom(int percent) {
  CConductorView* view = m_conductor ? Faces().view.FindView(0) : nullptr;
  if (!view || percent < 10 || percent > 1000) return false;
  if (!view->GetViewer()->SetZoom(percent)) return false;
  // Compared before m_zoom is overwritten, so setting the same zoom again sends no notice about
  // the bookmark pins.
  const bool changed = m_zoom != percent;
  m_zoom = percent;
  if (changed) Notify(ZEP_DO_BRIOWRAPPER_UPDATEBOOKMARKPINS);
  return true;
}

int CBRIOWrapper::PostEngineCommand(const std::wstring* text, int code) {
  return PostMove(code, text ? EngineArgument(*text) : EngineArgument());
}

// Returns 1 when the command was sent or is held for later, 2 when it cannot be taken now, and 0
// when the post failed although the engine thread is not busy. m_busy is set while StopAndWait or
// PlayAndWait pumps messages, so a key handled inside such a wait is refused, not held.
int CBRIOWrapper::PostMove(int code, const EngineArgument& argument) {
  if (m_busy.load() || !m_conductor || !m_thread) return 2;
  if (Faces().engine.IsCommandPending() || m_thread->IsBusy()) {
    // The engine finishes the last move, the drain after a pause, or the rest of an
    // open: a key pressed now is kept and sent the moment the engine is free, never
    // dropped. Before the book shows its first place there is no place to move from.
    if (!HasOpenBook() || (m_openInProgress.load() && !m_firstPositionSeen)) return 2;
    // There is one slot: of two moves made while the engine is busy, only the later is sent.
    m_heldMove = HeldMove{code, argument};
    win::SetTimer(m_hwnd, kHeldMoveTimer, kHeldMoveMs, nullptr);
    return 1;
  }
  if (!m_thread->PostEngineCommand(code, argument)) return m_thread->IsBusy() ? 2 : 0;
  m_lastEngineCommand = code;
  return 1;
}

// Runs on each tick of the held-move timer and sends at most one command a tick, the move before
// the play.
void CBRIOWrapper::SendHeldMove() {
  if ((!m_heldMove && !m_heldPlay) || !m_conductor || !m_thread) {
    m_heldMove.reset();
    m_heldPlay = false;
    win::KillTimer(m_hwnd, kHeldMoveTimer);
    return;
  }
  // The timer is left running here, so the next tick tries again.
  if (m_busy.load() || Faces().engine.IsCommandPending() || m_thread->IsBusy()) return;
  if (m_heldMove) {
    // A play held as well starts after the move, from where it leads.
    if (!m_heldPlay) win::KillTimer(m_hwnd, kHeldMoveTimer);
    // Taken out and the slot emptied before the call, because PostMove may hold the same move
    // again and fill the slot; a reset afterwards would lose it.
    const HeldMove move = std::move(*m_heldMove);
    m_heldMove.reset();
    PostMove(move.code, move.argument);
    return;
  }
  // Timer and flag are cleared before Play, which sets both again if it finds the engine thread
  // busy.
  win::KillTimer(m_hwnd, kHeldMoveTimer);
  m_heldPlay = false;
  Play();
}

// Changes each entry that carries the label, then sends the whole table to the engine. Without a
// format the flags are still kept in the table for a later push.
void CBRIOWrapper::SetSkippableStructure(const std::wstring& label, bool navigable) {
  for (SkippableEntry& entry : m_skippable)
    if (entry.label == label) entry.navigable = navigable;
  PushSkippableStructures();
}

void CBRIOWrapper::PushSkippableStructures() {
  CFormatBase* format = m_conductor ? Faces().book.GetFormat() : nullptr;
  if (!format) return;
  for (const SkippableEntry& entry : m_skippable)
    Faces().navigation.SetStructureSkipping(entry.elementName, !entry.navigable);
}

void CBRIOWrapper::OnBookPaneResized() {
  if (m_conductor) Faces().view.RefreshHighlight();
}

int CBRIOWrapper::CopyText() {
  const std::wstring text = m_conductor ? Faces().view.GetTextToCopy() : std::wstring();
  // The text is fetched and tested first, so with nothing to copy the clipboard keeps what it
  // held.
  if (text.empty() || !win::OpenClipboard(m_hwnd)) return 0;
  win::EmptyClipboard();
  // The clipboard format calls for UTF-16, so the wide text is turned into UTF-16 bytes first.
  win::SetClipboardData(win::CF_UNICODETEXT, Utf16Bytes(text));
  win::CloseClipboard();
  return 0;
}

void CBRIOWrapper::SaveReadingPosition() {
  // While another book opens the engine's place is no longer the shown book's.
  if (!m_positionStore || !HasOpenBook() || m_bookPath.empty() || m_openInProgress.load()) return;
  // An empty position is not stored, so it cannot replace a good one saved earlier.
  const std::wstring position = GetCurrentPosition();
  if (!position.empty()) m_positionStore->SavePosition(m_bookPath, m_bookIdentifier, position);
}

int CBRIOWrapper::NavigateHistory(bool back) {
  std::wstring position;
  if (!m_history.Peek(back, &position)) return 0;
  // The index moves only with a move the engine accepted: a refused one leaves the
  // history where the reader is.
  if (!EngineReady() || !m_thread->PostEngineCommand(EC_POSITION, position)) return 0;
  m_lastEngineCommand = EC_POSITION;
  m_history.Commit(back);
  return 0;
}

// A request comes either as a record in wParam or, with wParam null, as a bare kind in lParam. An
// item or position needs a record with its text; a time request without a record goes to 0.0, the
// start.
win::LRESULT CBRIOWrapper::OnNavigationCommand(win::WPARAM wParam, win::LPARAM lParam) {
  auto* record = reinterpret_cast<CZEPNavigationItemInfo*>(wParam);
  const int kind = record ? record->m_nKind : static_cast<int>(lParam);
  // Reset first, so the sender sees true only if the move was sent or held.
  if (record) record->m_bHandled = false;
  int code = 0;
  EngineArgument argument;
  if (kind == CZEPNavigationItemInfo::kGoToNavigationItem && record && !record->m_strSecondText.empty()) {
    code = EC_NAV_ITEM;
    argument = record->m_strSecondText;
  } else if (kind == CZEPNavigationItemInfo::kGoToPosition && record && !record->m_strFirstText.empty()) {
    code = EC_POSITION;
    argument = record->m_strFirstText;
  } else if (kind == CZEPNavigationItemInfo::kGoToTime) {
    code = EC_TIME_IN_BOOK;
    argument = record ? record->m_dPosition : 0.0;
  }
  // A hit or list entry chosen while the engine is busy is kept like a key move.
  if (code != 0 && PostMove(code, argument) == 1 && record) record->m_bHandled = true;
  m_lastInterResultKind = -1;
  return 0;
}

int CBRIOWrapper::OpenClipboardText() {
  if (!m_conductor || !m_thread || m_openInProgress.load()) return 1;
  m_openingPath.clear();
  Faces().navigation.AbortSearch();
  m_framesPage = false;
  m_playRetries = 0;
  // Set before the open starts, since SaveReadingPosition and the error reports look at this flag
  // while the view is changing. When the open succeeds this method leaves it set; only a failure
  // is finished here.
  m_openInProgress.store(true);
  // The view's side here; the engine thread reads the text when the view is ready.
  const int result = Faces().book.OpenClipboardSync(0);
  if (result != 0) {
    Notify(ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL, static_cast<win::WPARAM>(result), 0);
    m_thread->PostThreadMessage(ZEP_CONDUCTOR_INTERTHREADCOMMAND, CC_LOAD_PAGE, 0);
    FinishOpen();
  }
  return result;
}
