/*
 * Declares the two owners of the model: a timeline holds the steps in order, and a channel holds
 * the info items that those steps point to. Elements live in linked lists, so pointers and
 * positions handed out stay valid while others are added. Each owner also remembers a current
 * position and a key that starts at -1.
 */
#pragma once

#include "engine/synch/synch_info_item.h"
#include "engine/synch/synch_item.h"

// A timeline: one sequence of synchronisation items, owned.
class CSynchItemLists {
 public:
  CSynchItemLists() = default;
  CSynchItemLists(const CSynchItemLists&) = delete;
  CSynchItemLists& operator=(const CSynchItemLists&) = delete;
  virtual ~CSynchItemLists();

  int SetCurrent(SynchItemPosition position);
  SynchItemPosition GetCurrent() const { return m_current; }
  // Callers may change the list directly. Whoever erases the step at the current position must
  // also reset that position, because GetCurrentItem would otherwise follow a dead node.
  SynchItemList& GetItems() { return m_items; }
  const SynchItemList& GetItems() const { return m_items; }
  int SetKey(int key);
  int GetKey() const { return m_key; }
  int SetActiveChannel(int key);
  int GetActiveChannel() const { return m_activeChannel; }
  int SetNumber(int number);
  int GetNumber() const { return m_number; }
  int SetHostId(int id);
  int GetHostId() const { return m_hostId; }

  CSynchItem* NewItem();

  // The item at the current position; null when it is none or past the end.
  CSynchItem* GetCurrentItem() const;

 private:
  SynchItemPosition m_current;
  SynchItemList m_items;
  int m_key = -1;
  int m_activeChannel = -1;
  int m_number = 0;
  int m_hostId = -1;
};

// A channel: the info items of one element-type number, owned.
class CSynchInfoItemLists {
 public:
  CSynchInfoItemLists() = default;
  CSynchInfoItemLists(const CSynchInfoItemLists&) = delete;
  CSynchInfoItemLists& operator=(const CSynchInfoItemLists&) = delete;
  virtual ~CSynchInfoItemLists();

  int SetCurrent(SynchInfoItemPosition position);
  SynchInfoItemPosition GetCurrent() const { return m_current; }
  SynchInfoItemList& GetItems() { return m_items; }
  const SynchInfoItemList& GetItems() const { return m_items; }
  int SetKey(int key);
  int GetKey() const { return m_key; }

  // Returns a pointer the channel keeps owning, or null if no item can be made for the type
  // number.
  CSynchInfoItem* CreateItem(int typeId);

 private:
  SynchInfoItemPosition m_current;
  SynchInfoItemList m_items;
  int m_key = -1;
};
