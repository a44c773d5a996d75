// Turning one SMIL file of a DAISY 2.02 book into a synchronisation host.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/formats/daisy/format_daisy.h"
#include "engine/formats/daisy/shared.h"
#include "engine/formats/daisy/text.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item_lists.h"
#include "engine/synch/synch_manager.h"
#include "engine/synch/xml_reader_base.h"
#include "foundation/file_functions.h"
#include "foundation/path_functions.h"
#include "platform/xml/utf8.h"

struct CFormatDAISY::SmilWalk : SmilWalkState {
  SmilWalk(CFormatDAISY& format, CSmilFileEntry& file) : format(format) {
    entry = &file;
    owner = format.GetOwner();
    clipBeginName = L"clip-begin";
    playsVideo = true;
  }
  CSynchInfoItem* MakeItem(const xml::Node& node, const std::wstring& name, int channel, bool inPar) override {
    return format.CreateInfoItem(node, name, channel, *this, inPar);
  }
  // A par with an end waits for the listener; groups of this version go on otherwise.
  bool WaitsAtEnd(const xml::Node& group, bool par) override {
    return par && !GetAttribute(group, L"end", false).empty();
  }
  std::wstring MediaPath(const std::wstring& src) override {
    return DaisyFileInBook(entry->folder, src, format.m_baseFolder, format.m_refusedMedia, format.GetOwner());
  }

  CFormatDAISY& format;
  // A text of a par is read for its text item and again for its speech item: its id and
  // its reference as registered, from the first time.
  xml::Node readText;
  std::wstring readTextId;
  std::wstring readTextSrc;
};

namespace {

// Attribute and element names, made once: the walk asks for them at every item.
const std::wstring kId = L"id";
const std::wstring kSrc = L"src";
const std::wstring kClipBegin = L"clip-begin";
const std::wstring kClipEnd = L"clip-end";
const std::wstring kName = L"name";
const std::wstring kSystemRequired = L"system-required";
const std::wstring kExtraMark = L"extraMark";

// A clip's begin or end as GetAttribute reads it, in UTF-8: read in place and lowered
// when it is ASCII, as nearly every one is; the walk reads two for every clip.
std::string ClipValue(const xml::Node& node, const std::wstring& name) {
  std::string_view value;
  if (node.attributeInPlace(name, value) && DaisyIsAscii(value)) {
    std::string lowered(value);
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return lowered;
  }
  return xml::Utf8FromWide(CFormatDAISY::GetAttribute(node, name, false));
}

// The names of the elements that make items, to compare with: made once.
const std::wstring kText = L"text";
const std::wstring kTts = L"tts";
const std::wstring kAudio = L"audio";
const std::wstring kVideo = L"video";
const std::wstring kImg = L"img";
const std::wstring kStop = L"stop";
const std::wstring kPause = L"pause";
const std::wstring kCustom = L"custom";
const std::wstring kPar = L"par";
const std::wstring kSeq = L"seq";

// UnescapeUrl of a src: one without escapes in plain ASCII comes out as it is, and nearly
// every clip's src is one.
std::wstring UnescapedSrc(std::wstring src) {
  if (src.size() < PATH_MAX &&
      std::all_of(src.begin(), src.end(), [](wchar_t c) { return c > 0 && c < 0x80 && c != L'%'; }))
    return src;
  return UnescapeUrl(src);
}

int StructureBit(const std::wstring& systemRequired) {
  if (systemRequired == L"sidebar-on") return 0;
  if (systemRequired == L"prodnote-on") return 1;
  if (systemRequired == L"footnote-on") return 2;
  if (systemRequired == L"pagenumber-on") return 3;
  return -1;
}

}  // namespace

std::wstring CFormatDAISY::GetAttribute(const xml::Node& node, const std::wstring& name, bool deep) {
  if (!node) return {};
  if (!deep) {
    // Read in place: the walk reads some ten attributes for every phrase.
    std::string_view value;
    return node.attributeInPlace(name, value) ? DaisyLowerUtf8(value) : DaisyLower(node.getAttribute(name));
  }
  const xml::Node holder = FirstWithAttribute(node, name);
  return holder ? DaisyLower(holder.getAttribute(name)) : std::wstring();
}

