// Turning one SMIL file of a DAISY 3 book into a synchronisation host, and preparing the
// SMIL document for that walk.

#include <algorithm>

#include "engine/formats/daisy/shared.h"
#include "engine/formats/daisy/text.h"
#include "engine/formats/daisy3/format_niso.h"
#include "engine/formats/daisy3/text.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item_lists.h"
#include "engine/synch/synch_manager.h"
#include "engine/synch/xml_reader_base.h"
#include "foundation/file_functions.h"
#include "foundation/path_functions.h"

namespace {

bool Contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

bool EndsWith(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The value of the first attribute whose name, in lower case, ends with the given one;
// empty without one.
std::wstring AttributeEndingWith(const xml::Node& element, const std::wstring& end) {
  const xml::NamedNodeMap attributes = element.attributes();
  for (long i = 0; i < attributes.length(); ++i) {
    const xml::Node attribute = attributes.item(i);
    if (EndsWith(DaisyLower(attribute.nodeName()), end)) return attribute.nodeValue();
  }
  return {};
}

// The file's dtb:totalElapsedTime, taken from the loaded document as the playing-time
// scan takes it from the file's text, so that both give the same time: the first
// element with "meta" in its name that carries a value in a "...content" attribute and
// "dtb:totalElapsedTime" in a "...name" one, names and that value in any case.
std::wstring ElapsedTimeIn(const xml::DOMDocument& document) {
  const xml::Node meta = DaisyFindElement(document.documentElement(), [](const xml::Node& element) {
    return Contains(DaisyLower(element.nodeName()), L"meta") && !AttributeEndingWith(element, L"content").empty() &&
           DaisyLower(AttributeEndingWith(element, L"name")) == L"dtb:totalelapsedtime";
  });
  return meta ? AttributeEndingWith(meta, L"content") : std::wstring();
}

}  // namespace

struct CFormatNISO::SmilWalk : SmilWalkState {
  SmilWalk(CFormatNISO& format, CSmilFileEntry& file) : format(format) {
    entry = &file;
    owner = format.GetOwner();
  }
  CSynchInfoItem* MakeItem(const xml::Node& node, const std::wstring& name, int channel, bool inPar) override {
    return format.ParseSmilElement(node, name, channel, *this, inPar);
  }
  bool WaitsAtEnd(const xml::Node& group, bool) override {
    return Contains(GetAttribute(group, L"end"), L"DTBuserResume");
  }
  // Clip sources are resolved against their SMIL file when their items are made.
  std::wstring MediaPath(const std::wstring& src) override {
    return DaisyMediaInBook(src, format.m_baseFolder, format.m_refusedMedia, format.GetOwner());
  }

