// Reading a distribution-information file: its books and their change messages, each
// message made into a host of its own.

#include <algorithm>
#include <set>

#include "engine/formats/daisy/text.h"
#include "engine/formats/daisy3/format_niso.h"
#include "engine/formats/daisy3/text.h"
#include "engine/formats/media/format_dist_info.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item.h"
#include "engine/synch/synch_item_lists.h"
#include "engine/synch/synch_manager.h"
#include "engine/synch/xml_reader_base.h"
#include "engine/view/html_viewer.h"
#include "foundation/file_functions.h"
#include "foundation/number_text.h"
#include "foundation/path_functions.h"
#include "platform/html/document.h"
#include "platform/html/node.h"

namespace {

// With async off the document is complete when LoadDocument returns, which LoadBooks and
// ReadBookInfo rely on when they query it at once. External entities are not fetched and no
// validation is done.
void PrepareDocument(xml::DOMDocument& document) {
  document.setResolveExternals(false);
  document.setAsync(false);
  document.setValidateOnParse(false);
}

// Looks at direct children only and returns them in document order.
std::vector<xml::Node> ChildrenNamed(const xml::Node& node, std::initializer_list<const wchar_t*> names) {
  std::vector<xml::Node> found;
  for (xml::Node child = node.firstChild(); child; child = child.nextSibling())
    if (child.nodeType() == xml::NODE_ELEMENT)
      for (const wchar_t* name : names)
        if (child.nodeName() == name) found.push_back(child);
  return found;
}

bool IsSeparator(wchar_t c) { return c == L' ' || c == L'.' || c == L'?' || c == L'!' || c == 10 || c == 13; }

// The first sentence of a message carries the bare medium number, later ones a padded count:
// medium 2 gives "2", "2_sent000001", "2_sent000002". Counts beyond six digits are not shortened.
std::wstring SentenceId(int media, int count) {
  if (count == 0) return IntToWString(media);
  std::wstring number = IntToWString(count);
  if (number.size() < 6) number.insert(0, 6 - number.size(), L'0');
  return IntToWString(media) + L"_sent" + number;
}

}  // namespace

// Must be set before a book is opened, because ReadChangeMessage takes the text while loading.
int CFormatDistInfo::SetDefaultSource(const std::wstring& text) {
  m_defaultText = text;
  return 0;
}

int CFormatDistInfo::OpenAt(std::wstring path, std::wstring position) {
  return GetOwner() && GetSynchManager() ? OpenBook(path, position, true) : 1;
}

int CFormatDistInfo::OpenFile(const std::wstring& path) {
  return GetOwner() && GetSynchManager() ? OpenBook(path, L"", false) : 1;
}

// The path is stored before LoadBooks runs, since the items made there build their sources from
// it. A position without "#" counts as none and leads to the first host. When loading fails, the
// entries read up to then remain in the lists.
int CFormatDistInfo::OpenBook(const std::wstring& path, const std::wstring& position, bool move) {
  if (!m_browser || path.empty()) return 1;
  m_distPath = path;
  m_entries.clear();
  m_books.clear();
  const int result = LoadBooks(path);
  if (result != 0 || !move) return result;
  if (position.find(L'#') != std::wstring::npos) return GoToPosition(position);
  return GetSynchManager()->GoToFirstOfHost(0, false);
}

std::wstring CFormatDistInfo::PackagePath(const std::wstring& pkgRef, const std::wstring& distPath) {
  // The books of a medium lie on it: a reference leading off it is no book of it.
  const std::wstring unescaped = UnescapeUrl(pkgRef);
  const std::wstring folder = GetFolderPath(distPath);
  const std::wstring target = unescaped.empty() ? pkgRef : unescaped;
  const size_t colon = target.find(L':');
  if (target.empty() || target[0] == L'/' || (colon != std::wstring::npos && target.find(L'/') > colon)) return {};
  const std::wstring path = ResolveRelativePath(folder, target);
  // Tested after resolving, so that a reference climbing out through ".." is judged by where it
  // ends up.
  return PathInsideFolder(path, folder) ? path : std::wstring();
}

