// Reading a DAISY 2.02 book's NCC: its metadata, its SMIL files in reading order and its
// navigation lists, in one pass from top to bottom.

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "engine/formats/daisy/format_daisy.h"
#include "engine/formats/daisy/text.h"
#include "engine/synch/xml_reader_base.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"
#include "platform/win/utf8.h"
#include "platform/xml/event_reader.h"

namespace {

// Element names are matched as the file writes them, in either all-lower or all-upper case.
bool IsNamed(const std::wstring& tag, const wchar_t* lower, const wchar_t* upper) {
  return tag == lower || tag == upper;
}

// The navigation lists of an NCC and the elements that make their entries; the class is
// read only for spans and divisions.
using NavListSelection = bool (*)(const std::wstring& tag, const std::wstring& cls);
const struct {
  const wchar_t* name;
  const wchar_t* kind;
  NavListSelection selection;
} kNavLists[] = {
    {L"Headings", L"headings",
     [](const std::wstring& tag, const std::wstring&) {
       return tag.size() == 2 && (tag[0] == L'h' || tag[0] == L'H') && tag[1] >= L'1' && tag[1] <= L'6';
     }},
    {L"Pages", L"pagenum",
     [](const std::wstring& tag, const std::wstring& cls) {
       return IsNamed(tag, L"span", L"SPAN") &&
              (cls == L"page-normal" || cls == L"page-special" || cls == L"page-front");
     }},
    {L"sidebar", L"sidebar",
     [](const std::wstring& tag, const std::wstring& cls) {
       return IsNamed(tag, L"span", L"SPAN") && cls == L"sidebar";
     }},
    {L"optional-prodnote", L"prodnote",
     [](const std::wstring& tag, const std::wstring& cls) {
       return IsNamed(tag, L"span", L"SPAN") && cls == L"optional-prodnote";
     }},
    {L"noteref", L"noteref",
     [](const std::wstring& tag, const std::wstring& cls) {
       return IsNamed(tag, L"span", L"SPAN") && cls == L"noteref";
     }},
    {L"Groups", L"Groups",
     [](const std::wstring& tag, const std::wstring& cls) { return IsNamed(tag, L"div", L"DIV") && cls == L"group"; }},
};

// The elements anything is read from; others matter only inside a navigation entry.
bool IsNccElementName(std::string_view name) {
  auto is = [&](std::string_view lower, std::string_view upper) { return name == lower || name == upper; };
  if (name.size() == 2 && (name[0] == 'h' || name[0] == 'H') && name[1] >= '1' && name[1] <= '6') return true;
  return is("a", "A") || is("span", "SPAN") || is("div", "DIV") || is("meta", "META");
}

std::wstring TrimmedText(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

}  // namespace

// One element of the NCC: its name and attributes as written.
struct CFormatDAISY::NccElement {
  std::wstring tag;
  std::vector<std::pair<std::wstring, std::wstring>> attributes;

  const std::wstring* Find(const wchar_t* name) const {
    for (const auto& [key, value] : attributes)
      if (key == name) return &value;
    return nullptr;
  }
};

struct CFormatDAISY::SmilListReading {
  std::unordered_set<std::wstring> names;
  // The file part of the last link as written: the links of one SMIL file follow one
  // another, and a file seen is not looked at again.
  std::wstring lastFile;
  int pendingVolume = 1;
  // The files of this volume read so far.
  int readable = 0;
};

// What is read from the NCC, element by element in document order; each part is read
// only when it is asked for. A navigation entry takes the text of everything inside it,
// and each of its attributes from itself or the first element inside that has it.
class CFormatDAISY::NccReading : public xml::EventHandler {
 public:
  // SMIL files named in known (the list the files read join) are not added again.
  NccReading(CFormatDAISY& book, std::list<CMetaItem>* metadata, std::list<CSmilFileEntry>* smilFiles,
             std::vector<CNavList>* lists, const std::list<CSmilFileEntry>* known)
      : m_book(book), m_metadata(metadata), m_smilFiles(smilFiles), m_lists(lists) {
    if (m_smilFiles) m_smil = m_book.StartSmilList(known ? *known : *m_smilFiles);
  }

