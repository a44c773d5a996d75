/*
 * Presents an HTML page as a book that can be read by sentence, heading, percentage, stored
 * position or link. LoadStructure comes first: it sets the path, title, body extent and heading
 * ranges that the later moves rely on. Places are pairs of markup offsets supplied by the viewer
 * and written as path#start:end. A move to a place sets the sentence reader's range and then asks
 * for the next sentence; OnRangeReached takes the range that was reached and brings position,
 * percentage and current heading up to date.
 */
#include "engine/formats/html/format_html.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cwchar>

#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/xml_reader_base.h"
#include "engine/view/html_viewer.h"
#include "engine/view/tts_handler.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/html_text.h"

using html::TxtRange;

namespace {

const wchar_t kHeadingsList[] = L"Headings";

// A heading as the scan finds it, kept until the sort; start and end are markup offsets.
struct HeadingRecord {
  std::wstring text;
  std::wstring tag;
  std::wstring id;
  long start = 0;
  long end = 0;
};

bool HeadingOrderLess(const HeadingRecord& a, const HeadingRecord& b) { return a.start < b.start; }

// Start and end of a position string; false without its "#" and ":" parts.
bool ParsePositionNumbers(const std::wstring& position, long* start, long* end) {
  // The last "#" is taken, since the path may hold one too, and the colon is sought only after it:
  // "/a#b/x.html#120:180" gives 120 and 180. Parts that are not numbers are read as 0 and still
  // count as success; on false the outputs are untouched.
  const size_t hash = position.rfind(L'#');
  if (hash == std::wstring::npos) return false;
  const size_t colon = position.find(L':', hash + 1);
  if (colon == std::wstring::npos) return false;
  *start = std::wcstol(position.substr(hash + 1, colon - hash - 1).c_str(), nullptr, 10);
  *end = std::wcstol(position.substr(colon + 1).c_str(), nullptr, 10);
  return true;
}

// The creation time of a file (its last change where the file system keeps none), in
// UTC; empty when the file cannot be read.
bool FileCreationDate(const std::wstring& path, std::wstring* date) {
  struct statx info {};
  const std::string narrow = ToNarrow(path);
  if (statx(AT_FDCWD, narrow.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return false;
  // The returned mask tells whether the file system supplied a creation time; without that bit the
  // field means nothing.
  const std::time_t seconds = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
  std::tm utc{};
  date->clear();
  // The result tells whether the file could be queried, so a time that cannot be converted still
  // returns true, with an empty date.
  if (!gmtime_r(&seconds, &utc)) return true;
  wchar_t buffer[64];
  // The year is counted from 1900 and the month from 0, hence the additions: second 0 becomes
  // "1970-01-01 00:00:00".
  std::swprintf(buffer, 64, L"%d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  *date = buffer;
  return true;
}

// The file name up to its last "."; nothing when the path has no separator.
std::wstring TitleFromPath(const std::wstring& path) {
  const size_t slash = path.rfind(kPathSeparator);
  if (slash == std::wstring::npos) return {};
  std::wstring name = path.substr(slash + 1);
  // Only the last extension is cut: "/books/part.1.html" gives "part.1".
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

}  // namespace

CFormatHTML::CFormatHTML() = default;
CFormatHTML::~CFormatHTML() = default;

// Points into the lists themselves, so the result is not to be kept across a LoadStructure, which
// clears them.
CNavList* CFormatHTML::HeadingsList() {
  for (CNavList& list : GetNavLists())
    if (list.name == kHeadingsList) return &list;
  return nullptr;
}

std::wstring CFormatHTML::MakePosition(long start, long end) const {
  return m_documentPath + L"#" + std::to_wstring(start) + L":" + std::to_wstring(end);
}

std::wstring CFormatHTML::CleanTitle(std::wstring title) {
  // Control characters go first, because removing a line break that stands between two spaces
  // leaves a double space for the next step.
  title.erase(std::remove_if(title.begin(), title.end(), [](wchar_t c) { return c < 0x20; }), title.end());
  // The search resumes at the same place after each removal, so longer runs shrink too: three
  // spaces become two, then one.
  for (size_t at = title.find(L"  "); at != std::wstring::npos; at = title.find(L"  ", at)) title.erase(at, 1);
  return title;
}

int CFormatHTML::OpenAt(std::wstring path, std::wstring position) {
  if (!GetOwner()) return 1;
  return LoadStructure(path, position, true);
}

int CFormatHTML::Open(std::wstring path) {
  if (!GetOwner()) return 1;
  return LoadStructure(path, {}, true);
}

// Loads the structure without moving the sentence reader, so no sentence is started here.
int CFormatHTML::OpenDocument(std::wstring path) {
  if (!GetOwner()) return 1;
  return LoadStructure(path, {}, false);
}

// Resets all state of the previous page, then fills it from the viewer's document. Returns 1
// without a viewer or a path. When the viewer has no document, title, headings and body extent
// simply stay empty.
int CFormatHTML::LoadStructure(const std::wstring& path, const std::wstring& position, bool withPositioning) {
  if (!m_viewer || path.empty()) return 1;
  GetNavLists().clear();
  CNavList headings;
  headings.name = kHeadingsList;
  headings.kind = kHeadingsList;
  // The list has to be in place before ScanHeadings, which uses the result of HeadingsList without
  // a check.
  GetNavLists().push_back(std::move(headings));
  m_headingRanges.clear();
  // Set before the scan as well, because MakePosition builds the headings' targets from it.
  m_documentPath = path;
  m_title.clear();
  m_currentPercent = 0.0;
  m_currentStart = m_currentEnd = 0;
  m_bodyStart = m_bodyEnd = 0;

  if (std::shared_ptr<html::Document> document = m_viewer->GetDocument()) {
    m_title = CleanTitle(document->title());
    if (document->body()) {
      const TxtRange body = document->createTextRange();
      long end = 0;
      m_bodyStart = static_cast<int>(m_viewer->GetRangeMarkupPositions(&body, &end));
      m_bodyEnd = static_cast<int>(end);
      ScanHeadings(*document);
    }
  }
  if (!withPositioning) return 0;
  int result = 1;
  if (!position.empty()) result = GoToPosition(position);
  // A stored position that no longer leads anywhere falls back to the first sentence, so the
  // result is then that of GoToTop.
  if (position.empty() || result != 0) result = GoToTop(1);
  return result;
}

namespace {

using HeadingsByLevel = std::vector<html::Element*>[6];

// The headings under the node, each level's in page order, in one walk: a book's page
// has hundreds of thousands of elements, not listed first.
void CollectHeadings(const html::Node& node, HeadingsByLevel& byLevel) {
  for (const auto& child : node.childNodes()) {
    html::Element* element = child->AsElement();
    if (!element) continue;
    const std::wstring& name = element->localName();
    // Lets "h1" to "h6" through, in either case, and turns the digit into an index from 0 to 5;
    // "hr" and "h7" fail the digit test.
    if (name.size() == 2 && (name[0] == L'h' || name[0] == L'H') && name[1] >= L'1' && name[1] <= L'6')
      byLevel[name[1] - L'1'].push_back(element);
    // A heading's own children are walked too. The recursion goes as deep as the page is nested.
    CollectHeadings(*element, byLevel);
  }
}

}  // namespace

void CFormatHTML::ScanHeadings(html::Document& document) {
  std::vector<HeadingRecord> records;
  // One walk of the page for the six levels, each level's headings in page order.
  const wchar_t* const tags[] = {L"h1", L"h2", L"h3", L"h4", L"h5", L"h6"};
  HeadingsByLevel byLevel;
  CollectHeadings(*document.body(), byLevel);
  for (int level = 0; level < 6; ++level) {
    const wchar_t* tag = tags[level];
    for (html::Element* element : byLevel[level]) {
      HeadingRecord record;
      record.text = element->innerText();
      // A heading without text would be an entry with no label, so it is left out, as is one the
      // viewer has no range for.
      if (record.text.empty()) continue;
      std::optional<TxtRange> range = m_viewer->RangeFromElement(element);
      if (!range) continue;
      record.tag = tag;
      record.start = m_viewer->GetRangeMarkupPositions(&*range, &record.end);
      record.id = element->getAttribute(L"id").value_or(L"");
      records.push_back(std::move(record));
    }
  }
  // The records are still grouped by level: h1 at 10 and 900, then h2 at 300. Sorting gives 10,
  // 300, 900, the ascending order FindHeadingAt depends on. Being stable, it keeps the scan order
  // where starts are equal.
  std::stable_sort(records.begin(), records.end(), HeadingOrderLess);

  CNavList* list = HeadingsList();
  int index = 0;
  for (const HeadingRecord& record : records) {
    CNavListItem item;
    item.label = record.text;
    item.target = MakePosition(record.start, record.end);
    // A heading without an id gets its place in the sorted list, so the third one is called "2".
    item.id = record.id.empty() ? std::to_wstring(index) : record.id;
    item.cls = record.tag;
    // Counted from 0: "h3" gives level 2.
    item.level = record.tag[1] - L'1';
    // Ranges and entries are filled in step and tied by this id, which must be copied before the
    // item is moved away.
    m_headingRanges.push_back({static_cast<int>(record.start), static_cast<int>(record.end), item.id});
    list->entries.push_back(std::move(item));
    ++index;
  }
}

int CFormatHTML::OnItemReached(CSynchInfoItem* item, int) {
  auto* htmlItem = dynamic_cast<CHtmlInfoItem*>(item);
  if (!htmlItem) return 1;
  // A range needs a document to be made with; this blank one serves until GetRange fills it in.
  // Items of another type were refused above.
  TxtRange range(html::Document::Create());
  if (htmlItem->GetRange(&range) != 0) return 1;
  return OnRangeReached(range);
}

int CFormatHTML::OnRangeReached(const TxtRange& range) {
  CNavList* headings = HeadingsList();
  if (!m_viewer || !headings) return 1;
  // Cleared first, so that a place before the first heading leaves no heading current.
  headings->currentEntry.MakeNone();

  long end = 0;
  const long start = m_viewer->GetRangeMarkupPositions(&range, &end);
  // Reaching the same range again brings no second position report. The heading below is looked up
  // and reported each time.
  if (start != m_currentStart || end != m_currentEnd) {
    const int extent = m_bodyEnd - m_bodyStart;
    // With a body from 200 to 1200, a start of 450 gives 25 percent. An empty body gives 0 instead
    // of a division by zero.
    m_currentPercent = extent > 0 ? (start - m_bodyStart) * 100.0 / extent : 0.0;
    Report(FRK_NAV_POSITION, MakePosition(start, end), L"AbsolutePosition", {}, {});
    m_currentStart = static_cast<int>(start);
    m_currentEnd = static_cast<int>(end);
  }
  if (const CElementRange* heading = FindHeadingAt(static_cast<int>(start))) {
    for (auto it = headings->entries.begin(); it != headings->entries.end(); ++it)
      if (it->id == heading->id) {
        Report(FRK_NAV_POSITION, it->id, L"NavList", L"headings", {});
        headings->currentEntry = it;
        break;
      }
  }
  return 0;
}

// Finds the last heading that starts at or before the offset, which is the section it lies in:
// with starts 10, 300 and 900, offset 450 gives the one at 300. Null before the first heading.
const CElementRange* CFormatHTML::FindHeadingAt(int start) const {
  const CElementRange* found = nullptr;
  for (const CElementRange& range : m_headingRanges) {
    if (range.start > start) break;
    found = &range;
  }
  return found;
}

int CFormatHTML::GoToTop(int) { return m_ttsHandler ? m_ttsHandler->GoToFirstSentence() : 1; }

int CFormatHTML::GoToLast(int) { return m_ttsHandler ? m_ttsHandler->GoToLastSentence() : 1; }

int CFormatHTML::NextItem() {
  if (!m_ttsHandler || !GetOwner()) return 1;
  const int result = m_ttsHandler->GoToNextSentence();
  // Any failure to move on is reported as a limit of the book: "true" for its end here, "false"
  // for its beginning in PrevItem.
  if (result != 0) Report(FRK_BOOK_LIMIT, L"true", {}, {}, {});
  return result;
}

int CFormatHTML::PrevItem() {
  if (!m_ttsHandler || !GetOwner()) return 1;
  const int result = m_ttsHandler->GoToPreviousSentence();
  if (result != 0) Report(FRK_BOOK_LIMIT, L"false", {}, {}, {});
  return result;
}

int CFormatHTML::GoToNavItem(std::wstring id) {
  CNavList* headings = HeadingsList();
  if (!headings || !m_viewer || !m_ttsHandler) return 1;
  // Where several headings share an id, the first is taken.
  auto heading = std::find_if(m_headingRanges.begin(), m_headingRanges.end(),
                              [&](const CElementRange& range) { return range.id == id; });
  if (heading == m_headingRanges.end()) return 1;
  std::optional<TxtRange> range = m_viewer->RangeFromMarkupPositions(heading->start, heading->end);
  if (!range) return 1;
  // Sets the place first; the next sentence is then sought from there. The current entry changes
  // only if both steps succeed.
  int result = m_ttsHandler->SetCurrentRange(*range, true);
  if (result == 0) result = m_ttsHandler->GoToNextSentence();
  if (result == 0) {
    for (auto it = headings->entries.begin(); it != headings->entries.end(); ++it)
      if (it->id == id) {
        headings->currentEntry = it;
        break;
      }
  }
  return result;
}

int CFormatHTML::NextHeading() {
  CNavList* headings = HeadingsList();
  if (!headings || headings->entries.empty()) return 1;
  auto next = headings->entries.begin();
  // With no current heading, the first one is the next. At the last heading the call fails and
  // nothing moves.
  if (!headings->currentEntry.IsNone()) {
    next = std::next(headings->currentEntry.Get());
    if (next == headings->entries.end()) return 1;
  }
  const std::wstring id = next->id;
  const int result = GoToNavItem(id);
  // GoToNavItem marks the first entry with this id; this marks the very entry stepped to, which
  // matters when ids repeat.
  if (result == 0) headings->currentEntry = next;
  return result;
}

int CFormatHTML::PrevHeading() {
  CNavList* headings = HeadingsList();
  // Unlike NextHeading, this has no starting point when no heading is current, so it fails.
  if (!headings || headings->currentEntry.IsNone() || headings->currentEntry.Get() == headings->entries.begin())
    return 1;
  auto previous = std::prev(headings->currentEntry.Get());
  const std::wstring id = previous->id;
  const int result = GoToNavItem(id);
  if (result == 0) headings->currentEntry = previous;
  return result;
}

int CFormatHTML::GoToPosition(std::wstring position) {
  if (position.empty() || m_documentPath.empty() || !m_viewer || !m_ttsHandler) return 1;
  const size_t hash = position.rfind(L'#');
  if (hash == std::wstring::npos || hash + 1 == position.size()) return 1;
  // The position must belong to the open page; the paths are compared without regard to case.
  if (html::AsciiLower(position.substr(0, hash)) != html::AsciiLower(m_documentPath)) return 1;
  const size_t colon = position.find(L':', hash + 1);
  if (colon == std::wstring::npos || colon + 1 == position.size()) return 1;
  long start = 0;
  long end = 0;
  // The result can be ignored, since both separators were checked above.
  ParsePositionNumbers(position, &start, &end);
  std::optional<TxtRange> range = m_viewer->RangeFromMarkupPositions(start, end);
  if (!range) return 1;
  const int result = m_ttsHandler->SetCurrentRange(*range, true);
  return result == 0 ? m_ttsHandler->GoToNextSentence() : result;
}

// Gives the last range reached in the form GoToPosition accepts; after a load it is 0:0 until a
// range is reached.
std::wstring CFormatHTML::GetPosition() {
  if (m_documentPath.empty() || !m_viewer) return {};
  return MakePosition(m_currentStart, m_currentEnd);
}

// Compares the middles of the two ranges and ignores their paths. A string that cannot be parsed
// counts as -1:-1, with its middle at -1.
int CFormatHTML::ComparePositions(std::wstring a, std::wstring b) {
  auto midpoint = [](const std::wstring& position) {
    long start = -1;
    long end = -1;
    if (!ParsePositionNumbers(position, &start, &end)) start = end = -1;
    // Halved first and never subtracted: a position string may carry numbers as large
    // as a long holds.
    return start / 2 + end / 2 + (start % 2 + end % 2) / 2;
  };
  const long first = midpoint(a);
  const long second = midpoint(b);
  // Middles one apart count as equal: 150 and 151 give 0, 150 and 152 give -1. Testing first <
  // second beforehand keeps the addition from overflowing.
  if (first < second && first + 1 < second) return -1;
  return second < first && second + 1 < first ? 1 : 0;
}

int CFormatHTML::GoToPercent(double percent) {
  if (!m_viewer || !m_viewer->HasBrowser() || !m_ttsHandler) return 1;
  // The inverse of the percentage in OnRangeReached: 25 percent of a body from 200 to 1200 gives
  // 250 + 200 = 450.
  const long target = static_cast<long>((m_bodyEnd - m_bodyStart) * percent / 100.0) + m_bodyStart;
  // At the very end no text is left to make a range of, so the last sentence is taken directly.
  if (target == m_bodyEnd) return m_ttsHandler->GoToLastSentence();
  std::optional<TxtRange> range = m_viewer->RangeFromMarkupPositions(target, m_bodyEnd);
  if (!range) return 1;
  // The start moves one word in the direction of travel, compared with the last percentage
  // reached; an equal percentage leaves it where it is.
  if (percent > m_currentPercent)
    range->moveStart(html::TextUnit::Word, 1);
  else if (percent < m_currentPercent)
    range->moveStart(html::TextUnit::Word, -1);
  const int result = m_ttsHandler->SetCurrentRange(*range, true);
  return result == 0 ? m_ttsHandler->GoToNextSentence() : result;
}

int CFormatHTML::FollowLink(std::wstring linkName, std::wstring linkAddress) {
  std::wstring name = linkName;
  if (!name.empty()) {
    std::wstring unescaped = UnescapeUrl(name);
    // If unescaping yields nothing, the name is kept as it came.
    if (!unescaped.empty()) name = std::move(unescaped);
  }
  if (!m_ttsHandler || !m_viewer || m_documentPath.empty()) return 1;
  const std::wstring lower = html::AsciiLower(name);
  // Only a page name followed by a fragment, such as "chapter.html#note3", is handled here.
  // Anything else is reported as an external link, and the 1 says that the reading has not moved.
  if (lower.find(L".htm#") == std::wstring::npos && lower.find(L".html#") == std::wstring::npos) {
    Report(FRK_EXTERNAL_LINK, linkAddress, {}, {}, {});
    return 1;
  }
  const size_t hash = name.rfind(L'#');
  const std::wstring filePart = html::AsciiLower(name.substr(0, hash));
  // Ids are looked up as written: a page may hold ids that differ only in case.
  const std::wstring fragment = name.substr(hash + 1);
  // When the path has no separator, rfind gives npos, adding 1 wraps it to 0, and the whole path
  // is the name.
  const std::wstring documentName = html::AsciiLower(m_documentPath.substr(m_documentPath.rfind(kPathSeparator) + 1));
  std::shared_ptr<html::Document> document = m_viewer->GetDocument();
  // A fragment of another page is refused without a report.
  if (filePart != documentName || fragment.empty() || !document) return 1;
  html::Element* element = document->getElementById(fragment);
  // Older pages mark a target with a name attribute, so that is tried when no id matches.
  if (!element) element = document->getElementsByName(fragment).item(0);
  if (!element) return 1;
  std::optional<TxtRange> range = m_viewer->RangeFromElement(element);
  if (!range) return 1;
  const int result = m_ttsHandler->SetCurrentRange(*range, true);
  return result == 0 ? m_ttsHandler->GoToNextSentence() : result;
}

CBookInfo CFormatHTML::MakeBookInfo(const std::wstring& path, std::wstring title) const {
  CBookInfo info;
  // The result is not looked at: both callers have already made sure that the file can be queried.
  FileCreationDate(path, &info.date);
  // One title serves as key, identifier and title, so the file name stands in for all three when
  // the page has none.
  if (title.empty()) title = TitleFromPath(path);
  info.key = title;
  info.identifier = title;
  info.title.text = title;
  info.path = path;
  info.formatName = L"html";
  return info;
}

CFormatBase::BookInfoList* CFormatHTML::ReadBookInfo(std::wstring path) {
  m_bookInfo.clear();
  std::wstring date;
  // Serves as the test that the file is there; the date itself is read again in MakeBookInfo. A
  // file that cannot be queried gives an empty list.
  if (!FileCreationDate(path, &date)) return &m_bookInfo;
  std::wstring title;
  if (CXMLReaderBase* reader = GetReader()) {
    std::shared_ptr<html::Document> document;
    // A page that fails to load keeps an empty title and is still listed, by its file name.
    if (reader->LoadHtmlIntoDocument(path, &document) == 0 && document) title = document->title();
  }
  m_bookInfo.push_back(MakeBookInfo(path, title));
  return &m_bookInfo;
}

CFormatBase::BookInfoList* CFormatHTML::GetBookInfo() {
  m_bookInfo.clear();
  std::wstring date;
  if (!FileCreationDate(m_documentPath, &date)) return &m_bookInfo;
  // Uses the title stored by LoadStructure, so the page is not parsed again.
  m_bookInfo.push_back(MakeBookInfo(m_documentPath, m_title));
  return &m_bookInfo;
}

// Belongs before opening: without a viewer LoadStructure returns 1, and without a sentence reader
// the moves do.
void CFormatHTML::Prepare(const CFormatSurroundings& surroundings) {
  SetHtmlViewer(surroundings.viewer);
  SetTTSHandler(surroundings.sentenceReader);
}

int CFormatHTML::OpenForReading(const std::wstring& path, const std::wstring& position, bool start) {
  // The position counts only when reading is to start; otherwise it is ignored and the page is
  // just loaded.
  return start ? OpenAt(path, position) : OpenDocument(path);
}
