// Searching the text of a DAISY 2.02 book.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/formats/daisy/format_daisy.h"
#include "engine/formats/daisy/shared.h"
#include "engine/formats/daisy/text.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item_lists.h"
#include "engine/synch/synch_manager.h"
#include "engine/synch/synch_src_index.h"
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

// Reads what a search needs of a SMIL file without building its tree. Empty when the
// parser does not take the file as it is.
//
// A file is plain when its body holds only seqs, pars and clips, each par shows one text
// as its first element, and a seq inside a par holds only clips. There a text's phrase
// begins at its element, and what a load puts into the file goes before the elements it
// names: the heading a text falls under follows from places in document order alone.
class CFormatDAISY::SmilTextReader final : public xml::EventHandler {
 public:
  static std::optional<SmilTexts> Read(const std::wstring& path) {
    SmilTextReader reader;
    if (!xml::ReadFileEvents(path, reader)) return std::nullopt;
    reader.m_texts.plain = reader.m_plain && reader.m_texts.body >= 0;
    if (!reader.m_texts.plain) {
      reader.m_texts.textIds.clear();
      reader.m_texts.textPlaces.clear();
      reader.m_texts.ids.clear();
    }
    return std::move(reader.m_texts);
  }

  void StartElement(std::string_view name, const std::vector<xml::EventAttribute>& attributes) override {
    const int place = m_places++;
    std::string_view id;
    std::string_view src;
    bool hasSrc = false;
    for (const xml::EventAttribute& attribute : attributes) {
      if (attribute.name == "id") id = attribute.value;
      if (attribute.name == "src" && !hasSrc) {
        src = attribute.value;
        hasSrc = true;
      }
    }
    const bool text = DaisyLowerUtf8Is(name, "text");
    if (text && !src.empty()) m_texts.sources.push_back(DaisyLower(win::WideFromUtf8(src)));
    if (m_plain) {
      const Kind kind = Shape(name, place);
      if (kind == Kind::Text) {
        if (id.empty() || src.empty()) {
          m_plain = false;
        } else {
          m_texts.textIds.push_back(DaisyLowerUtf8(id));
          m_texts.textPlaces.push_back(place);
        }
      }
      if (!id.empty()) m_texts.ids.emplace_back(id, place);
      if (name == "seq" && m_texts.firstSeq < 0) m_texts.firstSeq = place;
      m_open.push_back({kind, 0});
    }
  }
  void EndElement() override {
    if (m_plain && !m_open.empty()) m_open.pop_back();
  }
  void Text(std::string_view) override {}

 private:
  enum class Kind { Root, Head, InHead, Body, Seq, ClipSeq, Par, Text, Clip };
  struct Open {
    Kind kind;
    int children;
  };
  static constexpr size_t kPlainDepth = 64;

  // The element's kind where the plain shape allows it; otherwise the file is not plain.
  Kind Shape(std::string_view name, int place) {
    if (m_open.empty()) {
      if (name != "smil") m_plain = false;
      return Kind::Root;
    }
    Open& parent = m_open.back();
    const int index = parent.children++;
    if (m_open.size() > kPlainDepth) m_plain = false;
    switch (parent.kind) {
      case Kind::Root:
        if (name == "head") return Kind::Head;
        if (name == "body" && m_texts.body < 0) {
          m_texts.body = place;
          return Kind::Body;
        }
        break;
      case Kind::Head:
      case Kind::InHead: return Kind::InHead;
      case Kind::Body:
      case Kind::Seq:
        if (name == "seq") return Kind::Seq;
        if (name == "par") return Kind::Par;
        if (name == "audio") return Kind::Clip;
        break;
      case Kind::Par:
        if (name == "text" && index == 0) return Kind::Text;
        if (name == "audio" && index > 0) return Kind::Clip;
        if (name == "seq" && index > 0) return Kind::ClipSeq;
        break;
      case Kind::ClipSeq:
        if (name == "audio") return Kind::Clip;
        break;
      case Kind::Text:
      case Kind::Clip: break;
    }
    m_plain = false;
    return Kind::Clip;
  }

  SmilTexts m_texts;
  bool m_plain = true;
  int m_places = 0;
  std::vector<Open> m_open;
};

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

