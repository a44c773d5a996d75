// What the user sees in the view kept in step with playback and with the user's own
// actions: the highlight drawn again after a page or style change, the spoken word, the
// selection made with the keyboard or the mouse, double clicks, and the lines of stored
// positions. Everything here runs on the thread that owns the views.

#include <charconv>
#include <cwctype>

#include "engine/conductor/conductor.h"
#include "engine/synch/format_xml_document.h"
#include "engine/view/html_viewer.h"
#include "engine/view/html_viewer_event.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/node.h"

namespace {

// The pointer this close to the top or bottom edge scrolls the view while dragging.
constexpr long kAutoScrollEdge = 20;
// Used by the drag handler and by each timer tick. With a tick every 100 ms, holding the pointer
// at an edge moves the view about 100 units a second.
constexpr int kAutoScrollStep = 10;

// Expects a lower-case name. The limit of six characters lets "level" and "level1" through but
// keeps out "levelhd", which has seven and counts as a heading.
bool IsLevelName(const std::wstring& name) { return name.size() <= 6 && name.rfind(L"level", 0) == 0; }

// Compares lower-case names, so callers pass the name through LowerAscii first. "h1" to "h6"
// match, while "h7" and "hr" do not.
bool IsHeadingName(const std::wstring& name) {
  return name == L"hd" || name == L"levelhd" ||
         (name.size() == 2 && name[0] == L'h' && name[1] >= L'1' && name[1] <= L'6');
}

// Markup positions "start:end" as a stored position gives them; false unless both are
// numbers.
bool ParsePositions(const std::string& text, long* start, long* end) {
  // "120:185" gives 120 and 185. Both conversions must use up their whole part, so "12a:20", "5:"
  // and "1:2:3" are refused. After a refusal *start may already have been written, as with "12:x",
  // so the outputs count only when the result is true.
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const char* first = text.data();
  const char* middle = first + colon;
  const char* last = first + text.size();
  const auto a = std::from_chars(first, middle, *start);
  const auto b = std::from_chars(middle + 1, last, *end);
  return a.ec == std::errc() && a.ptr == middle && b.ec == std::errc() && b.ptr == last;
}

// The heading of a level: the first heading below it that is not inside a nested level.
html::Element* FindHeadingBelow(html::Element* level) {
  // The search goes depth first in document order, so a heading wrapped in a plain container is
  // found before a later sibling.
  for (html::Element* child : level->children()) {
    const std::wstring name = LowerAscii(child->localName());
    const std::wstring className = LowerAscii(child->getAttribute(L"class").value_or(L""));
    if (IsHeadingName(name) || className == L"hd" || className == L"levelhd") return child;
    // Nested levels are skipped whole. Without this, a level that has no heading of its own would
    // take the heading of its first subsection.
    if (IsLevelName(name) || IsLevelName(className)) continue;
    if (html::Element* nested = FindHeadingBelow(child)) return nested;
  }
  return nullptr;
}

}  // namespace

// Brings the sentence reader to the given view before it is used there. An unknown index returns
// null and leaves the reader bound where it was.
CConductorView* CConductor::SwitchTextView(int viewIndex) {
  CConductorView* view = FindView(viewIndex);
  if (!view) return nullptr;
  // The index alone is not enough: the same view may now have a different viewer object, and then
  // the reader must be bound again.
  if (viewIndex != m_currentTextView || m_ttsHandler.GetBrowser() != view->GetViewer()) BindSentenceReader(viewIndex);
  return view;
}

// Finds the view whose document owns the element the event came from. Without an event, a source
// element or a matching document, the answer is the current text view.
int CConductor::ViewIndexOfEvent(const CHtmlViewerEvent* event) const {
  if (event && event->srcElement)
    for (size_t index = 0; index < m_views.size(); ++index)
      if (auto document = m_views[index].view->GetViewer()->GetDocument();
          document && document.get() == &event->srcElement->ownerDocument())
        return static_cast<int>(index);
  return m_currentTextView;
}

