/*
 * Answers what playback needs to know about one step of a timeline: how long it lasts, whether
 * playback stops at it, which of its info items a skip mask hits, and which steps stand beside it.
 * The answers come from scanning the borrowed info items and testing their dynamic type, so their
 * order matters wherever a scan ends early. The neighbour lookups depend on the owner and
 * position, which must be set once the item is in its list.
 */
#include "engine/synch/synch_item.h"

#include <algorithm>

#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item_lists.h"
#include "engine/synch/synch_queue.h"

bool MeetsSkipMask(const CSynchInfoItem& item, const CBitField& skipMask) {
  return item.GetStructureBits().SharesSetBit(skipMask);
}

int CSynchItem::SetOwner(CSynchItemLists* owner) {
  m_owner = owner;
  return 0;
}

int CSynchItem::SetPosition(SynchItemPosition position) {
  m_position = position;
  return 0;
}

int CSynchItem::SetStartOffset(double seconds) {
  m_startOffset = seconds;
  return 0;
}

int CSynchItem::SetStartTime(double seconds) {
  m_startTime = seconds;
  return 0;
}

int CSynchItem::SetState(int state) {
  m_state = state;
  return 0;
}

int CSynchItem::SetStructureStart(bool structureStart) {
  m_structureStart = structureStart;
  return 0;
}

int CSynchItem::SetNumber(int number) {
  m_number = number;
  return 0;
}

int CSynchItem::SetPauseAfter(bool pauseAfter) {
  m_pauseAfter = pauseAfter;
  return 0;
}

// The first timed info item decides, even when its duration is 0; later ones are neither added nor
// compared.
double CSynchItem::GetDuration() const {
  for (const CSynchInfoItem* info : m_infoItems)
    if (auto timed = dynamic_cast<const CTimeDependenceInfoItem*>(info)) return timed->GetDuration();
  return 0;
}

bool CSynchItem::HasPause() const {
  return std::any_of(m_infoItems.begin(), m_infoItems.end(), [](const CSynchInfoItem* info) {
    return dynamic_cast<const CPauseSynchInfoItem*>(info) != nullptr;
  });
}

namespace {

// A navigation marker names its list and points at its entry ("ncc.html#h3"), and the
// readers attach it to every item up to the next marker of the same list. It only tells
// playback where it is: were it to make its items wait, no item after a heading would
// get a play command and a move by time would find no next phrase in the whole file.
bool IsNavigationMarker(const CCustomSynchInfoItem& custom) {
  const std::wstring& src = custom.SrcRef();
  // The search starts at index 1, so a src that merely begins with the sign, such as #h3, is no
  // marker, while ncc.html#h3 is one because its sign stands at index 8.
  return src.size() > 1 && src.find(L'#', 1) != std::wstring::npos;
}

// The pause class derives from the custom class and would pass the first cast, so it is excluded
// explicitly. A custom item also needs both a name and an id before it can make its step wait.
bool IsWaitingCustom(const CSynchInfoItem* info) {
  auto custom = dynamic_cast<const CCustomSynchInfoItem*>(info);
  return custom && !dynamic_cast<const CPauseSynchInfoItem*>(info) && !custom->NameRef().empty() &&
         !custom->IdRef().empty() && !IsNavigationMarker(*custom);
}

}  // namespace

bool CSynchItem::HasWaitingCustom() const {
  return std::any_of(m_infoItems.begin(), m_infoItems.end(), IsWaitingCustom);
}

// The scan ends at the first info item that settles the matter: a positive total of media time, a
// speech item while that total is still 0, or something that waits. Pauses and custom items count
// only while the step is not playing, and a pause also needs m_pauseAfter.
bool CSynchItem::IsStopItem(int playMode, bool groupHasVideo) const {
  double mediaTime = 0;
  bool hasMediaTime = false;
  bool hasSpeech = false;
  int speechIndex = -1;
  bool waits = false;
  for (const CSynchInfoItem* info : m_infoItems) {
    if (auto timed = dynamic_cast<const CTimeDependenceInfoItem*>(info)) {
      mediaTime += timed->GetDuration();
      if (mediaTime > 0) {
        hasMediaTime = true;
        break;
      }
      if (auto speech = dynamic_cast<const CTTSInfoItem*>(info)) {
        hasSpeech = true;
        speechIndex = speech->GetIndex();
        break;
      }
      continue;
    }
    if (dynamic_cast<const CPauseSynchInfoItem*>(info)) {
      if (m_pauseAfter && m_state != SIS_PLAYING) {
        waits = true;
        break;
      }
      continue;
    }
    if (IsWaitingCustom(info) && m_state != SIS_PLAYING) {
      waits = true;
      break;
    }
  }
  // Take a step whose one info item is speech of duration 0 and index 1: mode 0 passes it by, mode
  // 1 stops, and mode 2 stops unless the group has video. With an audio clip of 2.5 seconds
  // instead, modes 0 and 1 stop, and mode 2 stops only if the group has video.
  switch (playMode) {
    case 0: return hasMediaTime || waits;
    case 1: return speechIndex == 1 || hasMediaTime || waits;
    case 2:
      if (groupHasVideo) return hasMediaTime || waits;
      return (hasSpeech && !hasMediaTime) || waits;
    case 3: return true;
    default: return false;
  }
}

int CSynchItem::SelectBySkipMask(CBitField skipMask, std::vector<CSynchInfoItem*>& list) const {
  list.clear();
  for (CSynchInfoItem* info : m_infoItems)
    if (info && MeetsSkipMask(*info, skipMask)) list.push_back(info);
  return 0;
}

// The loop does not end at the first hit, because each skipped info item needs its own queue
// entry. Held items are passed over: if A and B both meet the mask and A is held, only B is queued
// and the result is true; if both are held it is false. A null queue makes this a plain test.
bool CSynchItem::IsSkipped(CSynchQueue* queue, CBitField skipMask, const std::vector<CSynchInfoItem*>& held) const {
  bool skipped = false;
  for (CSynchInfoItem* info : m_infoItems) {
    if (!info || !MeetsSkipMask(*info, skipMask)) continue;
    if (std::find(held.begin(), held.end(), info) != held.end()) continue;
    skipped = true;
    // The check keeps a repeated call from queuing the same skipped item twice while its entry is
    // still waiting.
    if (queue && !queue->Contains(info, SQK_SKIPPED)) queue->GetItems().emplace_back(info, SQK_SKIPPED);
  }
  return skipped;
}

CSynchItem* CSynchItem::NextItem() const {
  if (!m_owner || m_position.IsNone()) return nullptr;
  // The stored position is the item's own node in the owner's list, so a neighbour is one step
  // away without a search. The item must still be in that list.
  auto it = std::next(m_position.Get());
  return it == m_owner->GetItems().end() ? nullptr : it->get();
}

CSynchItem* CSynchItem::PreviousItem() const {
  if (!m_owner || m_position.IsNone() || m_position.Get() == m_owner->GetItems().begin()) return nullptr;
  return std::prev(m_position.Get())->get();
}

int CSynchItem::TimelineNumber() const { return m_owner ? m_owner->GetNumber() : -1; }

bool CSynchItem::CarriesVideo() const {
  return std::any_of(m_infoItems.begin(), m_infoItems.end(),
                     [](const CSynchInfoItem* info) { return dynamic_cast<const CVideoInfoItem*>(info) != nullptr; });
}
