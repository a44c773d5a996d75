/*
 * Moves the reading position of a plain text book by sentence, section, navigation list entry,
 * stored position or percentage, and keeps track of where it stands. The moves go through the
 * synch manager and answer 0 on success; a move refused beforehand answers 1. What was reached
 * comes back through OnItemReached, which records the current ids and list entries. GetPosition
 * and StepInNavList build on that record, so they are only as current as the last item reported.
 */
#include <algorithm>
#include <cmath>

#include "engine/formats/text/book_text.h"
#include "engine/formats/text/format_text.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_manager.h"

int CFormatText::GoToSentence(const std::wstring& id) { return GetSynchManager()->GoToId(id, HostIdFromId(id), false); }

int CFormatText::GoToTop(int) { return CanMove() ? GetSynchManager()->GoToFirstOfHost(0, false) : 1; }

int CFormatText::PrevSection() {
  if (!CanMove()) return 1;
  const int current = GetSynchManager()->GetCurrentHostId();
  // Lands on the last sentence of the previous host, so that PrevItem, which falls back to this
  // method, goes on backwards without a jump. Host 0 has nothing before it and counts as the
  // limit.
  const int result = current > 0 ? GetSynchManager()->GoToLastOfHost(current - 1, false) : 1;
  if (result != 0) Report(FRK_BOOK_LIMIT, L"false");
  return result;
}

int CFormatText::NextSection() {
  if (!CanMove()) return 1;
  // The new host number is not checked against the end of the book: a non-zero result from the
  // manager reveals the end, and the report carries "true" where PrevSection sends "false".
  const int result = GetSynchManager()->GoToFirstOfHost(GetSynchManager()->GetCurrentHostId() + 1, false);
  if (result != 0) Report(FRK_BOOK_LIMIT, L"true");
  return result;
}

int CFormatText::PrevItem() {
  if (!CanMove()) return 1;
  return GetSynchManager()->Previous(false) == 0 ? 0 : PrevSection();
}

int CFormatText::NextItem() {
  if (!CanMove()) return 1;
  // A failed step is taken as the end of the current host. The book limit is therefore reported
  // from NextSection, and only when moving to the next host fails too.
  return GetSynchManager()->Next(false) == 0 ? 0 : NextSection();
}

int CFormatText::GoToLast(int) {
  if (!CanMove() || m_sentenceCount <= 0) return 1;
  // Hosts hold kChunkSize sentences each, counted from 0. Were the chunk size 100, a book of 250
  // sentences would end in host 249 / 100 = 2.
  return GetSynchManager()->GoToLastOfHost((m_sentenceCount - 1) / kChunkSize, false);
}

int CFormatText::GoToNavItem(std::wstring id) {
  if (!CanMove()) return 1;
  // Entry ids are compared as stored, so an entry is found here only if its id is already in lower
  // case.
  id = LowerCaseText(id);
  for (const CNavList& list : GetNavLists())
    for (const CNavListItem& entry : list.entries)
      if (entry.id == id) return GoToSentence(id);
  return 1;
}

int CFormatText::StepInNavList(const std::wstring& listName, bool forward) {
  if (!CanMove()) return 1;
  auto& lists = GetNavLists();
  auto list = std::find_if(lists.begin(), lists.end(), [&](const CNavList& l) { return l.name == listName; });
  // Without a current entry there is nothing to step from, so the list must have been entered
  // through OnItemReached first.
  if (list == lists.end() || !list->HasCurrentEntry()) return 1;
  auto entry = list->currentEntry.Get();
  if (forward) {
    if (std::next(entry) == list->entries.end()) return 1;
    ++entry;
  } else {
    if (entry == list->entries.begin()) return 1;
    --entry;
  }
  // The list's current entry is not changed here; OnItemReached does that once the entry's item is
  // entered. A failed move thus leaves the list as it was.
  return GoToSentence(entry->id);
}

int CFormatText::NextInNavList(std::wstring listName) { return StepInNavList(listName, true); }

int CFormatText::PrevInNavList(std::wstring listName) { return StepInNavList(listName, false); }

int CFormatText::GoToPosition(std::wstring position) {
  if (!CanMove()) return 1;
  position = LowerCaseText(position);
  // Searched from the end, because the path itself may contain a "#". A position with no id after
  // the mark, or of another book, is refused.
  const size_t hash = position.rfind(L'#');
  if (hash == std::wstring::npos || hash + 1 >= position.size() || position.substr(0, hash) != LowerCaseText(m_path))
    return 1;
  return GoToSentence(position.substr(hash + 1));
}

std::wstring CFormatText::GetPosition() {
  if (m_path.empty() || m_currentId.empty()) return {};
  return m_path + L"#" + m_currentId;
}

int CFormatText::ComparePositions(std::wstring a, std::wstring b) {
  const auto index = [](const std::wstring& position) {
    const size_t hash = position.find(L'#');
    // A position without "#" gets -1, so two such positions compare as equal. The paths are not
    // compared.
    return hash == std::wstring::npos ? -1 : SentenceIndexFromId(position.substr(hash + 1));
  };
  const int first = index(a);
  const int second = index(b);
  return first < second ? -1 : (first > second ? 1 : 0);
}