// Draws the selection held by the sentence reader. If the reader has none, the old word highlight
// is removed, so the view does not go on showing a selection that no longer exists, and the result
// is 1.
int CConductor::ShowWordRange(CConductorView* view, bool anchor, bool scroll) {
  CTTSHandler::Range word;
  if (!view || m_ttsHandler.GetSelectionRange(&word) != 0 || !word) {
    if (view) view->RemoveWordHighlight();
    return 1;
  }
  return view->HighlightWordRange(*word, anchor, scroll);
}

// Moves the reader until it stands on a sentence worth reading. With a sentence structure the move
// is made by command, otherwise the reader simply takes the next sentence and dtbookCommand has no
// effect. A non-zero result from the move ends the search and is returned.
int CConductor::ProduceSentence(const char* dtbookCommand) {
  TtsStructureSource* structure = m_format ? m_format->GetSentenceStructure() : nullptr;
  int result = 1;
  // The bound keeps a long run of blank sentences from looping without end. If it is reached, the
  // result of the last move is returned as it is.
  for (int guard = 0; guard < 10000; ++guard) {
    result = structure ? m_ttsHandler.Navigate(structure, dtbookCommand) : m_ttsHandler.GoToNextSentence();
    // A sentence of nothing but spaces or a lone "." is no place to read from.
    if (result != 0 || (!m_sentenceText.empty() && m_sentenceText.find_first_not_of(L' ') != std::wstring::npos &&
                        m_sentenceText != L"."))
      break;
    // Blank sentences from here on: the next command moves on.
    dtbookCommand = "navnext";
  }
  // The four types are tried in this order and the first one the format accepts ends the search. A
  // structure can only come from m_format, so the pointer is not null here.
  if (result == 0 && structure)
    for (const wchar_t* type : {L"prodnote", L"sidebar", L"note", L"annotation"})
      if (m_format->SelectEntryById(type)) break;
  return result;
}

// Draws or removes the highlight in one of two ways. A view book follows the reader's sentence and
// ignores elementId, while other books highlight the element with that id, or its heading if it is
// a level. The result is 0 on every path, so callers cannot tell from it whether something was
// drawn.
int CConductor::UpdateHighlight(const std::string& elementId, bool on) {
  if (IsViewBook()) {
    CConductorView* view = FindView(m_currentTextView);
    if (!view) return 0;
    if (!on) {
      view->RemoveWordHighlight();
      view->RemoveHighlight();
      return 0;
    }
    long start = 0;
    long end = 0;
    // When the flag is set, the reader already has its place in this document and the sentence is
    // only marked again. Otherwise the place is rebuilt from the stored positions.
    if (m_highlightRefreshPending) {
      MarkCurrentSentence();
    } else if (ParsePositions(m_location.sentencePositions, &start, &end)) {
      // A new document: the reader finds its sentence again from the stored place.
      const auto range = view->GetViewer()->RangeFromMarkupPositions(start, end);
      // The order matters: the reader is first put on the stored range, and only then asked for a
      // sentence, which it looks for from there.
      if (range && m_ttsHandler.SetCurrentRange(*range, true) == 0) {
        TtsStructureSource* structure = m_format ? m_format->GetSentenceStructure() : nullptr;
        structure ? m_ttsHandler.Navigate(structure, "updatehighlight") : m_ttsHandler.GoToNextSentence();
      }
    }
    ShowWordRange(view);
    return 0;
  }
  if (!m_format || elementId.empty()) return 0;
  CConductorView* view = FindView(m_currentView);
  if (!view) return 0;
  std::wstring headingText;
  html::Element* heading =
      GetLevelHeadingText(elementId, &headingText) == 1 ? FindLevelHeadingElement(elementId, m_currentView) : nullptr;
  // For a level the heading stands in for the element, so the highlight does not cover the entire
  // section.
  if (heading) {
    // The flag is set only after the reader was placed, so a failed attempt is repeated at the
    // next update, and a successful one is not repeated while the flag stays set.
    if (!m_highlightRefreshPending && PlaceSentenceAtElement(heading, m_currentView) == 0)
      m_highlightRefreshPending = true;
    HighlightElementInView(view, heading, on);
  } else {
    if (!m_highlightRefreshPending && PlaceSentenceAtElementId(elementId, m_currentView) == 0)
      m_highlightRefreshPending = true;
    view->HighlightElementById(elementId, on, nullptr, m_findShown);
  }
  if (on)
    ShowWordRange(view);
  else
    view->RemoveWordHighlight();
  return 0;
}

