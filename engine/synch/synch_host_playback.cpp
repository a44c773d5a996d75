/*
 * Moves a host's timelines through their items and records the effect in a CSynchQueue, as starts
 * and stops of info items and as play, pause and hostdone commands. PlayItem is the centre: it
 * walks a timeline to the next item that stops the walk, opens branches on later timelines, and at
 * the end of a par waits until the partners are done. ActivateItem and DeactivateItem settle a
 * change against what is already queued, so that a stop and a start of one item cancel out. The
 * methods share the timelines' current items and active channels, the items' states, m_currentTime
 * and m_held. Pause leaves the timelines resting on a resume point, from which Resume plays on.
 */
#include <algorithm>

#include "engine/synch/command_info_item.h"
#include "engine/synch/synch_host.h"
#include "engine/synch/synch_host_walk.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_manager.h"
#include "foundation/number_text.h"

namespace {

std::wstring SecondsText(double seconds) { return DoubleToPlainWString(seconds); }

// Without an owner list the key is -1, the value that also marks a timeline with no active
// channel, so QueuePlay passes over such an item while its timeline has none.
int ChannelKey(const CSynchInfoItem* info) { return info->GetOwnerLists() ? info->GetOwnerLists()->GetKey() : -1; }

}  // namespace

using synch_walk::ForLaterStarts;
using synch_walk::WalkToTime;

bool CSynchHost::PauseAfterHolds() const { return m_manager && m_manager->GetPauseAfter(); }

// Answers false without looking at the items unless m_playMode is 2 and m_flag is set.
bool CSynchHost::GroupHasVideo(CSynchItem* item) const {
  if (m_playMode != 2 || !m_flag) return false;
  std::vector<int> visited;
  return HasVideoInGroup(item, visited);
}

// For visual media the very same object wins at once. Failing that, the last equal entry that is
// not a replacement kind is taken, and a replacement entry only if there is no other: with equal
// entries SQK_STOP, SQK_START and SQK_START_REPLACING, in that order, the SQK_START is returned.
// Other media take the first equal entry. The result points into the queue's own list, so it must
// not be used once that entry is erased.
SynchQueuePosition CSynchHost::FindInQueue(CSynchQueue* queue, CSynchInfoItem* item) const {
  SynchQueuePosition found;
  if (!queue || !item) return found;
  auto& entries = queue->GetItems();
  const bool visual = item->IsVisualMedia();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (visual) {
      if (it->first == item) return SynchQueuePosition(it);
      if (item->Equals(it->first) &&
          (found.IsNone() || (it->second != SQK_START_REPLACING && it->second != SQK_STOP_REPLACED)))
        found = SynchQueuePosition(it);
    } else if (item->Equals(it->first)) {
      return SynchQueuePosition(it);
    }
  }
  return found;
}

// Compares with Equals, not by address, and counts only current items in SIS_PLAYING. The answer
// therefore depends on when callers change an item's state and position.
bool CSynchHost::IsInfoItemActive(const CSynchInfoItem* item) const {
  for (const auto& timeline : m_timelines) {
    const CSynchItem* current = timeline->GetCurrentItem();
    if (!current || current->GetState() != SIS_PLAYING) continue;
    for (const CSynchInfoItem* carried : current->GetInfoItems())
      if (item->Equals(carried)) return true;
  }
  return false;
}

