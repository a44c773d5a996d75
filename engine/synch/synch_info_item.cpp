/*
 * Stores what an info item knows about its content and its place, gives the text pieces for
 * diagnostics, and makes the concrete item for a type id. The setters only store their value and
 * return 0; lists, synch item and linked item are plain pointers that this class never frees.
 */
#include "engine/synch/synch_info_item.h"

#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item.h"
#include "foundation/text_functions.h"

CSynchInfoItem::CSynchInfoItem() : m_structureBits(0) {}

int CSynchInfoItem::SetSrc(std::wstring src) {
  m_src = std::move(src);
  return 0;
}

int CSynchInfoItem::SetId(std::wstring id) {
  m_id = std::move(id);
  return 0;
}

int CSynchInfoItem::SetOwnerLists(CSynchInfoItemLists* lists) {
  m_ownerLists = lists;
  return 0;
}

int CSynchInfoItem::SetPosition(SynchInfoItemPosition position) {
  m_position = position;
  return 0;
}

int CSynchInfoItem::SetSynchItem(CSynchItem* item) {
  m_synchItem = item;
  return 0;
}

int CSynchInfoItem::SetUserEscape(bool userEscape) {
  m_userEscape = userEscape;
  return 0;
}

int CSynchInfoItem::SetLinkedItem(CSynchInfoItem* item) {
  m_linkedItem = item;
  return 0;
}

// The list, position, synch item and link must be set separately on the copy.
void CSynchInfoItem::CopyFrom(const CSynchInfoItem& other) {
  m_id = other.m_id;
  m_src = other.m_src;
  m_structureBits.Copy(other.m_structureBits);
  m_userEscape = other.m_userEscape;
}

std::string CSynchInfoItem::NarrowId() const { return ToNarrow(m_id); }

std::string CSynchInfoItem::NarrowSrc() const { return ToNarrow(m_src); }

std::string CSynchInfoItem::SynchIdText() const { return m_synchItem ? m_synchItem->GetIdText() : std::string("NULL"); }

// With class name X, id a1, src b.mp3 and no synch item this gives X(a1), b.mp3 and NULL,
// separated by three tabs.
std::string CSynchInfoItem::DescribeReference(const char* className) const {
  return std::string(className) + "(" + NarrowId() + ")\t\t\t" + NarrowSrc() + "\t\t\t" + SynchIdText();
}

// The caller owns the result and must check for null. A new item belongs to no list or synch item
// yet.
std::unique_ptr<CSynchInfoItem> CreateSynchInfoItem(int typeId) {
  switch (typeId) {
    case SIT_TEXT: return std::make_unique<CTextInfoItem>();
    case SIT_AUDIO: return std::make_unique<CAudioInfoItem>();
    case SIT_IMAGE: return std::make_unique<CImageInfoItem>();
    case SIT_ANCHOR: return std::make_unique<CAnchorInfoItem>();
    case SIT_TTS: return std::make_unique<CTTSInfoItem>();
    case SIT_CUSTOM: return std::make_unique<CCustomSynchInfoItem>();
    case SIT_HTML: return std::make_unique<CHtmlInfoItem>();
    case SIT_VIDEO: return std::make_unique<CVideoInfoItem>();
    case SIT_PAUSE: return std::make_unique<CPauseSynchInfoItem>();
    default: return nullptr;
  }
}