int CFormatText::GoToReference(std::wstring id, std::wstring file) {
  // The file must match the open path letter for letter here; both parts are put in lower case
  // only afterwards, to build the source reference.
  if (!GetSynchManager() || m_path.empty() || id.empty() || file != m_path) return 1;
  file = LowerCaseText(file);
  id = LowerCaseText(id);
  return GetSynchManager()->GoToSrcInHost(file + L"#" + id, HostIdFromId(id), false);
}

int CFormatText::GoToPercent(double percent) {
  if (!CanMove() || m_html.empty() || m_percentTable.empty()) return 1;
  // Stands when no pair of neighbouring table entries encloses the percentage, for instance at or
  // beyond the last entry.
  std::wstring target = m_percentTable.back().id;
  for (size_t i = 0; i + 1 < m_percentTable.size(); ++i) {
    const PercentEntry& a = m_percentTable[i];
    const PercentEntry& b = m_percentTable[i + 1];
    if (percent < a.percent || percent >= b.percent) continue;
    const int first = SentenceIndexFromId(a.id);
    const int last = SentenceIndexFromId(b.id);
    if (last <= first + 1) {
      // With no sentence between the two entries, the nearer one wins and a tie goes to the later
      // one.
      target = (percent - a.percent < b.percent - percent || last <= first) ? a.id : b.id;
    } else {
      // Sentences between two table entries are taken as evenly spread.
      const double width = static_cast<double>(b.percent - a.percent) / (last - first);
      // Entries at 10 and 20 percent for sentences 100 and 105 give a width of 2. For 14.5 percent
      // the part is 2, its bounds are 14 and 16, and sentence 102 is nearer. The clamp keeps
      // rounding at the edges from leaving the interval.
      const int part = std::clamp(static_cast<int>(std::floor((percent - a.percent) / width)), 0, last - first - 1);
      const double lower = a.percent + part * width;
      const double upper = lower + width;
      target = SentenceId(first + part + (percent - lower < upper - percent ? 0 : 1));
    }
    break;
  }
  return GoToSentence(target);
}

// State 1 means that an item is entered, any other state that it is left. Calls without an item
// frame a group: state 1 forgets the ids gathered before, another state publishes the position
// reached.
int CFormatText::OnItemReached(CSynchInfoItem* item, int state) {
  if (!item) {
    if (state == 1) {
      m_currentTextId.clear();
      m_currentCustomId.clear();
      return 1;
    }
    // A custom item outranks the text item active at the same time, whichever of them was reported
    // last.
    const std::wstring& reached = m_currentCustomId.empty() ? m_currentTextId : m_currentCustomId;
    if (!reached.empty()) {
      m_currentId = reached;
      Report(FRK_NAV_POSITION, GetPosition(), L"AbsolutePosition");
    }
    return 1;
  }
  const std::wstring id = item->GetId();
  if (!id.empty()) m_currentId = id;
  if (auto* custom = dynamic_cast<CCustomSynchInfoItem*>(item)) {
    const std::wstring src = custom->GetSrc();
    // The search starts at 1, so a source that begins with "#" needs a second one to count as a
    // list reference.
    const size_t hash = src.size() > 1 ? src.find(L'#', 1) : std::wstring::npos;
    if (!custom->GetName().empty() && hash != std::wstring::npos) {
      const std::wstring fragment = src.substr(hash + 1);
      auto& lists = GetNavLists();
      auto list = std::find_if(lists.begin(), lists.end(),
                               [&](const CNavList& l) { return LowerCaseText(l.name) == custom->GetName(); });
      if (list == lists.end()) return 1;
      if (state == 1) {
        auto entry = std::find_if(list->entries.begin(), list->entries.end(),
                                  [&](const CNavListItem& e) { return e.id == fragment; });
        if (entry == list->entries.end()) {
          list->currentEntry.MakeNone();
        } else {
          list->currentEntry = CListPosition<CNavListItem>(entry);
          Report(FRK_NAV_POSITION, entry->id, L"NavList", list->kind);
        }
      } else if (list != lists.begin() && list->HasCurrentEntry() && list->currentEntry->id == fragment) {
        // An entry is given up only if it is still the current one, so a late leave cannot undo
        // the entry that followed it. The first list keeps its entry even after leaving, which
        // lets StepInNavList go on from there.
        Report(FRK_NAV_POSITION, L"", L"NavList", list->kind);
        list->currentEntry.MakeNone();
      }
    } else if (custom->GetName().empty()) {
      if (state == 1)
        m_currentCustomId = id;
      else if (m_currentCustomId == id)
        m_currentCustomId.clear();
    }
    return 1;
  }
  if (dynamic_cast<CTextInfoItem*>(item)) {
    if (state == 1)
      m_currentTextId = id;
    else if (m_currentTextId == id)
      m_currentTextId.clear();
  }
  return 1;
}