// Also sets the clock: an item starting at 12.0 with an offset of 2.5 puts m_currentTime at 14.5.
// A missing item, owner or queue gives 1 and changes nothing.
int CSynchHost::ActivateItem(CSynchQueue* queue, CSynchItem* item) {
  if (!item || !item->GetOwner() || !queue) return 1;
  m_currentTime = item->GetStartTime() + item->GetStartOffset();
  auto& entries = queue->GetItems();
  for (CSynchInfoItem* info : item->GetInfoItems()) {
    if (!info || !info->GetOwnerLists()) continue;
    info->GetOwnerLists()->SetCurrent(info->GetPosition());
    SynchQueuePosition entry = FindInQueue(queue, info);
    // For visual media, a queued stop of this same object is dropped, since the object just stays.
    // A stop of an equal but different object becomes a replacement pair. A start of the same
    // object needs nothing more, but a start of an equal one does not spare this object its own.
    if (info->IsVisualMedia() && !entry.IsNone() && (entry->second == SQK_STOP || entry->second == SQK_START)) {
      const bool itself = entry->first == info;
      if (entry->second == SQK_STOP && itself) {
        entries.erase(entry.Get());
      } else if (entry->second == SQK_STOP) {
        entry->second = SQK_STOP_REPLACED;
        entries.emplace_back(info, SQK_START_REPLACING);
      } else if (!itself) {
        entries.emplace_back(info, SQK_START);
      }
      continue;
    }
    // Other media are matched by equality alone: a queued stop is erased so that the content
    // carries on, and any other entry is taken to cover this item too.
    if (!info->IsVisualMedia() && !entry.IsNone()) {
      if (entry->second == SQK_STOP) entries.erase(entry.Get());
      continue;
    }
    // The item's own state is still the old one here. One that is current and already playing
    // finds itself active, so activating it again queues no second start.
    if (!IsInfoItemActive(info)) entries.emplace_back(info, SQK_START);
  }
  item->SetState(SIS_PLAYING);
  item->GetOwner()->SetCurrent(item->GetPosition());
  return 0;
}

int CSynchHost::DeactivateItem(CSynchQueue* queue, CSynchItem* item) {
  if (!item || !item->GetOwner() || !queue) return 1;
  if (item->GetState() == SIS_ENDED) return 0;
  // Must come before the loop, or IsInfoItemActive would find this item still playing and hold
  // back its stops. When two playing timelines carry the same content, the first one ended queues
  // nothing and the second queues the stop.
  item->SetState(SIS_ENDED);
  m_currentTime = item->GetStartTime() + item->GetDuration();
  auto& entries = queue->GetItems();
  for (CSynchInfoItem* info : item->GetInfoItems()) {
    if (!info || !info->GetOwnerLists()) continue;
    SynchQueuePosition entry = FindInQueue(queue, info);
    const int kind = entry.IsNone() ? 0 : entry->second;
    const bool itself = !entry.IsNone() && entry->first == info;
    if (info->IsVisualMedia()) {
      // The start has not left the queue yet, so it is taken back instead of being followed by a
      // stop.
      if (kind == SQK_START && itself) {
        if (!IsInfoItemActive(info)) entries.erase(entry.Get());
      } else if (kind == SQK_START) {
        // The mirror of the pair in ActivateItem, for when the new object was activated before the
        // old one ended.
        entry->second = SQK_START_REPLACING;
        entries.emplace_back(info, SQK_STOP_REPLACED);
      } else if (kind == SQK_STOP) {
        if (!itself) entries.emplace_back(info, SQK_STOP);
      } else if (!IsInfoItemActive(info)) {
        // No entry, or one of the replacement or skip kinds.
        entries.emplace_back(info, SQK_STOP);
      }
      continue;
    }
    if (entry.IsNone()) {
      if (!IsInfoItemActive(info)) entries.emplace_back(info, SQK_STOP);
    } else if (kind == SQK_START && !IsInfoItemActive(info)) {
      entries.erase(entry.Get());
    }
  }
  return 0;
}

