/*
 * Declares the step of a timeline, which groups the info items presented together and records
 * their timing, play state and links to other steps. A timeline owns its steps through unique
 * pointers, while a step refers to its info items, parallel steps and owner by plain pointers and
 * frees none of them. Owner and position belong together: the neighbour lookups use both and give
 * null if either is missing.
 */
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/synch/bit_field.h"
#include "engine/synch/list_position.h"

class CSynchItem;
// Declared by name only, because the timeline's header includes this one and including it here
// would be circular.
class CSynchItemLists;
class CSynchInfoItem;
class CSynchQueue;

using SynchItemList = std::list<std::unique_ptr<CSynchItem>>;
using SynchItemPosition = CListPosition<std::unique_ptr<CSynchItem>>;

// Play states of a synchronisation item.
enum SynchItemState {
  SIS_NOT_BEGUN = 0,
  SIS_PLAYING = 1,
  SIS_ENDED = 2,
  SIS_WAITING = 3,
};

// One step of a timeline with the info items presented together during it.
class CSynchItem {
 public:
  CSynchItem() = default;
  // A copy would carry the owner and list position of the original without being in that list, so
  // copying is ruled out.
  CSynchItem(const CSynchItem&) = delete;
  CSynchItem& operator=(const CSynchItem&) = delete;
  virtual ~CSynchItem() = default;

  int SetOwner(CSynchItemLists* owner);
  CSynchItemLists* GetOwner() const { return m_owner; }
  int SetPosition(SynchItemPosition position);
  SynchItemPosition GetPosition() const { return m_position; }
  std::vector<CSynchInfoItem*>& GetInfoItems() { return m_infoItems; }
  const std::vector<CSynchInfoItem*>& GetInfoItems() const { return m_infoItems; }
  std::vector<CSynchItem*>& GetParallelStarts() { return m_parallelStarts; }
  const std::vector<CSynchItem*>& GetParallelStarts() const { return m_parallelStarts; }
  std::vector<CSynchItem*>& GetParallelEnds() { return m_parallelEnds; }
  const std::vector<CSynchItem*>& GetParallelEnds() const { return m_parallelEnds; }
  int SetStartOffset(double seconds);
  double GetStartOffset() const { return m_startOffset; }
  int SetStartTime(double seconds);
  double GetStartTime() const { return m_startTime; }
  int SetState(int state);
  int GetState() const { return m_state; }
  int SetStructureStart(bool structureStart);
  bool IsStructureStart() const { return m_structureStart; }
  std::string GetIdText() const { return m_idText; }
  int SetNumber(int number);
  int GetNumber() const { return m_number; }
  int SetPauseAfter(bool pauseAfter);
  bool GetPauseAfter() const { return m_pauseAfter; }

  double GetDuration() const;
  bool HasPause() const;
  bool HasWaitingCustom() const;
  bool IsStopItem(int playMode, bool groupHasVideo) const;
  int SelectBySkipMask(CBitField skipMask, std::vector<CSynchInfoItem*>& list) const;
  bool IsSkipped(CSynchQueue* queue, CBitField skipMask, const std::vector<CSynchInfoItem*>& held) const;

  // Neighbours in the owning timeline; null at either end or without a timeline.
  CSynchItem* NextItem() const;
  CSynchItem* PreviousItem() const;
  // The timeline's creation number, or -1 without a timeline.
  int TimelineNumber() const;
  bool CarriesVideo() const;

 private:
  CSynchItemLists* m_owner = nullptr;
  // A list position stays valid while other steps are added or removed, but not once this step's
  // own node is erased.
  SynchItemPosition m_position;
  // Borrowed pointers: whoever destroys an info item must also take it out of here, as the scans
  // dereference what they find.
  std::vector<CSynchInfoItem*> m_infoItems;
  std::vector<CSynchItem*> m_parallelStarts;
  std::vector<CSynchItem*> m_parallelEnds;
  double m_startOffset = 0;
  double m_startTime = 0;
  int m_state = SIS_NOT_BEGUN;
  bool m_structureStart = false;
  std::string m_idText;
  int m_number = 0;
  // Lets a pause info item count as a reason to stop in IsStopItem, as long as the step is not
  // already playing.
  bool m_pauseAfter = false;
};

// Whether an info item belongs to a structure that the mask skips.
bool MeetsSkipMask(const CSynchInfoItem& item, const CBitField& skipMask);