int CConductor::RefreshHighlight() {
  // For a book that is not a view book, an empty last highlighted id makes this do nothing,
  // because UpdateHighlight returns early.
  return UpdateHighlight(IsViewBook() ? m_location.currentTextId : m_location.lastHighlightedId, true);
}

// An element with an id is highlighted through that id. One without an id can only be reached by
// its range, and switching it off then removes whatever highlight the view has.
int CConductor::HighlightElementInView(CConductorView* view, html::Element* element, bool on) {
  if (!view || !element) return 1;
  const std::wstring id = element->id();
  if (!id.empty()) return view->HighlightElementById(ToNarrow(id), on, nullptr, false);
  if (!on) return view->RemoveHighlight();
  const auto range = view->GetViewer()->RangeFromElement(element);
  return range ? view->HighlightRange(range->start(), range->end()) : 1;
}

int CConductor::OnSentenceReachedInView() {
  CConductorView* view = FindView(m_currentTextView);
  if (!view) return 1;
  const bool hasWord = m_lastWord.m_start >= 0 && m_lastWord.m_length > 0 && !m_lastWord.m_word.empty();
  // Outside a view book the reader can follow the spoken word only once UpdateHighlight has placed
  // it at the highlighted element, which is what the pending flag records.
  if (!IsViewBook() && !(m_playing && hasWord && m_highlightRefreshPending)) return 0;
  if (m_playing && hasWord) {
    const std::wstring& prefix = IsViewBook() ? m_sentencePrefix : m_currentSpeech.spokenPrefix;
    if (prefix.empty()) m_ttsHandler.SetSpokenWordRange(nullptr);
    // The word's start is shifted by the spoken offset: a word reported at 4 with an offset of 10
    // is looked for at 14.
    const TtsSpokenWord word{m_lastWord.m_word, m_lastWord.m_start + m_spokenOffset, m_lastWord.m_length};
    CTTSHandler::Range found;
    if (m_ttsHandler.FindSpokenWord(word, &found) == 0 && found) return view->HighlightWordRange(*found, false, false);
    return 1;
  }
  if (IsViewBook() && !m_playing) {
    // At rest the whole sentence is what a selection command starts from.
    CTTSHandler::Range sentence;
    // The sentence is also stored as the selection, so a later ExtendSelection finds it there and
    // grows from it.
    if (m_ttsHandler.GetSentenceRange(&sentence) == 0 && sentence &&
        m_ttsHandler.SetSelectionRange(&*sentence, false) == 0)
      return view->HighlightWordRange(*sentence, false, false);
    view->RemoveWordHighlight();
    return 1;
  }
  return 0;
}

// A negative index stands for the current text view. The click is refused while m_continuePlaying
// is set, before the reader is bound or the selection changed.
int CConductor::OnDoubleClickInView(const CHtmlViewerEvent* event, int viewIndex) {
  CConductorView* view = FindView(viewIndex < 0 ? m_currentTextView : viewIndex);
  if (m_continuePlaying || !view || !event) return 1;
  SwitchTextView(viewIndex < 0 ? m_currentTextView : viewIndex);
  if (m_ttsHandler.SelectWordAtPoint(event, true) != 0) return 1;
  return ShowWordRange(view);
}

