// Searching the text of a DAISY 2.02 book.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "engine/formats/daisy/format_daisy.h"
#include "engine/formats/daisy/shared.h"
#include "engine/formats/daisy/text.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item_lists.h"
#include "engine/synch/synch_manager.h"
#include "engine/synch/xml_reader_base.h"
#include "platform/html/document.h"
#include "platform/html/node.h"
#include "platform/html/txt_range.h"
#include "platform/win/utf8.h"
#include "platform/xml/event_reader.h"

namespace {

constexpr size_t kScanAhead = 4096;
constexpr size_t kParseAhead = 8;

// Reads files on a thread of its own, in order and up to a number ahead of the one taking
// them: parsing is a good part of a search through a book's thousands of SMIL files, and
// the walk that makes each a host has to stay on the engine thread.
template <class Read>
class ReadAhead {
 public:
  using ReadFile = std::function<Read(const std::wstring& path)>;

  ReadAhead(std::vector<std::wstring> paths, ReadFile read, size_t ahead)
      : m_paths(std::move(paths)), m_read(std::move(read)), m_ahead(ahead), m_thread([this] { Run(); }) {}
  ~ReadAhead() {
    {
      const std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // What was read of the next file in order.
  Read Take() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_ready.empty(); });
    Read read = std::move(m_ready.front());
    m_ready.pop_front();
    m_changed.notify_all();
    return read;
  }

 private:
  void Run() {
    for (const std::wstring& path : m_paths) {
      {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stop || m_ready.size() < m_ahead; });
        if (m_stop) return;
      }
      Read read = m_read(path);
      {
        const std::lock_guard lock(m_mutex);
        m_ready.push_back(std::move(read));
      }
      m_changed.notify_all();
    }
  }

  const std::vector<std::wstring> m_paths;
  const ReadFile m_read;
  const size_t m_ahead;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Read> m_ready;
  bool m_stop = false;
  std::thread m_thread;
};

// Readers ahead over the files dealt out in turn, taken from in the same turn: what is read
// comes in the files' order, while several files are read at once.
template <class Read>
class ReadAheadPool {
 public:
  ReadAheadPool(std::vector<std::wstring> paths, const typename ReadAhead<Read>::ReadFile& read, size_t ahead,
                size_t threads) {
    threads = std::clamp<size_t>(threads, 1, std::max<size_t>(paths.size(), 1));
    std::vector<std::vector<std::wstring>> dealt(threads);
    for (size_t i = 0; i < paths.size(); ++i) dealt[i % threads].push_back(std::move(paths[i]));
    for (auto& part : dealt) m_readers.push_back(std::make_unique<ReadAhead<Read>>(std::move(part), read, ahead));
  }

  Read Take() {
    Read read = m_readers[m_next]->Take();
    m_next = (m_next + 1) % m_readers.size();
    return read;
  }

 private:
  std::vector<std::unique_ptr<ReadAhead<Read>>> m_readers;
  size_t m_next = 0;
};

// Threads for reading what SMIL files point at: the engine thread waits for it.
size_t ScanThreads() { return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4); }

// A SMIL file parsed for its walk; null when the parser did not take it as it is.
std::unique_ptr<xml::DOMDocument> ParseSmil(const std::wstring& path) {
  auto document = std::make_unique<xml::DOMDocument>();
  if (!CFormatDAISY::ParseSmilFile(path, *document)) document.reset();
  return document;
}

// The src of each text element of a SMIL file, lower case and in document order, read
// without building the file's tree: enough to tell which text the file points at. Empty
// when the parser does not take the file as it is.
class TextSourceReader final : public xml::EventHandler {
 public:
  static std::optional<std::vector<std::wstring>> Read(const std::wstring& path) {
    TextSourceReader reader;
    if (!xml::ReadFileEvents(path, reader)) return std::nullopt;
    return std::move(reader.m_sources);
  }

