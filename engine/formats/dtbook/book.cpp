// A DTBook book: moves of the sentence reader, positions, followed sentences and book
// information.

#include <algorithm>

#include "engine/formats/daisy/text.h"
#include "engine/formats/daisy3/format_niso.h"
#include "engine/formats/dtbook/format_dtbook.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/xml_reader_base.h"
#include "engine/view/html_viewer.h"
#include "engine/view/tts_handler.h"
#include "foundation/number_text.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/node.h"

namespace {

// Start and end markup positions of a position string; both -1 when it has none.
std::pair<long, long> ParseTarget(const std::wstring& position) {
  // The book's path may itself hold a "#": the numbers follow the last one.
  const auto hash = position.rfind(L'#');
  if (hash == std::wstring::npos) return {-1, -1};
  // For "C:\a#1\b.xml#120:180" the rest is "120:180", which gives 120 and 180. The colon is looked
  // for in the rest alone, so the one after a drive letter does not count.
  const std::string rest = ToNarrow(position.substr(hash + 1));
  const auto colon = rest.find(':');
  if (colon == std::string::npos) return {-1, -1};
  return {StringToInt(rest.substr(0, colon)), StringToInt(rest.substr(colon + 1))};
}

}  // namespace

CFormatDtbook::CFormatDtbook() {
  AddSkippableStructures(GetSkippableStructures(),
                         {{L"side bar", L"sidebar", 0},
                          {L"prodnote", L"prodnote", 1},
                          {L"note", L"note", 2},
                          {L"annotation", L"annotation", 3},
                          {L"pagenumber", L"pagenum", 4}},
                         true);
}

CFormatDtbook::~CFormatDtbook() = default;

int CFormatDtbook::OpenAt(std::wstring path, std::wstring position) { return IndexDocument(path, position, true); }
int CFormatDtbook::Open(std::wstring path) { return IndexDocument(path, L"", true); }

// The document object gets the same reader as the base class, so the two must be set together
// here.
int CFormatDtbook::SetReader(CXMLReaderBase* reader) {
  CFormatBase::SetReader(reader);
  m_document.SetReader(reader);
  return 0;
}

int CFormatDtbook::OnItemReached(CSynchInfoItem* item, int) {
  auto* htmlItem = dynamic_cast<CHtmlInfoItem*>(item);
  if (!htmlItem) return 1;
  // The item may hand out its range in two ways: filled into a range given to it, or as a shared
  // one. The second is tried only when the first fails, and 1 is returned when neither gives a
  // range.
  html::TxtRange range(nullptr);
  if (htmlItem->GetRange(&range) == 0) return UpdateLocation(&range);
  std::shared_ptr<html::TxtRange> shared;
  if (htmlItem->GetRange(&shared) == 0 && shared) return UpdateLocation(shared.get());
  return 1;
}

int CFormatDtbook::GoToTop(int) {
  if (!m_ttsHandler) return 1;
  m_ttsHandler->DropPendingNote();
  return m_ttsHandler->MoveToFirstSentence(this);
}

int CFormatDtbook::GoToLast(int) {
  if (!m_ttsHandler) return 1;
  m_ttsHandler->DropPendingNote();
  return m_ttsHandler->MoveToLastSentence(this);
}

// Every jump starts reading afresh where it lands: a note reference the reader stopped at
// must not take the jump into its note, nor a note it was reading take the jump back to
// the note's reference.
int CFormatDtbook::JumpTo(const html::TxtRange& range) {
  // m_ttsHandler is not tested here: each caller has to do so before it jumps.
  m_ttsHandler->DropPendingNote();
  CTTSHandler::Range sentence;
  if (m_ttsHandler->GetSentenceRange(&sentence) == 0 && sentence) {
    // Both positions start at 0, so when none are filled in the extent is empty and the sentence
    // range is left as it is.
    long start = 0;
    long end = 0;
    m_ttsHandler->GetMarkupPositions(*sentence, &start, &end);
    if (end > start && (FindNoteInRange(start, end) || FindAnnotationInRange(start, end)))
      m_ttsHandler->SetSentenceRange(nullptr);
  }
  return m_ttsHandler->SetCurrentRange(range, true);
}

