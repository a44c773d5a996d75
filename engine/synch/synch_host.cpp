/*
 * Builds the contents of a host and finds items in them by key, src or id. NewSynchItem adds to
 * timelines and NewInfoItem to channels, each making its list at the first use of a key. Both call
 * SrcIndexChanged, which marks the src index stale and tells the manager. The next
 * FindInfoItemBySrc has GetSrcIndex rebuild it from the timelines, so a run of additions costs one
 * rebuild.
 */
#include "engine/synch/synch_host.h"

#include <algorithm>
#include <cwctype>

#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_manager.h"

namespace {

// Folds text only, so lower must arrive in lower case; the size test keeps lower[i] in range.
bool EqualsLowered(const std::wstring& text, const std::wstring& lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (static_cast<wchar_t>(std::towlower(static_cast<wint_t>(text[i]))) != lower[i]) return false;
  return true;
}

}  // namespace

// Members not listed start from their defaults: the copy numbers its first timeline 0 again, and
// its src index is built from its own items.
CSynchHost::CSynchHost(const CSynchHost& other)
    : m_id(other.m_id),
      m_skipMask(other.m_skipMask),
      m_playMode(other.m_playMode),
      m_manager(other.m_manager),
      m_flag(other.m_flag) {}

// Pointers go before what they point to: timelines list info items that the channels own. Without
// these calls the members would go in reverse order of declaration, channels before timelines.
CSynchHost::~CSynchHost() {
  m_held.clear();
  m_timelines.clear();
  m_channels.clear();
}

int CSynchHost::SetId(int id) {
  m_id = id;
  return 0;
}

int CSynchHost::SetPlayMode(int mode) {
  m_playMode = mode;
  return 0;
}

int CSynchHost::SetFlag(bool flag) {
  m_flag = flag;
  return 0;
}

int CSynchHost::SetManager(CSynchManager* manager) {
  m_manager = manager;
  return 0;
}

int CSynchHost::SetSkipMask(CBitField mask) {
  m_skipMask.Copy(mask);
  return 0;
}

CSynchItem* CSynchHost::NewSynchItem(int timelineKey) {
  SrcIndexChanged();
  for (auto& timeline : m_timelines)
    if (timeline->GetKey() == timelineKey) return timeline->NewItem();
  auto timeline = std::make_unique<CSynchItemLists>();
  timeline->SetKey(timelineKey);
  // The timeline gets the id of this moment; a later SetId does not reach it.
  timeline->SetHostId(m_id);
  // Numbers follow creation, not keys: keys 7 and then 3 give timelines 0 and 1.
  timeline->SetNumber(m_nextNumber++);
  CSynchItem* item = timeline->NewItem();
  m_timelines.push_back(std::move(timeline));
  return item;
}

CSynchInfoItem* CSynchHost::NewInfoItem(int channelKey, int typeId) {
  SrcIndexChanged();
  for (auto& channel : m_channels)
    if (channel->GetKey() == channelKey) return channel->CreateItem(typeId);
  auto channel = std::make_unique<CSynchInfoItemLists>();
  channel->SetKey(channelKey);
  CSynchInfoItem* item = channel->CreateItem(typeId);
  // A type that yields no item leaves no empty channel behind, as the new one is dropped before it
  // is listed.
  if (!item) return nullptr;
  channel->SetCurrent(SynchInfoItemPosition(channel->GetItems().begin()));
  m_channels.push_back(std::move(channel));
  return item;
}

// Takes the latest end among the last items of the timelines: ends at 12.5 and 14 give 14. No
// timelines give 0, while timelines whose last items hold nothing timed give -1.
double CSynchHost::GetTotalTime() const {
  if (m_timelines.empty()) return 0;
  double total = -1;
  for (const auto& timeline : m_timelines) {
    if (timeline->GetItems().empty()) continue;
    for (const CSynchInfoItem* info : timeline->GetItems().back()->GetInfoItems())
      if (auto timed = dynamic_cast<const CTimeDependenceInfoItem*>(info))
        total = std::max(total, timed->GetStartTime() + timed->GetDuration());
  }
  return total;
}