// Serves the first time-dependent info item whose channel is not yet active, then returns, so a
// call queues at most one play.
void CSynchHost::QueuePlay(CSynchQueue* queue, CSynchItem* item) {
  if (!queue || !item || !item->GetOwner()) return;
  CSynchItemLists* timeline = item->GetOwner();
  for (CSynchInfoItem* info : item->GetInfoItems()) {
    if (!dynamic_cast<CTimeDependenceInfoItem*>(info)) continue;
    const int channel = ChannelKey(info);
    // The channel is already playing for this timeline, so the media runs on from item to item
    // without a new command.
    if (channel == timeline->GetActiveChannel()) continue;
    // Has to precede the change of channel, because the pause names the old one: going from
    // channel 1 to 4 queues a pause with typeid 1, then a play with typeid 4.
    QueuePause(queue, item);
    if (CCommandInfoItem* command = queue->NewCommand()) {
      command->SetCommand("play");
      command->AddProperty(L"listid", std::to_wstring(timeline->GetKey()));
      command->AddProperty(L"offsettime", SecondsText(item->GetStartOffset()));
      command->AddProperty(L"id", info->GetId());
      command->AddProperty(L"typeid", std::to_wstring(channel));
      command->AddProperty(L"hostid", std::to_wstring(m_id));
    }
    timeline->SetActiveChannel(channel);
    return;
  }
}

// Queues a command only if a channel is active, so repeated calls give one pause. The active
// channel is reset in either case, which makes the next QueuePlay issue a fresh play.
int CSynchHost::QueuePause(CSynchQueue* queue, CSynchItem* item) {
  if (!item || !item->GetOwner() || !queue) return 1;
  CSynchItemLists* timeline = item->GetOwner();
  if (timeline->GetActiveChannel() != -1) {
    if (CCommandInfoItem* command = queue->NewCommand()) {
      command->SetCommand("pause");
      command->AddProperty(L"listid", std::to_wstring(timeline->GetKey()));
      command->AddProperty(L"typeid", std::to_wstring(timeline->GetActiveChannel()));
      command->AddProperty(L"hostid", std::to_wstring(m_id));
    }
  }
  timeline->SetActiveChannel(-1);
  return 0;
}

int CSynchHost::QueueHostDone(CSynchQueue* queue) {
  if (!queue) return 1;
  CCommandInfoItem* command = queue->NewCommand();
  if (!command) return 1;
  command->SetCommand("hostdone");
  command->AddProperty(L"hostid", std::to_wstring(m_id));
  return 0;
}

// The walk is a loop rather than a recursion along the timeline, so that a long run
// of items that are only passed over (a text-only host in a media mode) cannot
// exhaust the stack. Branches that a skipped item opens are started once the walk
// beyond it has finished, as a recursive walk would.
int CSynchHost::PlayItem(CSynchQueue* queue, CSynchItem* item) {
  std::vector<CSynchItem*> branchesAfterWalk;
  while (item && item->GetOwner()) {
    CSynchItemLists* timeline = item->GetOwner();
    const bool groupVideo = GroupHasVideo(item);
    if (m_manager) item->SetPauseAfter(m_manager->GetPauseAfter());

    if (item->IsStopItem(m_playMode, groupVideo) && item->GetState() != SIS_ENDED) {
      // Read before ActivateItem sets SIS_PLAYING. An item that was already begun, as on Resume,
      // must not open its branches a second time.
      const bool wasNew = item->GetState() == SIS_NOT_BEGUN;
      ActivateItem(queue, item);
      const bool hasPause = item->HasPause();
      // A pause item plays only while PauseAfterHolds is false, and then even if it has a waiting
      // custom item; without a pause, a waiting custom item alone prevents the play.
      if ((!item->HasWaitingCustom() && !hasPause) || (hasPause && !PauseAfterHolds())) {
        QueuePlay(queue, item);
      } else {
        // Forgets the active channels of all timelines without queueing pauses, so that the next
        // QueuePlay on any of them issues a new play.
        for (auto& each : m_timelines) each->SetActiveChannel(-1);
      }
      if (wasNew) StartParallelBranches(queue, item);
      break;
    }

    if (item->GetState() == SIS_NOT_BEGUN) {
      StartParallelBranches(queue, item);
      ActivateItem(queue, item);
    }
    // An item that does not stop the walk is started and ended in one go. The starts it has just
    // queued are taken back, while the clock and the channel lists have moved on.
    if (item->GetState() == SIS_PLAYING) DeactivateItem(queue, item);

    if (!item->GetParallelEnds().empty()) {
      std::vector<CSynchItem*> visited;
      // Of the timelines that end a par together, only the lowest goes on, and only when the later
      // ones are done. If timeline 0 arrives first, it waits; when timeline 1 arrives,
      // EndParallelPartners plays the item of timeline 0 again, which now passes this test.
      if (HasEarlierParallelEnd(item) || !LaterPartnersEnded(item, timeline->GetNumber(), visited)) {
        WaitAtParallelEnd(queue, item);
        break;
      }
    }

    CSynchItem* next = item->NextItem();
    if (!next) {
      // Only the first timeline finishes the host. Its cleared current item is what Pause later
      // reads as played to the end; other timelines keep resting on their last item.
      if (timeline->GetNumber() == 0) {
        QueuePause(queue, item);
        QueueHostDone(queue);
        timeline->SetCurrent(SynchItemPosition());
      }
      break;
    }
    if (!next->IsSkipped(queue, m_skipMask, m_held)) {
      next->SetState(SIS_NOT_BEGUN);
    } else {
      // A skipped item is never activated, so its position is set here by hand, and SIS_ENDED lets
      // the next round pass over it. The pause closes the channel, so the next item that is played
      // gets a new play command with its own offset.
      QueuePause(queue, item);
      next->SetState(SIS_ENDED);
      next->GetOwner()->SetCurrent(next->GetPosition());
      if (!next->GetParallelStarts().empty()) branchesAfterWalk.push_back(next);
    }
    item = next;
  }
  // After passing over A and then B, the branches of B start before those of A, the order in which
  // nested calls would return.
  for (auto it = branchesAfterWalk.rbegin(); it != branchesAfterWalk.rend(); ++it) StartParallelBranches(queue, *it);
  return 0;
}