// Makes one host for each change message. Host ids run on across the books while the book number
// counts accepted books only: two messages in the first book and one in the second give hosts 0,
// 1, 2 with book numbers 1, 1, 2.
int CFormatDistInfo::LoadBooks(const std::wstring& path) {
  if (!GetReader() || !GetSynchManager()) return 1;
  xml::DOMDocument document;
  PrepareDocument(document);
  if (GetReader()->LoadDocument(document, path) != 0) return 1;
  int result = 0;
  int nextHostId = 0;
  int bookNumber = 0;
  std::set<std::wstring> refused;
  for (const xml::Node& book : document.selectNodes(L"//book")) {
    if (result != 0) break;
    const std::wstring uid = CFormatNISO::GetAttribute(book, L"uid");
    const std::wstring pkgRef = CFormatNISO::GetAttribute(book, L"pkgRef");
    if (pkgRef.empty() || uid.empty()) continue;
    std::wstring package = PackagePath(pkgRef, path);
    if (package.empty()) {
      // The set makes a reference that several books repeat be reported once. The refused book is
      // passed over without failing the load.
      if (GetOwner() && refused.insert(pkgRef).second)
        GetOwner()->ReportError(kFileOutsideBookMessage + pkgRef, FORMAT_ERROR_BOOK_FILE);
      continue;
    }
    ++bookNumber;
    m_books.emplace_back(std::move(package), uid);
    for (const xml::Node& message : ChildrenNamed(book, {L"changeMsg"})) {
      CDistInfoEntry entry;
      entry.uid = uid;
      entry.bookNumber = bookNumber;
      CSynchHost* host = GetSynchManager()->AddHost(nextHostId);
      if (!host) {
        result = 1;
        break;
      }
      if (ReadChangeMessage(message, entry, host) != 0) {
        // Takes back the half-filled host, so that each remaining host has its entry. The break
        // leaves this book, and the result test at the top of the outer loop ends the rest.
        GetSynchManager()->RemoveHost(nextHostId);
        result = 1;
        break;
      }
      entry.hostId = nextHostId++;
      m_entries.push_back(std::move(entry));
    }
  }
  return result;
}