int CFormatDtbook::NextItem() {
  if (!m_ttsHandler || !GetOwner()) return 1;
  const int result = m_ttsHandler->Navigate(this, "navnext");
  // Any result but 0 is reported as the limit of the book, with "true" for its end and "false", in
  // PrevItem, for its beginning.
  if (result != 0) Report(FRK_BOOK_LIMIT, L"true");
  return result;
}

int CFormatDtbook::PrevItem() {
  if (!m_ttsHandler || !GetOwner()) return 1;
  const int result = m_ttsHandler->MoveToPreviousSentence(this, "navprev");
  if (result != 0) Report(FRK_BOOK_LIMIT, L"false");
  return result;
}

// Builds the form that ParseTarget takes apart: path, "#", start, ":", end. A change to one needs
// the same change in the other.
std::wstring CFormatDtbook::Target(long start, long end) const {
  return m_documentPath + L"#" + IntToWString(start) + L":" + IntToWString(end);
}

int CFormatDtbook::GoToTarget(const std::wstring& target, const std::wstring& listName) {
  if (target.empty() || m_documentPath.empty() || !m_htmlViewer || !m_ttsHandler) return 1;
  const auto hash = target.rfind(L'#');
  if (hash == std::wstring::npos || hash + 1 == target.size()) return 1;
  // A target made for another document is refused, since its markup positions would mean nothing
  // in this one. The path is compared without regard to case.
  if (DaisyLower(target.substr(0, hash)) != DaisyLower(m_documentPath)) return 1;
  // The search starts at the last "#", so a colon within the path is not taken for the one between
  // the numbers.
  const auto colon = target.find(L':', hash);
  if (colon == std::wstring::npos || colon + 1 == target.size()) return 1;
  const auto [start, end] = ParseTarget(target);
  const auto range = m_htmlViewer->RangeFromMarkupPositions(start, end);
  if (!range) return 1;
  if (const int result = JumpTo(*range); result != 0) return result;
  // JumpTo only sets the range to read from; this call makes the move. Page targets go under a
  // navigation name of their own.
  return m_ttsHandler->Navigate(this, listName == L"Pages" ? "navnextPages" : "navnext");
}

int CFormatDtbook::GoToPosition(std::wstring position) { return GoToTarget(position, L""); }

std::wstring CFormatDtbook::GetPosition() {
  if (m_documentPath.empty() || !m_htmlViewer) return {};
  // These are the positions UpdateLocation keeps; the viewer is not asked where it stands now.
  return Target(m_currentStart, m_currentEnd);
}

// Positions are ordered by the middle of their extents, and middles at most 1 apart count as
// equal. 100:200 has its middle at 150 and 100:203 at 151, so the result is 0; 110:194 has it at
// 152, so 100:200 comes before it and gives -1. The paths are not compared.
int CFormatDtbook::ComparePositions(std::wstring a, std::wstring b) {
  auto midpoint = [](const std::wstring& position) {
    const auto [start, end] = ParseTarget(position);
    return start + (end - start) / 2;
  };
  const long d = midpoint(a) - midpoint(b);
  return d < -1 ? -1 : (d > 1 ? 1 : 0);
}

// The name is what callers pass to move within a list, such as "Pages"; the kind, such as
// "pagenum", ties a list to its ranges. The pointer returned leads into the book's own lists.
CNavList* CFormatDtbook::FindListByName(const std::wstring& name) {
  for (auto& list : GetNavLists())
    if (list.name == name) return &list;
  return nullptr;
}

CNavList* CFormatDtbook::FindListByKind(const std::wstring& kind) {
  for (auto& list : GetNavLists())
    if (list.kind == kind) return &list;
  return nullptr;
}

// Gives the member list itself, not a copy, so a change made through the pointer changes the
// book's ranges. Kinds are matched with their case, and an unknown one gives null.
CFormatDtbook::RangeList* CFormatDtbook::RangesOfKind(const std::wstring& kind) {
  const std::pair<const wchar_t*, RangeList*> kinds[] = {
      {L"Headings", &m_headingRanges}, {L"pagenum", &m_pageRanges},          {L"prodnote", &m_prodnoteRanges},
      {L"sidebar", &m_sidebarRanges},  {L"noteref", &m_noteRefRanges},       {L"note", &m_noteRanges},
      {L"annoref", &m_annoRefRanges},  {L"annotation", &m_annotationRanges},
  };
  for (const auto& [name, ranges] : kinds)
    if (kind == name) return ranges;
  return nullptr;
}