  void StartElement(std::string_view name, const std::vector<xml::EventAttribute>& attributes) override {
    static const std::wstring kText = L"text";
    if (name.size() != kText.size() || !DaisyLowerEquals(win::WideFromUtf8(name), kText)) return;
    for (const xml::EventAttribute& attribute : attributes)
      if (attribute.name == "src") {
        if (!attribute.value.empty()) m_sources.push_back(DaisyLower(win::WideFromUtf8(attribute.value)));
        return;
      }
  }
  void EndElement() override {}
  void Text(std::string_view) override {}

 private:
  std::vector<std::wstring> m_sources;
};

// The file's size and time of writing; false when they cannot be read.
bool ReadFileStamp(const std::wstring& path, std::uintmax_t& size, std::filesystem::file_time_type& written) {
  std::error_code error;
  const std::filesystem::path file = win::PathFromWide(path);
  size = std::filesystem::file_size(file, error);
  if (error) return false;
  written = std::filesystem::last_write_time(file, error);
  return !error;
}

}  // namespace

// Parses the book's text documents on a thread of its own while the engine thread makes
// the SMIL hosts; those already parsed by an earlier search and unchanged on disk are kept.
class CFormatDAISY::TextDocumentLoader {
 public:
  TextDocumentLoader(CFormatDAISY& format, std::vector<ParsedTextDocument> kept)
      : m_search(format.m_search), m_reader(*format.GetReader()), m_parsed(std::move(kept)) {
    std::vector<std::wstring> paths;
    for (const auto& entry : format.m_textDocuments)
      if (!Find(entry.diskPath)) paths.push_back(entry.diskPath);
    if (!paths.empty())
      m_thread = std::thread([this, paths = std::move(paths)] {
        for (const std::wstring& path : paths) {
          if (!m_search.IsRunning()) break;
          m_read.push_back(Parse(path));
        }
        m_done = true;
      });
  }
  ~TextDocumentLoader() { Join(); }
  TextDocumentLoader(const TextDocumentLoader&) = delete;
  TextDocumentLoader& operator=(const TextDocumentLoader&) = delete;

  // The document of the entry: parsed ahead, kept, or else parsed now. Null when the
  // file does not load.
  std::shared_ptr<html::Document> Take(const CTextDocumentEntry& entry) {
    Join();
    for (auto& read : m_read) m_parsed.push_back(std::move(read));
    m_read.clear();
    if (const ParsedTextDocument* found = Find(entry.diskPath)) return found->document;
    m_parsed.push_back(Parse(entry.diskPath));
    return m_parsed.back().document;
  }

  // Whether Take would not wait for the thread.
  bool Ready() const { return !m_thread.joinable() || m_done; }

  // What was parsed, for the next search.
  std::vector<ParsedTextDocument> Parsed() {
    Join();
    std::vector<ParsedTextDocument> parsed = std::move(m_parsed);
    for (auto& read : m_read) parsed.push_back(std::move(read));
    std::erase_if(parsed, [](const ParsedTextDocument& document) { return !document.document; });
    return parsed;
  }

 private:
  ParsedTextDocument Parse(const std::wstring& path) const {
    ParsedTextDocument parsed;
    parsed.diskPath = path;
    // The stamp is taken before the file is read: a change made meanwhile shows as a
    // different stamp next time.
    if (!ReadFileStamp(path, parsed.size, parsed.written) || m_reader.LoadHtmlIntoDocument(path, &parsed.document) != 0)
      parsed.document.reset();
    return parsed;
  }

  const ParsedTextDocument* Find(const std::wstring& path) const {
    for (const auto& parsed : m_parsed)
      if (parsed.diskPath == path) return &parsed;
    return nullptr;
  }

  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }

  const CSearchStop& m_search;
  CXMLReaderBase& m_reader;
  std::vector<ParsedTextDocument> m_parsed;
  // Written by the thread only until it is joined.
  std::vector<ParsedTextDocument> m_read;
  std::atomic<bool> m_done = false;
  std::thread m_thread;
};