CSynchItem* CSynchHost::GetCurrentItemOfKey(int timelineKey) const {
  for (const auto& timeline : m_timelines)
    if (timeline->GetKey() == timelineKey) return timeline->GetCurrentItem();
  return nullptr;
}

CSynchInfoItem* CSynchHost::FindInfoItemBySrc(const std::wstring& lowerSrc, const char* className) const {
  return FindInfoItemBySrc(SynchSrcKey(lowerSrc), className);
}

void CSynchHost::SrcIndexChanged() {
  m_srcIndexValid = false;
  if (m_manager) m_manager->HostSrcsChanged();
}

CSynchInfoItem* CSynchHost::FindInfoItemBySrc(const SynchSrcKey& key, const char* className) const {
  const CSynchSrcIndex& index = GetSrcIndex();
  // Items without src are listed only once an empty key asks for them. index refers to m_srcIndex
  // itself, so Find sees what is added here.
  if (key.text.empty() && !index.WithoutSrcListed()) {
    for (const auto& timeline : m_timelines)
      for (const auto& item : timeline->GetItems())
        for (CSynchInfoItem* info : item->GetInfoItems())
          if (info) m_srcIndex.AddWithoutSrc(timeline.get(), item.get(), info);
    m_srcIndex.WithoutSrcDone();
  }
  return index.Find(key, className);
}

const CSynchSrcIndex& CSynchHost::GetSrcIndex() const {
  if (!m_srcIndexValid) {
    m_srcIndex.Clear();
    // An info item that sits in a channel but in no synch item is not indexed.
    for (const auto& timeline : m_timelines)
      for (const auto& item : timeline->GetItems())
        for (CSynchInfoItem* info : item->GetInfoItems())
          if (info) m_srcIndex.Add(timeline.get(), item.get(), info);
    m_srcIndexValid = true;
  }
  return m_srcIndex;
}

bool CSynchHost::OwnsInfoItem(const CSynchInfoItem* item) const {
  if (!item) return false;
  // Compares owners instead of searching the items, so item must still be alive.
  const CSynchInfoItemLists* owner = item->GetOwnerLists();
  return std::any_of(m_channels.begin(), m_channels.end(),
                     [owner](const auto& channel) { return channel.get() == owner; });
}

SynchItemList::iterator CSynchHost::FindItemBySrcInList(CSynchItemLists& timeline, const std::wstring& lowerSrc) const {
  return std::find_if(timeline.GetItems().begin(), timeline.GetItems().end(), [&](const auto& item) {
    return std::any_of(item->GetInfoItems().begin(), item->GetInfoItems().end(),
                       [&](const CSynchInfoItem* info) { return info && EqualsLowered(info->SrcRef(), lowerSrc); });
  });
}

SynchInfoItemList::iterator CSynchHost::FindInfoItemBySrcInList(CSynchInfoItemLists& channel,
                                                                const std::wstring& lowerSrc) const {
  return std::find_if(channel.GetItems().begin(), channel.GetItems().end(),
                      [&](const auto& info) { return EqualsLowered(info->SrcRef(), lowerSrc); });
}

// Ids must match exactly, unlike src, where case is ignored; end() means none.
SynchItemList::iterator CSynchHost::FindItemByIdInList(CSynchItemLists& timeline, const std::wstring& id) const {
  return std::find_if(timeline.GetItems().begin(), timeline.GetItems().end(), [&](const auto& item) {
    return std::any_of(item->GetInfoItems().begin(), item->GetInfoItems().end(),
                       [&](const CSynchInfoItem* info) { return info && info->IdRef() == id; });
  });
}

SynchInfoItemList::iterator CSynchHost::FindInfoItemByIdInList(CSynchInfoItemLists& channel,
                                                               const std::wstring& id) const {
  return std::find_if(channel.GetItems().begin(), channel.GetItems().end(),
                      [&](const auto& info) { return info->IdRef() == id; });
}
