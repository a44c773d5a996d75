// Searching the text of a DAISY 2.02 book.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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
#include "platform/win/utf8.h"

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

// The file's size and time of writing; false when they cannot be read.
bool ReadFileStamp(const std::wstring& path, std::uintmax_t& size, std::filesystem::file_time_type& written)
{
    std::error_code error;
    const std::filesystem::path file = win::PathFromWide(path);
    size = std::filesystem::file_size(file, error);
    if (error)
        return false;
    written = std::filesystem::last_write_time(file, error);
    return !error;
}

}  // namespace

// Parses the book's text documents on a thread of its own while the engine thread makes
// the SMIL hosts; those already parsed by an earlier search and unchanged on disk are kept.
class CFormatDAISY::TextDocumentLoader
{
public:
    TextDocumentLoader(CFormatDAISY& format, std::vector<ParsedTextDocument> kept)
        : m_search(format.m_search), m_reader(*format.GetReader()), m_parsed(std::move(kept))
    {
        std::vector<std::wstring> paths;
        for (const auto& entry : format.m_textDocuments)
            if (!Find(entry.diskPath))
                paths.push_back(entry.diskPath);
        if (!paths.empty())
            m_thread = std::thread([this, paths = std::move(paths)] {
                for (const std::wstring& path : paths) {
                    if (!m_search.IsRunning())
                        break;
                    m_read.push_back(Parse(path));
                }
            });
    }
    ~TextDocumentLoader() { Join(); }
    TextDocumentLoader(const TextDocumentLoader&) = delete;
    TextDocumentLoader& operator=(const TextDocumentLoader&) = delete;

    // The document of the entry: parsed ahead, kept, or else parsed now. Null when the
    // file does not load.
    std::shared_ptr<html::Document> Take(const CTextDocumentEntry& entry)
    {
        Join();
        for (auto& read : m_read)
            m_parsed.push_back(std::move(read));
        m_read.clear();
        if (const ParsedTextDocument* found = Find(entry.diskPath))
            return found->document;
        m_parsed.push_back(Parse(entry.diskPath));
        return m_parsed.back().document;
    }

    // What was parsed, for the next search.
    std::vector<ParsedTextDocument> Parsed()
    {
        Join();
        std::vector<ParsedTextDocument> parsed = std::move(m_parsed);
        for (auto& read : m_read)
            parsed.push_back(std::move(read));
        std::erase_if(parsed, [](const ParsedTextDocument& document) { return !document.document; });
        return parsed;
    }

private:
    ParsedTextDocument Parse(const std::wstring& path) const
    {
        ParsedTextDocument parsed;
        parsed.diskPath = path;
        // The stamp is taken before the file is read: a change made meanwhile shows as a
        // different stamp next time.
        if (!ReadFileStamp(path, parsed.size, parsed.written) ||
            m_reader.LoadHtmlIntoDocument(path, &parsed.document) != 0)
            parsed.document.reset();
        return parsed;
    }

    const ParsedTextDocument* Find(const std::wstring& path) const
    {
        for (const auto& parsed : m_parsed)
            if (parsed.diskPath == path)
                return &parsed;
        return nullptr;
    }

    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    const CSearchStop& m_search;
    CXMLReaderBase& m_reader;
    std::vector<ParsedTextDocument> m_parsed;
    // Written by the thread only until it is joined.
    std::vector<ParsedTextDocument> m_read;
    std::thread m_thread;
};

int CFormatDAISY::Search(std::wstring text, int scope)
{
    m_search.Begin();
    GetSearchResults().clear();
    // Documents kept from the last search whose files changed are parsed again.
    std::erase_if(m_parsedTextDocuments, [](const ParsedTextDocument& parsed) {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type written;
        return !ReadFileStamp(parsed.diskPath, size, written) || size != parsed.size || written != parsed.written;
    });
    std::optional<TextDocumentLoader> textLoader;
    if (GetReader())
        textLoader.emplace(*this, std::move(m_parsedTextDocuments));
    m_parsedTextDocuments.clear();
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
        if (!m_search.IsRunning() || !GetReader() || !textLoader)
            break;
        if (const std::shared_ptr<html::Document> document = textLoader->Take(entry))
            SearchTextDocument(text, document, entry);
    }
    if (textLoader)
        m_parsedTextDocuments = textLoader->Parsed();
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
