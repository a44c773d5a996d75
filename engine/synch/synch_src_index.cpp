#include "engine/synch/synch_src_index.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "engine/synch/synch_info_item.h"

void CSynchSrcIndex::Add(const CSynchItemLists* timeline, const CSynchItem* item, CSynchInfoItem* info) {
  const std::wstring& src = info->SrcRef();
  if (src.empty()) {
    m_hasWithoutSrc = true;
    return;
  }
  // An item in several synchronisation items (a group's) comes again with the same src.
  const SynchSrcKey key(SynchLoweredSrc(src, m_lowered));
  auto found = m_bySrc.find(key);
  if (found == m_bySrc.end()) found = m_bySrc.emplace(std::wstring(key.text), Entries()).first;
  found->second.Add(Entry{timeline, item, info});
}

std::wstring_view SynchLoweredSrc(const std::wstring& src, std::wstring& scratch) {
  // Srcs are mostly lower-case ASCII already, which no locale changes.
  auto changes = [](wchar_t c) { return c >= 0x80 || (c >= L'A' && c <= L'Z'); };
  if (std::none_of(src.begin(), src.end(), changes)) return src;
  scratch.assign(src);
  for (wchar_t& c : scratch)
    if (changes(c)) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return scratch;
}

CSynchInfoItem* CSynchSrcIndex::FindIn(const Entries& entries, const char* className) {
  // The entries come in the walk's order: timeline by timeline, item by item.
  CSynchSrcMatch match;
  for (size_t i = 0; i < entries.count; ++i) {
    const Entry& entry = entries[i];
    if (className && std::strcmp(entry.info->GetClassName(), className) != 0) continue;
    if (!match.Meet(entry.timeline, entry.item, entry.info)) break;
  }
  return match.Result();
}

void CSynchSrcIndex::AddWithoutSrc(const CSynchItemLists* timeline, const CSynchItem* item, CSynchInfoItem* info) {
  if (info->SrcRef().empty()) m_withoutSrc.Add(Entry{timeline, item, info});
}

CSynchInfoItem* CSynchSrcIndex::Find(const SynchSrcKey& key, const char* className) const {
  if (key.text.empty()) return FindIn(m_withoutSrc, className);
  const auto found = m_bySrc.find(key);
  return found == m_bySrc.end() ? nullptr : FindIn(found->second, className);
}