void CSynchHost::WaitAtParallelEnd(CSynchQueue* queue, CSynchItem* item) {
  // With a waiting custom item or a pause that holds, the item keeps the state it has instead of
  // becoming SIS_WAITING.
  if (!item->HasWaitingCustom() && !(item->HasPause() && PauseAfterHolds())) item->SetState(SIS_WAITING);
  CSynchItem* next = item->NextItem();
  std::vector<CSynchItem*> visited;
  // The channel may run on only if the next item exists, is not skipped, follows without a gap and
  // no earlier partner is still busy. The times are compared exactly: an end at 12.5 and a next
  // start at 12.5 let it play on, any difference pauses it.
  if (!next || next->IsSkipped(nullptr, m_skipMask, m_held) ||
      !EarlierPartnersEnded(item, item->TimelineNumber(), visited) ||
      item->GetStartTime() + item->GetDuration() != next->GetStartTime())
    QueuePause(queue, item);
  EndParallelPartners(queue, item);
}

// Plays the branches at once, each through its own PlayItem. A skipped partner is marked ended and
// made current here, because PlayItem will walk past it without activating it.
int CSynchHost::StartParallelBranches(CSynchQueue* queue, CSynchItem* item) {
  if (!item || !item->GetOwner()) return 1;
  ForLaterStarts(item, [&](CSynchItem* partner) {
    if (!partner->IsSkipped(queue, m_skipMask, m_held)) {
      partner->SetState(SIS_NOT_BEGUN);
    } else {
      partner->SetState(SIS_ENDED);
      partner->GetOwner()->SetCurrent(partner->GetPosition());
    }
    PlayItem(queue, partner);
  });
  return 0;
}

int CSynchHost::EndParallelPartners(CSynchQueue* queue, CSynchItem* item) {
  if (!item || !item->GetOwner()) return 1;
  for (CSynchItem* partner : item->GetParallelEnds()) {
    if (!partner || !partner->GetOwner() || partner->TimelineNumber() >= item->TimelineNumber()) continue;
    // A partner still playing is left alone and will find this item finished when it arrives
    // itself. Both items are set to SIS_ENDED first, so that PlayItem does not stop on the partner
    // again and its check of the later partners succeeds.
    if (partner->GetOwner()->GetCurrent().IsNone() || partner->GetState() == SIS_WAITING) {
      partner->SetState(SIS_ENDED);
      item->SetState(SIS_ENDED);
      PlayItem(queue, partner);
    }
  }
  return 0;
}