int CFormatDtbook::NextInNavList(std::wstring listName) {
  CNavList* list = FindListByName(listName);
  if (!list || list->entries.empty()) return 1;
  // Without a current entry the move goes to the first one. The current entry is not advanced
  // here: UpdateLocation sets it from the place that is reached.
  auto next = list->HasCurrentEntry() ? std::next(list->currentEntry.Get()) : list->entries.begin();
  if (next == list->entries.end()) return 1;
  return GoToTarget(next->target, listName);
}

int CFormatDtbook::PrevInNavList(std::wstring listName) {
  CNavList* list = FindListByName(listName);
  // Unlike NextInNavList, there is nowhere to start from without a current entry, so the move
  // fails, as it does at the first entry.
  if (!list || !list->HasCurrentEntry() || list->currentEntry.Get() == list->entries.begin()) return 1;
  return GoToTarget(std::prev(list->currentEntry.Get())->target, listName);
}

int CFormatDtbook::GoToNavItem(std::wstring id) {
  if (GetNavLists().empty() || !m_htmlViewer || !m_ttsHandler) return 1;
  // The earlier selection is dropped before the search, so an id that is not found leaves nothing
  // selected.
  m_selectedEntry.type.clear();
  m_selectedEntry.id.clear();
  const CElementRange* found = nullptr;
  // The lists are searched in this order and the first match wins, should an id stand in more than
  // one of them.
  for (const RangeList* ranges : {&m_headingRanges, &m_pageRanges, &m_prodnoteRanges, &m_sidebarRanges,
                                  &m_noteRefRanges, &m_noteRanges, &m_annoRefRanges, &m_annotationRanges}) {
    for (const auto& range : *ranges)
      if (range.id == id) {
        found = &range;
        break;
      }
    // The break above leaves only the inner loop; this one keeps a later list from replacing the
    // match.
    if (found) break;
  }
  if (!found) return 1;
  const auto range = m_htmlViewer->RangeFromMarkupPositions(found->start, found->end);
  if (!range) return 1;
  int result = JumpTo(*range);
  if (result == 0) result = m_ttsHandler->Navigate(this, "navlistid");
  // The entry the user chose is current from now on and selected, so that reading on
  // from its first sentence does not pass over the note or sidebar it is.
  if (result == 0)
    for (auto& list : GetNavLists()) {
      // This has to follow the move, because UpdateLocation clears the current entry of every list
      // and would undo a choice made earlier.
      const auto entry =
          std::find_if(list.entries.begin(), list.entries.end(), [&](const CNavListItem& e) { return e.id == id; });
      if (entry != list.entries.end()) {
        list.currentEntry = CListPosition<CNavListItem>(entry);
        m_selectedEntry.type = entry->type;
        m_selectedEntry.id = entry->id;
        break;
      }
    }
  return result;
}

