// The selection of the sentence reader (mouse, word by word, whole body), where it
// stands against the sentence, and the word the speech reached.
#include "engine/view/html_viewer.h"
#include "engine/view/html_viewer_event.h"
#include "engine/view/tts_handler.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"

using html::EndPoints;
using html::MarkupContext;
using html::MarkupPointer;
using html::TextUnit;
using html::TxtRange;

namespace {

// Characters outside this set count as part of a word: "well-known" and "don't" are one word each,
// while "3.14" is split at the point into "3" and "14". The pointer moves below take their word
// limits from here for text; ExpandToWord uses the range's own word unit instead, so the two can
// disagree.
bool IsWordBreakChar(wchar_t c) {
  return c == L' ' || c == L'.' || c == L'?' || c == L'!' || c == L',' || c == L';' || c == L':';
}

// Steps the pointer over characters while each one's break state equals `whileBreak`;
// the first step that differs is taken back.
int MovePointerByBreaks(MarkupPointer& pointer, bool right, bool whileBreak) {
  // The steps are made on a copy, so a failed move leaves the caller's pointer where it was.
  MarkupPointer probe = pointer;
  for (;;) {
    const html::MarkupStep step = right ? probe.Right(true) : probe.Left(true);
    // The run reached the edge of the document before any step differed. This gives 1 even when
    // many characters were crossed.
    if (step.context == MarkupContext::None) return 1;
    // A step over something other than text is not judged by its character; the pointer itself is
    // asked whether it stands at a word break.
    const bool isBreak = step.context == MarkupContext::Text ? IsWordBreakChar(step.character) : probe.IsAtWordBreak();
    if (isBreak != whileBreak) break;
  }
  // A character is known only once it has been crossed, hence the step back. In "one, two", from
  // just after "one" to the right with whileBreak true, the probe crosses the comma, the space and
  // the "t", then returns to stand before "two". When the very first step differs, the pointer
  // ends where it began and the result is still 0.
  if (right)
    probe.Left(true);
  else
    probe.Right(true);
  pointer = probe;
  return 0;
}

}  // namespace

// Gives 0 also when the pointer stands at no break and so does not move; 1 means that only breaks
// lay between it and the edge of the document.
int CTTSHandler::SkipWordBreaks(MarkupPointer& pointer, bool right) const {
  return MovePointerByBreaks(pointer, right, true);
}

// The end meant is the one in the direction of travel: with `right` false the pointer stops before
// the word's first character. Standing at a break, it does not move, so callers that want the next
// word call SkipWordBreaks first.
int CTTSHandler::MoveToWordEnd(MarkupPointer& pointer, bool right) const {
  return MovePointerByBreaks(pointer, right, false);
}

// Gives 0 for success, and only then are `start` and `end` filled, so callers may dereference them
// after checking the result. A point on a break between two words can give two equal pointers.
int CTTSHandler::GetWordPointersAtPoint(const CHtmlViewerEvent* event, std::optional<MarkupPointer>* start,
                                        std::optional<MarkupPointer>* end) const {
  if (!event || !event->srcElement || !start || !end) return 1;
  std::shared_ptr<html::Document> document = event->srcElement->ownerDocument().shared_from_this();
  html::LayoutProvider* layout = document->GetLayoutProvider();
  if (!layout) return 1;
  const std::optional<long> position = layout->PositionFromPoint(event->x, event->y);
  if (!position) return 1;
  MarkupPointer first(document);
  if (first.MoveToMarkupPosition(*position) != html::kOk) return 1;
  MarkupPointer second = first;
  // Both pointers start at the hit position and move apart to the two limits of the word. A side
  // that runs into the edge of the document stays at the hit position; one side that succeeds is
  // enough.
  const int leftMoved = MoveToWordEnd(first, false);
  const int rightMoved = MoveToWordEnd(second, true);
  *start = first;
  *end = second;
  return leftMoved == 0 || rightMoved == 0 ? 0 : 1;
}