int CFormatDAISY::FindParOrTextById(const xml::DOMDocument& document, const std::wstring& id, xml::Node* node) {
  for (const xml::Node& candidate : document.selectNodes(L"(//par) | (//text)"))
    if (DaisyLower(candidate.getAttribute(L"id")) == id) {
      if (node) *node = candidate;
      return 0;
    }
  return 1;
}

// The elements of one SMIL file that the navigation markers put into it look for, by id: a
// query through the whole file for each marker cost more than the rest of the load, and an
// index of every id in the file nearly as much. It answers as "//*[@id = $id]" would: the
// first element in document order with that id as written.
class CFormatDAISY::SmilIdIndex {
 public:
  SmilIdIndex(xml::DOMDocument& document, const std::vector<std::wstring_view>& wanted) : m_document(document) {
    std::unordered_set<std::wstring_view> missing(wanted.begin(), wanted.end());
    missing.erase(std::wstring_view());
    if (missing.empty()) return;
    // Every element's id is looked at, nearly always read in place: it is compared as
    // written, in UTF-8, with the ids wanted made UTF-8 once (sorted, to be looked up).
    // Parsed text is always good UTF-8: an id wanted with a code point UTF-8 cannot carry
    // matches no id read in place.
    std::vector<std::pair<std::string, std::wstring_view>> byWritten;
    byWritten.reserve(missing.size());
    for (const std::wstring_view id : missing)
      if (std::all_of(id.begin(), id.end(), [](wchar_t c) {
            const auto code = static_cast<std::uint32_t>(c);
            return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
          }))
        byWritten.emplace_back(xml::Utf8FromWide(id), id);
    std::sort(byWritten.begin(), byWritten.end());
    auto take = [&](std::wstring_view id, const xml::Node& element) {
      const auto found = missing.find(id);
      if (found == missing.end()) return false;
      m_byId.emplace(std::wstring(id), element);
      missing.erase(found);
      return true;
    };
    DaisyFindElement(document.documentElement(), [&](const xml::Node& element) {
      std::string_view inPlace;
      if (element.attributeInPlace(kId, inPlace)) {
        if (inPlace.empty()) return false;
        const auto found = std::lower_bound(byWritten.begin(), byWritten.end(), inPlace,
                                            [](const auto& entry, std::string_view id) { return entry.first < id; });
        return found != byWritten.end() && found->first == inPlace && take(found->second, element) && missing.empty();
      }
      const std::wstring id = element.getAttribute(kId);
      return !id.empty() && take(id, element) && missing.empty();
    });
  }

  xml::DOMDocument& Document() { return m_document; }

  xml::Node Find(const std::wstring& id) const {
    const auto found = m_byId.find(id);
    return found == m_byId.end() ? xml::Node() : found->second;
  }

  // A marker put into the tree with an id is what later searches for that id find when
  // nothing with it comes before it.
  void Inserted(const xml::Node& marker, const std::wstring& id) {
    if (id.empty()) return;
    const auto [at, added] = m_byId.emplace(id, marker);
    if (!added && !Precedes(at->second, marker)) at->second = marker;
  }

  // The first seq of the file; markers add none.
  xml::Node FirstSeq() {
    if (!m_seqKnown) {
      m_firstSeq = DaisyFirstNamed(m_document.documentElement(), {L"seq"});
      m_seqKnown = true;
    }
    return m_firstSeq;
  }

 private:
  // Whether a comes before b in document order (an element before its descendants).
  static bool Precedes(const xml::Node& a, const xml::Node& b) {
    std::vector<xml::Node> pathA;
    std::vector<xml::Node> pathB;
    for (xml::Node n = a; n; n = n.parentNode()) pathA.push_back(n);
    for (xml::Node n = b; n; n = n.parentNode()) pathB.push_back(n);
    auto ia = pathA.rbegin();
    auto ib = pathB.rbegin();
    while (ia != pathA.rend() && ib != pathB.rend() && *ia == *ib) {
      ++ia;
      ++ib;
    }
    if (ia == pathA.rend()) return ib != pathB.rend();
    if (ib == pathB.rend()) return false;
    for (xml::Node n = *ia; n; n = n.nextSibling())
      if (n == *ib) return true;
    return false;
  }

  xml::DOMDocument& m_document;
  std::unordered_map<std::wstring, xml::Node> m_byId;
  xml::Node m_firstSeq;
  bool m_seqKnown = false;
};