// Takes the range being read and works out from its markup positions which entry of each list is
// current. A null range leaves all lists without a current entry, and so ends the selection too.
int CFormatDtbook::UpdateLocation(const html::TxtRange* range) {
  if (!m_htmlViewer || GetNavLists().empty()) return 1;
  // All lists are cleared first, since the new place may lie outside the sidebar or note that held
  // the old one. Only lists with a match below get an entry again.
  for (auto& list : GetNavLists()) list.currentEntry.MakeNone();
  if (range) {
    long e = 0;
    const long s = m_htmlViewer->GetRangeMarkupPositions(range, &e);
    // The share and the report are renewed only when the extent has changed, while the lists are
    // worked out each time. With a body from 1000 to 5000, a start of 2000 gives 25 percent.
    if (s != m_currentStart || e != m_currentEnd) {
      // A body without extent has no share to give.
      m_percent = m_bodyEnd > m_bodyStart ? (s - m_bodyStart) * 100.0 / (m_bodyEnd - m_bodyStart) : 0.0;
      Report(FRK_NAV_POSITION, Target(s, e), L"AbsolutePosition");
      m_currentStart = s;
      m_currentEnd = e;
    }
    // Ranges and list entries are separate objects joined by their id. A range without a list of
    // its kind, or without an entry in it, is passed over and nothing is reported.
    auto place = [&](const CElementRange* found, const wchar_t* kind, const wchar_t* reportName) {
      CNavList* list = found ? FindListByKind(kind) : nullptr;
      if (!list) return;
      for (auto entry = list->entries.begin(); entry != list->entries.end(); ++entry)
        if (entry->id == found->id) {
          Report(FRK_NAV_POSITION, entry->id, L"NavList", reportName);
          list->currentEntry = CListPosition<CNavListItem>(entry);
          return;
        }
    };
    // A RangePosition is an optional iterator: the first star gives the iterator, the second the
    // range, whose address is taken. An empty one becomes null, which place accepts.
    auto at = [](const RangePosition& position) { return position ? &**position : nullptr; };
    place(at(FindHeadingAt(s)), L"Headings", L"headings");
    place(at(FindPageAt(s)), L"pagenum", L"pagenum");
    place(at(FindProdnoteAt(s)), L"prodnote", L"prodnote");
    place(at(FindSidebarAt(s)), L"sidebar", L"sidebar");
    place(at(FindNoteRefAt(s)), L"noteref", L"noteref");
    // Notes and annotations are tested against the whole extent from s to e, so one that begins
    // partway through it is found. The other kinds are looked up by the start alone.
    place(FindNoteInRange(s, e), L"note", L"note");
    place(at(FindAnnoRefAt(s)), L"annoref", L"annoref");
    place(FindAnnotationInRange(s, e), L"annotation", L"annotation");
  }
  if (!m_selectedEntry.type.empty() && !m_selectedEntry.id.empty()) {
    // The selection lasts as long as its entry is current in some list. Type and id must both
    // agree, so an equal id of another type does not keep it.
    const bool current = std::any_of(GetNavLists().begin(), GetNavLists().end(), [&](const CNavList& list) {
      return list.HasCurrentEntry() && list.currentEntry->type == m_selectedEntry.type &&
             list.currentEntry->id == m_selectedEntry.id;
    });
    if (!current) ClearSelectedEntry();
  }
  return 0;
}

int CFormatDtbook::GoToPercent(double percent) {
  if (!m_htmlViewer || !m_htmlViewer->HasBrowser() || !m_ttsHandler) return 1;
  // With a body from 1000 to 5000, 25 percent gives 1000 + 4000 * 25 / 100 = 2000.
  const long target = m_bodyStart + static_cast<long>((m_bodyEnd - m_bodyStart) * percent / 100.0);
  // Covers 100 percent and more, and also a body without extent, where every share from 0 up falls
  // on its end.
  if (target >= m_bodyEnd) return m_ttsHandler->GoToLastSentence();
  // A negative percent would point before the body, so the start is held at the body's beginning.
  auto range = m_htmlViewer->RangeFromMarkupPositions(std::max(target, m_bodyStart), m_bodyEnd);
  if (!range) return 1;
  // The start goes one word further in the direction of the move, judged against the share
  // UpdateLocation stored. An equal percent leaves it in place.
  if (percent > m_percent)
    range->moveStart(html::TextUnit::Word, 1);
  else if (percent < m_percent)
    range->moveStart(html::TextUnit::Word, -1);
  JumpTo(*range);
  return m_ttsHandler->GoToNextSentence();
}

int CFormatDtbook::GoToPage(std::wstring label) {
  // Both labels are lowered, so "XIV" finds the page "xiv". The first page with the label wins
  // when several share it.
  label = DaisyLower(label);
  for (const auto& list : GetNavLists())
    if (list.name == L"Pages")
      for (const auto& entry : list.entries)
        if (DaisyLower(entry.label) == label) return GoToTarget(entry.target, L"Pages");
  return 1;
}