// The word unit can take in the space after the word. That space is kept while both ends of the
// range have the same base line, and cut off only when they differ; without line information the
// range stays as expanded.
void CTTSHandler::ExpandToWord(TxtRange& range) const {
  range.expand(TextUnit::Word);
  const std::wstring text = range.text();
  if (text.empty() || text.back() != L' ') return;
  // A trailing space laid out at the start of the next line is not part of the word.
  const auto startLine = range.document().GetLineInfo(range.start());
  const auto endLine = range.document().GetLineInfo(range.end());
  if (startLine && endLine && startLine->baseLine != endLine->baseLine) range.moveEnd(TextUnit::Character, -1);
}

// Tests the box of the whole word on a copy, so the caller's range is not expanded. The right and
// bottom edges are outside: a box from 10 to 50 holds x = 10 but not x = 50. A word without a box
// holds no point.
bool CTTSHandler::IsPointInWord(const TxtRange& range, long x, long y) const {
  TxtRange word = range.duplicate();
  ExpandToWord(word);
  const std::optional<html::LayoutRect> box = word.getBoundingClientRect();
  if (!box) return false;
  return x >= box->left && x < box->right && y >= box->top && y < box->bottom;
}

// Widens `range` to take in `other` and returns how their starts compared beforehand, which
// OnMouseDrag uses as the direction. With `other` at 10 to 14, a range at 20 to 25 becomes 10 to
// 25 and gives a positive result; a range at 3 to 6 becomes 3 to 14 and gives a negative one.
int CTTSHandler::ExtendRangeTo(TxtRange& range, const TxtRange& other) const {
  const int comparison = range.compareEndPoints(EndPoints::StartToStart, other);
  if (comparison > 0)
    range.setEndPoint(EndPoints::StartToStart, other);
  else
    range.setEndPoint(EndPoints::EndToEnd, other);
  return comparison;
}

// Null clears the selection, reports nothing and counts as success. `range` must not point at
// m_selectionRange itself, because that is reset before the copy is made.
int CTTSHandler::SetSelectionRange(const TxtRange* range, bool report) {
  m_selectionRange.reset();
  if (!range) return 0;
  m_selectionRange = range->duplicate();
  if (report) ReportSelectionPosition();
  return 0;
}

// The common last step of the word selections. With a null pointer or no document the old
// selection stays; if the range cannot be moved to the pointers, the selection has already been
// dropped and stays empty.
int CTTSHandler::SetSelectionFromPointers(const MarkupPointer* start, const MarkupPointer* end, bool report) {
  std::shared_ptr<html::Document> document = Document();
  if (!start || !end || !document) return 1;
  m_selectionRange.reset();
  TxtRange selection = document->createTextRange();
  if (html::MoveRangeToPointers(*start, *end, selection) != html::kOk) return 1;
  m_selectionRange = selection;
  if (report) ReportSelectionPosition();
  return 0;
}

// The direction flag is left as it was, so a later ExtendSelectionByWord moves whichever end the
// previous selection had set.
int CTTSHandler::SelectWholeBody(bool report) {
  std::shared_ptr<html::Document> document = Document();
  if (!document || !document->body()) return 1;
  m_selectionRange = document->createTextRange();
  if (report) ReportSelectionPosition();
  return 0;
}

int CTTSHandler::SelectWordAtPoint(const CHtmlViewerEvent* event, bool report) {
  std::optional<MarkupPointer> start;
  std::optional<MarkupPointer> end;
  if (GetWordPointersAtPoint(event, &start, &end) != 0) return 1;
  const int result = SetSelectionFromPointers(&*start, &*end, report);
  // Direction is set to forward so that the next ExtendSelectionByWord moves the end and keeps the
  // start fixed. It is set even when the selection itself failed.
  m_selectionForward = true;
  return result;
}

