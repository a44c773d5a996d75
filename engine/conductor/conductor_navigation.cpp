// Moves of the reading position: under the synchronisation lock on the engine thread,
// or handed to the view's thread for books the view reads.

#include "engine/conductor/conductor.h"
#include "engine/conductor/conductor_structure_move.h"
#include "engine/synch/synch_manager.h"
#include "foundation/message_records.h"
#include "foundation/text_functions.h"

int CConductor::LockedMove(const std::function<int()>& move, bool clearPlayingOnFailure) {
  m_commandPending = true;
  int result = 1;
  if (m_format) {
    if (!m_synchLock.Wait(kSynchWaitMs)) {
      result = CONDUCTOR_E_SYNCH_TIMEOUT;
    } else {
      result = move();
      if (result == 0)
        ResetPendingState();
      else if (clearPlayingOnFailure)
        m_playing = false;
      m_synchLock.Release();
    }
  }
  if (result != 0) m_commandPending = false;
  return result;
}

namespace {

// The same for the books the view reads.
template <typename Move>
int ViewMove(CFormatBase* format, Move move) {
  return format && format->IsReadInView() ? move(format) : 1;
}

}  // namespace

int CConductor::LockedStructureMove(const std::function<int()>& move) {
  if (!move) {
    m_commandPending = false;
    return 1;
  }
  return LockedMove(move);
}

int CConductor::MoveInView(ConductorCommand command, win::LPARAM lParam) {
  m_commandPending = true;
  const int result = static_cast<int>(SendCommand(command, lParam));
  if (result != 0) m_commandPending = false;
  return result;
}

int CConductor::NextItem() {
  if (IsViewBook()) return MoveInView(CC_NEXT_ITEM_IN_VIEW, 0);
  return LockedMove([this] { return m_format->NextItem(); });
}

int CConductor::PrevItem() {
  if (IsViewBook()) return MoveInView(CC_PREV_ITEM_IN_VIEW, 0);
  return LockedMove([this] { return m_format->PrevItem(); });
}

int CConductor::NextSection() {
  return LockedMove([this] { return m_format->NextSection(); }, true);
}

int CConductor::PrevSection() {
  return LockedMove([this] { return m_format->PrevSection(); });
}

int CConductor::GoToTop(int flag) {
  if (IsViewBook()) return MoveInView(CC_TOP_IN_VIEW, 0);
  return LockedMove([this, flag] { return m_format->GoToTop(flag); });
}

int CConductor::GoToLast(int flag) {
  if (IsViewBook()) return MoveInView(CC_LAST_IN_VIEW, 0);
  return LockedMove([this, flag] { return m_format->GoToLast(flag); });
}

int CConductor::EscapeStructure(int flag) {
  return LockedMove([this, flag] { return m_format->EscapeStructure(flag); });
}

int CConductor::NextHeading() {
  static const unsigned char next = 1;
  if (IsViewBook()) return MoveInView(CC_NEXT_HEADING_IN_VIEW, reinterpret_cast<win::LPARAM>(&next));
  return LockedStructureMove(StructureMove(m_format.get(), [](auto* book) { return book->NextHeading(); }));
}

int CConductor::PrevHeading() {
  static const unsigned char previous = 0;
  if (IsViewBook()) return MoveInView(CC_PREV_HEADING_IN_VIEW, reinterpret_cast<win::LPARAM>(&previous));
  return LockedStructureMove(StructureMove(m_format.get(), [](auto* book) { return book->PrevHeading(); }));
}

// A DTBook's pages are moved on the view's thread and answered with the move's own
// result: a move that worked while playing must not read as a failure that stops it.
int CConductor::NextPage() {
  if (IsViewBook()) return MoveInView(CC_NEXT_PAGE_IN_VIEW, 0);
  return LockedStructureMove(StructureMove(m_format.get(), [](auto* book) { return book->NextPage(); }));
}

int CConductor::PrevPage() {
  if (IsViewBook()) return MoveInView(CC_PREV_PAGE_IN_VIEW, 0);
  return LockedStructureMove(StructureMove(m_format.get(), [](auto* book) { return book->PrevPage(); }));
}

int CConductor::GoToPosition(const std::wstring& position) {
  if (IsViewBook()) return MoveInView(CC_POSITION_IN_VIEW, reinterpret_cast<win::LPARAM>(position.c_str()));
  return LockedMove([this, &position] { return m_format->GoToPosition(position); });
}

int CConductor::GoToNavItem(const std::string& id) {
  if (IsViewBook()) return MoveInView(CC_NAV_ITEM_IN_VIEW, reinterpret_cast<win::LPARAM>(id.c_str()));
  return LockedMove([this, &id] { return m_format->GoToNavItem(ToWide(id)); });
}

int CConductor::GoToTime(double seconds) {
  if (IsViewBook()) {
    const double total = m_format->GetTotalTime();
    double percent = total > 0 ? seconds * 100.0 / total : seconds;
    return MoveInView(CC_TIME_IN_VIEW, reinterpret_cast<win::LPARAM>(&percent));
  }
  return LockedStructureMove(StructureMove(m_format.get(), [seconds](auto* book) { return book->GoToTime(seconds); }));
}