int CFormatDtbook::OpenLink(std::wstring target, std::wstring url) {
  // When unescaping yields nothing, the target is used as it was given.
  if (const std::wstring unescaped = UnescapeUrl(target); !unescaped.empty()) target = unescaped;
  if (!m_ttsHandler || !m_htmlViewer || m_documentPath.empty()) return 1;
  const std::wstring lower = DaisyLower(target);
  // A target that does not name a place in an XML file is left to the owner, which gets the url as
  // given, not the unescaped target. The 1 returned means that the reader has not moved.
  if (lower.find(L".xml#") == std::wstring::npos) {
    Report(FRK_EXTERNAL_LINK, url);
    return 1;
  }
  // The fragment keeps its case: ids are matched as written.
  const auto hash = lower.rfind(L'#');
  // The place of "#" found in the lowered text also cuts the original, which holds only while
  // DaisyLower keeps the length. "Book.XML#Ch1" gives the file "book.xml" and the fragment "Ch1".
  const std::wstring file = lower.substr(0, hash);
  const std::wstring fragment = target.substr(hash + 1);
  // Without a separator the search gives npos, and adding 1 wraps it to 0, so the whole path is
  // taken as the name.
  const std::wstring ownName = DaisyLower(m_documentPath.substr(m_documentPath.find_last_of(L"/\\") + 1));
  const std::wstring linkName =
      file.substr(file.find_last_of(L"/\\") == std::wstring::npos ? 0 : file.find_last_of(L"/\\") + 1);
  auto document = m_htmlViewer->GetDocument();
  // Only the file names are compared, so the folder written in the link plays no part. Links into
  // another document, or to no fragment, are not followed.
  if (linkName != ownName || fragment.empty() || !document) return 1;
  html::Element* element = document->getElementById(fragment);
  // The place may be marked by a name instead of an id; the first element with that name is then
  // taken.
  if (!element) {
    const auto named = document->getElementsByName(fragment);
    element = named.length() ? named.item(std::size_t{0}) : nullptr;
  }
  if (!element) return 1;
  html::TxtRange range = document->createTextRange();
  if (!range.moveToElementText(element) || JumpTo(range) != 0) return 1;
  return m_ttsHandler->GoToNextSentence();
}

int CFormatDtbook::AbortSearch() {
  bool aborted = false;
  // Test and change are one atomic step, so of several calls only the one that turns the flag from
  // false to true gets 0. The others get 1 until the flag is false again.
  return m_searchAborted.compare_exchange_strong(aborted, true) ? 0 : 1;
}

bool CFormatDtbook::IsPlaying() { return GetOwner() && GetOwner()->IsPlaying(); }

CFormatBase::BookInfoList* CFormatDtbook::ReadBookInfo(std::wstring path) {
  // The list is a member that each call rebuilds, so the pointer returned by an earlier call shows
  // the new contents.
  m_bookInfo.clear();
  // The document is read only while one of these four values is missing; otherwise the stored ones
  // are used.
  if (m_date.empty() || m_identifier.empty() || m_title.empty() || m_creator.empty()) ReadDocumentInfo(path, nullptr);
  CBookInfo info;
  info.key = m_identifier;
  info.identifier = m_identifier;
  info.path = path;
  // A package path marks the book as NIMAS; a document on its own is plain DTBook.
  info.formatName = m_packagePath.empty() ? L"dtbook" : L"nimas";
  info.date = m_date;
  info.title.text = m_title;
  info.author.text = m_creator;
  m_bookInfo.push_back(std::move(info));
  return &m_bookInfo;
}

CFormatBase::BookInfoList* CFormatDtbook::GetBookInfo() {
  m_bookInfo.clear();
  // Without an open document the caller gets an empty list, not null.
  return m_documentPath.empty() ? &m_bookInfo : ReadBookInfo(m_documentPath);
}

