// What the sentence reader asks a DTBook book about its structures: references inside a
// sentence, structures to pass over, blanks at a range's ends.

#include "engine/formats/dtbook/format_dtbook.h"
#include "engine/view/html_viewer.h"
#include "engine/view/tts_handler.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"

namespace {

// A tab is not a blank here; carriage return and line feed count only when lineBreaks is set.
bool IsBlank(char c, bool lineBreaks) { return c == ' ' || (lineBreaks && (c == '\r' || c == '\n')); }

// Whether only blanks, sentence ends and line breaks are in the text.
bool OnlyGap(const std::wstring& text) {
  // Empty text passes, so a reference right at the edge of a sentence has a gap there.
  for (char c : ToNarrow(text))
    if (!IsSentenceEndOrNewline(c) && c != ' ') return false;
  return true;
}

}  // namespace

// Clears just the two fields OverlapsStructure compares; the others are left as they are.
void CFormatDtbook::ClearSelectedEntry() {
  m_selectedEntry.type.clear();
  m_selectedEntry.id.clear();
}

// Takes a type and copies the id from the first list whose current entry has that type. For a
// heading the type is its tag, such as "h2", not "Headings". The old selection is cleared first,
// so a failed call leaves nothing selected.
bool CFormatDtbook::SelectEntryById(const std::wstring& type) {
  ClearSelectedEntry();
  for (const auto& list : GetNavLists())
    if (list.HasCurrentEntry() && list.currentEntry->type == type) {
      m_selectedEntry.type = list.currentEntry->type;
      m_selectedEntry.id = list.currentEntry->id;
      return true;
    }
  return false;
}

// Changes the caller's range. With lineBreaks set, a range of a space, a line break and "Page 4"
// shrinks to "Page 4"; without it, trimming stops at the line break.
void CFormatDtbook::SkipLeadingBlanks(html::TxtRange& range, bool lineBreaks) {
  // Limits the loop to one move more than the text's length, so it ends even if moving the start
  // does not shorten the text.
  long budget = static_cast<long>(ToNarrow(range.text()).size());
  for (;;) {
    const std::string text = ToNarrow(range.text());
    if (!text.empty() && !IsBlank(text.front(), lineBreaks)) return;
    if (range.moveStart(html::TextUnit::Character, 1) == 0 || --budget < 0) return;
    if (text.empty()) return;
  }
}

// The mirror of SkipLeadingBlanks: pulls the end back under the same limit.
void CFormatDtbook::SkipTrailingBlanks(html::TxtRange& range, bool lineBreaks) {
  long budget = static_cast<long>(ToNarrow(range.text()).size());
  for (;;) {
    const std::string text = ToNarrow(range.text());
    if (!text.empty() && !IsBlank(text.back(), lineBreaks)) return;
    if (range.moveEnd(html::TextUnit::Character, -1) == 0 || --budget < 0) return;
    if (text.empty()) return;
  }
}

// Gives the id of the first reference lying wholly inside the range, or an empty string. The gap
// flags are only ever lowered, so the caller must set them to true beforehand; all three out
// pointers may be null.
std::wstring CFormatDtbook::FindRefAtRange(const RangeList& refs, const html::TxtRange& range,
                                           std::optional<html::TxtRange>* reference, bool* gapBefore, bool* gapAfter) {
  if (!m_htmlViewer) return {};
  const html::TxtRange within = range.duplicate();
  for (const auto& entry : refs) {
    const auto built = m_htmlViewer->RangeFromMarkupPositions(entry.start, entry.end);
    if (!built) continue;
    if (within.inRange(*built)) {
      // Covers the text from the range's start to the reference. For "See note 1 " with the
      // reference on "1", this is "See note ", which lowers gapBefore, while the blank after it
      // leaves gapAfter alone.
      html::TxtRange before = range.documentPtr()->createTextRange();
      before.setEndPoint(html::EndPoints::StartToStart, range);
      before.setEndPoint(html::EndPoints::EndToStart, *built);
      if (gapBefore && !OnlyGap(before.text())) *gapBefore = false;
      html::TxtRange after = range.documentPtr()->createTextRange();
      after.setEndPoint(html::EndPoints::StartToEnd, *built);
      after.setEndPoint(html::EndPoints::EndToEnd, range);
      if (gapAfter && !OnlyGap(after.text())) *gapAfter = false;
      if (reference) *reference = *built;
      return entry.id;
    }
    // The range starts before this reference ends yet does not contain it, so later ones are taken
    // to lie further on. This counts on the list being in document order.
    if (within.compareEndPoints(html::EndPoints::StartToEnd, *built) == -1) break;
  }
  return {};
}

std::wstring CFormatDtbook::FindNoteRefAtRange(CHtmlViewer*, const html::TxtRange& range,
                                               std::optional<html::TxtRange>* reference, bool* gapBefore,
                                               bool* gapAfter) {
  return FindRefAtRange(m_noteRefRanges, range, reference, gapBefore, gapAfter);
}

std::wstring CFormatDtbook::FindAnnoRefAtRange(CHtmlViewer*, const html::TxtRange& range,
                                               std::optional<html::TxtRange>* reference, bool* gapBefore,
                                               bool* gapAfter) {
  return FindRefAtRange(m_annoRefRanges, range, reference, gapBefore, gapAfter);
}

