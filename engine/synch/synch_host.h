#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/synch/bit_field.h"
#include "engine/synch/synch_item_lists.h"
#include "engine/synch/synch_queue.h"
#include "engine/synch/synch_src_index.h"

class CSynchManager;

using SynchTimelineList = std::list<std::unique_ptr<CSynchItemLists>>;
using SynchChannelList = std::list<std::unique_ptr<CSynchInfoItemLists>>;

// One navigable unit of a book (a SMIL file or a chunk of text): its timelines and
// channels, and the playback state inside it. Playback turns items into queue entries;
// moves reposition the timelines. Both fill the queue they are given.
class CSynchHost {
 public:
  CSynchHost() = default;
  // Takes the settings of the other host only: the manager copies a freshly made
  // host into its list, and contents are never copied.
  CSynchHost(const CSynchHost& other);
  CSynchHost& operator=(const CSynchHost&) = delete;
  virtual ~CSynchHost();

  int SetId(int id);
  int GetId() const { return m_id; }
  int SetPlayMode(int mode);
  int GetPlayMode() const { return m_playMode; }
  int SetFlag(bool flag);
  bool GetFlag() const { return m_flag; }
  int SetManager(CSynchManager* manager);
  CSynchManager* GetManager() const { return m_manager; }
  int SetSkipMask(CBitField mask);
  CBitField GetSkipMask() const { return m_skipMask; }
  double GetCurrentTime() const { return m_currentTime; }
  bool GetMoveFlag() const { return m_moveFlag; }
  const std::vector<CSynchInfoItem*>& GetHeldItems() const { return m_held; }
  SynchTimelineList& GetTimelines() { return m_timelines; }
  const SynchTimelineList& GetTimelines() const { return m_timelines; }
  SynchChannelList& GetChannels() { return m_channels; }
  const SynchChannelList& GetChannels() const { return m_channels; }

  CSynchItem* NewSynchItem(int timelineKey);
  CSynchInfoItem* NewInfoItem(int channelKey, int typeId);
  double GetTotalTime() const;
  CSynchItem* GetCurrentItemOfKey(int timelineKey) const;
  // The name some callers know it by.
  CSynchItem* GetFirstItemOfKey(int timelineKey) const { return GetCurrentItemOfKey(timelineKey); }
  // className: the info item's GetClassName(), or null for any class.
  // The index behind it is made at the first lookup after the host gained items, so the
  // items' src must be set before they are looked for; a caller that changes the src or
  // the info items of a made item calls SrcIndexChanged.
  CSynchInfoItem* FindInfoItemBySrc(const std::wstring& lowerSrc, const char* className) const;
  CSynchInfoItem* FindInfoItemBySrc(const SynchSrcKey& key, const char* className) const;
  void SrcIndexChanged();
  const CSynchSrcIndex& GetSrcIndex() const;
  // Whether one of the host's channels owns the info item.
  bool OwnsInfoItem(const CSynchInfoItem* item) const;

  // Playback.
  int ActivateItem(CSynchQueue* queue, CSynchItem* item);
  int DeactivateItem(CSynchQueue* queue, CSynchItem* item);
  int ActivateAtTime(CSynchQueue* queue, CSynchItem* item, double time);
  int RewindItem(CSynchQueue* queue, CSynchItem* item, std::vector<CSynchItem*>& listed);
  int ActivateCurrent(CSynchQueue* queue);
  int PlayItem(CSynchQueue* queue, CSynchItem* item);
  int StartParallelBranches(CSynchQueue* queue, CSynchItem* item);
  int EndParallelPartners(CSynchQueue* queue, CSynchItem* item);
  void QueuePlay(CSynchQueue* queue, CSynchItem* item);
  int QueuePause(CSynchQueue* queue, CSynchItem* item);
  int QueueHostDone(CSynchQueue* queue);
  int Pause(CSynchQueue* queue);
  int Stop(CSynchQueue* queue);
  int Resume(CSynchQueue* queue);
  int UpdateHeld(bool prune);