int CConductor::OnMouseDownInView(const CHtmlViewerEvent* event, int viewIndex) {
  m_mouseDragged = false;
  CConductorView* view = SwitchTextView(viewIndex);
  if (!view) return 1;
  m_highlightFollowsPlayback = true;
  // A new selection: the anchor is set by the first move.
  m_ttsHandler.OnMouseDown(nullptr, false);
  if (m_ttsHandler.SelectWordAtPoint(event, false) == 0) {
    CTTSHandler::Range word;
    if (m_ttsHandler.GetSelectionRange(&word) == 0 && word) {
      // The word under the pointer is reduced to its start and stored as an empty selection, so
      // pressing the button selects no text until something extends it.
      word->collapse(true);
      m_ttsHandler.SetSelectionRange(&*word, false);
    }
    view->RemoveWordHighlight();
  }
  return 0;
}

int CConductor::OnMouseMoveInView(const CHtmlViewerEvent* event, int viewIndex) {
  // The timer is stopped on every move and started again below if the pointer is still near an
  // edge. Both requests are posted to the same window in that order, so leaving the edge ends the
  // scrolling.
  SetSelectionTimer(false);
  CConductorView* view = SwitchTextView(viewIndex);
  if (!view || !event) return 1;
  CTTSHandler::Range movingEnd;
  if (m_ttsHandler.OnMouseDrag(event, &movingEnd, false) != 0 || !movingEnd) return 1;
  if (m_playing) SendCommand(CC_SELECTION_WHILE_PLAYING, 0);
  // The timer tick has no event of its own and reads the pointer's place from these two members.
  m_lastMouseX = event->x;
  m_lastMouseY = event->y;
  CHtmlViewer* viewer = view->GetViewer();
  const int height = viewer->GetViewHeight(true, nullptr);
  // With a height of 600 the bottom zone starts at y 580 and the top zone covers y below 20. A
  // height of 0 or less switches both off. In a view so low that the zones overlap, the bottom one
  // wins.
  const bool nearBottom = height > 0 && event->y >= height - kAutoScrollEdge;
  const bool nearTop = height > 0 && event->y < kAutoScrollEdge;
  if (nearBottom || nearTop) {
    m_autoScrollDown = nearBottom;
    viewer->ScrollRangeIntoView(*movingEnd);
    viewer->ScrollTo(viewer->GetScrollPos(0) + (nearBottom ? kAutoScrollStep : -kAutoScrollStep), -1);
    SetSelectionTimer(true);
  }
  m_mouseDragged = true;
  return ShowWordRange(view);
}

int CConductor::OnMouseUpInView() {
  SetSelectionTimer(false);
  // Only a drag hands the reader its selection; a plain click is left to the click.
  if (m_ttsHandler.OnMouseUp() != 0) return 1;
  return 0;
}

// Keeps a drag selection growing while the pointer rests near an edge and sends no moves. It needs
// both a selection and an anchor, and does nothing during playback.
int CConductor::OnTimerTick() {
  CConductorView* view = FindView(m_currentTextView);
  if (m_playing || !view) return 1;
  CTTSHandler::Range word;
  CTTSHandler::Range anchor;
  if (m_ttsHandler.GetSelectionRange(&word) != 0 || !word || m_ttsHandler.GetSelectionAnchor(&anchor) != 0 || !anchor)
    return 1;
  CHtmlViewer* viewer = view->GetViewer();
  // Scrolling comes before the hit test: the same point then lies over new text, and the selection
  // is extended to it.
  viewer->ScrollTo(viewer->GetScrollPos(0) + (m_autoScrollDown ? kAutoScrollStep : -kAutoScrollStep), -1);
  html::TxtRange moving = word->duplicate();
  moving.collapse(true);
  // If the point cannot be turned into a text position, the view has scrolled but the selection
  // stays as it was.
  if (!moving.moveToPoint(m_lastMouseX, m_lastMouseY)) return 1;
  m_ttsHandler.ExtendRangeTo(moving, *anchor);
  m_ttsHandler.SetSelectionRange(&moving, false);
  return ShowWordRange(view);
}

void CConductor::SetSelectionTimer(bool on) {
  // The timer belongs to the conductor window's thread.
  if (m_hwnd) win::PostMessageW(m_hwnd, kSelectionTimerMessage, on ? 1 : 0, 0);
}

