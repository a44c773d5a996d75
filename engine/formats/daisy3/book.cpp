// A DAISY 3 book: opening, book information, the shared routines of its readers.

#include <algorithm>
#include <charconv>

#include "engine/formats/daisy/shared.h"
#include "engine/formats/daisy/text.h"
#include "engine/formats/daisy3/format_niso.h"
#include "engine/formats/daisy3/text.h"
#include "engine/synch/synch_manager.h"
#include "foundation/number_text.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"

namespace {

// from_chars reads the longest number at the front and ignores what follows, so "500ms" gives 500
// and ParseClockValue can pass its text with the unit still on. The decimal sign is a point in any
// locale. Empty, unreadable or out-of-range text gives 0.0.
double ReadDouble(const std::wstring& text) {
  const std::string narrow = ToNarrow(text);
  double value = 0.0;
  const auto result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  return result.ec == std::errc() ? value : 0.0;
}

}  // namespace

CFormatNISO::CFormatNISO() {
  AddSkippableStructures(GetSkippableStructures(),
                         {{L"side bar", L"sidebar", 0},
                          {L"prodnote", L"prodnote", 1},
                          {L"note", L"note", 2},
                          {L"pagenumber", L"pagenum", 3},
                          {L"line number", L"linenum", 4},
                          {L"noteref", L"noteref", 5},
                          {L"annotation", L"annotation", 6}},
                         false);
}

CFormatNISO::~CFormatNISO() = default;

int CFormatNISO::OpenAt(std::wstring path, std::wstring position) { return LoadBook(path, position, true); }
int CFormatNISO::Open(std::wstring path) { return LoadBook(path, L"", true); }
int CFormatNISO::OpenBook(const std::wstring& path) { return LoadBook(path, L"", false); }

// Loads the package and then the navigation file, and moves to a reading position only when start
// is true. A failure of the package is returned unchanged, and nothing after it runs.
int CFormatNISO::LoadBook(const std::wstring& path, const std::wstring& position, bool start) {
  // Content numbers restart with each book, so this has to come before any text source of the new
  // book is registered.
  ClearContentFiles();
  m_document.SetReader(GetReader());
  const int result = LoadPackage(path);
  if (result != 0) return result;
  // Without a navigation file the book has no lists, but its SMIL files still play:
  // opening it where nothing can be played would report success for a silent book.
  LoadNcx();
  if (!start) return 0;
  // A book opened without a position starts on this volume, even when its spine begins
  // with SMIL files of another one.
  if (position.find(L'#') == std::wstring::npos) return GoToTop(1);
  // A position that cannot be reached, for instance because its file is not in the spine, falls
  // back to the top of this volume instead of failing the opening.
  return GoToPosition(position) == 0 ? 0 : GoToTop(1);
}

CFormatBase::BookInfoList* CFormatNISO::GetBookInfo() {
  CBookInfo info;
  info.key = m_uniqueIdentifier;
  // A book without an identifier is keyed by its title, or without a title by the package's file
  // name. Only these substitutes are put in lower case; an identifier keeps its case.
  if (info.key.empty())
    info.key = DaisyLower(!m_titleLabel.text.empty() ? m_titleLabel.text : GetFileNameWithoutExtension(m_packagePath));
  info.title = m_titleLabel;
  info.author = m_authorLabel;
  info.path = m_packagePath;
  // The name only has to contain "dc:date", in any case, and the first such item wins.
  for (const CMetaItem& meta : GetMetadata())
    if (DaisyLower(meta.name).find(L"dc:date") != std::wstring::npos) {
      info.date = meta.content;
      break;
    }
  info.setInfo = m_mediaId;
  info.formatName = L"niso2002";
  info.identifier = m_uniqueIdentifier;
  // The caller gets a pointer to a member list, which the next call empties and fills again.
  m_bookInfo.clear();
  m_bookInfo.push_back(std::move(info));
  return &m_bookInfo;
}

double CFormatNISO::GetTotalTime() {
  EnsureDurations();
  double total = 0.0;
  // Files of other volumes are left out, as in GoToTime, so the total and the times one can move
  // to share one scale.
  for (const auto& entry : m_smilFiles)
    if (entry.volumeMark.empty()) total += entry.duration;
  return total;
}

int CFormatNISO::SetSmilIdMap(SmilIdMap map) {
  // The engine thread may be looking up an id in the old map right now: the new one is
  // built first and only handed over under the lock.
  SmilFragmentIds ids;
  for (const auto& [key, fileIds] : map) ids.Add(key, fileIds);
  map.clear();
  // The old table ends up in ids, which is declared before the lock and so is destroyed after the
  // lock is released. A reader does not wait while it is freed.
  std::lock_guard lock(m_smilIdMapLock);
  std::swap(m_smilIds, ids);
  return 0;
}

std::wstring CFormatNISO::FindSmilFileById(const std::wstring& id) const {
  std::lock_guard lock(m_smilIdMapLock);
  return m_smilIds.FindFile(id);
}

void CFormatNISO::DropSmilIdMapEntry(const std::wstring& smilFile) {
  std::lock_guard lock(m_smilIdMapLock);
  m_smilIds.Erase(smilFile);
}

