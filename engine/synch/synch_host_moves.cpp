/*
 * Moves a host's position. A move picks a goal item, mostly goes back from it to its structure
 * start with FindStructureStart, and hands that to MoveTo, which stops playback, repositions the
 * timelines and activates again. Play modes other than 0 and 1 step between structure starts and
 * ignore times, while modes 0 and 1 seek to a time. A move that finds no target returns 1 and
 * leaves the timelines where they are.
 */
#include <algorithm>
#include <cwctype>
#include <optional>

#include "engine/synch/synch_host.h"
#include "engine/synch/synch_host_walk.h"
#include "engine/synch/synch_info_item_types.h"

namespace {

// Upper bound of a start time when looking for the earliest next item.
constexpr double kNoStartTime = 4294967295.0;

std::wstring Lowered(const std::wstring& text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return lower;
}

bool Waits(const CSynchItem* item) { return item->HasWaitingCustom() || item->HasPause(); }

// The item a search leads to: the first timeline item found, else the carrier of the
// first info item found in a channel.
template <class InTimeline, class InChannel>
CSynchItem* FindGoal(SynchTimelineList& timelines, SynchChannelList& channels, InTimeline inTimeline,
                     InChannel inChannel) {
  for (auto& timeline : timelines) {
    auto found = inTimeline(*timeline);
    if (found != timeline->GetItems().end()) return found->get();
  }
  for (auto& channel : channels) {
    auto found = inChannel(*channel);
    if (found != channel->GetItems().end()) return (*found)->GetSynchItem();
  }
  return nullptr;
}

}  // namespace

using synch_walk::ForLaterStarts;
using synch_walk::WalkToTime;

// A nonzero result from any step ends the move there, so nothing is activated after a failed
// positioning. Structure mode ignores time, which is why Next, Previous and Escape pass 0 in it.
int CSynchHost::MoveTo(CSynchQueue* queue, CSynchItem* target, double time) {
  int result = Stop(queue);
  if (result != 0) return result;
  result = IsStructureMode() ? ResetItem(target) : SeekToTime(target, time);
  if (result != 0) return result;
  return ActivateCurrent(queue);
}

int CSynchHost::ResetItem(CSynchItem* item) {
  if (!item || !item->GetOwner()) return 1;
  ForLaterStarts(item, [this](CSynchItem* partner) { ResetItem(partner); });
  item->GetOwner()->SetCurrent(item->GetPosition());
  item->SetStartOffset(0);
  // An item still playing keeps that state; any other is made ready to start from offset 0.
  if (item->GetState() != SIS_PLAYING) item->SetState(SIS_NOT_BEGUN);
  return 0;
}

int CSynchHost::SeekToTime(CSynchItem* item, double time) {
  if (!item || !item->GetOwner()) return 1;
  auto [found, holds] = WalkToTime(*this, item, time, [&](CSynchItem* partner) { SeekToTime(partner, time); });
  // Finding no item for this time is not an error; the current item then stays as it was.
  if (!found) return 0;
  found->GetOwner()->SetCurrent(found->GetPosition());
  if (holds) {
    // The offset counts from the item's start: time 12.5 in an item starting at 10 gives 2.5.
    found->SetStartOffset(time - found->GetStartTime());
    found->SetState(SIS_NOT_BEGUN);
  } else {
    found->SetState(SIS_ENDED);
  }
  return 0;
}

// best is passed through the recursion, so one winner comes out of all branches. Any finished item
// fills an empty best, but only a later-starting one that does not wait replaces it. At current
// time 10, plain items of one structure starting at 0, 4 and 9 with durations 4, 5 and 3 give the
// second, which ended at 9.
CSynchItem* CSynchHost::FindLastPlayedBefore(CSynchItem* item, CSynchItem* best) const {
  while (item) {
    ForLaterStarts(item, [&](CSynchItem* partner) { best = FindLastPlayedBefore(partner, best); });
    if (m_currentTime >= item->GetStartTime() + item->GetDuration()) {
      if (!best)
        best = item;
      else if (item->GetStartTime() > best->GetStartTime() && !Waits(item))
        best = item;
    }
    CSynchItem* next = item->NextItem();
    if (!next || HasEarlierParallelEnd(item) || next->IsStructureStart() || !(next->GetStartTime() < m_currentTime))
      break;
    item = next;
  }
  return best;
}