// The first structure of that name decides, whether or not anything is playing; an unknown name
// gives false.
bool CFormatDtbook::IsSkipOn(const std::string& elementName) {
  const std::wstring name = ToWide(elementName);
  for (const auto& structure : GetSkippableStructures())
    if (structure.second == name) return structure.skip;
  return false;
}

// The viewer is used unchecked, so the caller must have tested it.
bool CFormatDtbook::OverlapsPage(const html::TxtRange& range, bool backward) {
  html::TxtRange d = range.duplicate();
  // Going forward, leading blanks are dropped so that a page number ending among them does not
  // count as touched.
  if (!backward) SkipLeadingBlanks(d, true);
  for (const auto& entry : m_pageRanges) {
    const auto page = m_htmlViewer->RangeFromMarkupPositions(entry.start, entry.end);
    if (!page) continue;
    const int se = d.compareEndPoints(html::EndPoints::StartToEnd, *page);
    const int ee = d.compareEndPoints(html::EndPoints::EndToEnd, *page);
    const int ss = d.compareEndPoints(html::EndPoints::StartToStart, *page);
    const int es = d.compareEndPoints(html::EndPoints::EndToStart, *page);
    // True when the range lies inside the page number, runs into its start or runs out over its
    // end. For a page number at 100 to 110, ranges 90 to 105 and 105 to 130 overlap, but 90 to 100
    // and 110 to 130 only touch it and do not.
    if ((ss >= 0 && ee <= 0) || (ss <= 0 && es >= 1) || !(se >= 0 || ee < 0)) return true;
    if (se < 0) break;
  }
  return false;
}

// Compares markup positions: s0 and s1 bound the range, c and e the structure. Needs the viewer,
// as OverlapsPage does.
bool CFormatDtbook::OverlapsStructure(const RangeList& ranges, const std::wstring& element, const html::TxtRange& range,
                                      bool backward) {
  html::TxtRange d = range.duplicate();
  if (backward) SkipTrailingBlanks(d, true);
  long s1 = 0;
  const long s0 = m_htmlViewer->GetRangeMarkupPositions(&d, &s1);
  for (const auto& entry : ranges) {
    // The structure the user has just gone to must be read, even when its kind is being skipped.
    if (entry.id == m_selectedEntry.id && element == m_selectedEntry.type) continue;
    auto built = m_htmlViewer->RangeFromMarkupPositions(entry.start, entry.end);
    if (!built) continue;
    // The structure counts from its first visible character, so a range reaching only its leading
    // blanks is not held to overlap.
    SkipLeadingBlanks(*built, true);
    long e = 0;
    const long c = m_htmlViewer->GetRangeMarkupPositions(&*built, &e);
    bool overlap = false;
    // The kinds differ in whether touching counts. For a structure at 200 to 260, a range 260 to
    // 300 overlaps a prodnote or sidebar but not a note, and a range 150 to 200 overlaps only a
    // sidebar.
    if (element == L"prodnote")
      overlap = (s0 <= c && c < s1) || (s0 <= e && e <= s1) || (c <= s0 && s0 <= e) || (c < s1 && s1 <= e);
    else if (element == L"sidebar")
      overlap = (s0 <= c && c <= s1) || (s0 <= e && e <= s1) || (c <= s0 && s0 <= e) || (c <= s1 && s1 <= e);
    else
      overlap = (s0 <= c && c < s1) || (s0 < e && e <= s1) || (c <= s0 && s0 < e) || (c < s1 && s1 <= e);
    if (overlap) return true;
    // With no overlap and the range starting before this structure's end, the structure lies after
    // it, and so do those that follow in document order.
    if (d.compareEndPoints(html::EndPoints::StartToEnd, *built) == -1) break;
  }
  return false;
}

// Only answers whether the range touches something to pass over; moving on is left to the caller.
// A null browser is accepted, but one given without a loaded browser gives false.
bool CFormatDtbook::SkipStructuresInRange(CHtmlViewer* browser, const html::TxtRange& range, bool backward) {
  if (!m_htmlViewer || (browser && !browser->HasBrowser())) return false;
  const bool playing = IsPlaying();
  // While the handler reports its text as set, notes and annotations are not tested, so their
  // sentences are not passed over.
  const bool noteTargetPending = m_ttsHandler && m_ttsHandler->IsTextSet();
  for (const auto& structure : GetSkippableStructures()) {
    const std::wstring& element = structure.second;
    if (element == L"pagenum") {
      if (playing && structure.skip && OverlapsPage(range, backward)) return true;
    } else if (element == L"prodnote" || element == L"sidebar") {
      if (playing && structure.skip &&
          OverlapsStructure(element == L"prodnote" ? m_prodnoteRanges : m_sidebarRanges, element, range, backward))
        return true;
    } else if (element == L"note" || element == L"annotation") {
      // Unlike the kinds above, notes and annotations depend neither on playing nor on their skip
      // flag; they only have to be among the skippable structures.
      if (!noteTargetPending &&
          OverlapsStructure(element == L"note" ? m_noteRanges : m_annotationRanges, element, range, backward))
        return true;
    }
  }
  return false;
}