// Fills the date, identifier, title and creator. With a package path they come from the package
// alone, and both arguments are ignored; otherwise from the given document or, when that is null,
// from the file.
int CFormatDtbook::ReadDocumentInfo(const std::wstring& file, const xml::DOMDocument* given) {
  auto textOf = [](const xml::Node& node) { return node ? node.text() : std::wstring(); };
  // An empty value never replaces one already held, so a field missing from the source keeps what
  // was read before.
  auto keep = [](std::wstring& member, const std::wstring& value) {
    if (!value.empty()) member = value;
  };
  int result = 1;
  if (!m_packagePath.empty()) {
    xml::DOMDocument package;
    package.setResolveExternals(false);
    package.setAsync(false);
    package.setValidateOnParse(false);
    result = GetReader() ? GetReader()->LoadDocument(package, m_packagePath) : 1;
    if (result == 0) {
      // The identifier's name comes from the book: bound, never pasted into the query.
      const std::wstring uid = CFormatNISO::GetAttribute(package.selectSingleNode(L".//package"), L"unique-identifier");
      // A package may hold several identifiers; the one whose id the package names as its unique
      // identifier is taken.
      keep(m_identifier, textOf(package.selectSingleNode(L".//dc:Identifier[@id = $uid]", {{L"uid", uid}})));
      keep(m_date, textOf(package.selectSingleNode(L"//dc:Date")));
      keep(m_title, textOf(package.selectSingleNode(L"//dc:Title")));
      keep(m_creator, textOf(package.selectSingleNode(L"//dc:Creator")));
    }
  } else {
    xml::DOMDocument loaded;
    // A document the caller has already parsed saves a second load. If there is none and the load
    // fails, this stays null and the metadata is skipped.
    const xml::DOMDocument* document = given;
    if (!document && GetReader() && !file.empty()) {
      // These settings govern the load, so they have to be made before it.
      loaded.setResolveExternals(false);
      loaded.setAsync(false);
      loaded.setValidateOnParse(false);
      if (GetReader()->LoadDocument(loaded, file) == 0) document = &loaded;
    }
    if (document) {
      // The root may be "dtbook" or "dtbook3", so each query covers both. The name is bound as a
      // variable, as the uid is above.
      auto meta = [&](const wchar_t* name) {
        return CFormatNISO::GetAttribute(
            document->selectSingleNode(L"(./dtbook/head/meta[@name = $name] | ./dtbook3/head/meta[@name = $name])",
                                       {{L"name", name}}),
            L"content");
      };
      keep(m_identifier, meta(L"dtb:uid"));
      keep(m_date, meta(L"dc:Date"));
      keep(m_title, meta(L"dc:Title"));
      keep(m_creator, meta(L"dc:Creator"));
      // The creator has two substitutes, tried in turn while it is still empty: the author in the
      // front matter, then the one in the head.
      if (m_creator.empty())
        keep(m_creator, textOf(document->selectSingleNode(
                            L"(./dtbook/book/frontmatter/docauthor | ./dtbook3/book/frontmatter/docauthor)")));
      if (m_creator.empty())
        keep(m_creator, textOf(document->selectSingleNode(L"(./dtbook/head/author | ./dtbook3/head/author)")));
    }
  }
  // ReadBookInfo uses the identifier as the book's key, so a book without one gets its lowered
  // title or, lacking that, its file name: "My Book" becomes "my book".
  if (m_identifier.empty())
    m_identifier = DaisyLower(!m_title.empty() ? m_title : GetFileNameWithoutExtension(m_documentPath));
  return result;
}

void CFormatDtbook::CleanTitle(std::wstring& text) {
  // Control characters go first, because removing one can bring two blanks together, which the
  // next step then reduces to one.
  std::erase_if(text, [](wchar_t c) { return c < 32; });
  // The search resumes at the same place after each erasure, so longer runs shrink fully: three
  // blanks become two, then one.
  for (auto at = text.find(L"  "); at != std::wstring::npos; at = text.find(L"  ", at)) text.erase(at, 1);
}

std::wstring CFormatDtbook::CutLabel(const std::wstring& text) {
  // A text of 32 characters stays whole; one of 33 becomes 32 and three dots, so a label can be 35
  // long.
  return text.size() > 32 ? text.substr(0, 32) + L"..." : text;
}

// A heading holds until the next one starts, so the last range that starts at or before p is taken
// and its end is not looked at. With starts at 10, 50 and 90, p = 60 gives the one at 50, and p =
// 5 gives none. The ranges must be sorted by start, since the loop stops at the first one beyond
// p.
CFormatDtbook::RangePosition CFormatDtbook::FindHeadingAt(long p) const {
  RangePosition found;
  for (auto it = m_headingRanges.begin(); it != m_headingRanges.end() && it->start <= p; ++it) found = it;
  return found;
}