CSynchItem* CSynchHost::FindItemAtTime(CSynchItem* item, CSynchItem* best, double time) const {
  while (item) {
    ForLaterStarts(item, [&](CSynchItem* partner) { best = FindItemAtTime(partner, best, time); });
    const double start = item->GetStartTime();
    // Ends are exclusive, and the latest start wins: at time 5, a partner from 4 to 6 is preferred
    // to an item from 0 to 8.
    if (start <= time && time < start + item->GetDuration()) {
      if (!best || start > best->GetStartTime()) best = item;
    }
    CSynchItem* next = item->NextItem();
    if (!next || HasEarlierParallelEnd(item) || next->IsStructureStart() || !(time > next->GetStartTime())) break;
    item = next;
  }
  return best;
}

CSynchItem* CSynchHost::FirstTimelineCurrentItem() const {
  return m_timelines.empty() ? nullptr : m_timelines.front()->GetCurrentItem();
}

// Unlike FirstTimelineCurrentItem, this passes over timelines that have no current item.
CSynchItem* CSynchHost::FirstCurrentItem() const {
  for (const auto& timeline : m_timelines)
    if (CSynchItem* current = timeline->GetCurrentItem()) return current;
  return nullptr;
}

CSynchItem* CSynchHost::NextStructureStart(CSynchItem* after) const {
  for (CSynchItem* item = after ? after->NextItem() : nullptr; item; item = item->NextItem())
    if (item->IsStructureStart()) return item;
  return nullptr;
}

// Compares the items that follow the current ones and takes the smallest start; with 12, 9 and 9
// the second timeline wins, since a tie does not replace the best.
CSynchItem* CSynchHost::EarliestNextItem(bool stepOverWaiting) const {
  CSynchItem* best = nullptr;
  double bound = kNoStartTime;
  for (const auto& timeline : m_timelines) {
    CSynchItem* current = timeline->GetCurrentItem();
    if (!current || HasEarlierParallelEnd(current)) continue;
    CSynchItem* next = current->NextItem();
    if (!next) continue;
    if (stepOverWaiting && Waits(next)) {
      // Waiting items are skipped up to the first that does not wait. If the items run out or an
      // earlier parallel end comes first, next stays null and the timeline drops out.
      CSynchItem* look = next;
      next = nullptr;
      while (!HasEarlierParallelEnd(look) && look->NextItem()) {
        look = look->NextItem();
        if (!Waits(look)) {
          next = look;
          break;
        }
      }
      if (!next) continue;
    }
    if (next->GetStartTime() < bound) {
      bound = next->GetStartTime();
      best = next;
    }
  }
  return best;
}

int CSynchHost::GoToFirst(CSynchQueue* queue, bool moveFlag) {
  m_moveFlag = moveFlag;
  if (m_timelines.empty() || m_timelines.front()->GetItems().empty()) return 1;
  CSynchItem* target = FindStructureStart(m_timelines.front()->GetItems().front().get());
  if (!target) return 1;
  target->SetStartOffset(0);
  return MoveTo(queue, target, 0);
}

int CSynchHost::GoToLast(CSynchQueue* queue, bool moveFlag) {
  m_moveFlag = moveFlag;
  if (m_timelines.empty() || m_timelines.front()->GetItems().empty()) return 1;
  CSynchItem* last = m_timelines.front()->GetItems().back().get();
  // Structure mode takes the end of the first timeline; otherwise the latest start among the last
  // items counts, the earlier timeline winning a tie.
  if (!IsStructureMode()) {
    for (const auto& timeline : m_timelines) {
      if (timeline->GetItems().empty()) continue;
      CSynchItem* candidate = timeline->GetItems().back().get();
      if (candidate && (!last || candidate->GetStartTime() > last->GetStartTime())) last = candidate;
    }
  }
  if (!last) return 1;
  // The last item is mostly the pause that closes the last phrase: positioned there,
  // resuming would play only the end of the host. The user lands on the last phrase.
  CSynchItem* target = FindStructureStart(last);
  if (!target) target = last;
  return MoveTo(queue, target, target->GetStartTime());
}