// Only `end` is moved; `start` stays at the element's beginning, so breaks before the first word
// belong to the selection. For an element holding " Hello world" the selection is " Hello",
// whereas SelectFirstWordOfSentence would leave the space out.
int CTTSHandler::SelectFirstWordOfElement(html::Element* element, bool report) {
  std::shared_ptr<html::Document> document = Document();
  if (!document || !element) return 1;
  MarkupPointer start(document);
  MarkupPointer end(document);
  if (start.MoveAdjacentToElement(element, html::Adjacency::AfterBegin) != html::kOk ||
      end.MoveAdjacentToElement(element, html::Adjacency::AfterBegin) != html::kOk)
    return 1;
  if (SkipWordBreaks(end, true) != 0 || MoveToWordEnd(end, true) != 0) return 1;
  const int result = SetSelectionFromPointers(&start, &end, report);
  m_selectionForward = true;
  return result;
}

int CTTSHandler::SelectFirstWordOfElementById(const std::string& id, bool report) {
  std::shared_ptr<html::Document> document = Document();
  if (id.empty() || !document) return 1;
  html::Element* element = document->getElementById(ToWide(id));
  return element ? SelectFirstWordOfElement(element, report) : 1;
}

int CTTSHandler::SelectFirstWordOfSentence(bool report) {
  if (!m_sentenceRange) return 1;
  // The selection is first collapsed to the sentence's start, which gives both pointers their
  // place. If a move below fails, this empty selection remains.
  m_selectionRange = m_sentenceRange->duplicate();
  m_selectionRange->collapse(true);
  MarkupPointer start(m_selectionRange->documentPtr());
  MarkupPointer end(m_selectionRange->documentPtr());
  html::MovePointersToRange(*m_selectionRange, start, end);
  if (SkipWordBreaks(start, true) != 0 || SkipWordBreaks(end, true) != 0 || MoveToWordEnd(end, true) != 0) return 1;
  const int result = SetSelectionFromPointers(&start, &end, report);
  m_selectionForward = true;
  return result;
}

int CTTSHandler::MoveSelectionByWord(bool forward, bool report) {
  if (!m_selectionRange) return 1;
  TxtRange from = m_selectionRange->duplicate();
  // Forward starts from the selection's end, backward from its start, so the present word is not
  // found again. Both pointers begin at this one place.
  from.collapse(!forward);
  MarkupPointer start(from.documentPtr());
  MarkupPointer end(from.documentPtr());
  html::MovePointersToRange(from, start, end);
  if (forward) {
    // With "one" selected in "one, two three", both pointers stand after "one". `start` crosses
    // the comma and the space to stand before "two", and `end` goes on to the end of "two". A
    // failed move returns before the selection or the direction changes.
    if (SkipWordBreaks(start, true) != 0 || SkipWordBreaks(end, true) != 0 || MoveToWordEnd(end, true) != 0) return 1;
  } else {
    // Here `end` moves first over the breaks to the end of the previous word, and `start` goes on
    // from the same breaks to that word's beginning.
    if (SkipWordBreaks(end, false) != 0 || SkipWordBreaks(start, false) != 0 || MoveToWordEnd(start, false) != 0)
      return 1;
  }
  m_selectionForward = forward;
  return SetSelectionFromPointers(&start, &end, report);
}