// A page, like a heading, lasts until the next one begins.
CFormatDtbook::RangePosition CFormatDtbook::FindPageAt(long p) const {
  RangePosition found;
  for (auto it = m_pageRanges.begin(); it != m_pageRanges.end() && it->start <= p; ++it) found = it;
  return found;
}

namespace {

// A structure's first sentence starts exactly where the structure starts in this
// document model, so a range's start counts as inside it.
CFormatDtbook::RangePosition FindInside(const CFormatDtbook::RangeList& ranges, long p) {
  // Needs ranges sorted by start. The end counts as inside too, and the first match wins: for p =
  // 25, the range 10 to 40 is chosen over 20 to 30 nested in it.
  for (auto it = ranges.begin(); it != ranges.end() && it->start <= p; ++it)
    if (it->start <= p && p <= it->end) return it;
  return std::nullopt;
}

const CElementRange* FindTouching(const CFormatDtbook::RangeList& ranges, long a, long b) {
  for (const auto& r : ranges) {
    // The ranges are sorted by start, so none after this one can reach back to b.
    if (b < r.start) break;
    // True when an end of either extent lies within the other; merely meeting is not enough. For a
    // note from 10 to 20, the extent 15 to 25 touches it, while 20 to 30 does not.
    if ((r.start >= a && r.start < b) || (r.end > a && r.end <= b) || (a >= r.start && a < r.end) ||
        (b > r.start && b <= r.end))
      return &r;
  }
  return nullptr;
}

// Ids are compared with their case and the first match wins. The pointer leads into the list and
// is good only until the list changes.
const CElementRange* FindById(const CFormatDtbook::RangeList& ranges, const std::wstring& id) {
  for (const auto& r : ranges)
    if (r.id == id) return &r;
  return nullptr;
}

}  // namespace

CFormatDtbook::RangePosition CFormatDtbook::FindProdnoteAt(long p) const { return FindInside(m_prodnoteRanges, p); }
CFormatDtbook::RangePosition CFormatDtbook::FindSidebarAt(long p) const { return FindInside(m_sidebarRanges, p); }
CFormatDtbook::RangePosition CFormatDtbook::FindNoteRefAt(long p) const { return FindInside(m_noteRefRanges, p); }
CFormatDtbook::RangePosition CFormatDtbook::FindAnnoRefAt(long p) const { return FindInside(m_annoRefRanges, p); }
// These two take an extent rather than a point, as JumpTo and UpdateLocation need to know whether
// any part of a sentence belongs to a note.
const CElementRange* CFormatDtbook::FindNoteInRange(long a, long b) { return FindTouching(m_noteRanges, a, b); }
const CElementRange* CFormatDtbook::FindAnnotationInRange(long a, long b) {
  return FindTouching(m_annotationRanges, a, b);
}
const CElementRange* CFormatDtbook::FindNoteRefById(const std::wstring& id) { return FindById(m_noteRefRanges, id); }
const CElementRange* CFormatDtbook::FindAnnoRefById(const std::wstring& id) { return FindById(m_annoRefRanges, id); }
const CElementRange* CFormatDtbook::FindNoteById(const std::wstring& id) { return FindById(m_noteRanges, id); }
const CElementRange* CFormatDtbook::FindAnnotationById(const std::wstring& id) {
  return FindById(m_annotationRanges, id);
}

void CFormatDtbook::Prepare(const CFormatSurroundings& surroundings) {
  SetHtmlViewer(surroundings.viewer);
  SetTTSHandler(surroundings.sentenceReader);
  // An empty package path leaves the one already set in place. The path decides where
  // ReadDocumentInfo looks, so it has to be set before book information is read.
  if (!surroundings.packagePath.empty()) SetPackagePath(surroundings.packagePath);
}

int CFormatDtbook::OpenForReading(const std::wstring& path, const std::wstring& position, bool start) {
  // The position matters only when reading is to start; otherwise the document is opened without
  // it.
  return start ? OpenAt(path, position) : OpenDocument(path);
}
