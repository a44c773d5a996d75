/*
 * Fills and reads the two owning lists, timelines of steps and channels of info items. Both
 * creators append first and then give the new element its own position and owner, since the
 * position does not exist until the element is in the list.
 */
#include "engine/synch/synch_item_lists.h"

CSynchItemLists::~CSynchItemLists() = default;

int CSynchItemLists::SetCurrent(SynchItemPosition position) {
  m_current = position;
  return 0;
}

int CSynchItemLists::SetKey(int key) {
  m_key = key;
  return 0;
}

int CSynchItemLists::SetActiveChannel(int key) {
  m_activeChannel = key;
  return 0;
}

int CSynchItemLists::SetNumber(int number) {
  m_number = number;
  return 0;
}

int CSynchItemLists::SetHostId(int id) {
  m_hostId = id;
  return 0;
}

CSynchItem* CSynchItemLists::NewItem() {
  m_items.push_back(std::make_unique<CSynchItem>());
  CSynchItem* item = m_items.back().get();
  item->SetPosition(SynchItemPosition(std::prev(m_items.end())));
  item->SetOwner(this);
  return item;
}

// The end test covers a position that has run past the last step, which must not be dereferenced.
CSynchItem* CSynchItemLists::GetCurrentItem() const {
  if (m_current.IsNone() || m_current.Get() == m_items.end()) return nullptr;
  return m_current->get();
}

CSynchInfoItemLists::~CSynchInfoItemLists() = default;

int CSynchInfoItemLists::SetCurrent(SynchInfoItemPosition position) {
  m_current = position;
  return 0;
}

int CSynchInfoItemLists::SetKey(int key) {
  m_key = key;
  return 0;
}

CSynchInfoItem* CSynchInfoItemLists::CreateItem(int typeId) {
  std::unique_ptr<CSynchInfoItem> made = CreateSynchInfoItem(typeId);
  // A type number that yields no object leaves the channel as it was, so the list never gains a
  // null entry here.
  if (!made) return nullptr;
  m_items.push_back(std::move(made));
  CSynchInfoItem* item = m_items.back().get();
  item->SetPosition(SynchInfoItemPosition(std::prev(m_items.end())));
  item->SetOwnerLists(this);
  return item;
}