std::wstring CConductor::GetPosition() {
  if (!m_format) return {};
  if (IsViewBook()) return m_format->GetPosition();
  // Never waits for the lock: the close path and a pause ask for the place at once, and a
  // drain holds the lock across commands of the engine thread.
  if (m_synchLock.Wait(0)) {
    const std::wstring position = m_format->GetPosition();
    m_synchLock.Release();
    KeepPosition(position);
    return position;
  }
  std::lock_guard<std::mutex> guard(m_positionMutex);
  return m_knownPositionFormat == m_format.get() ? m_knownPosition : std::wstring();
}

void CConductor::KeepPosition(const std::wstring& position) {
  if (position.empty()) return;
  std::lock_guard<std::mutex> guard(m_positionMutex);
  m_knownPosition = position;
  m_knownPositionFormat = m_format.get();
}

int CConductor::Search(const std::wstring& text, int scope) {
  if (!m_format || text.empty()) return 1;
  m_commandPending = true;
  const int result = m_format->Search(text, scope);
  m_commandPending = false;
  return result;
}

int CConductor::Search(CZEPSearchItemInfo* record, int scope) {
  if (!record) return 1;
  const int result = Search(record->GetSearchText(), scope);
  // Read in place and handed over: a common word yields thousands of hits.
  CSearchHitList hits;
  if (m_format)
    for (const CSearchHit& hit : m_format->GetSearchResults())
      hits.push_back(MakeSearchHitTexts(hit.foundText, hit.target, hit.contextLabel, hit.kind));
  record->AssignHits(std::move(hits));
  record->m_bFailed = result != 0;
  record->m_nState = CZEPSearchItemInfo::kStateCompleted;
  return result;
}

std::list<CSearchHit> CConductor::GetSearchResults() const {
  return m_format ? m_format->GetSearchResults() : std::list<CSearchHit>();
}

int CConductor::AbortSearch() { return m_format ? m_format->AbortSearch() : 1; }

void CConductor::RequestSearch() {
  if (m_format) m_format->RequestSearch();
}

// The view's thread: the format works on the shown document and the sentence reader,
// which report back through zep.ttshandler.sent. A sentence of nothing but blanks or a
// lone "." is passed over: nothing is read or shown there, so reading would stall on it
// and a move onto it would seem to do nothing.
int CConductor::NextItemInView() {
  if (!IsViewBook()) return 1;
  m_highlightFollowsPlayback = true;
  int result = 1;
  do result = m_format->NextItem();
  while (result == 0 && !IsSpeakableSentence(m_sentenceText));
  if (result != 0 && m_playing) m_playing = false;
  PostCommand(CC_DEFERRED_WORK, 0);
  return result;
}

int CConductor::PrevItemInView() {
  if (!IsViewBook()) return 1;
  m_highlightFollowsPlayback = true;
  int result = 1;
  do result = m_format->PrevItem();
  while (result == 0 && !IsSpeakableSentence(m_sentenceText));
  PostCommand(CC_DEFERRED_WORK, 0);
  return result;
}

int CConductor::NextHeadingInView() {
  return ViewMove(m_format.get(), [](auto* book) { return book->NextHeading(); });
}

int CConductor::PrevHeadingInView() {
  return ViewMove(m_format.get(), [](auto* book) { return book->PrevHeading(); });
}

int CConductor::NextPageInView() { return m_format && m_format->HasPages() ? m_format->NextPage() : 1; }

int CConductor::PrevPageInView() { return m_format && m_format->HasPages() ? m_format->PrevPage() : 1; }

int CConductor::GoToTopInView() { return m_format ? m_format->GoToTop(1) : 1; }

int CConductor::GoToLastInView() { return m_format ? m_format->GoToLast(1) : 1; }

int CConductor::GoToPositionInView(const std::wstring& position) {
  return m_format ? m_format->GoToPosition(position) : 1;
}

int CConductor::GoToNavItemInView(const std::string& id) { return m_format ? m_format->GoToNavItem(ToWide(id)) : 1; }

int CConductor::GoToTimeInView(double percent) {
  return ViewMove(m_format.get(), [percent](auto* book) { return book->GoToPercent(percent); });
}

int CConductor::NotifyItemReached(CSynchInfoItem* item, int activation) {
  if (m_format) m_format->OnItemReached(item, activation);
  return 1;
}

int CConductor::GoToNavItemEx(const std::wstring& file, const std::string& id) {
  if (m_format && m_format->IsSmilBook())
    return LockedMove([this, &file, &id] { return m_format->GoToFileAndId(ToWide(id), file); });
  m_commandPending = false;
  return 1;
}

int CConductor::SetStructureSkipping(const std::wstring& name, bool skip) {
  if (!m_format) return 1;
  const bool readerSkips = m_format->GetSentenceStructure() != nullptr;
  bool maskChanged = false;
  for (CSkippableStructure& structure : m_format->GetSkippableStructures()) {
    if (structure.first != name && structure.second != name) continue;
    // The book reader reads the flag; the synchronised books' hosts read the mask.
    structure.skip = skip;
    if (readerSkips || !m_synchManager) continue;
    CBitField& mask = m_synchManager->GetSkipMask();
    if (skip)
      mask.SetBit(static_cast<unsigned>(structure.bit));
    else
      mask.ClearBit(static_cast<unsigned>(structure.bit));
    maskChanged = true;
  }
  if (maskChanged) m_synchManager->SetSkipMask(CBitField(m_synchManager->GetSkipMask()));
  return 0;
}