// m_selectionForward tells which end moves: the end when true, the start when false; the other end
// stays as the anchor. Moving in the selection's own direction adds a word, moving against it
// takes one away. An empty selection has no direction yet and takes that of the move. If a pointer
// move fails, the stored range stays as it was.
int CTTSHandler::ExtendSelectionByWord(bool forward, bool report) {
  if (!m_selectionRange) return 1;
  MarkupPointer start(m_selectionRange->documentPtr());
  MarkupPointer end(m_selectionRange->documentPtr());
  html::MovePointersToRange(*m_selectionRange, start, end);
  const bool empty = start.IsEqualTo(end);
  if (forward) {
    if (empty) m_selectionForward = true;
    if (m_selectionForward) {
      if (SkipWordBreaks(end, true) != 0 || MoveToWordEnd(end, true) != 0) return 1;
    } else {
      // Shrinks a backward selection from the left. The second skip takes the start past the
      // breaks after the word: with "two three" selected, it lands before "three", not before the
      // space.
      if (SkipWordBreaks(start, true) != 0 || MoveToWordEnd(start, true) != 0 || SkipWordBreaks(start, true) != 0)
        return 1;
      // The moving start passed the end: the selection turns round.
      if (start.IsRightOf(end)) {
        m_selectionForward = true;
        start = end;
      }
    }
  } else {
    if (empty) m_selectionForward = false;
    if (m_selectionForward) {
      // Shrinks a forward selection from the right: with "one two" selected, the end crosses "two"
      // and then the space, leaving "one".
      if (SkipWordBreaks(end, false) != 0 || MoveToWordEnd(end, false) != 0 || SkipWordBreaks(end, false) != 0)
        return 1;
      // The mirror case: with only "two" selected the end would land after "one", left of the
      // start. It is held at the start, and the empty selection then grows backward.
      if (end.IsLeftOf(start)) {
        m_selectionForward = false;
        end = start;
      }
    } else {
      if (SkipWordBreaks(start, false) != 0 || MoveToWordEnd(start, false) != 0) return 1;
    }
  }
  return SetSelectionFromPointers(&start, &end, report);
}

// The event and its srcElement must not be null; both mouse methods check this first. When `found`
// comes back false, the returned range does not mark a word and must not be used.
TxtRange CTTSHandler::WordRangeAtPoint(const CHtmlViewerEvent* event, bool* found) const {
  TxtRange word = event->srcElement->ownerDocument().createTextRange();
  std::optional<MarkupPointer> start;
  std::optional<MarkupPointer> end;
  *found =
      GetWordPointersAtPoint(event, &start, &end) == 0 && html::MoveRangeToPointers(*start, *end, word) == html::kOk;
  return word;
}

int CTTSHandler::OnMouseDown(const CHtmlViewerEvent* event, bool report) {
  m_anchorSet = false;
  // The button counts as down even when the press misses every word and 1 is returned, so a drag
  // may begin beside the text. The anchor is not taken from the press but from the first drag
  // event.
  m_mouseDown = true;
  m_selectionAnchor.reset();
  if (!event) return 0;
  if (!event->srcElement) return 1;
  bool found = false;
  TxtRange word = WordRangeAtPoint(event, &found);
  // The position found for a point is not proof that the point lies on the word, so the word's box
  // is tested too. On a miss the earlier selection stays.
  if (!found || !IsPointInWord(word, event->x, event->y)) return 1;
  ExpandToWord(word);
  m_selectionRange = word;
  if (report) ReportSelectionPosition();
  return 0;
}

int CTTSHandler::OnMouseDrag(const CHtmlViewerEvent* event, Range* collapsed, bool report) {
  if (!m_mouseDown || !event || !event->srcElement) return 1;
  // Should the flag be set without an anchor range, the next word found becomes the anchor instead
  // of an empty optional being dereferenced below.
  if (m_anchorSet && !m_selectionAnchor) m_anchorSet = false;
  bool found = false;
  TxtRange word = WordRangeAtPoint(event, &found);
  if (!found) return 1;
  // The first drag event only fixes the anchor word; the selection changes from the second one on.
  if (!m_anchorSet) {
    ExpandToWord(word);
    m_selectionAnchor = word;
    m_anchorSet = true;
    return 0;
  }
  // The range is built anew from the word under the mouse and the anchor at each event, so
  // dragging back shrinks it. It is expanded again afterwards because its ends may not lie on word
  // limits. Equal starts count as forward.
  const int comparison = ExtendRangeTo(word, *m_selectionAnchor);
  ExpandToWord(word);
  m_selectionForward = comparison >= 0;
  // `collapsed` receives an empty range at the end being dragged: the selection's end when
  // forward, its start when backward.
  if (collapsed) {
    *collapsed = word.duplicate();
    (*collapsed)->collapse(!m_selectionForward);
  }
  m_selectionRange = word;
  if (report) ReportSelectionPosition();
  return 0;
}