int CConductor::SelectAll() {
  CConductorView* view = FindView(m_currentTextView);
  if (!view || !m_format || m_ttsHandler.SelectWholeBody(true) != 0) return 1;
  return ShowWordRange(view);
}

// Prefers a selection, then the reader's sentence, then the stored sentence text, and last the
// phrase highlighted in the view. Collapsed ranges are passed over because they hold no text.
// Without a format only the stored text is used.
std::wstring CConductor::GetCurrentSentenceText() const {
  if (m_format) {
    CTTSHandler::Range range;
    if (m_ttsHandler.GetSelectionRange(&range) == 0 && range && !range->IsCollapsed()) return range->text();
    if (m_ttsHandler.GetSentenceRange(&range) == 0 && range && !range->IsCollapsed()) return range->text();
    if (m_sentenceText.empty()) return ShownPhraseText();
  }
  return m_sentenceText;
}

std::wstring CConductor::ShownPhraseText() const {
  const std::optional<html::TxtRange> range = ShownPhraseRange();
  return range ? range->text() : std::wstring();
}

// Turns the view's highlight back into a text range, by element id or by markup positions
// depending on how it was drawn. The result is empty without a view, a document or a highlight, or
// when the id is no longer in the document.
std::optional<html::TxtRange> CConductor::ShownPhraseRange() const {
  CConductorView* view = FindView(m_currentTextView);
  const CViewHighlight shown = view ? view->GetHighlight() : CViewHighlight();
  CHtmlViewer* viewer = view ? view->GetViewer() : nullptr;
  const auto document = viewer ? viewer->GetDocument() : nullptr;
  std::optional<html::TxtRange> range;
  if (shown.kind == CViewHighlight::kElement && document) {
    if (const html::Element* element = document->getElementById(ToWide(shown.elementId)))
      range = viewer->RangeFromElement(element);
  } else if (shown.kind == CViewHighlight::kRange && document) {
    range = viewer->RangeFromMarkupPositions(shown.start, shown.end);
  }
  return range;
}

// Takes the first text that is not blank, so a selection of only spaces or line breaks does not
// hide the sentence behind it.
std::wstring CConductor::GetTextToCopy() const {
  const auto blank = [](const std::wstring& text) { return text.find_first_not_of(L" \t\r\n") == std::wstring::npos; };
  CTTSHandler::Range selection;
  // A selection left over from before playback started is not where the reader is.
  if (!IsPlaying() && m_ttsHandler.GetSelectionRange(&selection) == 0 && selection && !selection->IsCollapsed())
    if (std::wstring text = selection->text(); !blank(text)) return text;
  if (!blank(m_sentenceText)) return m_sentenceText;
  if (!blank(m_location.currentText)) return m_location.currentText;
  // An audio book reads no sentences: its phrase is the text highlighted in the view.
  return ShownPhraseText();
}

int CConductor::SelectWord(bool forward) {
  CConductorView* view = FindView(m_currentTextView);
  if (!view || !m_format) return 1;
  CTTSHandler::Range word;
  const bool hasSelection = m_ttsHandler.GetSelectionRange(&word) == 0 && word && !word->IsCollapsed();
  // With nothing selected the first step takes a single character, and the steps after it go by
  // words.
  const int result = ExtendSelection(hasSelection ? html::TextUnit::Word : html::TextUnit::Character, forward);
  if (result != 0) return result;
  return ShowWordRange(view, true);
}