// True means that the item's timeline gives way at the end of the par. WalkToTime ends its walk on
// the same test.
bool CSynchHost::HasEarlierParallelEnd(const CSynchItem* item) const {
  if (!item) return false;
  return std::any_of(item->GetParallelEnds().begin(), item->GetParallelEnds().end(), [item](const CSynchItem* p) {
    return p && p->GetOwner() && p->TimelineNumber() < item->TimelineNumber();
  });
}

// Follows partners of partners, judging those on timelines before the given number by state alone.
// The visited list ends the recursion where partners name each other.
bool CSynchHost::EarlierPartnersEnded(CSynchItem* item, int number, std::vector<CSynchItem*>& visited) const {
  if (!item || !item->GetOwner()) return true;
  const int state = item->GetState();
  if (item->TimelineNumber() < number && state != SIS_ENDED && state != SIS_WAITING) return false;
  visited.push_back(item);
  for (CSynchItem* partner : item->GetParallelEnds())
    if (std::find(visited.begin(), visited.end(), partner) == visited.end() &&
        !EarlierPartnersEnded(partner, number, visited))
      return false;
  return true;
}

bool CSynchHost::LaterPartnersEnded(CSynchItem* item, int number, std::vector<CSynchItem*>& visited) const {
  if (!item || !item->GetOwner()) return true;
  if (item->TimelineNumber() > number) {
    const int state = item->GetState();
    const bool ended = state == SIS_ENDED || state == SIS_WAITING;
    // State is not enough here: an item left in SIS_ENDED that its timeline does not currently
    // rest on does not count as having arrived.
    if (item->GetOwner()->GetCurrentItem() != item || !ended) return false;
  }
  visited.push_back(item);
  for (CSynchItem* partner : item->GetParallelEnds())
    if (std::find(visited.begin(), visited.end(), partner) == visited.end() &&
        !LaterPartnersEnded(partner, number, visited))
      return false;
  return true;
}

// Visited timelines are remembered by number, so each is searched once per query, even when
// partners lead back to it.
bool CSynchHost::HasVideoInGroup(CSynchItem* item, std::vector<int>& visitedTimelines) const {
  if (!item || !item->GetOwner()) return false;
  const int number = item->TimelineNumber();
  if (std::find(visitedTimelines.begin(), visitedTimelines.end(), number) != visitedTimelines.end()) return false;
  visitedTimelines.push_back(number);

  CSynchItem* start = item;
  // Goes back to where the group opens, so that the answer is the same from a middle item as from
  // the first one; if no opening is found, the timeline's first item serves.
  if (start->GetParallelStarts().empty() && !start->IsStructureStart()) {
    while (CSynchItem* previous = start->PreviousItem()) {
      start = previous;
      if (!start->GetParallelStarts().empty() || start->IsStructureStart()) break;
    }
  }
  for (CSynchItem* partner : start->GetParallelStarts())
    if (HasVideoInGroup(partner, visitedTimelines)) return true;
  for (CSynchItem* walk = start; walk;) {
    if (walk->CarriesVideo()) return true;
    // The item that closes the par is still tested for video before the walk ends.
    if (!walk->GetParallelEnds().empty()) break;
    CSynchItem* next = walk->NextItem();
    if (!next || next->IsStructureStart()) break;
    walk = next;
  }
  return false;
}

// Goes back along the timeline and, where an item was opened by a par from an earlier timeline,
// continues there and gives that search's result, even if it is null.
CSynchItem* CSynchHost::FindStructureStart(CSynchItem* item) const {
  while (item) {
    if (item->IsStructureStart()) return item;
    for (CSynchItem* partner : item->GetParallelStarts())
      if (partner && partner->GetOwner() && partner->TimelineNumber() < item->TimelineNumber())
        return FindStructureStart(partner);
    item = item->PreviousItem();
  }
  return nullptr;
}

