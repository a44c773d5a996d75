// Moves, positions, followed playback and search of a distribution-information book.

#include <array>

#include "engine/formats/book_finder.h"
#include "engine/formats/daisy/text.h"
#include "engine/formats/media/format_dist_info.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_manager.h"
#include "engine/view/html_viewer.h"
#include "foundation/number_text.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/node.h"

// Stays inside the current host, so the top is the first item of the change message being played,
// not of the whole book; without a synch manager the move fails with 1.
int CFormatDistInfo::GoToTop(int) {
  return GetSynchManager() ? GetSynchManager()->GoToFirstOfHost(GetSynchManager()->GetCurrentHostId(), false) : 1;
}

int CFormatDistInfo::GoToLast(int) {
  return GetSynchManager() ? GetSynchManager()->GoToLastOfHost(GetSynchManager()->GetCurrentHostId(), false) : 1;
}

// There are no sections to move between, so the call reports the book's limit and fails with 1.
// The reported text gives the direction: "false" backwards, "true" forwards, as in PrevItem and
// NextItem.
int CFormatDistInfo::PrevSection() {
  Report(FRK_BOOK_LIMIT, L"false");
  return 1;
}

int CFormatDistInfo::NextSection() {
  Report(FRK_BOOK_LIMIT, L"true");
  return 1;
}

int CFormatDistInfo::PrevItem() {
  if (!GetSynchManager()) return 1;
  const int result = GetSynchManager()->Previous(false);
  // Any nonzero result of the move counts as the limit; it is reported and also handed back to the
  // caller.
  if (result != 0) Report(FRK_BOOK_LIMIT, L"false");
  return result;
}

int CFormatDistInfo::NextItem() {
  if (!GetSynchManager()) return 1;
  const int result = GetSynchManager()->Next(false);
  if (result != 0) Report(FRK_BOOK_LIMIT, L"true");
  return result;
}

// Upper and lower case are treated alike, and the first entry with the uid decides. 0 stands for
// an empty or unknown uid.
int CFormatDistInfo::FindBookNumber(const std::wstring& uid) const {
  if (uid.empty()) return 0;
  const std::wstring wanted = CBookFinder::ToLowerCopy(uid);
  for (const auto& entry : m_entries)
    if (CBookFinder::ToLowerCopy(entry.uid) == wanted) return entry.bookNumber;
  return 0;
}

// Cuts from the colon up to the next underscore, so "3:7_000012" becomes "3_000012". With no
// underscore after the colon the rest goes, and "3:7" becomes "3".
std::wstring CFormatDistInfo::NormalizeItemId(std::wstring itemId) {
  const auto colon = itemId.find(L':');
  if (colon == std::wstring::npos) return itemId;
  const auto underscore = itemId.find(L'_', colon);
  itemId.erase(colon, underscore == std::wstring::npos ? std::wstring::npos : underscore - colon);
  return itemId;
}

// Reads the part before the first underscore: "3_000012" gives 3. An id without an underscore is
// read whole.
int CFormatDistInfo::GetMediaNumber(const std::wstring& itemId) {
  return StringToInt(ToNarrow(itemId.substr(0, itemId.find(L'_'))));
}

// Takes the last six characters, so "3_000012" is read from "000012" and gives 12; an id without
// an underscore has no sentence and gives 0.
int CFormatDistInfo::GetSentenceNumber(const std::wstring& itemId) {
  if (itemId.find(L'_') == std::wstring::npos) return 0;
  return StringToInt(ToNarrow(itemId.size() > 6 ? itemId.substr(itemId.size() - 6) : itemId));
}

std::wstring CFormatDistInfo::GetPosition() {
  const CDistInfoEntry* entry = CurrentEntry();
  if (m_distPath.empty() || m_currentId.empty() || !entry) return {};
  return CBookFinder::ToLowerCopy(entry->uid) + L"#" + m_currentId;
}

// Accepts what GetPosition returns. "ABC#3:7_000012" is split at the hash, its id becomes
// "3_000012", and the entry with media number 3 in book ABC supplies the host to move to. A
// position with no hash, or nothing after it, fails with 1.
int CFormatDistInfo::GoToPosition(std::wstring position) {
  const auto hash = position.find(L'#');
  if (position.empty() || !GetSynchManager() || hash == std::wstring::npos || hash + 1 == position.size()) return 1;
  const int book = FindBookNumber(position.substr(0, hash));
  const std::wstring itemId = NormalizeItemId(position.substr(hash + 1));
  const int media = GetMediaNumber(itemId);
  // Both uids go through FindBookNumber, so case doesn't matter, and an empty uid on both sides
  // matches as 0.
  for (const auto& entry : m_entries)
    if (entry.mediaNumber == media && FindBookNumber(entry.uid) == book)
      return GetSynchManager()->GoToId(itemId, entry.hostId, false);
  return 1;
}