// Moves one end of the selection by one unit and stores it in the reader. Result 1 means there was
// no starting place or nothing moved, as at the edge of the document, and SelectLine relies on
// this to stop.
int CConductor::ExtendSelection(html::TextUnit unit, bool forward) {
  CTTSHandler::Range selection;
  if (m_ttsHandler.GetSelectionRange(&selection) != 0 || !selection) {
    // Nothing selected yet: the selection starts where the reader is.
    CTTSHandler::Range sentence;
    // A recorded phrase is never read as a sentence: there the highlighted phrase is
    // where the reader is.
    if (m_ttsHandler.GetSentenceRange(&sentence) != 0 || !sentence) sentence = ShownPhraseRange();
    if (!sentence) return 1;
    selection = sentence->duplicate();
    selection->collapse(true);
  }
  // An empty selection has no moving end yet, so the direction of this step decides it. Taking
  // plain text at 10 to 14 growing forward, a character step forward gives 10 to 15 and one back
  // gives 10 to 13. Growing backward, the same steps give 11 to 14 and 9 to 14.
  if (selection->IsCollapsed()) m_selectionGrowsForward = forward;
  const long start = selection->start();
  const long end = selection->end();
  // The moving end is the one the selection grows at.
  if (m_selectionGrowsForward) {
    selection->moveEnd(unit, forward ? 1 : -1);
    // A word step ends at the word, not before the next one.
    while (unit == html::TextUnit::Word && forward && selection->end() > end && !selection->IsCollapsed() &&
           std::iswspace(selection->text().back()))
      selection->moveEnd(html::TextUnit::Character, -1);
  } else {
    selection->moveStart(unit, forward ? 1 : -1);
  }
  if (selection->start() == start && selection->end() == end) return 1;
  // A selection shrunk to nothing takes the direction of the last step at once, because
  // SelectCharacter reads this member right after the call.
  if (selection->IsCollapsed()) m_selectionGrowsForward = forward;
  return m_ttsHandler.SetSelectionRange(&*selection, true);
}

int CConductor::SelectCharacter(bool forward) {
  CConductorView* view = FindView(m_currentTextView);
  if (!view || !m_format) return 1;
  const int result = ExtendSelection(html::TextUnit::Character, forward);
  if (result != 0) return result;
  return ShowWordRange(view, !m_selectionGrowsForward);
}

// Finds line borders by extending one character at a time, drawing the result and watching the
// highlight's top and bottom change. The loop has no count of its own; it ends at a line change,
// at a failed step or when there is no layout.
int CConductor::SelectLine(bool down) {
  CConductorView* view = FindView(m_currentTextView);
  if (!view || !m_format) return 1;
  CHtmlViewer* viewer = view->GetViewer();
  int top = viewer->GetHighlightTop();
  int bottom = viewer->GetHighlightBottom();
  int firstTop = -1;
  int firstBottom = -1;
  int result = 1;
  for (int step = 0;; ++step) {
    result = ExtendSelection(html::TextUnit::Character, down);
    if (result != 0) break;
    // Read again after each step, since ExtendSelection can turn the direction round when the
    // selection passes through empty.
    const bool forwards = m_selectionGrowsForward;
    CTTSHandler::Range word;
    m_ttsHandler.GetSelectionRange(&word);
    if (!word || view->HighlightWordRange(*word, false, false) != 0) break;
    const int nowTop = viewer->GetHighlightTop();
    const int nowBottom = viewer->GetHighlightBottom();
    // Without a layout there are no lines: one character is all a line step can do.
    if (nowTop < 0 || nowBottom < 0) break;
    // The first step only records where the moving end is, so line changes are measured from the
    // line of the first character taken, not from the line before it.
    if (step == 0) {
      firstTop = nowTop;
      firstBottom = nowBottom;
      if (top < 0) top = nowTop;
      if (bottom < 0) bottom = nowBottom;
      if (!down) top = nowTop;
      continue;
    }
    // A growing selection notices the line change one character too late, so that character is
    // given back and the highlight redrawn.
    const auto stepBack = [&] {
      ExtendSelection(html::TextUnit::Character, !down);
      ShowWordRange(view);
    };
    // If the first bottom is 120 and a step makes it 140, the selection has run onto the next
    // line. Stepping back leaves it ending on the line at 120.
    if (down && forwards && nowBottom != firstBottom) {
      if (nowBottom > firstBottom) stepBack();
      break;
    }
    // Here the selection shrinks from its start. With a top of 100, the step that brings it to 120
    // has left the line, and it is kept.
    if (down && !forwards && nowTop > top) break;
    if (!down && forwards && nowBottom != bottom) break;
    if (!down && !forwards && nowTop != firstTop) {
      stepBack();
      break;
    }
  }
  // Reaching the edge of the document after at least one measured step still counts as success.
  // Only a failure before that is passed on.
  return result == 0 || firstTop >= 0 ? 0 : result;
}