// The item must be non-null and have an owner. On a timeline with no current item only the
// position is set and nothing is queued; otherwise the old item is ended before the new one
// starts, so that the queue can pair the two.
void CSynchHost::MakeCurrentQueued(CSynchQueue* queue, CSynchItem* item) {
  CSynchItemLists* timeline = item->GetOwner();
  if (timeline->GetCurrent() == item->GetPosition()) return;
  CSynchItem* current = timeline->GetCurrentItem();
  if (current) DeactivateItem(queue, current);
  timeline->SetCurrent(item->GetPosition());
  if (current) ActivateItem(queue, item);
}

int CSynchHost::ActivateAtTime(CSynchQueue* queue, CSynchItem* item, double time) {
  if (!item || !item->GetOwner()) return 1;
  auto [found, holds] =
      WalkToTime(*this, item, time, [&](CSynchItem* partner) { ActivateAtTime(queue, partner, time); });
  // Nothing on this timeline covers the time, so its position stays as it was; branches passed on
  // the way have already been handled.
  if (!found) return 0;
  MakeCurrentQueued(queue, found);
  if (holds)
    found->SetStartOffset(time - found->GetStartTime());
  else
    found->SetState(SIS_ENDED);
  return 0;
}

// Puts the item and its later branches back to their beginning. Only items whose timeline had to
// move are added to listed, branches before the item that opens them; the caller activates them.
int CSynchHost::RewindItem(CSynchQueue* queue, CSynchItem* item, std::vector<CSynchItem*>& listed) {
  if (!item || !item->GetOwner()) return 1;
  ForLaterStarts(item, [&](CSynchItem* partner) { RewindItem(queue, partner, listed); });
  CSynchItemLists* timeline = item->GetOwner();
  if (!(timeline->GetCurrent() == item->GetPosition())) {
    if (CSynchItem* current = timeline->GetCurrentItem()) DeactivateItem(queue, current);
    timeline->SetCurrent(item->GetPosition());
    listed.push_back(item);
  }
  item->SetStartOffset(0);
  if (item->GetState() != SIS_PLAYING) item->SetState(SIS_NOT_BEGUN);
  return 0;
}

// One failure does not stop the loop; it only makes the result 1.
int CSynchHost::ActivateCurrent(CSynchQueue* queue) {
  int result = 0;
  for (auto& timeline : m_timelines) {
    CSynchItem* current = timeline->GetCurrentItem();
    if (current && current->GetState() == SIS_NOT_BEGUN && ActivateItem(queue, current) != 0) result = 1;
  }
  return result;
}

int CSynchHost::Pause(CSynchQueue* queue) {
  // A host played to its end (no current item left on its first timeline) keeps no
  // resume point: rewinding the items its other timelines still rest on would start
  // its last phrase again when the next host begins.
  const bool ended = !m_timelines.empty() && !m_timelines.front()->GetCurrentItem();
  CSynchItem* kept = nullptr;
  for (auto& timeline : m_timelines) {
    CSynchItem* current = timeline->GetCurrentItem();
    if (!current) continue;
    // Keeps the current item that starts last and clears the others; on a tie the earlier timeline
    // wins. With starts at 10.0, 12.5 and 12.5, the second timeline keeps its item.
    if (!kept) {
      kept = current;
    } else if (current->GetStartTime() > kept->GetStartTime()) {
      kept->GetOwner()->SetCurrent(SynchItemPosition());
      kept = current;
    } else {
      timeline->SetCurrent(SynchItemPosition());
    }
  }
  if (kept && !ended) {
    const double time = kept->GetStartTime();
    if (CSynchItem* start = FindStructureStart(kept)) {
      // In structure mode without video the phrase will start again from its beginning. Otherwise
      // the timelines are set to the kept item's start time, so parallel items that began earlier
      // resume part way through.
      if (IsStructureMode() && !GroupHasVideo(start)) {
        std::vector<CSynchItem*> listed;
        RewindItem(queue, start, listed);
        for (CSynchItem* each : listed) ActivateItem(queue, each);
      } else {
        ActivateAtTime(queue, start, time);
      }
    }
  }
  for (auto& timeline : m_timelines)
    if (CSynchItem* current = timeline->GetCurrentItem()) QueuePause(queue, current);
  return 0;
}

