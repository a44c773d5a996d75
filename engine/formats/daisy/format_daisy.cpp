#include "engine/formats/daisy/format_daisy.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "engine/formats/daisy/text.h"
#include "engine/synch/synch_manager.h"
#include "engine/synch/xml_reader_base.h"
#include "foundation/file_functions.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"

CFormatDAISY::CFormatDAISY() {
  AddSkippableStructures(GetSkippableStructures(),
                         {{L"side bar", L"sidebar", 0},
                          {L"prodnote", L"prodnote", 1},
                          {L"note", L"note", 2},
                          {L"pagenumber", L"pagenum", 3}},
                         false);
}

CFormatDAISY::~CFormatDAISY() = default;

int CFormatDAISY::OpenAt(std::wstring path, std::wstring position) { return OpenBook(path, position, true); }
int CFormatDAISY::Open(std::wstring path) { return OpenBook(path, L"", true); }
int CFormatDAISY::OpenFile(const std::wstring& path) { return OpenBook(path, L"", false); }

int CFormatDAISY::OpenBook(const std::wstring& path, const std::wstring& position, bool start) {
  m_nccPath = path;
  ClearTextDocuments();
  m_startSmilWatch.index = start && position.find(L'#') != std::wstring::npos ? PositionSmilIndex(position) : 0;
  int result = ReadNcc(path);
  m_startSmilWatch.handler = nullptr;
  // A book is open when its first SMIL file of this volume can be read: an NCC without
  // SMIL files (a package of another kind) or with a damaged first file is not a book
  // this reader can play.
  if (result == 0) {
    const auto first = std::find_if(m_smilFiles.begin(), m_smilFiles.end(),
                                    [](const CSmilFileEntry& entry) { return entry.volumeMark.empty(); });
    if (first == m_smilFiles.end() || (start && EnsureHost(*first) != 0)) return 1;
  }
  if (result == 0 && start) {
    if (position.empty() || position.find(L'#') == std::wstring::npos) {
      GoToTop(1);
    } else {
      result = GoToPosition(position);
      if (result != 0) GoToTop(1);
    }
  }
  if (result == 0) m_baseFolder = GetFolderPath(path);
  return result;
}

void CFormatDAISY::EnsureDurations() { EnsureDurationsThrough(m_smilFiles.size()); }

void CFormatDAISY::EnsureDurationsThrough(size_t count) {
  if (m_durationsKnown) return;
  DurationReading& reading = m_durationReading;
  if (!reading.started) {
    reading.started = true;
    reading.everyFileRead = GetReader() != nullptr;
    // The side file spares reading the playing time out of every SMIL file.
    if (GetReader()) {
      xml::DOMDocument side;
      DaisyPrepareDocument(side);
      const std::wstring sidePath =
          DaisyFileInBook(m_baseFolder, L"tg_book_info.xml", m_baseFolder, m_refusedMedia, GetOwner());
      if (!sidePath.empty() && GetReader()->LoadDocument(side, sidePath) == 0)
        for (const xml::Node& node : side.selectNodes(L".//smil"))
          reading.side.emplace_back(GetAttribute(node, L"Name", false), node.getAttribute(L"dur"));
    }
  }
  // The files are read in order, each once, only as far as a start time is asked for:
  // where the reading is needs the times of the files before it, not of the whole book.
  count = std::min(count, m_smilFiles.size());
  auto next = reading.read >= count ? m_smilFiles.end()
              : m_smilByIndex.size() == m_smilFiles.size()
                  ? m_smilByIndex[reading.read]
                  : std::next(m_smilFiles.begin(), static_cast<std::ptrdiff_t>(reading.read));
  for (; reading.read < count; ++reading.read, ++next) {
    CSmilFileEntry& entry = *next;
    double duration = 0.0;
    if (entry.volumeMark.empty()) {
      std::wstring dur;
      const size_t at = reading.read;
      bool clipsRead = false;
      if (at < reading.side.size() && reading.side[at].first == entry.name) {
        dur = reading.side[at].second;
        reading.everyFileRead = false;
      } else if (GetReader()) {
        // The one read of the file before it is played: its time, and the ids its
        // texts point to, which find the file of a reference before it is loaded.
        SmilSummary summary;
        const std::wstring smilPath = SmilFilePath(entry);
        clipsRead = !smilPath.empty() && ReadSmilSummary(smilPath, "clip-begin", "clip-end", summary);
        dur = std::move(summary.seqDur);
        duration = summary.clipTime;
        if (clipsRead) {
          const std::wstring key = SmilIdKey(entry.name);
          m_smilIds.Erase(key);
          for (std::wstring& id : summary.textIds) id = DaisyLower(std::move(id));
          m_smilIds.Add(key, summary.textIds);
        }
      }
      // A file the parser refuses may still be read once cleaned up.
      if (!dur.empty())
        duration = DaisyClockSeconds(dur);
      else if (!clipsRead)
        duration = SumOfClips(entry);
    }
    entry.start = reading.total;
    entry.duration = duration;
    reading.total += duration;
  }
  if (reading.read < m_smilFiles.size()) return;
  m_durationsKnown = true;
  m_smilIdsRead = reading.everyFileRead;
  reading = {};
}

