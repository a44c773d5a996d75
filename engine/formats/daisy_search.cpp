// Searching the text of a DAISY 2.02 book.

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
    m_searchRunning = true;
    GetSearchResults().clear();
    // Hits are found through the text items of loaded SMIL files, so a full search loads
    // them all first.
    if (scope != 1)
        for (auto& entry : m_smilFiles) {
            if (!m_searchRunning)
                break;
            if (entry.hostId == -1 && entry.volumeMark.empty())
                EnsureHost(entry);
            PeekOwnerMessages();
        }
    const std::list<CTextDocumentEntry> documents = m_textDocuments;
    for (const auto& entry : documents) {
        if (!m_searchRunning || !GetReader())
            break;
        std::shared_ptr<html::Document> document;
        if (GetReader()->LoadHtmlIntoDocument(entry.diskPath, &document) == 0 && document)
            SearchTextDocument(text, document, entry);
    }
    const int result = m_searchRunning ? 0 : 1;
    m_searchRunning = false;
    return result;
}

int CFormatDAISY::AbortSearch()
{
    bool running = true;
    return m_searchRunning.compare_exchange_strong(running, false) ? 0 : 1;
}

int CFormatDAISY::SearchTextDocument(const std::wstring& text, const std::shared_ptr<html::Document>& document,
                                     const CTextDocumentEntry& entry)
{
    if (!document || text.empty())
        return 1;
    html::TxtRange range = document->createTextRange();
    while (m_searchRunning && range.findText(text, 1, 0)) {
        PeekOwnerMessages();
        html::TxtRange start = range.duplicate();
        start.collapse(true);
        html::Element* element = start.parentElement();
        while (element && element->id().empty()) {
            html::Element* parent = element->parentElement();
            if (!parent || DaisyLower(parent->tagName()) == L"body") {
                element = nullptr;
                break;
            }
            element = parent;
        }
        if (element) {
            const long before = range.end();
            range.moveToElementText(element);
            AddSearchHit(NumberToString(entry.number) + L"#" + DaisyLower(element->id()), range.text());
            range.collapse(false);
            // An element that ends before the hit would search the same text again.
            if (range.end() < before)
                range.SetPositions(before, before);
        } else {
            range.collapse(false);
        }
        html::TxtRange rest = document->createTextRange();
        rest.setEndPoint(html::EndPoints::StartToEnd, range);
        range = rest;
    }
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