int CFormatDAISY::Search(std::wstring text, int scope) {
  m_search.Begin();
  GetSearchResults().clear();
  // Documents kept from the last search whose files changed are parsed again.
  std::erase_if(m_parsedTextDocuments, [](const ParsedTextDocument& parsed) {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
    return !ReadFileStamp(parsed.diskPath, size, written) || size != parsed.size || written != parsed.written;
  });
  std::optional<TextDocumentLoader> textLoader;
  if (GetReader()) textLoader.emplace(*this, std::move(m_parsedTextDocuments));
  m_parsedTextDocuments.clear();
  // Hits are found through the text items of SMIL hosts. A full search reads every SMIL
  // file not yet a host for the text it points at, searches the text, and then makes
  // hosts only of the files holding a hit: making a host costs far more than reading.
  std::vector<UnloadedSmil> unloaded;
  if (scope != 1) ReadUnloadedSmilFiles(unloaded);
  // While the text is still being parsed, files are made hosts in their order: in a book
  // where most files hold a hit that is work done early, and otherwise time spent waiting.
  size_t made = 0;
  if (textLoader && !unloaded.empty() && !textLoader->Ready()) {
    std::vector<std::wstring> paths;
    for (const UnloadedSmil& smil : unloaded) paths.push_back(SmilFilePath(*smil.entry));
    ReadAhead<std::unique_ptr<xml::DOMDocument>> readAhead(std::move(paths), &ParseSmil, kParseAhead);
    for (; made < unloaded.size() && !textLoader->Ready() && m_search.IsRunning(); ++made) {
      const std::unique_ptr<xml::DOMDocument> document = readAhead.Take();
      CSmilFileEntry& entry = *unloaded[made].entry;
      if (entry.hostId == -1 && entry.volumeMark.empty()) EnsureHost(entry, document.get());
      PeekOwnerMessages();
    }
    unloaded.erase(unloaded.begin(), unloaded.begin() + static_cast<std::ptrdiff_t>(made));
  }
  std::vector<FoundText> found;
  const std::list<CTextDocumentEntry> documents = m_textDocuments;
  for (const auto& entry : documents) {
    if (!m_search.IsRunning() || !GetReader() || !textLoader) break;
    if (const std::shared_ptr<html::Document> document = textLoader->Take(entry))
      SearchTextDocument(text, document, entry, found);
  }
  if (textLoader) m_parsedTextDocuments = textLoader->Parsed();
  if (!found.empty()) MakeHostsHolding(found, unloaded);
  unloaded.clear();
  // The owner hears of each hit before it is recorded, as it can stop the search there.
  if (!found.empty())
    for (const auto& list : GetNavLists())
      for (const auto& item : list.entries) m_hitLabels.emplace(item.id, item.label);
  for (const FoundText& hit : found) {
    if (!m_search.IsRunning()) break;
    PeekOwnerMessages();
    AddSearchHit(hit.source, hit.text);
  }
  m_hitLabels.clear();
  const int result = m_search.IsRunning() ? 0 : 1;
  m_search.End();
  return result;
}

void CFormatDAISY::ReadUnloadedSmilFiles(std::vector<UnloadedSmil>& unloaded) {
  // The files to read are chosen once: the owner's messages may load or release some
  // meanwhile, and each file read is taken in its turn all the same.
  std::vector<const CSmilFileEntry*> toRead;
  std::vector<std::wstring> paths;
  if (GetSynchManager())
    for (const auto& entry : m_smilFiles)
      if (entry.hostId == -1 && entry.volumeMark.empty() && !entry.damaged) {
        toRead.push_back(&entry);
        paths.push_back(SmilFilePath(entry));
      }
  // What is read of each file is small: the reader may run far ahead.
  std::optional<ReadAheadPool<std::optional<std::vector<std::wstring>>>> readAhead;
  if (!paths.empty()) readAhead.emplace(std::move(paths), &TextSourceReader::Read, kScanAhead, ScanThreads());
  auto nextToRead = toRead.begin();
  for (auto& entry : m_smilFiles) {
    if (!m_search.IsRunning()) break;
    std::optional<std::vector<std::wstring>> sources;
    const bool wasRead = nextToRead != toRead.end() && *nextToRead == &entry;
    if (wasRead) {
      sources = readAhead->Take();
      ++nextToRead;
    }
    if (entry.hostId == -1 && entry.volumeMark.empty()) {
      if (sources) {
        // Each reference is registered as the walk would, in the same order, so
        // that the text documents are known and numbered alike.
        for (std::wstring& source : *sources) RegisterTextReference(source, entry);
        unloaded.push_back({&entry, std::move(*sources)});
      } else {
        // The reader's own load may mend what the parser refused, and tells the
        // owner why when it cannot.
        EnsureHost(entry);
      }
    }
    PeekOwnerMessages();
  }
}