double CFormatDAISY::StartOfHost(int hostId) {
  const CSmilFileEntry* entry = EntryOfHost(hostId);
  if (!entry || entry->index < 0) return 0.0;
  EnsureDurationsThrough(static_cast<size_t>(entry->index) + 1);
  return entry->start;
}

double CFormatDAISY::SumOfClips(const CSmilFileEntry& entry) {
  // Many books leave out the SMIL file's dur: its time is then what its clips play.
  xml::DOMDocument document;
  DaisyPrepareDocument(document);
  const std::wstring smilPath = SmilFilePath(entry);
  if (!GetReader() || smilPath.empty() || GetReader()->LoadDocument(document, smilPath) != 0) return 0.0;
  double total = 0.0;
  for (const xml::Node& audio : document.selectNodes(L"//audio"))
    total += DaisyClipLength(audio.getAttribute(L"clip-begin"), audio.getAttribute(L"clip-end"));
  return total;
}

CFormatBase::BookInfoList* CFormatDAISY::GetBookInfo() {
  CBookInfo info;
  if (!m_baseFolder.empty()) info.path = m_nccPath;
  struct Field {
    const wchar_t* key;
    std::wstring* field;
    bool taken = false;
  };
  std::wstring totalTime;
  Field fields[] = {
      {L"title", &info.title.text}, {L"creator", &info.author.text},      {L"dc:date", &info.date},
      {L"setinfo", &info.setInfo},  {L"dc:identifier", &info.identifier}, {L"totaltime", &totalTime},
  };
  const wchar_t* pageKeys[] = {L"pagefront", L"pagenormal", L"pagespecial"};
  bool pageTaken[3] = {false, false, false};
  int pages = 0;
  for (const CMetaItem& meta : GetMetadata()) {
    const std::wstring name = DaisyLower(meta.name);
    for (auto& field : fields)
      if (!field.taken && name.find(field.key) != std::wstring::npos) {
        *field.field = meta.content;
        field.taken = true;
      }
    for (int i = 0; i < 3; ++i)
      if (!pageTaken[i] && name.find(pageKeys[i]) != std::wstring::npos) {
        pages += DaisyLeadingNumber(meta.content);
        pageTaken[i] = true;
      }
  }
  if (fields[5].taken) info.totalTime = totalTime;
  info.pageCount = NumberToString(pages);
  info.key = ToWide(Base64EncodeString(ToNarrow(info.title.text)));
  info.formatName = L"daisy202";
  m_bookInfo.clear();
  m_bookInfo.push_back(std::move(info));
  return &m_bookInfo;
}

double CFormatDAISY::GetTotalTime() {
  // The summary of a book is made as it opens: the playing times of all its SMIL files
  // would be a read of the whole book before its first sound. Until a move by time reads
  // them, a single-volume book's NCC says its time (every DAISY 2.02 NCC should).
  if (!m_durationsKnown && std::none_of(m_smilFiles.begin(), m_smilFiles.end(),
                                        [](const CSmilFileEntry& entry) { return !entry.volumeMark.empty(); }))
    for (const CMetaItem& meta : GetMetadata())
      if (DaisyLowerEquals(meta.name, L"ncc:totaltime"))
        if (const double stated = DaisyClockSeconds(meta.content); stated > 0) return stated;
  EnsureDurations();
  for (auto it = m_smilFiles.rbegin(); it != m_smilFiles.rend(); ++it)
    if (it->volumeMark.empty()) return it->start + it->duration;
  return 0.0;
}

int CFormatDAISY::FindSmilIndex(const std::wstring& file) const {
  const auto found = m_smilIndexByName.find(DaisyLower(file));
  return found == m_smilIndexByName.end() ? -1 : found->second;
}

const CSmilFileEntry* CFormatDAISY::EntryOfHost(int hostId) const {
  if (hostId < 0) return nullptr;
  // Asked at every phrase: the few files that are hosts now come before the thousands
  // of the book.
  for (auto it = m_loadedSmilFiles.rbegin(); it != m_loadedSmilFiles.rend(); ++it)
    if ((*it)->hostId == hostId) return *it;
  for (const auto& entry : m_smilFiles)
    if (entry.hostId == hostId) return &entry;
  return nullptr;
}