// A null node, a node that is not an element and a missing attribute all give an empty string, so
// callers cannot tell them from an attribute that is empty. With descendants set, the value may
// come from a node below the given one.
std::wstring CFormatNISO::GetAttribute(const xml::Node& node, const std::wstring& name, bool descendants, bool lower) {
  if (!node) return {};
  const xml::Node holder = descendants ? FirstWithAttribute(node, name) : node;
  if (!holder || holder.nodeType() != xml::NODE_ELEMENT) return {};
  std::wstring value = holder.getAttribute(name);
  return lower ? DaisyLower(std::move(value)) : value;
}

int CFormatNISO::SetAttribute(const xml::Node& node, const std::wstring& name, const std::wstring& value) {
  if (!node) return 1;
  // A DOM attribute belongs to the document that created it, so it is made by the node's own
  // document before it is attached.
  xml::DOMDocument owner = node.ownerDocument();
  xml::Node attribute = owner.createNode(xml::NODE_ATTRIBUTE, name, L"");
  if (!attribute) return 1;
  attribute.setNodeValue(value);
  return node.attributes().setNamedItem(attribute) ? 0 : 1;
}

// Turns a SMIL clock value into seconds: "1:02:03.5" gives 3723.5, "02:30" gives 150, "1.5h" gives
// 5400 and "500ms" gives 0.5.
double CFormatNISO::ParseClockValue(const std::wstring& text) {
  std::wstring kept;
  // Dropping all other characters removes prefixes and shortens units: "npt=12.5s" becomes
  // "12.5s", and "5min" becomes "5m", which the test for minutes below relies on.
  for (wchar_t c : text)
    if ((c >= L'0' && c <= L'9') || c == L':' || c == L'.' || c == L'm' || c == L's' || c == L'h') kept.push_back(c);
  double hours = 0.0;
  double minutes = 0.0;
  double seconds = 0.0;
  double factor = 1.0;
  const auto colon = kept.find(L':');
  if (colon != std::wstring::npos && colon >= 1) {
    const auto second = kept.find(L':', colon + 1);
    if (second == std::wstring::npos) {
      minutes = ReadDouble(kept.substr(0, colon));
      seconds = ReadDouble(kept.substr(colon + 1));
    } else {
      // Minutes and seconds may have one digit: "1:2:3" is an hour, two minutes and three seconds.
      hours = ReadDouble(kept.substr(0, colon));
      minutes = ReadDouble(kept.substr(colon + 1, second - colon - 1));
      seconds = ReadDouble(kept.substr(second + 1));
    }
  } else {
    seconds = ReadDouble(kept);
    // "ms" has to be tested before "m", which it contains; otherwise 500ms would count as 500
    // minutes. A bare number or one with "s" keeps the factor 1.
    if (kept.find(L'h') != std::wstring::npos)
      factor = 3600.0;
    else if (kept.find(L"ms") != std::wstring::npos)
      factor = 0.001;
    else if (kept.find(L'm') != std::wstring::npos)
      factor = 60.0;
  }
  return (hours * 3600.0 + minutes * 60.0 + seconds) * factor;
}

int CFormatNISO::ResetUniqueIds() {
  m_uniqueIdCounter = 1;
  m_uniqueIdPrefix = L"__bRiO2_UnIK_iD__";
  return 0;
}

// Restarts the numbering but keeps the prefix, so the ids MakeUniqueId hands out are distinct only
// until the next call of this method.
int CFormatNISO::BeginSmilIds() {
  if (m_uniqueIdPrefix.empty()) ResetUniqueIds();
  m_uniqueIdCounter = 1;
  return 0;
}

std::wstring CFormatNISO::MakeUniqueId() { return m_uniqueIdPrefix + IntToWString(m_uniqueIdCounter++); }

// Replaces the file name in source by the number of its content document, adding a record the
// first time a name is seen. If "Chapter%201.xml#p5" is the first source of the book, it becomes
// "0#p5". GetContentFile turns the number back into a name or path.
void CFormatNISO::RegisterTextSrc(std::wstring& source, const CSmilFileEntry& entry) {
  const std::wstring unescaped = UnescapeUrl(source);
  std::wstring file = unescaped;
  std::wstring fragment;
  const auto hash = unescaped.find(L'#');
  if (hash != std::wstring::npos && hash >= 1) {
    file = unescaped.substr(0, hash);
    fragment = unescaped.substr(hash + 1);
  }
  // Names are compared in lower case; the path keeps the case the file has on disk.
  const std::wstring name = DaisyLower(file);
  auto found = std::find_if(m_contentFiles.begin(), m_contentFiles.end(),
                            [&](const CContentFile& record) { return record.name == name; });
  if (found == m_contentFiles.end()) {
    CContentFile record;
    record.name = name;
    // A text source outside the book's folder is refused: its item shows nothing.
    record.path = DaisyFileInBook(entry.folder, file, m_baseFolder, m_refusedMedia, GetOwner());
    record.index = m_nextContentIndex++;
    // insert returns the position of the new record, so found is valid below whether the record is
    // old or new.
    found = m_contentFiles.insert(m_contentFiles.end(), std::move(record));
  }
  // The "#" is written even when there is no fragment. GoToTarget builds its search text in the
  // same form, so the two must change together.
  source = IntToWString(found->index) + L"#" + fragment;
}