int CFormatDAISY::InsertNavMarker(xml::DOMDocument& document, const std::wstring& itemId, const std::wstring& listName,
                                  const std::wstring& fragment) {
  SmilIdIndex index(document, {fragment});
  return InsertNavMarker(index, itemId, listName, fragment);
}

int CFormatDAISY::InsertNavMarker(SmilIdIndex& index, const std::wstring& itemId, const std::wstring& listName,
                                  std::wstring_view fragmentView) {
  const std::wstring fragment(fragmentView);
  xml::DOMDocument& document = index.Document();
  xml::Node marker = document.createElement(L"custom");
  const std::wstring markerId = fragment.empty() ? std::wstring() : itemId;
  marker.setAttribute(L"name", listName);
  marker.setAttribute(L"id", markerId);
  marker.setAttribute(L"src", L"ncc.html#" + itemId);
  xml::Node target;
  if (fragment.empty()) {
    target = index.FirstSeq();
  } else {
    target = index.Find(fragment);
    if (!target) FindParOrTextById(document, fragment, &target);
  }
  if (!target || !target.parentNode()) return 1;
  if (!target.parentNode().insertBefore(marker, target)) return 1;
  index.Inserted(marker, markerId);
  return 0;
}

std::vector<CFormatDAISY::NavMarker> CFormatDAISY::NavMarkersOf(const CSmilFileEntry& entry) {
  // Each SMIL file loaded looks up its entries of every list; their targets are split
  // and looked up once for the book.
  const auto& lists = GetNavLists();
  size_t entryCount = 0;
  for (const auto& list : lists) entryCount += list.entries.size();
  if (m_navTargets.size() != entryCount) {
    m_navTargets.clear();
    m_navTargets.reserve(entryCount);
    for (const auto& list : lists) {
      int highest = -1;
      for (const auto& item : list.entries) {
        NavTarget target;
        const size_t hash = item.target.find(L'#');
        target.index = FindSmilIndex(hash == std::wstring::npos ? item.target : item.target.substr(0, hash));
        highest = std::max(highest, target.index);
        target.highestSoFar = highest;
        target.entry = &item;
        target.fragmentAt = hash == std::wstring::npos ? item.target.size() : hash + 1;
        m_navTargets.push_back(target);
      }
    }
  }
  std::vector<NavMarker> markers;
  const int wanted = entry.index;
  if (wanted < 0) return markers;
  // A list is read in its order up to its first entry in a later file: its entries in
  // this file get markers, and the last one before them (in an earlier file or none) is
  // marked at the file's start. The entries read are those whose highest index so far
  // is at most this file's, and only those where it equals this file's can be in it.
  auto listStart = m_navTargets.cbegin();
  for (const auto& list : lists) {
    const auto listEnd = listStart + static_cast<std::ptrdiff_t>(list.entries.size());
    auto byHighest = [](const NavTarget& target, int value) { return target.highestSoFar < value; };
    const auto reachable = std::lower_bound(listStart, listEnd, wanted, byHighest);
    const auto end = std::lower_bound(reachable, listEnd, wanted + 1, byHighest);
    const NavTarget* remembered = reachable == listStart ? nullptr : &*std::prev(reachable);
    for (auto target = reachable; target != end; ++target) {
      if (target->index == wanted)
        markers.push_back({&*target, &list.name, false});
      else
        remembered = &*target;
    }
    if (remembered) markers.push_back({remembered, &list.name, true});
    listStart = listEnd;
  }
  return markers;
}

int CFormatDAISY::InsertNavMarkers(xml::DOMDocument& document, const CSmilFileEntry& entry) {
  // The markers this file gets, in the order they go in, before the file is searched for
  // the targets they name.
  const std::vector<NavMarker> markers = NavMarkersOf(entry);
  if (markers.empty()) return 0;
  std::vector<std::wstring_view> fragments;
  for (const NavMarker& marker : markers)
    if (!marker.atStart) fragments.push_back(marker.target->Fragment());
  SmilIdIndex index(document, fragments);
  for (const NavMarker& marker : markers)
    InsertNavMarker(index, marker.target->Id(), *marker.listName,
                    marker.atStart ? std::wstring_view() : marker.target->Fragment());
  return 0;
}

