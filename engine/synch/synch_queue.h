#pragma once

#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

#include "engine/synch/command_info_item.h"
#include "engine/synch/list_position.h"

// Entry kinds of the playback queue.
enum SynchQueueKind {
  SQK_COMMAND = -1,
  SQK_START = 1,
  SQK_STOP = 2,
  SQK_START_REPLACING = 3,
  SQK_STOP_REPLACED = 4,
  SQK_SKIPPED = 5,
};

using SynchQueueEntry = std::pair<CSynchInfoItem*, int>;
using SynchQueueEntries = std::list<SynchQueueEntry>;
using SynchQueuePosition = CListPosition<SynchQueueEntry>;

// The work the synchronisation model hands to playback. The queue owns its command
// items: those still queued, and the one popped last (the current command), which
// stays alive until the next pop so that the conductor may still read it.
class CSynchQueue {
 public:
  CSynchQueue() = default;
  CSynchQueue(const CSynchQueue&) = delete;
  CSynchQueue& operator=(const CSynchQueue&) = delete;
  virtual ~CSynchQueue();

  SynchQueueEntries& GetItems() { return m_entries; }
  const SynchQueueEntries& GetItems() const { return m_entries; }
  bool IsEmpty() const { return m_entries.empty(); }

  CCommandInfoItem* NewCommand();
  int PopFront();
  int Append(const CSynchQueue& other, int front);
  int Clear();
  CCommandInfoItem* GetCurrentCommand() const { return m_currentCommand.get(); }

  // Whether an entry holds the info item with the kind.
  bool Contains(const CSynchInfoItem* item, int kind) const;

 private:
  SynchQueueEntries m_entries;
  std::unique_ptr<CCommandInfoItem> m_currentCommand;
  // Owner of every queued command item. Entries only point at them, so an entry that
  // a caller erases from the list directly is still freed by the next Clear.
  std::unordered_map<const CSynchInfoItem*, std::unique_ptr<CCommandInfoItem>> m_commands;
};