// Sources already rewritten to numbers lose their meaning here: after a restart "0#p5" would refer
// to whichever document is registered first.
int CFormatNISO::ClearContentFiles() {
  m_contentFiles.clear();
  m_nextContentIndex = 0;
  return 0;
}

// Name and id are compared without regard to case, and an empty id accepts any item of that name.
// The first match wins; when 1 is returned, out is left as it was.
int CFormatNISO::FindMetaItem(const std::wstring& name, const std::wstring& id, CMetaItem& out) {
  const std::wstring wanted = DaisyLower(name);
  const std::wstring wantedId = DaisyLower(id);
  for (const CMetaItem& meta : GetMetadata())
    if (DaisyLower(meta.name) == wanted && (id.empty() || DaisyLower(meta.id) == wantedId)) {
      out = meta;
      return 0;
    }
  return 1;
}

int CFormatNISO::FindManifestItem(const std::wstring& id, CManifestItem& out) const {
  const auto found = m_manifestById.find(id);
  if (found == m_manifestById.end()) return 1;
  out = *found->second;
  return 0;
}

std::wstring CFormatNISO::GetContentFile(const std::wstring& index, bool fullPath) const {
  // Only text made wholly of digits is taken as a number, so a name such as "1.xml" gives an empty
  // result, not document 1.
  if (index.empty() || !std::all_of(index.begin(), index.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
    return {};
  const int wanted = NisoLeadingNumber(index);
  for (const auto& record : m_contentFiles)
    if (record.index == wanted) return fullPath ? record.path : record.name;
  return {};
}

std::wstring CFormatNISO::GetContentIndexOfPath(const std::wstring& path) const {
  // A shown document arrives as a path or a file URL, perhaps with a fragment. Whole
  // paths are compared: "1.xml" must not find "11.xml".
  std::wstring plain = path.compare(0, 5, L"file:") == 0 ? FileUrlToPath(path) : path.substr(0, path.find(L'#'));
  plain = UnescapeUrl(plain);
  for (const auto& record : m_contentFiles)
    if (NisoSameName(record.path, plain) || NisoSameName(DaisyExistingPath(plain), record.path))
      return IntToWString(record.index);
  // Names as the SMIL sources gave them are tried only after all full paths have failed, so a
  // match by path takes precedence.
  for (const auto& record : m_contentFiles)
    if (record.name == DaisyLower(plain)) return IntToWString(record.index);
  return {};
}

std::wstring CFormatNISO::GetSmilFileOfHost(int hostId) const {
  for (const auto& entry : m_smilFiles)
    if (entry.hostId == hostId) return entry.name;
  return {};
}

std::wstring CFormatNISO::GetCurrentSmilFile() const {
  return GetSynchManager() ? GetSmilFileOfHost(GetSynchManager()->GetCurrentHostId()) : std::wstring();
}

CNavListItem CFormatNISO::FindNavItemById(const std::wstring& id) {
  for (const auto& list : GetNavLists())
    for (const auto& entry : list.entries)
      if (entry.id == id) return entry;
  return {};
}

void CFormatNISO::Prepare(const CFormatSurroundings& surroundings) {
  if (surroundings.applyXhtmlStylesheet && GetReader()) surroundings.applyXhtmlStylesheet(*GetReader());
}

int CFormatNISO::OpenForReading(const std::wstring& path, const std::wstring& position, bool start) {
  return start ? OpenAt(path, position) : OpenBook(path);
}

// Both outputs are optional, and both are emptied when the number is unknown. A record without a
// path also counts as not found, though its name is still given.
bool CFormatNISO::FindTextPage(const std::wstring& document, std::wstring* path, std::wstring* name) {
  const std::wstring found = GetContentFile(document, true);
  if (path) *path = found;
  if (name) *name = GetContentFile(document, false);
  return !found.empty();
}

bool CFormatNISO::GetHostClock(int hostId, double* start, bool* countsVideo) {
  // Asking for the start makes GetSmilList read the playing times on first use, which a caller
  // that passes null avoids.
  if (start) *start = SmilFileStart(*GetSmilList(), hostId);
  if (countsVideo) *countsVideo = false;
  return true;
}

// Changes the keys from full paths to the names as listed, because GoToTarget compares what
// FindSmilFileById returns with entry names. The result replaces the whole earlier map, so a file
// missing from idsByPath loses its ids.
int CFormatNISO::TakeSmilIds(SmilIdMap idsByPath) {
  SmilIdMap map;
  for (const CSmilFileEntry& entry : m_smilFiles)
    if (auto found = idsByPath.find(ResolveRelativePath(m_baseFolder, entry.name)); found != idsByPath.end())
      map[entry.name] = std::move(found->second);
  return SetSmilIdMap(std::move(map));
}
