// Reading a DAISY 3 book's package file, navigation file and volume description.

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/formats/daisy/text.h"
#include "engine/formats/daisy3/format_niso.h"
#include "engine/formats/daisy3/text.h"
#include "engine/synch/synch_manager.h"
#include "engine/synch/xml_reader_base.h"
#include "foundation/file_functions.h"
#include "foundation/number_text.h"
#include "foundation/path_functions.h"

namespace {

// Reads a DAISY 3 book's package, navigation and volume files into the CFormatNISO object.
// LoadPackage fills the metadata, the manifest and the SMIL list in spine order, then has the list
// indexed and marked by volume. LoadNcx comes after it, since it uses the NCX path and volume
// marks found there. Playing times wait for EnsureDurations, which works over the same SMIL list.
// ReadBookInfo is a separate, shorter route that describes a book without building the manifest or
// the lists, though it sets the same base folder and identifier.
void PrepareDocument(xml::DOMDocument& document) {
  // These settings have to be made before the load. Nothing outside the file is fetched or checked
  // against a DTD, and a synchronous load means the tree is complete when LoadDocument returns, as
  // callers query it at once.
  document.setResolveExternals(false);
  document.setAsync(false);
  document.setValidateOnParse(false);
}

// Both kinds of slash count, so "audio/ch1.smil" gives "ch1.smil". A path ending in a slash gives
// an empty name, which callers treat as no file.
std::wstring LastComponent(const std::wstring& path) {
  const auto slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

CMetaItem MetaFromAttributes(const xml::Node& node) {
  CMetaItem meta;
  meta.name = CFormatNISO::GetAttribute(node, L"name", true);
  meta.content = CFormatNISO::GetAttribute(node, L"content", true);
  meta.scheme = CFormatNISO::GetAttribute(node, L"scheme", true);
  meta.id = CFormatNISO::GetAttribute(node, L"id", true);
  meta.role = CFormatNISO::GetAttribute(node, L"role", true);
  meta.event = CFormatNISO::GetAttribute(node, L"event", true);
  return meta;
}

// The first child element with the name as written. NCX files have thousands of entries,
// each with a few children: a query per child would cost far more than the walk.
xml::Node FirstChildNamed(const xml::Node& node, const wchar_t* name) {
  if (node)
    for (xml::Node child = node.firstChild(); child; child = child.nextSibling())
      if (child.nodeType() == xml::NODE_ELEMENT && child.nodeName() == name) return child;
  return {};
}

// A null node gives an empty vector, so callers can pass the result of selectSingleNode directly
// and a book without that section just adds nothing.
std::vector<xml::Node> ElementChildren(const xml::Node& node) {
  std::vector<xml::Node> children;
  if (node)
    for (xml::Node child = node.firstChild(); child; child = child.nextSibling())
      if (child.nodeType() == xml::NODE_ELEMENT) children.push_back(child);
  return children;
}

// The text of the package's dc:Identifier that its unique-identifier names. The name
// comes from the book: it is bound, never pasted into the query.
std::wstring UniqueIdentifierOf(const xml::DOMDocument& package) {
  // The link has two steps: unique-identifier="uid" on the package element points to the
  // dc:Identifier with id="uid", whose text is the result. Without a match the result is empty,
  // and ReadBookInfo then makes a key from the title or file name.
  const std::wstring uid = CFormatNISO::GetAttribute(package.selectSingleNode(L".//package"), L"unique-identifier");
  const xml::Node identifier = package.selectSingleNode(L".//dc:Identifier[@id = $uid]", {{L"uid", uid}});
  return identifier ? identifier.text() : std::wstring();
}

// ReadBookInfo uses this instead of FindManifestItem because it never fills m_manifest. The id
// matches in any case, and the first match wins.
std::wstring NcxHrefOf(const xml::DOMDocument& package) {
  for (const xml::Node& item : ElementChildren(package.selectSingleNode(L".//manifest")))
    if (DaisyLower(CFormatNISO::GetAttribute(item, L"id")) == L"ncx")
      return UnescapeUrl(CFormatNISO::GetAttribute(item, L"href"));
  return {};
}

}  // namespace

// Returns 0 only if the document loaded and at least one spine item became a SMIL entry; a package
// that parses but has no usable spine still gives 1.
int CFormatNISO::LoadPackage(const std::wstring& path) {
  m_baseFolder = GetFolderPath(path);
  m_packagePath = path;
  // Reading the playing time out of every SMIL file would cost more than the rest of
  // the open together; it waits until a time is asked for.
  m_durationsKnown = false;
  m_parsedDurations.clear();
  m_parsedElapsed.clear();
  // Stays 1 when there is no reader, since the condition below then skips the load.
  int result = 1;
  xml::DOMDocument document;
  PrepareDocument(document);
  if (GetReader() && (result = GetReader()->LoadDocument(document, path)) == 0) {
    // The two metadata blocks differ in form: here the element's name is the item's name and its
    // text the content, while x-metadata carries both in attributes.
    for (const xml::Node& child : ElementChildren(document.selectSingleNode(L".//dc-metadata"))) {
      CMetaItem meta;
      meta.name = child.nodeName();
      meta.content = child.text();
      meta.scheme = GetAttribute(child, L"scheme", true);
      meta.id = GetAttribute(child, L"id", true);
      meta.role = GetAttribute(child, L"role", true);
      meta.event = GetAttribute(child, L"event", true);
      GetMetadata().push_back(std::move(meta));
    }
    for (const xml::Node& child : ElementChildren(document.selectSingleNode(L".//x-metadata")))
      GetMetadata().push_back(MetaFromAttributes(child));
    // Has to be set before LocateVolumes runs below, which looks the book up by this value.
    m_uniqueIdentifier = UniqueIdentifierOf(document);

    // Ids are compared in lower case; hrefs keep their case to be found on disk.
    for (const xml::Node& child : ElementChildren(document.selectSingleNode(L".//manifest"))) {
      CManifestItem item;
      item.id = GetAttribute(child, L"id", true, true);
      item.href = UnescapeUrl(GetAttribute(child, L"href", true));
      item.mediaType = GetAttribute(child, L"media-type", true, true);
      item.fallback = GetAttribute(child, L"fallback", true, true);
      // The map added to next holds addresses of elements of m_manifest, so they stay valid only
      // as long as those elements are neither moved nor removed.
      m_manifest.push_back(std::move(item));
      // The first item of an id counts.
      m_manifestById.emplace(m_manifest.back().id, &m_manifest.back());
    }
    // Every file of the book lies in the package's folder: a reference leading out of it
    // is refused, as the DAISY 2.02 reader refuses one.
    auto inBook = [&](const std::wstring& href) {
      return DaisyFileInBook(m_baseFolder, href, m_baseFolder, m_refusedMedia, GetOwner());
    };
    CManifestItem found;
    // An NCX reference that is refused leaves the path empty, and LoadNcx then returns 1 without
    // trying to load anything.
    if (FindManifestItem(L"ncx", found) == 0) m_ncxPath = inBook(found.href);
    if (FindManifestItem(L"resource", found) == 0) m_resourcePath = inBook(found.href);

    int index = 0;
    for (const xml::Node& child : ElementChildren(document.selectSingleNode(L".//spine"))) {
      // Every element of the spine takes a number, even one skipped below. If the second of three
      // is skipped, the entries kept have indexes 0 and 2. An index is therefore a spine position,
      // not a place in m_smilFiles: look entries up with SmilAt.
      const int position = index++;
      const std::wstring idref = GetAttribute(child, L"idref", true, true);
      CManifestItem item;
      if (idref.empty() || FindManifestItem(idref, item) != 0) continue;
      // Named as the package writes it; found on disk in whatever case when loaded.
      if (inBook(item.href).empty()) continue;
      const std::wstring full = ReferencePath(m_baseFolder, item.href);
      CSmilFileEntry entry;
      // -1 means not loaded: Search loads such files, and MeasureDurations may load one just to
      // time it.
      entry.hostId = -1;
      entry.index = position;
      entry.folder = GetFolderPath(full);
      entry.name = LastComponent(full);
      if (entry.name.empty()) continue;
      m_smilFiles.push_back(std::move(entry));
    }
    // Runs once the list is complete, because the index keeps addresses of its entries.
    IndexSmilFiles();
    LocateVolumes();
  }
  return m_smilFiles.empty() ? 1 : result;
}

// The first test avoids the lock once the times are known; the second, under the lock, stops a
// thread that waited from scanning again. The release store pairs with the acquire load, so a
// thread that sees the flag set also sees the times written before it.
void CFormatNISO::EnsureDurations() {
  if (m_durationsKnown.load(std::memory_order_acquire)) return;
  std::lock_guard lock(m_durationsLock);
  if (m_durationsKnown.load(std::memory_order_relaxed) || m_durationsScanning.load()) return;
  // LoadSmil reads this flag too: a file that MeasureDurations loads during the scan must not be
  // recorded in m_parsedElapsed or m_parsedDurations, since ReadDurations walks and clears those
  // maps.
  m_durationsScanning = true;
  ReadDurations();
  m_durationsScanning = false;
  m_durationsKnown.store(true, std::memory_order_release);
}

// Works in three passes: a start for each file, then durations from the gaps between starts unless
// the side file covered them all, then starts again as running sums of the durations.
void CFormatNISO::ReadDurations() {
  if (!GetReader()) return;
  // The side file spares reading the playing time out of every SMIL file.
  std::vector<xml::Node> sideEntries;
  xml::DOMDocument side;
  PrepareDocument(side);
  if (GetReader()->LoadDocument(side, DaisyExistingPath(ResolveRelativePath(m_baseFolder, L"tg_book_info.xml"))) == 0) {
    const xml::NodeList nodes = side.selectNodes(L".//smil");
    sideEntries.assign(nodes.begin(), nodes.end());
  }
  bool sideFileInUse = !sideEntries.empty();
  double sideTotal = 0.0;
  for (auto& entry : m_smilFiles) {
    const auto at = static_cast<size_t>(entry.index);
    // The side file is trusted by position and name together. With durations 60 and 90 for the
    // first two files and a mismatch at the third, the starts are 0, 60 and 150.
    if (sideFileInUse && at < sideEntries.size() && NisoSameName(GetAttribute(sideEntries[at], L"Name"), entry.name)) {
      entry.duration = ParseClockValue(GetAttribute(sideEntries[at], L"dur"));
      entry.start = sideTotal;
      sideTotal += entry.duration;
    } else if (sideFileInUse) {
      // The first mismatch still has a known start, the sum so far. From the next file on, the
      // side file is dropped and each start comes from the file's own elapsed time.
      entry.start = sideTotal;
      sideFileInUse = false;
    } else if (const auto loaded = m_parsedElapsed.find(entry.index); loaded != m_parsedElapsed.end()) {
      // LoadSmil has already taken this time from the parsed document, which saves opening the
      // file again.
      entry.start = loaded->second;
    } else {
      entry.start =
          ParseClockValue(GetReader()->ReadElementValue(DaisyExistingPath(AppendBackslash(entry.folder) + entry.name),
                                                        L"meta", L"content", L"name", L"dtb:totalElapsedTime"));
    }
  }
  if (!sideFileInUse) MeasureDurations();
  // Only files on the present volume share this running time; those with a volume mark are passed
  // over and add nothing. The durations put back afterwards do not shift these starts.
  double total = 0.0;
  for (auto& entry : m_smilFiles)
    if (entry.volumeMark.empty()) {
      entry.start = total;
      total += entry.duration;
    }
  // Files loaded before the times were asked for keep the playing time of their own
  // clips, as they would had the times been read first.
  for (const auto& [index, duration] : m_parsedDurations)
    if (CSmilFileEntry* entry = SmilAt(index)) entry->duration = duration;
  m_parsedDurations.clear();
  m_parsedElapsed.clear();
}

// Turns starts into durations from the end backwards, since a file lasts until the next one
// starts. With a total of 300 and starts 0, 60 and 150, the durations come out as 60 for the
// first, 90 for the second and 150 for the last. Without a total time in the metadata nothing is
// changed.
void CFormatNISO::MeasureDurations() {
  CMetaItem totalTime;
  if (FindMetaItemByName(L"dtb:totaltime", totalTime) != 0) return;
  double next = ParseClockValue(totalTime.content);
  for (auto it = m_smilFiles.rbegin(); it != m_smilFiles.rend(); ++it) {
    // A zero here means the following file, or the book's total, gives no usable time, so the gap
    // says nothing. LoadSmil then sets the duration from the file's own clips.
    if (next == 0.0 && it->start > 0.0) {
      // A file already loaded has its playing time; loading it again would leave
      // its host behind.
      if (it->hostId == -1) {
        LoadSmil(*it);
        // The host was needed only for timing. Removing it and resetting the id returns the entry
        // to not loaded, while its duration stays.
        if (GetSynchManager() && it->hostId != -1) GetSynchManager()->RemoveHost(it->hostId);
        it->hostId = -1;
      }
    } else {
      // Elapsed times that do not rise (a file that lacks its own, or a book that
      // was put together wrongly) must not make a file play backwards.
      it->duration = std::max(0.0, next - it->start);
    }
    next = it->start;
  }
}

// LoadPackage must have run: the path, the SMIL index and the volume marks used here all come from
// it.
int CFormatNISO::LoadNcx() {
  m_reading.ListsChanged();
  xml::DOMDocument document;
  PrepareDocument(document);
  const int result = GetReader() && !m_ncxPath.empty() ? GetReader()->LoadDocument(document, m_ncxPath) : 1;
  if (result == 0) {
    // The parts of an NCX are children of its root: found there in one walk, since a
    // query scans the whole file once per part. Parts placed elsewhere are still
    // found by query.
    const xml::Node root = document.documentElement();
    // emplace keeps the first part of each name, the same one a single-node query would give.
    // navList is kept apart because a book may have several.
    std::unordered_map<std::wstring, xml::Node> rootParts;
    std::vector<xml::Node> navLists;
    for (xml::Node child = root.firstChild(); child; child = child.nextSibling())
      if (child.nodeType() == xml::NODE_ELEMENT) {
        std::wstring name = child.nodeName();
        if (name == L"navList")
          navLists.push_back(child);
        else
          rootParts.emplace(std::move(name), child);
      }
    auto part = [&](const wchar_t* name) {
      const auto found = rootParts.find(name);
      return found != rootParts.end() ? found->second : document.selectSingleNode(std::wstring(L".//") + name);
    };
    const auto headPart = rootParts.find(L"head");
    const xml::Node head = headPart != rootParts.end() ? headPart->second : xml::Node();
    // With a head under the root only its own children are read; otherwise each meta element in
    // the document is taken.
    const std::vector<xml::Node> metas = head ? ElementChildren(head) : [&] {
      const xml::NodeList nodes = document.selectNodes(L".//meta");
      return std::vector<xml::Node>(nodes.begin(), nodes.end());
    }();
    for (const xml::Node& meta : metas)
      if (meta.nodeName() == L"meta") GetMetadata().push_back(MetaFromAttributes(meta));
    // The number chooses which element ReadNavEntries collects. The label becomes the list's kind,
    // which HeadingList searches for, while the name shown is the list's own first label if that
    // has text. InsertNavMarkers writes this name into the markers, and AddSearchHit compares
    // against it.
    auto addList = [&](const xml::Node& node, int kind, const std::wstring& label, const std::wstring& fallback) {
      CNavList list;
      ReadNavLabels(node, list.labels);
      list.kind = label;
      list.name = !list.labels.empty() && !list.labels.front().text.empty() ? list.labels.front().text : fallback;
      // Starts anew for each list, so the fallback labels of every list begin at "Item 0".
      int count = 0;
      ReadNavEntries(node, list.entries, kind, 0, count);
      list.currentEntry.MakeNone();
      GetNavLists().push_back(std::move(list));
    };
    if (const xml::Node navMap = part(L"navMap")) addList(navMap, 0, L"Headings", L"Headings");
    if (const xml::Node pageList = part(L"pageList")) addList(pageList, 1, L"pagenum", L"Pages");
    if (navLists.empty()) {
      const xml::NodeList nodes = document.selectNodes(L".//navList");
      navLists.assign(nodes.begin(), nodes.end());
    }
    int j = 0;
    for (const xml::Node& navList : navLists) {
      const bool labelled = static_cast<bool>(FirstChildNamed(navList, L"navLabel"));
      addList(navList, 2, GetAttribute(navList, L"class", true, true),
              labelled ? L"Navigation List " + IntToWString(j) : L"Navigation List");
      ++j;
    }
    ReadDocLabel(part(L"docTitle"), m_titleLabel, m_ncxPath);
    ReadDocLabel(part(L"docAuthor"), m_authorLabel, m_ncxPath);
  }
  for (auto& list : GetNavLists())
    for (auto& entry : list.entries) {
      // Only the part before the '#' names the file: "ch1.smil#p3" is looked up as "ch1.smil", and
      // a target without '#' is used whole. An entry whose file has no SMIL entry keeps its rel
      // unchanged.
      const int index = GetSmilIndexOfTarget(entry.target.substr(0, entry.target.find(L'#')));
      if (const CSmilFileEntry* smil = SmilAt(index)) entry.rel = smil->volumeMark;
    }
  return result;
}

// Flattens the tree into one list, each parent ahead of its children, with the depth kept in
// level. Two chapters with one section under the first give levels 0, 1, 0 and numbers 0, 1, 2.
// InsertNavMarkers walks the result in this order and stops at the first entry that belongs to a
// later SMIL file.
void CFormatNISO::ReadNavEntries(const xml::Node& node, std::list<CNavListItem>& entries, int kind, int level,
                                 int& count) {
  static const wchar_t* const kNames[] = {L"navPoint", L"pageTarget", L"navTarget"};
  const wchar_t* const name = kNames[std::clamp(kind, 0, 2)];
  // Nesting comes from the book: a book nested deeper than any real one is cut off
  // rather than taking the stack with it.
  if (level > 64) return;
  // Tens of thousands of entries: each child is looked at once, for its labels, its
  // target and the entries nested in it alike.
  for (xml::Node child = node.firstChild(); child; child = child.nextSibling()) {
    if (child.nodeType() != xml::NODE_ELEMENT || child.nodeName() != name) continue;
    CNavListItem& item = entries.emplace_back();
    // Taken before the nested entries are read, and count is shared by the whole recursion, so the
    // numbers follow list order.
    const int number = count++;
    item.type = GetAttribute(child, L"type");
    item.id = GetAttribute(child, L"id");
    item.cls = GetAttribute(child, L"class");
    item.level = level;
    bool targetRead = false;
    for (xml::Node part = child.firstChild(); part; part = part.nextSibling()) {
      if (part.nodeType() != xml::NODE_ELEMENT) continue;
      const std::wstring partName = part.nodeName();
      if (partName == L"navLabel") {
        ReadNavLabel(part, item.labels);
      } else if (partName == L"content" && !targetRead) {
        // The first content element decides the target, even if its src is empty.
        item.target = UnescapeUrl(GetAttribute(part, L"src"));
        targetRead = true;
      }
    }
    item.label = !item.labels.empty() && !item.labels.front().text.empty() ? item.labels.front().text
                                                                           : L"Item " + IntToWString(number);
    ReadNavEntries(child, entries, kind, level + 1, count);
  }
}

void CFormatNISO::ReadNavLabels(const xml::Node& node, std::list<CNavLabel>& labels) {
  for (xml::Node child = node.firstChild(); child; child = child.nextSibling())
    if (child.nodeType() == xml::NODE_ELEMENT && child.nodeName() == L"navLabel") ReadNavLabel(child, labels);
}

// Always adds a label, even when the element holds no text, audio or image. Callers therefore test
// the text of the first label as well as whether the list is empty.
void CFormatNISO::ReadNavLabel(const xml::Node& node, std::list<CNavLabel>& labels) {
  CNavLabel& label = labels.emplace_back();
  label.language = GetAttribute(node, L"lang", false, true);
  if (label.language.empty()) label.language = GetAttribute(node, L"xml:lang", false, true);
  if (const xml::Node text = FirstChildNamed(node, L"text")) label.text = text.text();
  if (const xml::Node audio = FirstChildNamed(node, L"audio")) {
    label.audioSource = UnescapeUrl(GetAttribute(audio, L"src", false, true));
    label.clipBegin = ParseClockValue(GetAttribute(audio, L"clipBegin", false, true));
    label.clipEnd = ParseClockValue(GetAttribute(audio, L"clipEnd", false, true));
  }
  if (const xml::Node img = FirstChildNamed(node, L"img"))
    label.imageSource = UnescapeUrl(GetAttribute(img, L"src", false, true));
}

void CFormatNISO::ReadDocLabel(const xml::Node& node, CNavLabel& label, const std::wstring& ncxPath) {
  // A missing element leaves the label as it was. ReadBookInfo relies on this: the title and
  // author taken from the package stay unless the NCX has its own.
  if (!node) return;
  const std::wstring folder = GetFolderPath(ncxPath);
  if (const xml::Node text = FirstChildNamed(node, L"text")) label.text = text.text();
  // Sources keep their case: they are files on disk.
  if (const xml::Node audio = FirstChildNamed(node, L"audio")) {
    // Unlike ReadNavLabel, which stores the source as read, this resolves it against the NCX
    // file's folder and applies the book's boundary.
    label.audioSource =
        DaisyFileInBook(folder, UnescapeUrl(GetAttribute(audio, L"src")), m_baseFolder, m_refusedMedia, GetOwner());
    label.clipBegin = ParseClockValue(GetAttribute(audio, L"clipBegin", false, true));
    label.clipEnd = ParseClockValue(GetAttribute(audio, L"clipEnd", false, true));
  }
  if (const xml::Node img = FirstChildNamed(node, L"img"))
    label.imageSource =
        DaisyFileInBook(folder, UnescapeUrl(GetAttribute(img, L"src")), m_baseFolder, m_refusedMedia, GetOwner());
}

// Tells which SMIL files lie on another volume of a set. Returns 0 once a description naming this
// book is found; otherwise 1, with the media id and the marks untouched.
int CFormatNISO::LocateVolumes() {
  if (!GetReader() || m_baseFolder.empty()) return 1;
  std::vector<std::wstring> folders{m_baseFolder};
  // Goes up from the book's folder to the root, nearest first. The climb ends when a folder is its
  // own parent, and the count limits it in any case.
  for (std::wstring folder = GetFolderPath(m_baseFolder); folder != folders.back() && folders.size() < 64;
       folder = GetFolderPath(folder))
    folders.push_back(folder);
  for (const auto& folder : folders) {
    std::vector<std::wstring> names;
    ListFilesWithExtension(folder, L"dinf", names);
    for (const auto& name : names) {
      if (DaisyLower(name) != L"distinfo.dinf") continue;
      const std::wstring path = AppendBackslash(folder) + name;
      xml::DOMDocument document;
      PrepareDocument(document);
      if (GetReader()->LoadDocument(document, path) != 0) continue;
      // The identifier comes from the book: bound, never pasted into the query.
      const xml::Node book = document.selectSingleNode(L".//book[@uid = $uid]", {{L"uid", m_uniqueIdentifier}});
      // A description may list other books only; the search then goes on with the next file or the
      // folder above.
      if (!book) continue;
      const std::wstring media = GetAttribute(book, L"media");
      m_mediaId = media;
      // The first smilRef of each file name counts; names compare whole, in any case.
      std::unordered_map<std::wstring, std::wstring> mediaRefs;
      for (const xml::Node& ref : book.selectNodes(L".//smilRef"))
        mediaRefs.emplace(DaisyLower(LastComponent(UnescapeUrl(GetAttribute(ref, L"file")))),
                          GetAttribute(ref, L"mediaRef"));
      for (auto& entry : m_smilFiles) {
        const auto found = mediaRefs.find(DaisyLower(entry.name));
        // A file on the same medium as this book keeps an empty mark. If the book's media is "1",
        // a file with mediaRef "2" gets the mark "2" and one with "1" gets none. Search and the
        // running time in ReadDurations count only unmarked files as present.
        if (found != mediaRefs.end() && found->second != media) entry.volumeMark = found->second;
      }
      m_distInfoPath = path;
      return 0;
    }
  }
  return 1;
}

// Must run again after entries are added, removed or moved, since the second map holds their
// addresses. If two entries share a name, that name leads to the first.
void CFormatNISO::IndexSmilFiles() {
  m_smilIndexByName.clear();
  m_smilByIndex.clear();
  for (auto& entry : m_smilFiles) {
    m_smilIndexByName.emplace(DaisyLower(entry.name), entry.index);
    m_smilByIndex.emplace(entry.index, &entry);
  }
}

// Matches by file name alone, in any case and without the folder. Returns -1 for an empty or
// unknown name, which equals no spine position.
int CFormatNISO::GetSmilIndexOfTarget(const std::wstring& filePart) const {
  const std::wstring name = LastComponent(filePart.find(L'%') == std::wstring::npos ? filePart : UnescapeUrl(filePart));
  if (name.empty()) return -1;
  const auto found = m_smilIndexByName.find(DaisyLower(name));
  return found == m_smilIndexByName.end() ? -1 : found->second;
}

// The result points to m_bookInfo, which belongs to this object and is refilled on each call, so a
// caller that needs the data longer must copy it.
CFormatBase::BookInfoList* CFormatNISO::ReadBookInfo(std::wstring path) {
  CBookInfo info;
  info.path = path;
  m_packagePath = path;
  m_baseFolder = GetFolderPath(path);
  xml::DOMDocument document;
  PrepareDocument(document);
  std::wstring ncxPath;
  if (GetReader() && GetReader()->LoadDocument(document, path) == 0) {
    info.key = UniqueIdentifierOf(document);
    m_uniqueIdentifier = info.key;
    if (const xml::Node date = document.selectSingleNode(L"//dc:Date")) info.date = date.text();
    if (const xml::Node title = document.selectSingleNode(L"//dc:Title")) info.title.text = title.text();
    if (const xml::Node creator = document.selectSingleNode(L"//dc:Creator")) info.author.text = creator.text();
    const std::wstring totalTime =
        GetAttribute(document.selectSingleNode(L"//x-metadata/meta[@name='dtb:totalTime']"), L"content");
    if (!totalTime.empty()) info.totalTime = totalTime;
    const std::wstring href = NcxHrefOf(document);
    if (!href.empty() && PathInsideFolder(ResolveRelativePath(m_baseFolder, href), m_baseFolder))
      ncxPath = DaisyExistingPath(ResolveRelativePath(m_baseFolder, href));
    // The path is tested again because the lookup on disk can give a different one from the path
    // built out of the href.
    if (!PathInsideFolder(ncxPath, m_baseFolder)) ncxPath.clear();
  }
  xml::DOMDocument ncx;
  PrepareDocument(ncx);
  // A non-empty path means the reader existed above, so it is not tested again here.
  if (!ncxPath.empty() && GetReader()->LoadDocument(ncx, ncxPath) == 0) {
    auto meta = [&](const wchar_t* name) {
      return ncx.selectSingleNode(L"//head/meta[@name = $name]", {{L"name", name}});
    };
    const std::wstring total = GetAttribute(meta(L"dtb:totalPageCount"), L"content");
    if (!total.empty()) info.pageCount = total;
    int sum = 0;
    for (const wchar_t* name : {L"dtb:pageFront", L"dtb:pageNormal", L"dtb:pageSpecial"}) {
      const std::wstring content = GetAttribute(meta(name), L"content");
      if (!content.empty() && content != L"0") sum += NisoLeadingNumber(content);
    }
    // When the NCX has a dtb:pageSpecial entry, the sum replaces the stated total: 4 front, 120
    // normal and 6 special pages give 130. Without that entry the total, if there is one, stands.
    if (meta(L"dtb:pageSpecial")) info.pageCount = IntToWString(sum);
    ReadDocLabel(ncx.selectSingleNode(L"//docTitle"), info.title, ncxPath);
    ReadDocLabel(ncx.selectSingleNode(L"//docAuthor"), info.author, ncxPath);
  }
  LocateVolumes();
  info.setInfo = m_mediaId;
  info.formatName = L"niso2002";
  // Done after LocateVolumes, so the volume lookup used the identifier from the package and not
  // this substitute. A title "My Book" gives the key "my book"; without a title the file's name
  // serves.
  if (info.key.empty())
    info.key = DaisyLower(!info.title.text.empty() ? info.title.text : GetFileNameWithoutExtension(path));
  info.identifier = info.key;
  m_bookInfo.clear();
  m_bookInfo.push_back(std::move(info));
  return &m_bookInfo;
}