void CFormatDAISY::MakeHostsHolding(const std::vector<FoundText>& found, const std::vector<UnloadedSmil>& unloaded) {
  std::unordered_set<std::wstring_view> wanted;
  wanted.reserve(found.size());
  for (const FoundText& hit : found) wanted.insert(hit.source);
  std::vector<CSmilFileEntry*> toLoad;
  std::vector<std::wstring> paths;
  for (const UnloadedSmil& smil : unloaded)
    if (std::any_of(smil.textSources.begin(), smil.textSources.end(),
                    [&](const std::wstring& source) { return wanted.contains(source); })) {
      toLoad.push_back(smil.entry);
      paths.push_back(SmilFilePath(*smil.entry));
    }
  if (toLoad.empty()) return;
  ReadAhead<std::unique_ptr<xml::DOMDocument>> readAhead(std::move(paths), &ParseSmil, kParseAhead);
  for (CSmilFileEntry* entry : toLoad) {
    if (!m_search.IsRunning()) break;
    const std::unique_ptr<xml::DOMDocument> document = readAhead.Take();
    // The owner's messages may have made it meanwhile.
    if (entry->hostId == -1 && entry->volumeMark.empty()) EnsureHost(*entry, document.get());
    PeekOwnerMessages();
  }
}

int CFormatDAISY::AbortSearch() { return m_search.Abort(); }

int CFormatDAISY::SearchTextDocument(const std::wstring& text, const std::shared_ptr<html::Document>& document,
                                     const CTextDocumentEntry& entry, std::vector<FoundText>& found) {
  const std::wstring prefix = NumberToString(entry.number) + L"#";
  return FindTextByIdHolder(
      document, text, [this] { return PeekOwnerMessages(), m_search.IsRunning(); },
      [&](const std::wstring& id, const std::wstring& holderText) {
        found.push_back({prefix + DaisyLower(id), holderText});
      });
}

int CFormatDAISY::AddSearchHit(const std::wstring& source, const std::wstring& foundText) {
  if (!GetSynchManager()) return 1;
  CSynchInfoItem* textItem = GetSynchManager()->FindItemBySrc(source, "CTextInfoItem");
  if (!textItem || !textItem->GetSynchItem()) return 1;
  CSynchItem* synchItem = textItem->GetSynchItem();
  for (CSynchInfoItem* info : synchItem->GetInfoItems()) {
    auto* marker = dynamic_cast<CCustomSynchInfoItem*>(info);
    if (!marker || marker->NameRef() != L"headings") continue;
    CSearchHit hit;
    hit.foundText = foundText;
    const int hostId = synchItem->GetOwner() ? synchItem->GetOwner()->GetHostId() : -1;
    hit.target = GetSmilNameByHostId(hostId) + L"#" + textItem->GetId();
    if (m_hitLabels.empty()) {
      hit.contextLabel = FindNavItemById(marker->GetId()).label;
    } else if (const auto label = m_hitLabels.find(marker->IdRef()); label != m_hitLabels.end()) {
      hit.contextLabel = label->second;
    }
    GetSearchResults().push_back(std::move(hit));
    return 0;
  }
  return 1;
}
