// Searching the text of a DAISY 2.02 book.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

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

namespace {

// Reads SMIL files on a thread of its own, in order and a few ahead of the one taking
// them: parsing is a good part of loading a book's thousands of files, and the walk that
// makes each a host has to stay on the engine thread.
class SmilReadAhead
{
public:
    explicit SmilReadAhead(std::vector<std::wstring> paths)
        : m_paths(std::move(paths)), m_thread([this] { Run(); })
    {
    }
    ~SmilReadAhead()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    SmilReadAhead(const SmilReadAhead&) = delete;
    SmilReadAhead& operator=(const SmilReadAhead&) = delete;

    // The next file in order; null when the parser did not take it as it is.
    std::unique_ptr<xml::DOMDocument> Take()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_ready.empty(); });
        std::unique_ptr<xml::DOMDocument> document = std::move(m_ready.front());
        m_ready.pop_front();
        m_changed.notify_all();
        return document;
    }

private:
    static constexpr size_t kAhead = 8;

    void Run()
    {
        for (const std::wstring& path : m_paths) {
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || m_ready.size() < kAhead; });
                if (m_stop)
                    return;
            }
            auto document = std::make_unique<xml::DOMDocument>();
            if (!CFormatDAISY::ParseSmilFile(path, *document))
                document.reset();
            {
                const std::lock_guard lock(m_mutex);
                m_ready.push_back(std::move(document));
            }
            m_changed.notify_all();
        }
    }

    const std::vector<std::wstring> m_paths;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<xml::DOMDocument>> m_ready;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace

int CFormatDAISY::Search(std::wstring text, int scope)
{
    m_search.Begin();
    GetSearchResults().clear();
    // Hits are found through the text items of loaded SMIL files, so a full search loads
    // them all first.
    if (scope != 1) {
        // The files to read are chosen once: the owner's messages may load or release
        // some meanwhile, and each file read is taken in its turn all the same.
        std::vector<const CSmilFileEntry*> toRead;
        std::vector<std::wstring> paths;
        if (GetSynchManager())
            for (const auto& entry : m_smilFiles)
                if (entry.hostId == -1 && entry.volumeMark.empty() && !entry.damaged) {
                    toRead.push_back(&entry);
                    paths.push_back(SmilFilePath(entry));
                }
        std::optional<SmilReadAhead> readAhead;
        if (!paths.empty())
            readAhead.emplace(std::move(paths));
        auto nextToRead = toRead.begin();
        for (auto& entry : m_smilFiles) {
            if (!m_search.IsRunning())
                break;
            std::unique_ptr<xml::DOMDocument> document;
            if (nextToRead != toRead.end() && *nextToRead == &entry) {
                document = readAhead->Take();
                ++nextToRead;
            }
            if (entry.hostId == -1 && entry.volumeMark.empty())
                EnsureHost(entry, document.get());
            PeekOwnerMessages();
        }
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