int CSynchHost::Next(CSynchQueue* queue, bool moveFlag) {
  m_moveFlag = moveFlag;
  if (IsStructureMode()) {
    CSynchItem* current = FirstCurrentItem();
    CSynchItem* target = NextStructureStart(FindStructureStart(current));
    if (!target) return 1;
    return MoveTo(queue, target, 0);
  }
  CSynchItem* next = EarliestNextItem(true);
  if (!next) return 1;
  CSynchItem* target = FindStructureStart(next);
  if (!target) return 1;
  // The time is that of next, not of its structure start: a structure from 10 whose next item
  // starts at 14 is entered at 14.
  double time = next->GetStartTime();
  // A phrase read as many clips is one step: a next clip of the same phrase leads on
  // to the phrase after it.
  CSynchItem* phrase = FindStructureStart(FirstCurrentItem());
  if (target == phrase) {
    target = NextStructureStart(phrase);
    if (!target) return 1;
    time = target->GetStartTime();
  }
  return MoveTo(queue, target, time);
}

int CSynchHost::Previous(CSynchQueue* queue, bool moveFlag) {
  m_moveFlag = moveFlag;
  CSynchItem* current = FirstCurrentItem();
  CSynchItem* start = FindStructureStart(current);
  if (!start || !start->GetOwner()) return 1;
  if (IsStructureMode()) {
    CSynchItem* before = start->PreviousItem();
    if (!before) return 1;
    CSynchItem* target = nullptr;
    // The first item of the timeline is accepted even if it starts no structure; otherwise only a
    // structure start will do.
    if (!before->PreviousItem()) {
      target = before;
    } else {
      for (CSynchItem* walk = before; walk && !target; walk = walk->PreviousItem())
        if (walk->IsStructureStart()) target = walk;
    }
    if (!target) return 1;
    return MoveTo(queue, target, 0);
  }
  // Standing exactly at the start asks for the phrase before. With phrases at 0, 5 and 9, current
  // time 7 leads to 5, and so does current time 9.
  if (start->GetStartTime() == m_currentTime) {
    CSynchItem* earlier = nullptr;
    // The loop never tests the timeline's first item; the fallback below takes the first item of
    // the first timeline, unless start is already that item.
    for (CSynchItem* walk = start->PreviousItem(); walk && walk->PreviousItem() && !earlier;
         walk = walk->PreviousItem())
      if (walk->IsStructureStart()) earlier = walk;
    if (!earlier) {
      CSynchItem* first =
          m_timelines.front()->GetItems().empty() ? nullptr : m_timelines.front()->GetItems().front().get();
      if (!first || first == start) return 1;
      earlier = first;
    }
    start = earlier;
  }
  // Back by phrase, as forward: from inside a phrase to its start, from its start to
  // the start of the phrase before, however many clips either holds.
  return MoveTo(queue, start, start->GetStartTime());
}

int CSynchHost::GoToTime(CSynchQueue* queue, double time, bool moveFlag) {
  m_moveFlag = moveFlag;
  if (m_timelines.empty()) return 1;
  CSynchItem* target = nullptr;
  for (const auto& owned : m_timelines.front()->GetItems()) {
    CSynchItem* item = owned.get();
    if (!item || !item->GetOwner()) continue;
    const double start = item->GetStartTime();
    CSynchItem* next = item->NextItem();
    // A time inside an item picks it, and a time in a gap picks the item before the gap: with
    // items from 0 to 4 and 6 to 9, time 5 picks the first. Partners are searched only at the last
    // item, and a time past everything ends in 1.
    if (start <= time && time < start + item->GetDuration()) {
      target = FindStructureStart(item);
    } else if (next) {
      if (time < next->GetStartTime()) target = FindStructureStart(item);
    } else if (CSynchItem* found = FindItemAtTime(item, nullptr, time)) {
      target = FindStructureStart(found);
    }
    if (target) break;
  }
  if (!target) return 1;
  return MoveTo(queue, target, time);
}

int CSynchHost::GoToGoal(CSynchQueue* queue, CSynchItem* goal) {
  CSynchItem* target = FindStructureStart(goal);
  if (!target) return 1;
  // The time is the goal's own start, so a seek aims at the goal itself, while structure mode
  // restarts the structure around it.
  return MoveTo(queue, target, goal->GetStartTime());
}

int CSynchHost::GoToSrc(CSynchQueue* queue, const std::wstring& src, bool moveFlag) {
  m_moveFlag = moveFlag;
  // Folded once here, since the searches fold only the items' side.
  const std::wstring lower = Lowered(src);
  return GoToGoal(queue, FindGoal(
                             m_timelines, m_channels,
                             [&](CSynchItemLists& timeline) { return FindItemBySrcInList(timeline, lower); },
                             [&](CSynchInfoItemLists& channel) { return FindInfoItemBySrcInList(channel, lower); }));
}