// The text items of a search's hits, found in one pass over the book's hosts as the
// manager's lookup by src finds them one by one: that lookup first indexes every item of
// every host, which for hits in thousands of files costs more than the search itself. A
// src that text items of more than one host hold is left to the manager's lookup.
class CFormatDAISY::HitTexts {
 public:
  HitTexts(CFormatDAISY& format, CSynchManager& manager, const std::vector<FoundText>& found) {
    m_places.reserve(found.size());
    for (const FoundText& hit : found) m_places.try_emplace(hit.source);
    std::unordered_map<int, CSmilFileEntry*> entries;
    for (CSmilFileEntry& entry : format.m_smilFiles)
      if (entry.hostId != -1) entries.emplace(entry.hostId, &entry);
    std::wstring scratch;
    for (const CSynchHost& host : manager.GetHosts()) {
      const auto entry = entries.find(host.GetId());
      if (entry == entries.end()) continue;
      for (const auto& timeline : host.GetTimelines())
        for (const auto& item : timeline->GetItems())
          for (CSynchInfoItem* info : item->GetInfoItems()) {
            if (!info || info->SrcRef().empty()) continue;
            const auto place = m_places.find(SynchLoweredSrc(info->SrcRef(), scratch));
            if (place != m_places.end() && std::strcmp(info->GetClassName(), "CTextInfoItem") == 0)
              place->second.Meet(host, *entry->second, timeline.get(), item.get(), info);
          }
    }
  }

  // Whether a host holds a text item with the src.
  bool Holds(std::wstring_view source) const {
    const auto place = m_places.find(source);
    return place != m_places.end() && place->second.host;
  }

  // Where the text of the hit is, or no text when the manager is to be asked.
  HitText Find(const std::wstring& source) const {
    const auto place = m_places.find(source);
    if (place == m_places.end() || place->second.shared) return {};
    HitText found = place->second.found;
    found.text = place->second.match.Result();
    return found;
  }

 private:
  struct Place {
    // Answers as the host's own index does.
    void Meet(const CSynchHost& host, CSmilFileEntry& entry, const CSynchItemLists* timeline, const CSynchItem* item,
              CSynchInfoItem* info) {
      if (&host != this->host) {
        if (this->host) {
          shared = true;
          return;
        }
        this->host = &host;
        found.entry = &entry;
        found.hostId = host.GetId();
      }
      if (!settled) settled = !match.Meet(timeline, item, info);
    }

    const CSynchHost* host = nullptr;
    bool shared = false;
    bool settled = false;
    CSynchSrcMatch match;
    // The file and host; the text is the match's.
    HitText found;
  };

