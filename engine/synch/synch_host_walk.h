#pragma once

// Small walking helpers shared by the host's playback and moves.

#include <utility>

#include "engine/synch/synch_item.h"

namespace synch_walk {

// Whether an item's span holds a time: its start, or before its end by more than
// rounding noise, so that a time exactly at the end belongs to the next item.
inline bool HoldsTime(const CSynchItem& item, double time) {
  const double start = item.GetStartTime();
  const double end = start + item.GetDuration();
  return time == start || (start <= time && end - time > 1e-10);
}

// The items that a par starts on timelines later than the item's own.
template <class Visit>
void ForLaterStarts(const CSynchItem* item, Visit visit) {
  for (CSynchItem* partner : item->GetParallelStarts())
    if (partner && partner->GetOwner() && partner->TimelineNumber() > item->TimelineNumber()) visit(partner);
}

// Walks from an item along its timeline to the item whose span holds the time, or to
// the one after which the time falls in a gap, visiting the later branches of every
// item passed. Gives the item and whether it holds the time; no item when the walk
// runs out or meets the end of a par on an earlier timeline.
template <class Host, class Visit>
std::pair<CSynchItem*, bool> WalkToTime(const Host& host, CSynchItem* item, double time, Visit visit) {
  while (item) {
    ForLaterStarts(item, visit);
    if (HoldsTime(*item, time)) return {item, true};
    CSynchItem* next = item->NextItem();
    if (!next) break;
    if (time < next->GetStartTime()) return {item, false};
    if (host.HasEarlierParallelEnd(item)) break;
    item = next;
  }
  return {nullptr, false};
}

}  // namespace synch_walk
