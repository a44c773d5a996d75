// Searching a DTBook book: its text in an off-screen copy of the shown document, or its
// headings.

#include "engine/formats/daisy/text.h"
#include "engine/formats/dtbook/format_dtbook.h"
#include "engine/synch/xml_reader_base.h"
#include "engine/view/html_viewer.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/markup_pointer.h"

int CFormatDtbook::Search(std::wstring text, int mode) {
  m_searchAborted = false;
  if (m_documentPath.empty() || text.empty() || !GetOwner() || !GetReader()) return 1;
  if (mode == 0 || mode == 2) {
    if (!m_htmlViewer) return 1;
    std::shared_ptr<html::Document> document;
    const int loaded = GetReader()->LoadHtmlIntoDocument(m_htmlViewer->GetUrl(), &document);
    if (loaded != 0 || !document) return loaded != 0 ? loaded : 1;
    GetSearchResults().clear();
    return SearchDocumentText(text, document);
  }
  if (mode == 1) {
    GetSearchResults().clear();
    const std::wstring query = DaisyLower(text);
    if (!GetNavLists().empty())
      for (const auto& entry : GetNavLists().front().entries) {
        if (!entry.label.empty() && DaisyLower(entry.label).find(query) != std::wstring::npos) {
          CSearchHit hit;
          hit.foundText = entry.label;
          hit.contextLabel = entry.label;
          for (const auto& range : m_headingRanges)
            if (range.id == entry.id) {
              hit.target = Target(range.start, range.end);
              break;
            }
          GetSearchResults().push_back(std::move(hit));
        }
        PeekOwnerMessages();
      }
    return 0;
  }
  return 1;
}

int CFormatDtbook::SearchDocumentText(const std::wstring& text, const std::shared_ptr<html::Document>& document) {
  if (!document || !document->body()) return 1;
  int result = 1;
  html::TxtRange range = document->createTextRange();
  bool found = false;
  do {
    PeekOwnerMessages();
    found = range.findText(text, 1, 0);
    html::TxtRange hit = range.duplicate();
    hit.collapse(false);
    if (found) {
      // The hit runs from the occurrence to the end of its sentence, closing marks and
      // the blanks after them included.
      hit = range.duplicate();
      int state = 0;
      long lastLength = -1;
      bool good = false;
      for (;;) {
        const bool moved = hit.moveEnd(html::TextUnit::Character, 1) != 0;
        // The hit's text only grows at its end: its length and last letter tell all
        // that is needed, without writing the whole text out at every step.
        const std::size_t wideLength = hit.textLength();
        const std::string lastLetter =
            wideLength == 0 ? std::string() : ToNarrow(std::wstring(1, hit.textCharAt(wideLength - 1)));
        const long length = static_cast<long>(wideLength);
        const char last = lastLetter.empty() ? '\0' : lastLetter.back();
        if (length == lastLength && moved)
          state = 1;
        else if (state == 0 && (IsSentenceEndOrNewline(last) || !moved))
          state = 1;
        else if (state == 1 && ((!IsSentenceEndOrNewline(last) && last != ' ') || !moved))
          state = 2;
        lastLength = length;
        if (wideLength == 0 && !moved) break;
        if (state == 2) {
          good = !moved || hit.moveEnd(html::TextUnit::Character, -1) != 0;
          break;
        }
      }
      if (good && !hit.text().empty()) result = AddTextSearchHit(hit, hit.text());
    }
    html::TxtRange rest = document->createTextRange();
    rest.setEndPoint(html::EndPoints::StartToEnd, hit);
    range = rest;
  } while (found && !m_searchAborted);
  return result;
}

int CFormatDtbook::AddTextSearchHit(const html::TxtRange& range, const std::wstring& foundText) {
  html::MarkupPointer first(range.documentPtr());
  html::MarkupPointer second(range.documentPtr());
  html::MovePointersToRange(range, first, second);
  const long start = first.GetMarkupPosition();
  const long end = second.GetMarkupPosition();
  CSearchHit hit;
  // The off-screen copy is the shown page's file read again: its markup positions are
  // those of the shown document, so the hit leads to the text found.
  hit.target = Target(start, end);
  hit.foundText = foundText;
  const auto heading = FindHeadingAt(start);
  if (heading && !GetNavLists().empty())
    for (const auto& entry : GetNavLists().front().entries)
      if (entry.id == (*heading)->id) {
        hit.contextLabel = entry.label;
        break;
      }
  GetSearchResults().push_back(std::move(hit));
  return 0;
}