  std::unordered_map<std::wstring_view, Place> m_places;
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
  // hosts only of the files holding a hit that need one: making a host costs far more
  // than reading, and a plain file's hits are placed from what was read.
  std::vector<UnloadedSmil> unloaded;
  if (scope != 1) ReadUnloadedSmilFiles(unloaded);
  // While the text is still being parsed, files that are not plain are made hosts in their
  // order: in a book where most files hold a hit that is work done early, and otherwise
  // time spent waiting.
  if (textLoader && !textLoader->Ready()) {
    std::vector<CSmilFileEntry*> early;
    std::vector<std::wstring> paths;
    for (const UnloadedSmil& smil : unloaded)
      if (!smil.texts.plain) {
        early.push_back(smil.entry);
        paths.push_back(SmilFilePath(*smil.entry));
      }
    if (!early.empty()) {
      ReadAhead<std::unique_ptr<xml::DOMDocument>> readAhead(std::move(paths), &ParseSmil, kParseAhead);
      for (CSmilFileEntry* entry : early) {
        if (textLoader->Ready() || !m_search.IsRunning()) break;
        const std::unique_ptr<xml::DOMDocument> document = readAhead.Take();
        if (entry->hostId == -1 && entry->volumeMark.empty()) EnsureHost(*entry, document.get());
        PeekOwnerMessages();
      }
      std::erase_if(unloaded, [](const UnloadedSmil& smil) { return smil.entry->hostId != -1; });
    }
  }
  std::vector<FoundText> found;
  const std::list<CTextDocumentEntry> documents = m_textDocuments;
  for (const auto& entry : documents) {
    if (!m_search.IsRunning() || !GetReader() || !textLoader) break;
    if (const std::shared_ptr<html::Document> document = textLoader->Take(entry))
      SearchTextDocument(text, document, entry, found);
  }
  if (textLoader) m_parsedTextDocuments = textLoader->Parsed();
  UnhostedTexts unhosted;
  std::optional<HitTexts> texts;
  if (!found.empty()) PlaceHitTexts(found, unloaded, unhosted, texts);
  // The owner hears of each hit before it is recorded, as it can stop the search there.
  if (!found.empty())
    for (const auto& list : GetNavLists())
      for (const auto& item : list.entries) m_hitLabels.emplace(item.id, item.label);
  for (const FoundText& hit : found) {
    if (!m_search.IsRunning()) break;
    PeekOwnerMessages();
    if (const auto place = unhosted.find(hit.source); place != unhosted.end()) {
      AddSearchHit(place->second, hit.text);
      continue;
    }
    // The owner's messages may have released the host meanwhile, or made it again.
    const HitText where = texts ? texts->Find(hit.source) : HitText();
    if (where.text && where.entry->hostId == where.hostId)
      AddSearchHit(where, hit.text);
    else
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
  std::optional<ReadAheadPool<std::optional<SmilTexts>>> readAhead;
  if (!paths.empty()) readAhead.emplace(std::move(paths), &SmilTextReader::Read, kScanAhead, ScanThreads());
  auto nextToRead = toRead.begin();
  for (auto& entry : m_smilFiles) {
    if (!m_search.IsRunning()) break;
    std::optional<SmilTexts> texts;
    const bool wasRead = nextToRead != toRead.end() && *nextToRead == &entry;
    if (wasRead) {
      texts = readAhead->Take();
      ++nextToRead;
    }
    if (entry.hostId == -1 && entry.volumeMark.empty()) {
      if (texts) {
        // Each reference is registered as the walk would, in the same order, so
        // that the text documents are known and numbered alike.
        for (std::wstring& source : texts->sources) RegisterTextReference(source, entry);
        unloaded.push_back({&entry, std::move(*texts)});
      } else {
        // The reader's own load may mend what the parser refused, and tells the
        // owner why when it cannot.
        EnsureHost(entry);
      }
    }
    PeekOwnerMessages();
  }
}

void CFormatDAISY::PlaceHitTexts(const std::vector<FoundText>& found, const std::vector<UnloadedSmil>& unloaded,
                                 UnhostedTexts& unhosted, std::optional<HitTexts>& hosted) {
  // How many texts of the files read show each src found: one shown by a single text in
  // the whole book, and by no host, is placed in its file without a host.
  std::unordered_map<std::wstring_view, int> wanted;
  wanted.reserve(found.size());
  for (const FoundText& hit : found) wanted.try_emplace(hit.source, 0);
  for (const UnloadedSmil& smil : unloaded)
    for (const std::wstring& source : smil.texts.sources)
      if (const auto count = wanted.find(source); count != wanted.end()) ++count->second;
  if (GetSynchManager()) hosted.emplace(*this, *GetSynchManager(), found);
  std::vector<CSmilFileEntry*> toLoad;
  std::vector<std::wstring> paths;
  for (const UnloadedSmil& smil : unloaded) {
    bool holds = false;
    bool alone = smil.texts.plain;
    for (const std::wstring& source : smil.texts.sources)
      if (const auto count = wanted.find(source); count != wanted.end()) {
        holds = true;
        alone = alone && count->second == 1 && !(hosted && hosted->Holds(source));
      }
    if (!holds || (alone && PlaceWithoutHost(smil, wanted, unhosted))) continue;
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
  if (GetSynchManager()) hosted.emplace(*this, *GetSynchManager(), found);
}

bool CFormatDAISY::PlaceWithoutHost(const UnloadedSmil& smil, const std::unordered_map<std::wstring_view, int>& wanted,
                                    UnhostedTexts& unhosted) {
  const SmilTexts& texts = smil.texts;
  // Each marker goes before the first element with its fragment as id, or before the
  // first seq; one whose element is outside the body is never walked, and one the load
  // could not place by id alone (or would find among the markers) is not followed here.
  struct Placed {
    int place;
    std::wstring headingId;
  };
  std::vector<Placed> headings;
  std::vector<std::wstring_view> fragments;
  std::vector<std::wstring_view> markerIds;
  for (const NavMarker& marker : NavMarkersOf(*smil.entry)) {
    const std::wstring_view fragment = marker.atStart ? std::wstring_view() : marker.target->Fragment();
    int place = texts.firstSeq;
    if (!fragment.empty()) {
      const std::string written = win::Utf8FromWide(fragment);
      const auto element =
          std::find_if(texts.ids.begin(), texts.ids.end(), [&](const auto& id) { return id.first == written; });
      if (element == texts.ids.end()) return false;
      place = element->second;
      fragments.push_back(fragment);
      markerIds.push_back(marker.target->Id());
    }
    if (place < 0) continue;
    if (place <= texts.body) return false;
    if (DaisyLower(*marker.listName) == L"headings") headings.push_back({place, DaisyLower(marker.target->Id())});
  }
  for (std::wstring_view id : markerIds)
    if (!id.empty() && std::find(fragments.begin(), fragments.end(), id) != fragments.end()) return false;
  // Markers before one element come in the order they went in.
  std::stable_sort(headings.begin(), headings.end(),
                   [](const Placed& a, const Placed& b) { return a.place < b.place; });
  auto heading = headings.cbegin();
  const Placed* current = nullptr;
  for (size_t i = 0; i < texts.sources.size(); ++i) {
    for (; heading != headings.cend() && heading->place <= texts.textPlaces[i]; ++heading) current = &*heading;
    if (!wanted.contains(texts.sources[i])) continue;
    UnhostedText& text = unhosted[texts.sources[i]];
    text.entry = smil.entry;
    text.id = &texts.textIds[i];
    text.underHeading = current != nullptr;
    text.headingId = current ? current->headingId : std::wstring();
  }
  return true;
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
  HitText where;
  where.text = GetSynchManager()->FindItemBySrc(source, "CTextInfoItem");
  return AddSearchHit(where, foundText);
}

int CFormatDAISY::AddSearchHit(const HitText& where, const std::wstring& foundText) {
  CSynchInfoItem* textItem = where.text;
  if (!textItem || !textItem->GetSynchItem()) return 1;
  CSynchItem* synchItem = textItem->GetSynchItem();
  for (CSynchInfoItem* info : synchItem->GetInfoItems()) {
    auto* marker = dynamic_cast<CCustomSynchInfoItem*>(info);
    if (!marker || marker->NameRef() != L"headings") continue;
    CSearchHit hit;
    hit.foundText = foundText;
    if (where.entry) {
      hit.target = where.entry->name + L"#" + textItem->GetId();
    } else {
      const int hostId = synchItem->GetOwner() ? synchItem->GetOwner()->GetHostId() : -1;
      hit.target = GetSmilNameByHostId(hostId) + L"#" + textItem->GetId();
    }
    // A marker at a file's start, of a heading begun in an earlier file, has no id of its
    // own: its source names the heading.
    hit.contextLabel = SearchHitLabel(marker->IdRef());
    if (hit.contextLabel.empty()) {
      std::wstring file;
      std::wstring heading;
      DaisySplitReference(marker->SrcRef(), file, heading, false);
      hit.contextLabel = SearchHitLabel(heading);
    }
    GetSearchResults().push_back(std::move(hit));
    return 0;
  }
  return 1;
}

int CFormatDAISY::AddSearchHit(const UnhostedText& where, const std::wstring& foundText) {
  if (!where.underHeading) return 1;
  CSearchHit hit;
  hit.foundText = foundText;
  hit.target = where.entry->name + L"#" + *where.id;
  hit.contextLabel = SearchHitLabel(where.headingId);
  GetSearchResults().push_back(std::move(hit));
  return 0;
}

std::wstring CFormatDAISY::SearchHitLabel(const std::wstring& headingId) {
  if (m_hitLabels.empty()) return FindNavItemById(headingId).label;
  const auto label = m_hitLabels.find(headingId);
  return label == m_hitLabels.end() ? std::wstring() : label->second;
}