// Gives 1 after a press without a drag anchor, and then reports nothing. After a drag the position
// is reported whatever `report` was during it.
int CTTSHandler::OnMouseUp() {
  m_mouseDown = false;
  if (!m_anchorSet) return 1;
  m_anchorSet = false;
  return ReportSelectionPosition();
}

// Splits the sentence at the selection's start and passes on the text before and after it. In "One
// two three." with "two" selected these are "One " and "two three."; joined, they give the whole
// sentence. Without a sentence, or with a selection starting outside it, ZEP_TTSHANDLER_CHANGESENT
// goes out instead, with 1 or 0 as its first value to tell the two cases apart.
int CTTSHandler::ReportSelectionPosition() {
  if (!m_selectionRange) return 1;
  if (!m_sentenceRange) {
    Notify(ZEP_TTSHANDLER_CHANGESENT, 1, 0);
    return 0;
  }
  const TxtRange& sentence = *m_sentenceRange;
  const TxtRange& selection = *m_selectionRange;
  // The selection may run past the sentence's end, as only its start decides where to split. It is
  // refused when it starts after the sentence's end, ends before the sentence's start or starts
  // before it.
  if (sentence.compareEndPoints(EndPoints::EndToStart, selection) < 0 ||
      sentence.compareEndPoints(EndPoints::StartToEnd, selection) > 0 ||
      sentence.compareEndPoints(EndPoints::StartToStart, selection) > 0) {
    Notify(ZEP_TTSHANDLER_CHANGESENT, 0, 0);
    return 0;
  }
  TxtRange after = selection.duplicate();
  after.collapse(true);
  after.setEndPoint(EndPoints::EndToEnd, sentence);
  TxtRange before = sentence.duplicate();
  before.setEndPoint(EndPoints::EndToStart, after);
  const std::string afterText = ToNarrow(after.text());
  // A selection at the very end of the sentence leaves no text to go on with, so nothing is sent,
  // though the result is still 0.
  if (afterText.empty()) return 0;
  const std::string beforeText = ToNarrow(before.text());
  // Both pointers lead into local strings that end with this function, so a receiver must read or
  // copy the text during the call.
  Notify(ZEP_TTSHANDLER_WORDPOSCHANGE, reinterpret_cast<win::WPARAM>(beforeText.c_str()),
         reinterpret_cast<win::LPARAM>(afterText.c_str()));
  return 0;
}

// Null makes the next FindSpokenWord start from the word's own position again instead of after the
// last word found. As in SetSelectionRange, the argument must not be the stored range itself.
int CTTSHandler::SetSpokenWordRange(const TxtRange* range) {
  m_spokenWordRange.reset();
  if (range) m_spokenWordRange = range->duplicate();
  return 0;
}

// Moves both the spoken word and the selection to the word found. When it gives 1, both stay, so
// the next search starts from the same place.
int CTTSHandler::FindSpokenWord(const TtsSpokenWord& word, Range* out) {
  if (!m_sentenceRange) return 1;
  TxtRange search = m_sentenceRange->duplicate();
  if (m_spokenWordRange) {
    // Each search goes on after the word found last, so a repeated word is found at
    // its next place.
    search.collapse(false);
    search.setEndPoint(EndPoints::StartToEnd, *m_spokenWordRange);
  } else {
    // The position counts from 1: a start of 1 moves nothing, a start of 5 skips four characters.
    // It serves only while no spoken word is stored.
    search.moveStart(TextUnit::Character, word.start - 1);
  }
  if (!search.findText(word.text, 1, 0)) return 1;
  // A match that starts after the sentence's end is refused, so the same word in later text is not
  // taken for the spoken one.
  if (m_sentenceRange->compareEndPoints(EndPoints::EndToStart, search) < 0) return 1;
  if (out) *out = search.duplicate();
  m_spokenWordRange = search.duplicate();
  m_selectionRange = search.duplicate();
  return 0;
}