  // An element begins; null for one nothing is read from.
  void Start(const NccElement* element) {
    ++m_depth;
    if (!element) return;
    for (OpenEntry& open : m_open) open.Take(*element);
    if (m_metadata) ReadMetaElement(*element, *m_metadata);
    if (m_smilFiles) m_book.ReadSmilLink(*element, m_smil, *m_smilFiles);
    if (m_lists) StartNavEntries(*element);
  }
  void End() {
    while (!m_open.empty() && m_open.back().depth == m_depth) {
      OpenEntry& open = m_open.back();
      open.item->label = TrimmedText(open.text);
      CleanLabelText(open.item->label);
      m_open.pop_back();
    }
    --m_depth;
  }
  bool WantsText() const { return !m_open.empty(); }
  void AddText(const std::wstring& text) {
    for (OpenEntry& open : m_open) open.text += text;
  }

  // The same, as the stream of a file read without a tree tells it.
  void StartElement(std::string_view name, const std::vector<xml::EventAttribute>& attributes) override {
    if (m_open.empty() && !IsNccElementName(name)) {
      Start(nullptr);
      return;
    }
    DaisyAssignWide(m_element.tag, name);
    m_element.attributes.resize(attributes.size());
    for (size_t i = 0; i < attributes.size(); ++i) {
      DaisyAssignWide(m_element.attributes[i].first, attributes[i].name);
      DaisyAssignWide(m_element.attributes[i].second, attributes[i].value);
    }
    Start(&m_element);
  }
  void EndElement() override { End(); }
  void Text(std::string_view text) override {
    if (WantsText()) AddText(win::WideFromUtf8(text));
  }

 private:
  struct OpenEntry {
    CNavListItem* item = nullptr;
    int depth = 0;
    std::wstring text;
    bool id = false;
    bool cls = false;
    bool target = false;
    bool rel = false;

    void Take(const NccElement& element) {
      auto take = [&](const wchar_t* name, std::wstring& field, bool& found) {
        if (found) return;
        if (const std::wstring* value = element.Find(name)) {
          field = DaisyLower(*value);
          found = true;
        }
      };
      take(L"id", item->id, id);
      take(L"class", item->cls, cls);
      take(L"href", item->target, target);
      take(L"rel", item->rel, rel);
    }
  };

  void StartNavEntries(const NccElement& element) {
    const std::wstring& tag = element.tag;
    const bool classed = IsNamed(tag, L"span", L"SPAN") || IsNamed(tag, L"div", L"DIV");
    const std::wstring* cls = classed ? element.Find(L"class") : nullptr;
    for (size_t i = 0; i < m_lists->size(); ++i) {
      if (!kNavLists[i].selection(tag, cls ? *cls : std::wstring())) continue;
      CNavListItem& item = (*m_lists)[i].entries.emplace_back();
      if (tag.size() == 2 && (tag[0] == L'h' || tag[0] == L'H')) item.level = tag[1] - L'1';
      OpenEntry& open = m_open.emplace_back();
      open.item = &item;
      open.depth = m_depth;
      open.Take(element);
    }
  }