  CFormatNISO& format;
};

int CFormatNISO::LoadSmil(CSmilFileEntry& entry) {
  // A damaged file was reported when it was first tried: moves pass over it from then on.
  if (!GetReader() || entry.damaged) return 1;
  xml::DOMDocument document;
  document.setResolveExternals(false);
  document.setAsync(false);
  document.setValidateOnParse(false);
  const std::wstring path = DaisyExistingPath(AppendBackslash(entry.folder) + entry.name);
  // The spine's files were checked when it was read; the file may have become a link since.
  if (!PathInsideFolder(path, m_baseFolder)) {
    entry.damaged = true;
    return 1;
  }
  const int result = GetReader()->LoadDocument(document, path);
  if (result != 0) {
    const xml::ParseError error = document.parseError();
    return ReportDamagedSmil(entry, error.reason.empty() ? entry.name : entry.name + L": " + error.reason, GetOwner(),
                             m_lastLoadError);
  }
  // Loaded before the playing times were read: the scan, when it comes, takes this
  // file's elapsed time from here rather than opening the file a second time.
  const bool beforeTimes = !m_durationsKnown && !m_durationsScanning;
  if (beforeTimes) m_parsedElapsed[entry.index] = ParseClockValue(ElapsedTimeIn(document));
  InsertNavMarkers(document, entry);
  LinkNoteReferences(document);
  BeginSmilIds();
  SmilWalk walk(*this, entry);
  double time = 0.0;
  if (WalkSmilIntoHost(document, GetSynchManager(), m_nextHostId, walk, time, m_lastLoadError) != 0) return 1;
  if (entry.hostId != -1) {
    entry.duration = time;
    if (beforeTimes) m_parsedDurations[entry.index] = time;
  }
  DropSmilIdMapEntry(entry.name);
  return 0;
}

CSynchInfoItem* CFormatNISO::ParseSmilElement(const xml::Node& node, const std::wstring& name, int channel,
                                              SmilWalk& walk, bool textItem) {
  CSynchHost* host = walk.host;
  auto idOf = [&]() {
    std::wstring id = GetAttribute(node, L"id");
    if (id.empty()) {
      id = MakeUniqueId();
      SetAttribute(node, L"id", id);
    }
    return id;
  };
  // An absolute path or a file: address keeps naming the place it names, so that the
  // book's boundary refuses it and tells of it; joined under the SMIL file's folder it
  // would only be a file that is missing. Another scheme is kept as written for the same.
  auto resolved = [&](const std::wstring& src) {
    const std::wstring reference = UnescapeUrl(src);
    const std::wstring path = ReferencePath(walk.entry->folder, reference);
    return path.empty() ? reference : path;
  };

  CSynchInfoItem* item = nullptr;
  if ((name == L"text" && textItem) || (name == L"tts" && !textItem)) {
    std::wstring src = GetAttribute(node, L"src");
    if (!src.empty()) {
      const std::wstring id = idOf();
      RegisterTextSrc(src, *walk.entry);
      item = host->NewInfoItem(channel, name == L"text" ? SIT_TEXT : SIT_TTS);
      if (name == L"tts") walk.channel = channel;
      if (item) {
        item->SetId(id);
        item->SetSrc(src);
      }
    }
  } else if (name == L"audio" && !textItem) {
    const std::wstring src = GetAttribute(node, L"src");
    if (!src.empty()) {
      const std::wstring id = idOf();
      item = host->NewInfoItem(channel, SIT_AUDIO);
      walk.channel = channel;
      if (auto* audio = dynamic_cast<CTimeDependenceInfoItem*>(item)) {
        const double begin = ParseClockValue(GetAttribute(node, L"clipBegin", false, true));
        const double end = ParseClockValue(GetAttribute(node, L"clipEnd", false, true));
        audio->SetClipBegin(begin);
        // A clip that ends before it begins lasts nothing rather than running back.
        audio->SetDuration(std::max(0.0, end - begin));
        audio->SetId(id);
        audio->SetSrc(resolved(src));
      }
    }
  } else if (name == L"img") {
    const std::wstring src = GetAttribute(node, L"src");
    if (!src.empty()) {
      const std::wstring id = idOf();
      item = host->NewInfoItem(channel, SIT_IMAGE);
      if (item) {
        item->SetId(id);
        item->SetSrc(DaisyFileInBook(walk.entry->folder, UnescapeUrl(src), m_baseFolder, m_refusedMedia, GetOwner()));
      }
    }
  } else if (name == L"stop") {
    item = host->NewInfoItem(channel, SIT_CUSTOM);
  } else if (name == L"pause") {
    item = host->NewInfoItem(channel, SIT_PAUSE);
  } else if (name == L"a" && !textItem) {
    const std::wstring id = idOf();
    item = host->NewInfoItem(channel, SIT_ANCHOR);
    if (item) {
      item->SetId(id);
      item->SetSrc(UnescapeUrl(GetAttribute(node, L"href")));
    }
  } else if (name == L"custom" && !textItem) {
    const std::wstring customName = GetAttribute(node, L"name");
    if (!customName.empty()) {
      const std::wstring id = idOf();
      item = host->NewInfoItem(channel, SIT_CUSTOM);
      if (auto* custom = dynamic_cast<CCustomSynchInfoItem*>(item)) {
        custom->SetId(id);
        custom->SetSrc(resolved(GetAttribute(node, L"src")));
        custom->SetName(customName);
      }
    }
  } else if ((name == L"par" || name == L"seq") && !textItem) {
    const std::wstring customTest = GetAttribute(node, L"customTest");
    if (!GetAttribute(node, L"id").empty() || !customTest.empty()) {
      const std::wstring id = idOf();
      item = host->NewInfoItem(channel, SIT_CUSTOM);
      if (item) {
        item->SetId(id);
        if (Contains(GetAttribute(node, L"end"), L"DTBuserEscape")) item->SetUserEscape(true);
        for (const auto& structure : GetSkippableStructures())
          if (structure.second == customTest) {
            item->GetStructureBits().SetBit(static_cast<unsigned>(structure.bit));
            break;
          }
      }
    }
  }

  const std::wstring mark = GetAttribute(node, L"extraMark");
  if (mark == L"get") {
    walk.getItem = item;
  } else if (mark == L"set" && walk.getItem) {
    walk.getItem->SetLinkedItem(item);
    walk.getItem = nullptr;
  }
  return item;
}

int CFormatNISO::InsertNavMarkers(xml::DOMDocument& document, const CSmilFileEntry& entry) {
  for (const auto& list : GetNavLists()) {
    const CNavListItem* previous = nullptr;
    for (const auto& item : list.entries) {
      const auto hash = item.target.find(L'#');
      const int index = GetSmilIndexOfTarget(item.target.substr(0, hash));
      const std::wstring fragment = hash == std::wstring::npos ? std::wstring() : item.target.substr(hash + 1);
      if (index == entry.index)
        InsertNavMarker(document, item.id, list.name, fragment);
      else if (index > entry.index)
        break;
      else
        previous = &item;
    }
    if (previous) InsertNavMarker(document, previous->id, list.name, L"");
  }
  return 0;
}

int CFormatNISO::InsertNavMarker(xml::DOMDocument& document, const std::wstring& id, const std::wstring& name,
                                 const std::wstring& fragment) {
  // The fragment comes from the book: it is bound, never pasted into the query.
  const xml::Node place = fragment.empty()
                              ? document.selectSingleNode(L"//seq")
                              : document.selectSingleNode(L"//*[@id = $fragment]", {{L"fragment", fragment}});
  xml::Node marker = document.createNode(xml::NODE_ELEMENT, L"custom", L"");
  if (!marker) return 1;
  SetAttribute(marker, L"name", name);
  SetAttribute(marker, L"id", fragment.empty() ? std::wstring() : id);
  SetAttribute(marker, L"src", L"ncc.html#" + id);
  if (!place || !place.parentNode()) return 1;
  return place.parentNode().insertBefore(marker, place) ? 0 : 1;
}

int CFormatNISO::LinkNoteReferences(xml::DOMDocument& document) {
  for (const xml::Node& node : document.selectNodes(L"//node()[@customTest='noteref']")) {
    // The navigation markers are inserted first; one standing before a note (a note
    // list's entry) must not part the note from its reference.
    xml::Node sibling = node.nextSibling();
    while (sibling && sibling.nodeName() == L"custom" && sibling.hasAttribute(L"src") &&
           sibling.getAttribute(L"src").compare(0, 9, L"ncc.html#") == 0)
      sibling = sibling.nextSibling();
    if (!sibling || sibling.nodeType() != xml::NODE_ELEMENT) continue;
    if (node.hasAttribute(L"extraMark") || sibling.hasAttribute(L"extraMark")) continue;
    if (GetAttribute(sibling, L"customTest") != L"note") continue;
    SetAttribute(sibling, L"extraMark", L"set");
    SetAttribute(node, L"extraMark", L"get");
  }
  return 0;
}