int CFormatDistInfo::GoToReference(const std::wstring& itemId) {
  const CDistInfoEntry* entry = CurrentEntry();
  return entry ? GoToPosition(entry->uid + L"#" + itemId) : 1;
}

int CFormatDistInfo::ComparePositions(std::wstring a, std::wstring b) {
  // Turns a position into book, media and sentence numbers, which the arrays compare in that
  // order: in one book "3_000012" gives 3 and 12 and comes after "3_000002". A position without an
  // item id becomes three zeros.
  auto numbers = [&](const std::wstring& position) {
    const auto hash = position.find(L'#');
    const std::wstring itemId = hash == std::wstring::npos ? std::wstring() : position.substr(hash + 1);
    if (itemId.empty()) return std::array<unsigned, 3>{0, 0, 0};
    return std::array<unsigned, 3>{static_cast<unsigned>(FindBookNumber(position.substr(0, hash))),
                                   static_cast<unsigned>(GetMediaNumber(itemId)),
                                   static_cast<unsigned>(GetSentenceNumber(itemId))};
  };
  const auto na = numbers(a);
  const auto nb = numbers(b);
  return na < nb ? -1 : (nb < na ? 1 : 0);
}

// A null item with state 1 empties the three slots, and one with another state settles the
// position from whatever the slots then hold. Calls with an item fill or empty the slots in
// between.
int CFormatDistInfo::OnItemReached(CSynchInfoItem* item, int state) {
  if (!item) {
    if (state == 1) {
      m_audioId.clear();
      m_textId.clear();
      m_customId.clear();
      return 1;
    }
    // The order is the precedence: a custom item's id wins over a text's, and a text's over a
    // recording's.
    for (const std::wstring* id : {&m_customId, &m_textId, &m_audioId})
      if (!id->empty()) {
        // Must be set before the report, because GetPosition builds its result from it.
        m_currentId = *id;
        if (GetOwner()) Report(FRK_NAV_POSITION, GetPosition(), L"AbsolutePosition");
        break;
      }
    return 1;
  }
  if (!item->IdRef().empty()) m_currentId = item->GetId();
  std::wstring* slot = nullptr;
  // A custom item that carries a name gets no slot, so it can't take precedence over the text or
  // recording.
  if (auto* custom = dynamic_cast<CCustomSynchInfoItem*>(item))
    slot = custom->NameRef().empty() ? &m_customId : nullptr;
  else if (dynamic_cast<CTextInfoItem*>(item))
    slot = &m_textId;
  else if (dynamic_cast<CAudioInfoItem*>(item))
    slot = &m_audioId;
  if (slot) {
    // State 1 fills the slot. Another state empties it only if it still holds this item, so a late
    // end doesn't wipe the id of an item that has begun since.
    if (state == 1)
      *slot = item->GetId();
    else if (*slot == item->IdRef())
      slot->clear();
  }
  return 1;
}

int CFormatDistInfo::AbortSearch() {
  m_stop = true;
  return 0;
}

// Scope 1 searches the navigation lists, 2 the shown page, 0 both. The result is 1 whether or not
// anything is found; the hits are in GetSearchResults.
int CFormatDistInfo::Search(std::wstring text, int scope) {
  // Cleared first, or a stop left from an earlier search would end the text part at its first
  // span.
  m_stop = false;
  GetSearchResults().clear();
  const std::wstring query = DaisyLower(text);
  if (scope == 0 || scope == 1)
    for (const auto& list : GetNavLists()) {
      for (const auto& entry : list.entries)
        if (DaisyLower(entry.label).find(query) != std::wstring::npos) {
          CSearchHit hit;
          hit.foundText = DaisyLower(entry.label);
          hit.target = entry.target;
          hit.contextLabel = entry.label;
          hit.kind = L"index";
          GetSearchResults().push_back(std::move(hit));
        }
      PeekOwnerMessages();
    }
  if (scope == 0 || scope == 2) {
    const CDistInfoEntry* entry = CurrentEntry();
    const std::wstring uid = entry ? CBookFinder::ToLowerCopy(entry->uid) : std::wstring();
    auto document = m_browser ? m_browser->GetDocument() : nullptr;
    if (document)
      for (html::Element* span : document->getElementsByTagName(L"span")) {
        // Tested before messages are peeked, so a stop that arrives during the peek takes effect
        // at the next span.
        if (m_stop) break;
        PeekOwnerMessages();
        const std::wstring shown = span->innerText();
        // An empty query is found at offset 0 of any text, so without the first test each span
        // would be a hit.
        if (!query.empty() && DaisyLower(shown).find(query) != std::wstring::npos) {
          CSearchHit hit;
          hit.foundText = shown;
          // Has the form GetPosition uses, so the hit can be handed to GoToPosition.
          hit.target = uid + L"#" + span->id();
          hit.kind = L"chapter";
          GetSearchResults().push_back(std::move(hit));
        }
      }
  }
  return 1;
}