  CFormatDAISY& m_book;
  std::list<CMetaItem>* m_metadata;
  std::list<CSmilFileEntry>* m_smilFiles;
  std::vector<CNavList>* m_lists;
  SmilListReading m_smil;
  std::vector<OpenEntry> m_open;
  int m_depth = 0;
  NccElement m_element;
};

namespace {

// Tells the reading a loaded document's elements and text, in document order, as a read
// without a tree would; walked without recursion (a book's nesting has no bound).
template <class Reading, class Element>
void WalkDocument(const xml::DOMDocument& document, Reading& reading, Element& element) {
  const xml::Node top = document.documentElement();
  xml::Node node = top;
  while (node) {
    const xml::NodeType type = node.nodeType();
    bool entered = false;
    if (type == xml::NODE_ELEMENT) {
      element.tag = node.nodeName();
      element.attributes.clear();
      const xml::NamedNodeMap attributes = node.attributes();
      for (long i = 0; i < attributes.length(); ++i) {
        const xml::Node attribute = attributes.item(i);
        element.attributes.emplace_back(attribute.nodeName(), attribute.nodeValue());
      }
      reading.Start(&element);
      entered = true;
    } else if ((type == xml::NODE_TEXT || type == xml::NODE_CDATA_SECTION || type == xml::NODE_ENTITY_REFERENCE) &&
               reading.WantsText()) {
      reading.AddText(type == xml::NODE_ENTITY_REFERENCE ? node.text() : node.nodeValue());
    }
    xml::Node next = entered ? node.firstChild() : xml::Node();
    if (entered && !next) reading.End();
    while (!next && node && node != top) {
      next = node.nextSibling();
      if (!next) {
        node = node.parentNode();
        if (node) reading.End();
      }
    }
    node = next;
  }
}

}  // namespace

int CFormatDAISY::ReadNcc(const std::wstring& path) {
  m_navTargets.clear();
  m_reading.ListsChanged();
  std::vector<CNavList> lists;
  const int result = ReadNccFile(path, &GetMetadata(), &m_smilFiles, &lists);
  if (result == 0) {
    FinishSmilList(m_smilFiles);
    FinishNavLists(lists, GetNavLists());
  }
  for (auto& list : GetNavLists()) list.currentEntry.MakeNone();
  return result;
}

int CFormatDAISY::ReadNccFile(const std::wstring& path, std::list<CMetaItem>* metadata,
                              std::list<CSmilFileEntry>* smilFiles, std::vector<CNavList>* lists) {
  if (!GetReader()) return 1;
  // The SMIL files are found from the NCC's folder, which is the book's once it is read.
  const std::wstring previousFolder = std::exchange(m_baseFolder, GetFolderPath(path));
  // Read as a stream first: an NCC of thousands of entries costs more to build into a
  // tree and free again than to read. One the parser refuses is loaded with the
  // reader's clean-up, and what the stream gave of it is dropped.
  for (const bool stream : {true, false}) {
    std::list<CMetaItem> newMetadata;
    std::list<CSmilFileEntry> newSmilFiles;
    std::vector<CNavList> newLists = StartNavLists();
    NccReading reading(*this, metadata ? &newMetadata : nullptr, smilFiles ? &newSmilFiles : nullptr,
                       lists ? &newLists : nullptr, smilFiles);
    if (stream) {
      if (GetReader()->ReadDocumentEvents(path, reading) != 0) continue;
    } else {
      xml::DOMDocument document;
      DaisyPrepareDocument(document);
      if (GetReader()->LoadHtmlDocument(document, path) != 0) break;
      NccElement element;
      WalkDocument(document, reading, element);
    }
    if (metadata) metadata->splice(metadata->end(), newMetadata);
    if (smilFiles) smilFiles->splice(smilFiles->end(), newSmilFiles);
    if (lists) *lists = std::move(newLists);
    return 0;
  }
  m_baseFolder = previousFolder;
  return 1;
}

int CFormatDAISY::ReadMetadata(const xml::DOMDocument& document, std::list<CMetaItem>& metadata) {
  NccReading reading(*this, &metadata, nullptr, nullptr, nullptr);
  NccElement element;
  WalkDocument(document, reading, element);
  return 0;
}

void CFormatDAISY::ReadMetaElement(const NccElement& element, std::list<CMetaItem>& metadata) {
  if (!IsNamed(element.tag, L"meta", L"META")) return;
  CMetaItem item;
  for (const auto& [written, value] : element.attributes) {
    const std::wstring name = DaisyLower(written);
    if (name == L"name")
      item.name = value;
    else if (name == L"content")
      item.content = value;
    else if (name == L"scheme")
      item.scheme = value;
  }
  if (!item.name.empty()) metadata.push_back(std::move(item));
}

int CFormatDAISY::ReadSmilList(const xml::DOMDocument& document, std::list<CSmilFileEntry>& smilFiles) {
  {
    NccReading reading(*this, nullptr, &smilFiles, nullptr, nullptr);
    NccElement element;
    WalkDocument(document, reading, element);
  }
  FinishSmilList(smilFiles);
  return 0;
}

CFormatDAISY::SmilListReading CFormatDAISY::StartSmilList(const std::list<CSmilFileEntry>& smilFiles) {
  m_volumeNumber = 1;
  SmilListReading reading;
  for (const auto& entry : smilFiles) reading.names.insert(entry.name);
  return reading;
}

void CFormatDAISY::ReadSmilLink(const NccElement& link, SmilListReading& reading,
                                std::list<CSmilFileEntry>& smilFiles) {
  if (!IsNamed(link.tag, L"a", L"A")) return;
  CSmilFileEntry entry;
  bool noRel = true;
  for (const auto& [written, writtenValue] : link.attributes) {
    if (DaisyLowerEquals(written, L"href")) {
      const size_t writtenHash = writtenValue.find(L'#');
      const size_t fileLength =
          writtenHash == std::wstring::npos || writtenHash == 0 ? writtenValue.size() : writtenHash;
      if (writtenValue.compare(0, fileLength, reading.lastFile) == 0 && fileLength == reading.lastFile.size()) continue;
      reading.lastFile.assign(writtenValue, 0, fileLength);
      const std::wstring value = DaisyLower(writtenValue);
      const auto hash = value.find(L'#');
      std::wstring file = (hash != std::wstring::npos && hash != 0) ? value.substr(0, hash) : value;
      file = UnescapeUrl(file);
      // An entry leading out of the book's folder is never read; the listener hears of it once.
      if (!file.empty() && !reading.names.contains(file) && DaisyStaysInBook(file)) {
        entry.name = file;
        entry.folder = GetFolderPath(ResolveRelativePath(m_baseFolder, file));
        entry.hostId = -1;
        entry.duration = -1.0;
      } else if (!file.empty() && !DaisyStaysInBook(file)) {
        DaisyFileInBook(m_baseFolder, file, m_baseFolder, m_refusedMedia, GetOwner());
      }
    } else if (DaisyLowerEquals(written, L"rel")) {
      const std::wstring value = DaisyLower(writtenValue);
      noRel = false;
      entry.volumeMark = value;
      const auto space = value.find(L' ');
      if (space != std::wstring::npos) reading.pendingVolume = DaisyLeadingNumber(value.substr(0, space)) + 1;
    }
  }
  if (!entry.name.empty()) {
    reading.names.insert(entry.name);
    smilFiles.push_back(std::move(entry));
    // The rest of the NCC is still to read: what the reading starts with is made ready
    // meanwhile.
    if (m_startSmilWatch.handler && smilFiles.back().volumeMark.empty() && m_startSmilWatch.index == reading.readable++)
      std::exchange(m_startSmilWatch.handler, nullptr)(SmilFilePath(smilFiles.back()));
  }
  if (noRel) m_volumeNumber = reading.pendingVolume;
}

void CFormatDAISY::FinishSmilList(std::list<CSmilFileEntry>& smilFiles) {
  if (m_volumeNumber > 1)
    while (!smilFiles.empty() && smilFiles.front().volumeMark.empty()) {
      std::erase(m_loadedSmilFiles, &smilFiles.front());
      smilFiles.pop_front();
    }

  int index = 0;
  m_smilIndexByName.clear();
  m_smilByIndex.clear();
  for (auto entry = smilFiles.begin(); entry != smilFiles.end(); ++entry) {
    entry->index = index;
    m_smilIndexByName.emplace(entry->name, index);
    if (&smilFiles == &m_smilFiles) m_smilByIndex.push_back(entry);
    ++index;
  }
  // Reading the playing time out of every SMIL file would cost more than the rest of
  // the open together; it waits until a time is asked for.
  m_durationsKnown = false;
  m_durationReading = {};
  m_smilIdsRead = false;
}

int CFormatDAISY::ReadNavLists(const xml::DOMDocument& document, std::list<CNavList>& navLists) {
  std::vector<CNavList> lists = StartNavLists();
  {
    NccReading reading(*this, nullptr, nullptr, &lists, nullptr);
    NccElement element;
    WalkDocument(document, reading, element);
  }
  FinishNavLists(lists, navLists);
  return 0;
}

std::vector<CNavList> CFormatDAISY::StartNavLists() {
  std::vector<CNavList> lists(std::size(kNavLists));
  for (size_t i = 0; i < lists.size(); ++i) {
    lists[i].name = kNavLists[i].name;
    lists[i].kind = kNavLists[i].kind;
  }
  return lists;
}

void CFormatDAISY::FinishNavLists(std::vector<CNavList>& lists, std::list<CNavList>& navLists) {
  for (CNavList& list : lists) {
    if (m_volumeNumber > 1)
      while (!list.entries.empty() && list.entries.front().rel.empty()) list.entries.pop_front();
    if (!list.entries.empty()) navLists.push_back(std::move(list));
  }
}

void CFormatDAISY::CleanLabelText(std::wstring& text) {
  std::erase_if(text, [](wchar_t c) { return c < 32; });
  for (auto at = text.find(L"  "); at != std::wstring::npos; at = text.find(L"  ", at)) text.erase(at, 1);
  std::erase(text, L'\t');
}

CFormatBase::BookInfoList* CFormatDAISY::ReadBookInfo(std::wstring path) {
  m_nccPath = path;
  ReadNccFile(path, &GetMetadata(), nullptr, nullptr);
  return GetBookInfo();
}
