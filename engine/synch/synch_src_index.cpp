#include "engine/synch/synch_src_index.h"

#include <cstring>
#include <cwctype>

#include "engine/synch/synch_info_item.h"

void CSynchSrcIndex::Add(const CSynchItemLists* timeline, const CSynchItem* item, CSynchInfoItem* info) {
  const std::wstring& src = info->SrcRef();
  if (src.empty()) {
    m_hasWithoutSrc = true;
    return;
  }
  m_lowered.assign(src);
  // Srcs are mostly lower-case ASCII already, which no locale changes.
  for (wchar_t& c : m_lowered)
    if (c >= 0x80 || (c >= L'A' && c <= L'Z')) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  // An item in several synchronisation items (a group's) comes again with the same src.
  const SynchSrcKey key(m_lowered);
  auto found = m_bySrc.find(key);
  if (found == m_bySrc.end()) found = m_bySrc.emplace(m_lowered, Entries()).first;
  found->second.Add(Entry{timeline, item, info});
}

CSynchInfoItem* CSynchSrcIndex::FindIn(const Entries& entries, const char* className) {
  // The entries come in the walk's order: timeline by timeline, item by item.
  const CSynchItemLists* timeline = nullptr;
  const CSynchItem* item = nullptr;
  CSynchInfoItem* result = nullptr;
  for (size_t i = 0; i < entries.count; ++i) {
    const Entry& entry = entries[i];
    if (className && std::strcmp(entry.info->GetClassName(), className) != 0) continue;
    if (result && entry.timeline != timeline) break;
    if (entry.item != item) {
      timeline = entry.timeline;
      item = entry.item;
      result = entry.info;
    }
  }
  return result;
}

void CSynchSrcIndex::AddWithoutSrc(const CSynchItemLists* timeline, const CSynchItem* item, CSynchInfoItem* info) {
  if (info->SrcRef().empty()) m_withoutSrc.Add(Entry{timeline, item, info});
}

CSynchInfoItem* CSynchSrcIndex::Find(const SynchSrcKey& key, const char* className) const {
  if (key.text.empty()) return FindIn(m_withoutSrc, className);
  const auto found = m_bySrc.find(key);
  return found == m_bySrc.end() ? nullptr : FindIn(found->second, className);
}