std::wstring CFormatDAISY::GetSmilNameByHostId(int hostId) const {
  if (hostId >= 0) {
    const CSmilFileEntry* entry = EntryOfHost(hostId);
    return entry ? entry->name : std::wstring();
  }
  for (const auto& entry : m_smilFiles)
    if (entry.hostId == hostId) return entry.name;
  return {};
}

std::wstring CFormatDAISY::GetCurrentSmilFile() const {
  if (!GetSynchManager()) return {};
  return GetSmilNameByHostId(GetSynchManager()->GetCurrentHostId());
}

int CFormatDAISY::ClearTextDocuments() {
  m_textDocuments.clear();
  m_parsedTextDocuments.clear();
  m_nextTextDocumentNumber = 0;
  m_lastTextReference = {};
  return 0;
}

void CFormatDAISY::RegisterTextReference(std::wstring& reference, const CSmilFileEntry& entry) {
  // The same file as the last reference (as written, in the same folder) is the same
  // document; the fragment is taken as it stands, as below.
  const size_t rawHash = reference.find(L'#');
  const bool cacheable = rawHash != std::wstring::npos && rawHash > 0 && reference.size() < PATH_MAX;
  TextReferenceCache& last = m_lastTextReference;
  if (cacheable && !last.numberPrefix.empty() && reference.compare(0, rawHash, last.rawFile) == 0 &&
      last.rawFile.size() == rawHash && entry.folder == last.folder) {
    reference.replace(0, rawHash + 1, last.numberPrefix);
    return;
  }
  std::wstring rawFile = cacheable ? reference.substr(0, rawHash) : std::wstring();
  std::wstring file;
  std::wstring fragment;
  const std::wstring path = ResolveTextReference(entry.folder, reference, file, fragment);
  const std::wstring lowerPath = DaisyLower(path);
  auto found = std::find_if(m_textDocuments.begin(), m_textDocuments.end(),
                            [&](const CTextDocumentEntry& e) { return e.second == lowerPath; });
  if (found == m_textDocuments.end()) {
    CTextDocumentEntry added;
    added.first = file;
    added.second = lowerPath;
    // Empty for a file outside the book's folder: its texts show nothing.
    added.diskPath = DaisyFileInBook(entry.folder, file, m_baseFolder, m_refusedMedia, GetOwner());
    added.number = m_nextTextDocumentNumber++;
    found = m_textDocuments.insert(m_textDocuments.end(), std::move(added));
  }
  std::wstring numberPrefix = NumberToString(found->number) + L"#";
  // A file whose unescaped name holds a "#" (or is empty) splits elsewhere: it is never
  // taken as the last.
  const std::wstring unescapedFile = cacheable ? UnescapeUrl(rawFile) : std::wstring();
  if (!unescapedFile.empty() && unescapedFile.find(L'#') == std::wstring::npos)
    last = {entry.folder, std::move(rawFile), numberPrefix};
  else
    last = {};
  reference = std::move(numberPrefix) + fragment;
}

std::wstring CFormatDAISY::ResolveTextReference(const std::wstring& folder, const std::wstring& reference,
                                                std::wstring& file, std::wstring& fragment) {
  DaisySplitReference(UnescapeUrl(reference), file, fragment, true);
  // UnescapeUrl leaves what follows the "#" escaped.
  file = DaisyLower(file);
  // SMIL files in different folders may write one name for different documents, and
  // different names for one.
  return ResolveRelativePath(RemoveTrailingBackslash(folder), file);
}

std::wstring CFormatDAISY::FirstTextPage(const std::wstring& smilPath, const std::wstring& bookFolder) {
  xml::DOMDocument document;
  if (!PathInsideFolder(smilPath, bookFolder) || !ParseSmilFile(smilPath, document)) return {};
  for (const wchar_t* name : {L"text", L"TEXT"}) {
    const xml::NodeList texts = document.getElementsByTagName(name);
    if (texts.length() == 0) continue;
    std::wstring file;
    std::wstring fragment;
    const std::wstring src = GetAttribute(texts.item(0), L"src", false);
    if (src.empty()) return {};
    // As the document's entry names its page: the path found on disk, else in lower case.
    const std::wstring path = ResolveTextReference(GetFolderPath(smilPath), src, file, fragment);
    const std::wstring onDisk = DaisyExistingPath(path);
    if (!PathInsideFolder(path, bookFolder) || !PathInsideFolder(onDisk, bookFolder)) return {};
    return onDisk.empty() ? DaisyLower(path) : onDisk;
  }
  return {};
}