// A position is cleared only after its item was ended, since DeactivateItem needs the item. With a
// null queue the positions stay and the result is 1.
int CSynchHost::Stop(CSynchQueue* queue) {
  int result = 0;
  for (auto& timeline : m_timelines) {
    CSynchItem* current = timeline->GetCurrentItem();
    if (!current) continue;
    if (DeactivateItem(queue, current) == 0)
      timeline->SetCurrent(SynchItemPosition());
    else
      result = 1;
  }
  return result;
}

int CSynchHost::Resume(CSynchQueue* queue) {
  if (!queue) return 0;
  for (auto& timeline : m_timelines)
    if (CSynchItem* current = timeline->GetCurrentItem()) PlayItem(queue, current);
  // Comes after the walks because PlayItem reads m_held to decide what is skipped; only then are
  // entries dropped that the new current items no longer gather.
  UpdateHeld(true);
  return 0;
}

// Duplicates are kept on purpose of the count: UpdateHeld matches one gathered entry to one held
// entry.
void CSynchHost::GatherHeld(CSynchItem* item, std::vector<CSynchInfoItem*>& gathered) const {
  if (m_moveFlag)
    for (CSynchInfoItem* info : item->GetInfoItems())
      if (info && info->GetLinkedItem()) gathered.push_back(info->GetLinkedItem());
  std::vector<CSynchInfoItem*> selected;
  item->SelectBySkipMask(m_skipMask, selected);
  gathered.insert(gathered.end(), selected.begin(), selected.end());
}

// Without prune the list is rebuilt from the current items. With prune it can only shrink: entries
// no longer gathered go, and newly gathered ones are not added.
int CSynchHost::UpdateHeld(bool prune) {
  if (!prune) {
    m_held.clear();
    for (auto& timeline : m_timelines) {
      CSynchItem* current = timeline->GetCurrentItem();
      if (!current) continue;
      if (m_moveFlag)
        for (CSynchInfoItem* info : current->GetInfoItems())
          if (info && info->GetLinkedItem()) m_held.push_back(info->GetLinkedItem());
      std::vector<CSynchInfoItem*> selected;
      current->SelectBySkipMask(m_skipMask, selected);
      for (CSynchInfoItem* info : selected)
        if (std::find(m_held.begin(), m_held.end(), info) == m_held.end()) m_held.push_back(info);
    }
    return 0;
  }
  std::vector<CSynchInfoItem*> snapshot = m_held;
  std::vector<bool> marked(snapshot.size(), false);
  for (auto& timeline : m_timelines) {
    CSynchItem* current = timeline->GetCurrentItem();
    if (!current) continue;
    std::vector<CSynchInfoItem*> gathered;
    GatherHeld(current, gathered);
    for (CSynchInfoItem* info : gathered) {
      // Each gathered item marks one unmarked copy. If A, A and B are held and A is gathered once,
      // one A and B are removed and one A remains.
      for (size_t i = 0; i < snapshot.size(); ++i) {
        if (!marked[i] && snapshot[i] == info) {
          marked[i] = true;
          break;
        }
      }
    }
  }
  for (size_t i = 0; i < snapshot.size(); ++i) {
    if (marked[i]) continue;
    auto it = std::find(m_held.begin(), m_held.end(), snapshot[i]);
    if (it != m_held.end()) m_held.erase(it);
  }
  return 0;
}