int CFormatDAISY::MarkFootnoteLinks(xml::DOMDocument& document) {
  std::vector<xml::Node> notes;
  DaisyForEachElement(document.documentElement(), [&](const xml::Node& element) {
    std::string_view value;
    if (element.attributeInPlace(kSystemRequired, value) ? value == "footnote-on"
                                                         : element.getAttribute(kSystemRequired) == L"footnote-on")
      notes.push_back(element);
  });
  for (const xml::Node& node : notes) {
    const xml::Node previous = node.previousSibling();
    if (!previous) continue;
    if (GetAttribute(node, kExtraMark, false).empty() && GetAttribute(previous, kExtraMark, false).empty()) {
      SetNodeAttribute(previous, L"extraMark", L"get");
      SetNodeAttribute(node, L"extraMark", L"set");
    }
  }
  return 0;
}

int CFormatDAISY::OpenSmilFile(const std::wstring& path) {
  GetNavLists().clear();
  m_reading.ListsChanged();
  GetMetadata().clear();
  ClearTextDocuments();
  m_baseFolder = GetFolderPath(path);
  m_smilFiles.clear();
  m_smilByIndex.clear();
  m_loadedSmilFiles.clear();
  CSmilFileEntry entry;
  const std::wstring folder = AppendBackslash(m_baseFolder);
  entry.name = path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
  entry.folder = m_baseFolder;
  CSmilFileEntry& added = m_smilFiles.emplace_back(std::move(entry));
  m_smilIndexByName = {{added.name, 0}};
  m_smilByIndex = {std::prev(m_smilFiles.end())};
  m_navTargets.clear();
  LoadSmilFile(added);
  added.duration = 0.0;
  m_durationsKnown = true;
  m_durationReading = {};
  if (GetSynchManager()) {
    if (CSynchHost* host = GetSynchManager()->GetCurrentHost()) added.duration = host->GetTotalTime();
    GetSynchManager()->GoToFirstOfHost(added.hostId, false);
  }
  return 0;
}

std::wstring CFormatDAISY::SmilFilePath(const CSmilFileEntry& entry) const {
  const std::wstring path = ResolveRelativePath(m_baseFolder, entry.name);
  if (!PathInsideFolder(path, m_baseFolder)) return {};
  std::wstring onDisk = DaisyExistingPath(path);
  return PathInsideFolder(onDisk, m_baseFolder) ? onDisk : std::wstring();
}

bool CFormatDAISY::ParseSmilFile(const std::wstring& path, xml::DOMDocument& document) {
  DaisyPrepareDocument(document);
  return !path.empty() && document.load(path);
}

int CFormatDAISY::LoadSmilFile(CSmilFileEntry& entry, xml::DOMDocument* parsed) {
  if (!GetReader()) return 1;
  xml::DOMDocument read;
  xml::DOMDocument& document = parsed ? *parsed : read;
  const std::wstring path = parsed ? std::wstring() : SmilFilePath(entry);
  if (!parsed && path.empty()) {
    // A SMIL file that is a link out of the book: told once, then passed over as damaged.
    DaisyMediaInBook(ResolveRelativePath(m_baseFolder, entry.name), m_baseFolder, m_refusedMedia, GetOwner());
    entry.damaged = true;
    return 1;
  }
  const int result = parsed ? 0 : (DaisyPrepareDocument(read), GetReader()->LoadDocument(read, path));
  if (result != 0) {
    const xml::ParseError error = document.parseError();
    ReportDamagedSmil(entry, error.reason.empty() ? entry.name : error.reason, GetOwner(), m_lastLoadError);
    return result;
  }
  InsertNavMarkers(document, entry);
  MarkFootnoteLinks(document);
  EnsureUniqueIdPrefix();
  SmilWalk walk(*this, entry);
  double time = 0.0;
  // The file's ids stay in the map: a host released later must still be found by
  // the references into it.
  return WalkSmilIntoHost(document, GetSynchManager(), m_nextHostId, walk, time, m_lastLoadError);
}