std::wstring CFormatDAISY::GetHostDocument(const std::wstring& number, bool fullPath) const {
  if (number.empty() || !std::all_of(number.begin(), number.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
    return {};
  const int wanted = DaisyLeadingNumber(number);
  for (const auto& entry : m_textDocuments)
    if (entry.number == wanted) return fullPath ? entry.second : entry.first;
  return {};
}

std::wstring CFormatDAISY::FindTextDocumentNumber(const std::wstring& file) const {
  const std::wstring lower = DaisyLower(file);
  for (const auto& entry : m_textDocuments)
    if (!entry.second.empty() && lower.find(entry.second) != std::wstring::npos) return NumberToString(entry.number);
  // References inside the book name the file as the SMIL files do, without a folder.
  for (const auto& entry : m_textDocuments)
    if (entry.first == lower) return NumberToString(entry.number);
  return {};
}

int CFormatDAISY::SetSmilIdMap(SmilIdMap map) {
  // The map holds names and ids as the files write them; this book compares both in
  // lower case.
  m_smilIds.Clear();
  for (auto& [file, ids] : map) {
    for (auto& id : ids) id = DaisyLower(std::move(id));
    m_smilIds.Add(DaisyLower(file), ids);
  }
  return 0;
}

int CFormatDAISY::ForgetSmilIds(const std::wstring& smilFile) {
  m_smilIds.Erase(SmilIdKey(smilFile));
  return 0;
}

std::wstring CFormatDAISY::SmilIdKey(const std::wstring& smilFile) const {
  // The map's paths were found on disk, possibly in another case than the NCC writes.
  return DaisyLower(ResolveRelativePath(m_baseFolder, smilFile));
}

std::wstring CFormatDAISY::FindSmilForReference(const std::wstring& fragment) const {
  return m_smilIds.FindFile(fragment);
}

CNavListItem CFormatDAISY::FindNavItemById(const std::wstring& id) {
  for (const auto& list : GetNavLists())
    for (const auto& entry : list.entries)
      if (entry.id == id) return entry;
  return {};
}

std::wstring CFormatDAISY::NewUniqueId() { return m_uniqueIdPrefix + NumberToString(m_uniqueIdCounter++); }

int CFormatDAISY::ResetUniqueIds() {
  m_uniqueIdPrefix = L"__bRiO2_UnIK_iD__";
  m_uniqueIdCounter = 1;
  return 0;
}

int CFormatDAISY::EnsureUniqueIdPrefix() {
  if (m_uniqueIdPrefix.empty()) return ResetUniqueIds();
  m_uniqueIdCounter = 1;
  return 0;
}

int CFormatDAISY::SetNodeAttribute(const xml::Node& element, const std::wstring& name, const std::wstring& value) {
  if (!element) return 1;
  xml::DOMDocument owner = element.ownerDocument();
  xml::Node attribute = owner.createNode(xml::NODE_ATTRIBUTE, name, L"");
  if (!attribute) return 1;
  attribute.setNodeValue(value);
  return element.attributes().setNamedItem(attribute) ? 0 : 1;
}

void CFormatDAISY::Prepare(const CFormatSurroundings& surroundings) {
  if (!surroundings.readAhead) return;
  WatchStartSmilFile([readAhead = surroundings.readAhead,
                      folder = GetFolderPath(surroundings.bookPath)](const std::wstring& smilPath) {
    readAhead([smilPath, folder] { return FirstTextPage(smilPath, folder); });
  });
}

int CFormatDAISY::OpenForReading(const std::wstring& path, const std::wstring& position, bool start) {
  return start ? OpenAt(path, position) : OpenFile(path);
}

std::wstring CFormatDAISY::ClickedLinkTarget(const std::wstring& target, const std::wstring& address) const {
  const size_t hash = address.find(L'#');
  if (address.empty() || hash == std::wstring::npos || target.find(L'#') != std::wstring::npos ||
      address.rfind(L"file://", 0) != 0)
    return target;
  return FileUrlToPath(address.substr(0, hash)) + address.substr(hash);
}

bool CFormatDAISY::FindTextPage(const std::wstring& document, std::wstring* path, std::wstring* name) {
  std::wstring foundPath;
  std::wstring foundName;
  for (const auto& entry : GetTextDocuments())
    if (std::to_wstring(entry.number) == document) {
      foundPath = entry.diskPath;
      foundName = entry.first;
    }
  if (path) *path = foundPath;
  if (name) *name = foundName;
  return !foundPath.empty();
}

bool CFormatDAISY::GetHostClock(int hostId, double* start, bool* countsVideo) {
  // Reads playing times only as far as this file, not the whole book.
  if (start) *start = StartOfHost(hostId);
  if (countsVideo) *countsVideo = true;
  return true;
}