// Turns a message into one of three forms: text alone becomes spoken sentences, a recording alone
// gets an empty heading, and both together become two parallel items. A message without a positive
// medium number, or with neither text nor recording, returns 1, which ends the whole load.
int CFormatDistInfo::ReadChangeMessage(const xml::Node& message, CDistInfoEntry& entry, CSynchHost* host) {
  if (!message || !host) return 1;
  const std::wstring mediaRef = CFormatNISO::GetAttribute(message, L"mediaRef");
  const auto colon = mediaRef.find(L':');
  if (colon == std::wstring::npos) return 1;
  const std::wstring number = mediaRef.substr(0, colon);
  // DaisyLeadingNumber is asked only when there is a digit before the colon; otherwise -1 makes
  // the test below refuse the message.
  const bool readable = std::any_of(number.begin(), number.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
  const int media = readable ? DaisyLeadingNumber(number) : -1;
  if (media <= 0) return 1;
  entry.mediaNumber = media;

  std::wstring text;
  std::wstring src;
  double begin = 0.0;
  double end = 0.0;
  const auto parts = ChildrenNamed(message, {L"text", L"audio"});
  if (parts.empty()) return 1;
  // The first text that is not empty and the first audio with a source win; later ones are
  // ignored.
  for (const xml::Node& part : parts) {
    if (part.nodeName() == L"text") {
      if (text.empty()) text = part.text();
    } else if (src.empty()) {
      const std::wstring clipBegin = CFormatNISO::GetAttribute(part, L"clipBegin");
      const std::wstring clipEnd = CFormatNISO::GetAttribute(part, L"clipEnd");
      if (!clipBegin.empty()) begin = DaisyClockSeconds(clipBegin);
      if (!clipEnd.empty()) end = DaisyClockSeconds(clipEnd);
      const std::wstring value = CFormatNISO::GetAttribute(part, L"src");
      if (!value.empty()) {
        const std::wstring unescaped = UnescapeUrl(value);
        src = unescaped.empty() ? value : unescaped;
      }
    }
  }
  // The default text also stands in beside a recording, so the branch for a recording alone is
  // reached only when the default is empty too.
  if (text.empty()) text = m_defaultText;
  const std::wstring id = IntToWString(media);
  if (!text.empty() && src.empty()) return AddSentences(text, entry, host);
  if (text.empty() && src.empty()) return 1;
  if (text.empty()) {
    entry.html = L"<h1></h1>";
    CSynchItem* item = host->NewSynchItem(0);
    if (!item) return 1;
    item->SetStartTime(0.0);
    item->SetStructureStart(true);
    return AddRecording(entry, host, src, begin, end, item, 1, 0);
  }

  entry.html = L"<h1><span id=\"" + id + L"\">" + EscapeMarkupText(text) + L"</span></h1>";
  CSynchItem* first = host->NewSynchItem(0);
  CSynchItem* second = host->NewSynchItem(1);
  auto* speech = dynamic_cast<CTTSInfoItem*>(host->NewInfoItem(2, SIT_TTS));
  CSynchInfoItem* textItem = host->NewInfoItem(3, SIT_TEXT);
  if (!first || !second || !speech || !textItem) return 1;
  // Each item names the other as starting and ending with it, so the link must be kept on both
  // sides.
  for (CSynchItem* item : {first, second}) {
    item->SetStartTime(0.0);
    CSynchItem* other = item == first ? second : first;
    item->GetParallelStarts().push_back(other);
    item->GetParallelEnds().push_back(other);
  }
  first->SetStructureStart(true);
  const std::wstring source = m_distPath + L"#" + id;
  textItem->SetId(id);
  textItem->SetSrc(source);
  textItem->SetSynchItem(first);
  // The one text item is listed by both parallel items, though its own synch item is the first.
  // The speech is listed by the first and the recording by the second.
  first->GetInfoItems().push_back(textItem);
  second->GetInfoItems().push_back(textItem);
  speech->SetId(id);
  speech->SetSrc(source);
  speech->SetIndex(0);
  speech->SetSynchItem(first);
  first->GetInfoItems().push_back(speech);
  if (GetOwner()->OnTtsItemRegistered(host->GetId(), 2, 0, id, first, 1) != 0) return 1;
  // Channel 4 and timeline 1 match the items made above: speech uses channel 2, text channel 3,
  // and the second synch item was made on timeline 1.
  return AddRecording(entry, host, src, begin, end, second, 4, 1);
}

int CFormatDistInfo::AddRecording(CDistInfoEntry& entry, CSynchHost* host, const std::wstring& src, double begin,
                                  double end, CSynchItem* item, int channel, int timeline) {
  auto* audio = dynamic_cast<CAudioInfoItem*>(host->NewInfoItem(channel, SIT_AUDIO));
  if (!audio) return 1;
  // A clip that ends before it begins lasts nothing rather than running back.
  const double duration = std::max(0.0, end - begin);
  audio->SetId(IntToWString(entry.mediaNumber) + L"_audio000001");
  audio->SetSrc(src);
  audio->SetSynchItem(item);
  audio->SetClipBegin(begin);
  audio->SetDuration(duration);
  item->GetInfoItems().push_back(audio);
  entry.duration = duration;
  // Worked out from the duration again, so a clip that runs backwards ends at its own begin. The
  // item keeps the source as written in the message, while the owner receives it resolved against
  // the file's folder.
  double clipEnd = begin + duration;
  return GetOwner()->OnAudioClipRegistered(host->GetId(), channel, timeline, audio->GetId(), &begin, &clipEnd,
                                           ResolveRelativePath(GetFolderPath(m_distPath), src), item);
}

// Cuts the text into sentences, each with a span in the entry's HTML and a synch item under the
// same id. "Hi. Bye." on medium 2 matches ". " at index 2 and gives "Hi. " as "2", then "Bye." as
// "2_sent000001" from the last emit.
int CFormatDistInfo::AddSentences(const std::wstring& text, CDistInfoEntry& entry, CSynchHost* host) {
  if (!host) return 1;
  static const wchar_t* const kEnds[] = {L". ",  L"? ",  L"! ",  L"\r\n\r\n", L"\n\n", L"\n\r\n\r",
                                         L".\r", L".\n", L"?\r", L"?\n",      L"!\r",  L"!\n"};
  entry.html = L"<h1>";
  // The message is text: an ampersand is escaped too, or "&lt;" written in a message
  // would be shown as "<".
  int count = 0;
  // An empty stretch is dropped before an id is taken, so text ending in a separator run leaves no
  // empty sentence and no gap in the numbers.
  auto emit = [&](size_t from, size_t to) {
    if (to <= from) return;
    const std::wstring id = SentenceId(entry.mediaNumber, count++);
    CSynchItem* item = nullptr;
    RegisterSentence(host, id, &item);
    entry.html += L"<span id=\"" + id + L"\">" + EscapeMarkupText(text.substr(from, to - from)) + L"</span>";
  };
  // A sentence keeps its end and the separators after it.
  size_t start = 0;
  // Starts at 1, and the loop's own step moves past the first character after a cut, so an end
  // mark is looked for only once the sentence has a character.
  for (size_t i = 1; i < text.size(); ++i) {
    const bool ends = std::any_of(std::begin(kEnds), std::end(kEnds),
                                  [&](const wchar_t* end) { return text.compare(i, wcslen(end), end) == 0; });
    if (!ends) continue;
    size_t after = i;
    while (after < text.size() && IsSeparator(text[after])) ++after;
    emit(start, after);
    start = after;
    // Continues after the whole separator run; otherwise "!!\n" or several blank lines would be
    // matched again inside a sentence already emitted.
    i = after;
  }
  emit(start, text.size());
  entry.html += L"</h1>";
  return 0;
}

// Gives a sentence its own synch item on timeline 0, holding a text item and a speech item with
// the same id and source. The span written by AddSentences carries that id too, which ties the
// shown text to both.
int CFormatDistInfo::RegisterSentence(CSynchHost* host, const std::wstring& id, CSynchItem** out) {
  if (!host || !GetOwner() || !out) return 1;
  CSynchItem* item = host->NewSynchItem(0);
  if (!item) return 1;
  item->SetStartTime(0.0);
  item->SetStructureStart(true);
  *out = item;
  const std::wstring source = m_distPath + L"#" + id;
  CSynchInfoItem* textItem = host->NewInfoItem(1, SIT_TEXT);
  auto* speech = dynamic_cast<CTTSInfoItem*>(host->NewInfoItem(2, SIT_TTS));
  if (!textItem || !speech) return 1;
  for (CSynchInfoItem* info : {textItem, static_cast<CSynchInfoItem*>(speech)}) {
    info->SetId(id);
    info->SetSrc(source);
    info->SetSynchItem(item);
    item->GetInfoItems().push_back(info);
  }
  speech->SetIndex(1);
  GetOwner()->OnTtsItemRegistered(host->GetId(), 2, 0, id, item, 0);
  return 0;
}

// Null when no entry belongs to the current host. The pointer leads into m_entries, so it must not
// be kept across another opening, which clears that list.
const CDistInfoEntry* CFormatDistInfo::CurrentEntry() const {
  if (!GetSynchManager()) return nullptr;
  const int hostId = GetSynchManager()->GetCurrentHostId();
  for (const auto& entry : m_entries)
    if (entry.hostId == hostId) return &entry;
  return nullptr;
}

int CFormatDistInfo::InsertCurrentEntryHtml() {
  const CDistInfoEntry* entry = CurrentEntry();
  auto document = m_browser ? m_browser->GetDocument() : nullptr;
  if (!entry || !document || !document->body()) return 1;
  // Puts the heading before what the body already holds and removes nothing, so a second call for
  // the same page would add it twice. The message text was escaped when the entry was built.
  return document->body()->insertAdjacentHTML(L"afterBegin", entry->html) == html::kOk ? 0 : 1;
}

double CFormatDistInfo::GetTotalTime() {
  const CDistInfoEntry* entry = CurrentEntry();
  return entry ? entry->duration : 0.0;
}

// Fills m_bookInfo afresh and returns its address, so a result holds only until the next call that
// asks for book information.
CFormatBase::BookInfoList* CFormatDistInfo::InfoOfBooks(const std::list<std::pair<std::wstring, std::wstring>>& books) {
  m_bookInfo.clear();
  for (const auto& [package, uid] : books) {
    // Each book is read by a reader of its own, so that nothing of it stays here.
    CXMLReaderBase reader;
    // Declared after its reader so that it is destroyed first and never holds a pointer to a
    // reader already gone. The records are copied out for the same reason, as both end with each
    // turn.
    CFormatNISO book;
    book.SetReader(&reader);
    if (const BookInfoList* records = book.ReadBookInfo(package))
      m_bookInfo.insert(m_bookInfo.end(), records->begin(), records->end());
  }
  return &m_bookInfo;
}

// Leaves the opened books, entries and hosts alone, so it can be asked about a different file. A
// file that cannot be loaded gives an empty list, not null, and references leading outside are
// left out without a report.
CFormatBase::BookInfoList* CFormatDistInfo::ReadBookInfo(std::wstring path) {
  m_bookInfo.clear();
  xml::DOMDocument document;
  PrepareDocument(document);
  if (!GetReader() || GetReader()->LoadDocument(document, path) != 0) return &m_bookInfo;
  std::list<std::pair<std::wstring, std::wstring>> books;
  for (const xml::Node& book : document.selectNodes(L"//book")) {
    const std::wstring uid = CFormatNISO::GetAttribute(book, L"uid");
    const std::wstring pkgRef = CFormatNISO::GetAttribute(book, L"pkgRef");
    if (!uid.empty() && !pkgRef.empty() && !PackagePath(pkgRef, path).empty())
      books.emplace_back(PackagePath(pkgRef, path), uid);
  }
  return InfoOfBooks(books);
}

CFormatBase::BookInfoList* CFormatDistInfo::GetBookInfo() { return InfoOfBooks(m_books); }

// Has to run before the opening: OpenBook refuses to work without a browser, and the default text
// is used while the messages are read.
void CFormatDistInfo::Prepare(const CFormatSurroundings& surroundings) {
  SetWebBrowser(surroundings.viewer);
  SetDefaultSource(surroundings.distInfoDefaultSource);
}

// Without start the books and hosts are loaded but nothing moves, and the position is ignored.
int CFormatDistInfo::OpenForReading(const std::wstring& path, const std::wstring& position, bool start) {
  return start ? OpenAt(path, position) : OpenFile(path);
}

// Each host's clock starts at 0 and counts no video, whatever the host. Either pointer may be null
// when the caller does not want that value.
bool CFormatDistInfo::GetHostClock(int, double* start, bool* countsVideo) {
  if (start) *start = 0.0;
  if (countsVideo) *countsVideo = false;
  return true;
}
