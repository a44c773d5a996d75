/*
 * Keeps the playback entries in order and manages the life of the command items among them. Other
 * entries are plain pointers to info items owned elsewhere. A command moves from the map of queued
 * ones to the current slot when it is popped, and dies at the next pop or clear.
 */
#include "engine/synch/synch_queue.h"

#include <new>

#include "engine/synch/command_info_item.h"

CSynchQueue::~CSynchQueue() { Clear(); }

CCommandInfoItem* CSynchQueue::NewCommand() {
  try {
    auto command = std::make_unique<CCommandInfoItem>();
    CCommandInfoItem* raw = command.get();
    m_commands.emplace(raw, std::move(command));
    m_entries.emplace_back(raw, SQK_COMMAND);
    return raw;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int CSynchQueue::PopFront() {
  if (m_entries.empty()) return 1;
  // Dropped even if the next entry is no command, in which case GetCurrentCommand gives null until
  // a command is popped.
  m_currentCommand.reset();
  const SynchQueueEntry front = m_entries.front();
  if (auto owned = m_commands.find(front.first); owned != m_commands.end()) {
    m_currentCommand = std::move(owned->second);
    m_commands.erase(owned);
  }
  m_entries.pop_front();
  return 0;
}

int CSynchQueue::Append(const CSynchQueue& other, int front) {
  // Appending a queue to itself would change the list while it is being walked.
  if (&other == this) return 1;
  int result = 0;
  for (const SynchQueueEntry& entry : other.m_entries) {
    SynchQueueEntry taken = entry;
    if (other.m_commands.count(entry.first)) {
      try {
        // The other queue keeps its command, so this one needs a copy of its own. If memory runs
        // out, that entry is left out, the rest still follow, and the result is 1.
        auto copy = std::make_unique<CCommandInfoItem>(*other.m_commands.at(entry.first));
        taken = {copy.get(), SQK_COMMAND};
        m_commands.emplace(copy.get(), std::move(copy));
      } catch (const std::bad_alloc&) {
        result = 1;
        continue;
      }
    }
    if (front)
      m_entries.push_front(taken);
    else
      m_entries.push_back(taken);
  }
  return result;
}

int CSynchQueue::Clear() {
  m_currentCommand.reset();
  m_entries.clear();
  m_commands.clear();
  return 0;
}

bool CSynchQueue::Contains(const CSynchInfoItem* item, int kind) const {
  for (const SynchQueueEntry& entry : m_entries)
    if (entry.first == item && entry.second == kind) return true;
  return false;
}
