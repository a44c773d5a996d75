// Searching the text of a DAISY 2.02 book.

#include "engine/formats/daisy_shared.h"
#include "engine/formats/daisy_text.h"
#include "engine/formats/format_daisy.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item_lists.h"
#include "engine/synch/synch_manager.h"
#include "engine/synch/xml_reader_base.h"
#include "platform/html/document.h"
#include "platform/html/node.h"
#include "platform/html/txt_range.h"

int CFormatDAISY::Search(std::wstring text, int scope)
{
    m_search.Begin();
    GetSearchResults().clear();
    // Hits are found through the text items of loaded SMIL files, so a full search loads
    // them all first.
    if (scope != 1)
        for (auto& entry : m_smilFiles) {
            if (!m_search.IsRunning())
                break;
            if (entry.hostId == -1 && entry.volumeMark.empty())
                EnsureHost(entry);
            PeekOwnerMessages();
        }
    const std::list<CTextDocumentEntry> documents = m_textDocuments;
    for (const auto& entry : documents) {
        if (!m_search.IsRunning() || !GetReader())
            break;
        std::shared_ptr<html::Document> document;
        if (GetReader()->LoadHtmlIntoDocument(entry.diskPath, &document) == 0 && document)
            SearchTextDocument(text, document, entry);
    }
    const int result = m_search.IsRunning() ? 0 : 1;
    m_search.End();
    return result;
}

int CFormatDAISY::AbortSearch()
{
    return m_search.Abort();
}

int CFormatDAISY::SearchTextDocument(const std::wstring& text, const std::shared_ptr<html::Document>& document,
                                     const CTextDocumentEntry& entry)
{
    if (!document || text.empty())
        return 1;
    FindTextByIdHolder(document, text, [this] { return m_search.IsRunning(); },
                       [&](html::Element* holder, const std::wstring& holderText) {
                           PeekOwnerMessages();
                           if (holder)
                               AddSearchHit(NumberToString(entry.number) + L"#" + DaisyLower(holder->id()), holderText);
                       });
    return 0;
}

int CFormatDAISY::AddSearchHit(const std::wstring& source, const std::wstring& foundText)
{
    if (!GetSynchManager())
        return 1;
    CSynchInfoItem* textItem = GetSynchManager()->FindItemBySrc(source, "CTextInfoItem");
    if (!textItem || !textItem->GetSynchItem())
        return 1;
    CSynchItem* synchItem = textItem->GetSynchItem();
    for (CSynchInfoItem* info : synchItem->GetInfoItems()) {
        auto* marker = dynamic_cast<CCustomSynchInfoItem*>(info);
        if (!marker || marker->NameRef() != L"headings")
            continue;
        CSearchHit hit;
        hit.foundText = foundText;
        const int hostId = synchItem->GetOwner() ? synchItem->GetOwner()->GetHostId() : -1;
        hit.target = GetSmilNameByHostId(hostId) + L"#" + textItem->GetId();
        hit.contextLabel = FindNavItemById(marker->GetId()).label;
        GetSearchResults().push_back(std::move(hit));
        return 0;
    }
    return 1;
}