  SynchQueuePosition FindInQueue(CSynchQueue* queue, CSynchInfoItem* item) const;
  bool IsInfoItemActive(const CSynchInfoItem* item) const;
  bool HasEarlierParallelEnd(const CSynchItem* item) const;
  bool EarlierPartnersEnded(CSynchItem* item, int number, std::vector<CSynchItem*>& visited) const;
  bool LaterPartnersEnded(CSynchItem* item, int number, std::vector<CSynchItem*>& visited) const;
  bool HasVideoInGroup(CSynchItem* item, std::vector<int>& visitedTimelines) const;
  CSynchItem* FindStructureStart(CSynchItem* item) const;

  // Moves.
  int GoToFirst(CSynchQueue* queue, bool moveFlag);
  int GoToLast(CSynchQueue* queue, bool moveFlag);
  int Next(CSynchQueue* queue, bool moveFlag);
  int Previous(CSynchQueue* queue, bool moveFlag);
  int GoToTime(CSynchQueue* queue, double time, bool moveFlag);
  int GoToSrc(CSynchQueue* queue, const std::wstring& src, bool moveFlag);
  int GoToId(CSynchQueue* queue, const std::wstring& id, bool moveFlag);
  int GoToItemNumber(CSynchQueue* queue, int number, bool moveFlag);
  int Escape(CSynchQueue* queue, bool firstOnly);
  bool CanEscape() const;

  int ResetItem(CSynchItem* item);
  int SeekToTime(CSynchItem* item, double time);
  CSynchItem* FindLastPlayedBefore(CSynchItem* item, CSynchItem* best) const;
  CSynchItem* FindItemAtTime(CSynchItem* item, CSynchItem* best, double time) const;
  SynchItemList::iterator FindItemBySrcInList(CSynchItemLists& timeline, const std::wstring& lowerSrc) const;
  SynchInfoItemList::iterator FindInfoItemBySrcInList(CSynchInfoItemLists& channel, const std::wstring& lowerSrc) const;
  SynchItemList::iterator FindItemByIdInList(CSynchItemLists& timeline, const std::wstring& id) const;
  SynchInfoItemList::iterator FindInfoItemByIdInList(CSynchInfoItemLists& channel, const std::wstring& id) const;
  void CollectUserEscape(CSynchItem* item, std::vector<CSynchInfoItem*>& list) const;
  bool LeftEscapeSet(const std::vector<CSynchInfoItem*>& escapeSet, bool firstOnly) const;

 private:
  bool IsStructureMode() const { return m_playMode != 0 && m_playMode != 1; }
  bool PauseAfterHolds() const;
  bool GroupHasVideo(CSynchItem* item) const;
  void MakeCurrentQueued(CSynchQueue* queue, CSynchItem* item);
  void WaitAtParallelEnd(CSynchQueue* queue, CSynchItem* item);
  int MoveTo(CSynchQueue* queue, CSynchItem* target, double time);
  CSynchItem* FirstTimelineCurrentItem() const;
  CSynchItem* FirstCurrentItem() const;
  CSynchItem* NextStructureStart(CSynchItem* after) const;
  CSynchItem* EarliestNextItem(bool stepOverWaiting) const;
  int GoToGoal(CSynchQueue* queue, CSynchItem* goal);
  void GatherHeld(CSynchItem* item, std::vector<CSynchInfoItem*>& gathered) const;

  SynchTimelineList m_timelines;
  SynchChannelList m_channels;
  int m_id = -1;
  CBitField m_skipMask{0};
  int m_playMode = 0;
  int m_nextNumber = 0;
  double m_currentTime = 0;
  CSynchManager* m_manager = nullptr;
  std::vector<CSynchInfoItem*> m_held;
  bool m_moveFlag = false;
  bool m_flag = false;
  mutable CSynchSrcIndex m_srcIndex;
  mutable bool m_srcIndexValid = false;
};
