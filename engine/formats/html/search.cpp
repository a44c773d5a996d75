// Search of an HTML book: the text of a copy of the page loaded afresh, each hit widened
// to the end of its sentence; or the labels of the "Headings" list.
#include "engine/formats/html/format_html.h"
#include "engine/synch/xml_reader_base.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/markup_pointer.h"
#include "platform/html/txt_range.h"

using html::EndPoints;
using html::TextUnit;
using html::TxtRange;

namespace {

// Widens a collapsed hit range over the rest of its sentence, the sentence-end marks
// and the blanks after them included; false when the document ends with nothing read.
bool WidenToSentenceEnd(TxtRange& hit) {
  int state = 0;
  long previous = -1;
  for (;;) {
    const long moved = hit.moveEnd(TextUnit::Character, 1);
    const std::string text = ToNarrow(hit.text());
    bool finish = false;
    if (!text.empty()) {
      const long length = static_cast<long>(text.size());
      const char last = text.back();
      if (length == previous && moved != 0)
        state = 1;
      else if (state == 0) {
        if (IsSentenceEndOrNewline(last) || moved == 0) state = 1;
      } else if (!(IsSentenceEndOrNewline(last) || last == ' ') || moved == 0)
        finish = true;
      previous = length;
    } else if (moved == 0) {
      return false;
    }
    if (finish) {
      // The first character of the next sentence is not part of the hit.
      if (moved != 0) hit.moveEnd(TextUnit::Character, -1);
      return true;
    }
  }
}

}  // namespace

int CFormatHTML::Search(std::wstring text, int scope) {
  m_searchAbort = false;
  if (m_documentPath.empty() || text.empty() || !GetOwner() || !GetReader()) return 1;
  if (scope == 0 || scope == 2) {
    std::shared_ptr<html::Document> document;
    if (GetReader()->LoadHtmlIntoDocument(GetSearchDocumentPath(), &document) != 0 || !document) return 1;
    GetSearchResults().clear();
    return SearchText(*document, text);
  }
  if (scope == 1) {
    GetSearchResults().clear();
    SearchHeadings(text);
    return GetNavLists().empty() ? 1 : 0;
  }
  return 1;
}

void CFormatHTML::SearchHeadings(const std::wstring& text) {
  const std::wstring wanted = html::AsciiLower(text);
  for (CNavList& list : GetNavLists()) {
    if (list.name != L"Headings") continue;
    for (const CNavListItem& item : list.entries) {
      if (!item.label.empty() && html::AsciiLower(item.label).find(wanted) != std::wstring::npos) {
        CSearchHit hit;
        hit.foundText = item.label;
        for (const CElementRange& range : GetHeadingRanges())
          if (range.id == item.id) {
            hit.target = MakePosition(range.start, range.end);
            break;
          }
        hit.contextLabel = item.label;
        GetSearchResults().push_back(std::move(hit));
      }
      PeekOwnerMessages();
    }
  }
}

int CFormatHTML::SearchText(html::Document& document, const std::wstring& text) {
  int result = 1;
  if (!document.body()) return result;
  TxtRange search = document.createTextRange();
  for (;;) {
    PeekOwnerMessages();
    if (!search.findText(text, 1, 0)) break;
    TxtRange hit = search.duplicate();
    hit.collapse(true);
    if (WidenToSentenceEnd(hit) && !hit.text().empty()) result = AddSearchHit(hit);
    // The next search begins after this sentence, so a sentence is found once.
    // A hit that could not be widened still moves the search past the found text, so
    // the same place is never found twice.
    const TxtRange& after = hit.compareEndPoints(EndPoints::EndToEnd, search) < 0 ? search : hit;
    TxtRange next = document.createTextRange();
    next.setEndPoint(EndPoints::StartToEnd, after);
    search = next;
    if (m_searchAbort) break;
  }
  return result;
}

int CFormatHTML::AddSearchHit(const TxtRange& hit) {
  html::MarkupPointer start(hit.documentPtr());
  html::MarkupPointer end(hit.documentPtr());
  html::MovePointersToRange(hit, start, end);
  CSearchHit record;
  record.foundText = hit.text();
  record.target = MakePosition(start.GetMarkupPosition(), end.GetMarkupPosition());
  if (const CElementRange* heading = FindHeadingAt(static_cast<int>(start.GetMarkupPosition()))) {
    for (const CNavList& list : GetNavLists())
      for (const CNavListItem& item : list.entries)
        if (list.name == L"Headings" && item.id == heading->id) {
          record.contextLabel = item.label;
          break;
        }
  }
  GetSearchResults().push_back(std::move(record));
  return 0;
}

int CFormatHTML::AbortSearch() { return m_searchAbort.exchange(true) ? 1 : 0; }
