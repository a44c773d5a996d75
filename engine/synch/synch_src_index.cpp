#include "engine/synch/synch_src_index.h"

#include <cstring>
#include <cwctype>

#include "engine/synch/synch_info_item.h"

void CSynchSrcIndex::Add(const CSynchItemLists* timeline, const CSynchItem* item, CSynchInfoItem* info)
{
    std::wstring lower = info->SrcRef();
    // Srcs are mostly lower-case ASCII already, which no locale changes.
    for (wchar_t& c : lower)
        if (c >= 0x80 || (c >= L'A' && c <= L'Z'))
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    m_bySrc[std::move(lower)].push_back(Entry{timeline, item, info});
}

CSynchInfoItem* CSynchSrcIndex::Find(const SynchSrcKey& key, const char* className) const
{
    const auto found = m_bySrc.find(key);
    if (found == m_bySrc.end())
        return nullptr;
    // The entries come in the walk's order: timeline by timeline, item by item.
    const CSynchItemLists* timeline = nullptr;
    const CSynchItem* item = nullptr;
    CSynchInfoItem* result = nullptr;
    for (const Entry& entry : found->second) {
        if (className && std::strcmp(entry.info->GetClassName(), className) != 0)
            continue;
        if (result && entry.timeline != timeline)
            break;
        if (entry.item != item) {
            timeline = entry.timeline;
            item = entry.item;
            result = entry.info;
        }
    }
    return result;
}