int CSynchHost::GoToId(CSynchQueue* queue, const std::wstring& id, bool moveFlag) {
  m_moveFlag = moveFlag;
  return GoToGoal(
      queue, FindGoal(
                 m_timelines, m_channels, [&](CSynchItemLists& timeline) { return FindItemByIdInList(timeline, id); },
                 [&](CSynchInfoItemLists& channel) { return FindInfoItemByIdInList(channel, id); }));
}

int CSynchHost::GoToItemNumber(CSynchQueue* queue, int number, bool moveFlag) {
  m_moveFlag = moveFlag;
  for (auto& timeline : m_timelines)
    for (auto& item : timeline->GetItems())
      if (item && item->GetNumber() == number) return GoToGoal(queue, item.get());
  return 1;
}

void CSynchHost::CollectUserEscape(CSynchItem* item, std::vector<CSynchInfoItem*>& list) const {
  if (!item) return;
  for (CSynchInfoItem* info : item->GetInfoItems())
    if (info && info->IsUserEscape() && std::find(list.begin(), list.end(), info) == list.end()) list.push_back(info);
  CSynchItem* linked = item;
  // The next linked item, which may be item itself, leads to the partners. If it has only parallel
  // ends, no partner is followed.
  while (linked && linked->GetParallelStarts().empty() && linked->GetParallelEnds().empty())
    linked = linked->NextItem();
  if (!linked) return;
  for (CSynchItem* partner : linked->GetParallelStarts()) {
    // Only partners on higher-numbered timelines are followed, so the recursion cannot return to a
    // timeline it came from.
    if (!partner || partner->GetPosition().IsNone() || !partner->GetOwner() ||
        partner->TimelineNumber() <= item->TimelineNumber())
      continue;
    // Only the current item of the partner's timeline contributes; the walk gives up if an earlier
    // parallel end comes first.
    for (CSynchItem* walk = partner; walk; walk = walk->NextItem()) {
      if (walk->GetOwner()->GetCurrentItem() == walk) {
        CollectUserEscape(walk, list);
        break;
      }
      if (HasEarlierParallelEnd(walk)) break;
    }
  }
}

bool CSynchHost::CanEscape() const {
  CSynchItem* current = FirstTimelineCurrentItem();
  if (!current) return false;
  std::vector<CSynchInfoItem*> collected;
  CollectUserEscape(current, collected);
  return !collected.empty();
}

bool CSynchHost::LeftEscapeSet(const std::vector<CSynchInfoItem*>& escapeSet, bool firstOnly) const {
  CSynchItem* current = FirstTimelineCurrentItem();
  if (!current) return false;
  std::vector<CSynchInfoItem*> now;
  CollectUserEscape(current, now);
  bool foundBefore = false;
  // The first item of the old set that is gone decides. With A and B before, losing B alone counts
  // as left, but not under firstOnly, where A has to go.
  for (CSynchInfoItem* info : escapeSet) {
    if (std::find(now.begin(), now.end(), info) != now.end()) {
      foundBefore = true;
      continue;
    }
    return !(firstOnly && foundBefore);
  }
  return false;
}

int CSynchHost::Escape(CSynchQueue* queue, bool firstOnly) {
  CSynchItem* current = FirstTimelineCurrentItem();
  if (!current) return 0;
  std::vector<CSynchInfoItem*> escapeSet;
  CollectUserEscape(current, escapeSet);
  if (escapeSet.empty()) return 0;

  CSynchItem* previousTarget = nullptr;
  CSynchItem* previousChoice = nullptr;
  std::optional<double> previousStart;
  int result = 0;
  // Each round is a full move, because LeftEscapeSet judges by the current items that the move
  // leaves behind.
  do {
    CSynchItem* target = nullptr;
    double time = 0;
    if (IsStructureMode()) {
      target = NextStructureStart(FindStructureStart(FirstCurrentItem()));
      if (!target || target == previousTarget) return 1;
      previousTarget = target;
    } else {
      // Waiting items count here, whereas Next steps over them.
      CSynchItem* choice = EarliestNextItem(false);
      // A repeated choice or start time means no progress and ends the loop. The empty
      // previousStart equals no time, so it cannot stop the first round.
      if (!choice || choice == previousChoice || choice->GetStartTime() == previousStart) return 1;
      previousChoice = choice;
      time = choice->GetStartTime();
      previousStart = time;
      target = FindStructureStart(choice);
      if (!target) return 1;
    }
    result = MoveTo(queue, target, time);
  } while (result == 0 && !LeftEscapeSet(escapeSet, firstOnly));
  return result;
}