int CConductor::ApplyViewStyles() {
  bool any = false;
  for (const auto& entry : m_views)
    if (entry.view && entry.view->GetViewer()->HasBrowser()) {
      entry.view->GetViewer()->ApplyDocumentStyle();
      any = true;
    }
  // One refresh is posted after the loop however many views were restyled, and none if no view has
  // a browser.
  if (any) PostCommand(CC_REFRESH_HIGHLIGHT, 0);
  return 0;
}

// In a view book the position is "start:end" and must span some text, so the initial "0:0" gives
// 0. In other books it is an element id.
int CConductor::SetScrollTarget(const std::string& positionPart) {
  CConductorView* view = FindView(m_currentView);
  if (!view || positionPart.empty()) return 0;
  CHtmlViewer* viewer = view->GetViewer();
  if (IsViewBook()) {
    long start = 0;
    long end = 0;
    if (!ParsePositions(positionPart, &start, &end) || start >= end) return 0;
    const auto range = viewer->RangeFromMarkupPositions(start, end);
    return range ? viewer->GetRangeLineRect(*range) : 0;
  }
  return viewer->GetElementLineRect(positionPart);
}

int CConductor::OnViewResized() {
  if (!FindView(m_currentView)) return 0;
  // The refresh works on the view directly, so it runs here only on the view's own thread. From
  // another thread it is posted to the owner.
  if (IsOnViewThread(m_currentView))
    RefreshHighlight();
  else
    PostCommand(CC_REFRESH_HIGHLIGHT, 0);
  return 0;
}

// Reads the content document, not the page in the view, and looks only at the direct children of
// the level. Result 0 also covers ids of elements that are not levels, and UpdateHighlight then
// highlights the element itself. A null text just asks whether a heading exists.
int CConductor::GetLevelHeadingText(const std::string& elementId, std::wstring* text) {
  CFormatXMLDocument* content = m_format ? m_format->GetContentDocument() : nullptr;
  if (!content || elementId.empty()) return 0;
  const xml::Node level = content->FindNodeById(ToWide(elementId), false);
  if (!level || !IsLevelName(LowerAscii(level.baseName()))) return 0;
  for (xml::Node child = level.firstChild(); child; child = child.nextSibling()) {
    if (child.nodeType() != xml::NODE_ELEMENT || !IsHeadingName(LowerAscii(child.baseName()))) continue;
    if (text) *text = child.text();
    return 1;
  }
  return 0;
}

// Looks in the view's document, where the search also goes into containers and accepts class
// names, unlike the look at direct children in GetLevelHeadingText.
html::Element* CConductor::FindLevelHeadingElement(const std::string& elementId, int viewIndex) {
  CConductorView* view = FindView(viewIndex);
  const auto document = view ? view->GetViewer()->GetDocument() : nullptr;
  html::Element* level = document ? document->getElementById(ToWide(elementId)) : nullptr;
  return level ? FindHeadingBelow(level) : nullptr;
}

// The element must belong to the document of the given view, because the reader is bound to that
// view before its range is moved. As with the reader's own calls, 0 means success.
int CConductor::PlaceSentenceAtElement(html::Element* element, int viewIndex) {
  if (!element || !SwitchTextView(viewIndex)) return 1;
  return m_ttsHandler.MoveCurrentRangeToElement(element, true);
}

int CConductor::PlaceSentenceAtElementId(const std::string& elementId, int viewIndex) {
  CConductorView* view = FindView(viewIndex);
  const auto document = view ? view->GetViewer()->GetDocument() : nullptr;
  html::Element* element = document && !elementId.empty() ? document->getElementById(ToWide(elementId)) : nullptr;
  // An id that is not found arrives as null and is refused before the reader is switched, so a
  // failed search does not change the bound view.
  return PlaceSentenceAtElement(element, viewIndex);
}