CSynchInfoItem* CFormatDAISY::CreateInfoItem(const xml::Node& node, const std::wstring& name, int number,
                                             SmilWalk& walk, bool inPar) {
  CSynchHost* host = walk.host;
  // Ids are kept in lower case like every value read from the file; a generated id is
  // read back that way when the walk meets its element a second time.
  auto ensureId = [&](std::wstring& id) {
    if (id.empty()) {
      id = NewUniqueId();
      SetNodeAttribute(node, L"id", id);
      id = DaisyLower(id);
    }
  };

  CSynchInfoItem* item = nullptr;
  if ((name == kText && inPar) || (name == kTts && !inPar)) {
    const bool read = node && node == walk.readText;
    std::wstring id = read ? walk.readTextId : GetAttribute(node, kId, false);
    std::wstring src = read ? walk.readTextSrc : GetAttribute(node, kSrc, false);
    if (!src.empty()) {
      if (!read) {
        ensureId(id);
        RegisterTextReference(src, *walk.entry);
        walk.readText = node;
        walk.readTextId = id;
        walk.readTextSrc = src;
      }
      item = host->NewInfoItem(number, name == kText ? SIT_TEXT : SIT_TTS);
      if (name == kTts) walk.channel = number;
      if (item) {
        item->SetId(std::move(id));
        item->SetSrc(std::move(src));
      }
    }
  } else if ((name == kAudio || name == kVideo) && !inPar) {
    std::wstring id = GetAttribute(node, kId, false);
    std::wstring src = GetAttribute(node, kSrc, false);
    const std::string clipBegin = ClipValue(node, kClipBegin);
    const std::string clipEnd = ClipValue(node, kClipEnd);
    if (!src.empty()) {
      ensureId(id);
      item = host->NewInfoItem(number, name == kAudio ? SIT_AUDIO : SIT_VIDEO);
      walk.channel = number;
      // Both kinds are timed items.
      if (auto* media = static_cast<CTimeDependenceInfoItem*>(item)) {
        // Clip values are clock values: "0:00:05" is five seconds. A clip without a
        // readable end lasts nothing rather than running backwards.
        media->SetClipBegin(DaisyClipSeconds(clipBegin));
        media->SetDuration(DaisyClipLength(clipBegin, clipEnd));
        media->SetId(std::move(id));
        media->SetSrc(UnescapedSrc(std::move(src)));
      }
    }
  } else if (name == kImg) {
    std::wstring id = GetAttribute(node, kId, false);
    const std::wstring src = GetAttribute(node, kSrc, false);
    if (!src.empty()) {
      ensureId(id);
      item = host->NewInfoItem(number, SIT_IMAGE);
      if (item) {
        item->SetId(std::move(id));
        item->SetSrc(DaisyFileInBook(walk.entry->folder, UnescapeUrl(src), m_baseFolder, m_refusedMedia, GetOwner()));
      }
    }
  } else if (name == kStop) {
    item = host->NewInfoItem(number, SIT_CUSTOM);
  } else if (name == kPause) {
    item = host->NewInfoItem(number, SIT_PAUSE);
  } else if (name == kCustom && !inPar) {
    std::wstring id = GetAttribute(node, kId, false);
    std::wstring src = GetAttribute(node, kSrc, false);
    std::wstring customName = GetAttribute(node, kName, false);
    if (!customName.empty()) {
      ensureId(id);
      item = host->NewInfoItem(number, SIT_CUSTOM);
      if (auto* custom = static_cast<CCustomSynchInfoItem*>(item)) {
        custom->SetId(std::move(id));
        custom->SetSrc(std::move(src));
        custom->SetName(std::move(customName));
      }
    }
  } else if ((name == kPar || name == kSeq) && !inPar) {
    std::wstring id = GetAttribute(node, kId, false);
    const std::wstring systemRequired = GetAttribute(node, kSystemRequired, false);
    if (!id.empty() || !systemRequired.empty()) {
      ensureId(id);
      item = host->NewInfoItem(number, SIT_CUSTOM);
      if (item) {
        item->SetId(std::move(id));
        const int bit = StructureBit(systemRequired);
        if (bit >= 0) item->GetStructureBits().SetBit(static_cast<unsigned>(bit));
      }
    }
  }

  const std::wstring extraMark = GetAttribute(node, kExtraMark, false);
  if (extraMark == L"get") {
    walk.getItem = item;
  } else if (extraMark == L"set" && walk.getItem) {
    if (dynamic_cast<CCustomSynchInfoItem*>(walk.getItem)) walk.getItem->SetLinkedItem(item);
    walk.getItem = nullptr;
  }
  return item;
}
