// What the views and the sentence reader tell the conductor window besides page loads,
// links, clicks and finds: scrolling, the context menu, the user's selection moving the
// reading place, the navigation items the reader passes; and the view questions the
// owner asks about what is shown.

#include <cwctype>
#include <sstream>

#include "engine/conductor/conductor.h"
#include "engine/synch/xml_reader_base.h"
#include "engine/view/html_viewer.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/node.h"

namespace {

// Joins lines with a newline between them and none at the ends; an empty line adds nothing, so
// "a", "" and "b" give "a\nb".
void AppendLine(std::wstring& text, const std::wstring& line) {
  if (line.empty()) return;
  if (!text.empty()) text += L'\n';
  text += line;
}

// Walks the descendants depth first, so matches come in document order. The element itself is not
// tested, and the tag must be given in lower case because only the element's name is lowered.
void CollectByTag(html::Element* element, const std::wstring& tag, std::vector<html::Element*>& found) {
  for (html::Element* child : element->children()) {
    if (LowerAscii(child->localName()) == tag) found.push_back(child);
    CollectByTag(child, tag, found);
  }
}

}  // namespace

// Blanks and full stops alone ("." or " ." of an empty paragraph) say nothing.
bool CConductor::IsSpeakableSentence(const std::wstring& text) {
  for (wchar_t c : text)
    if (!std::iswspace(static_cast<wint_t>(c)) && c != L'\u00A0' && c != L'.') return true;
  return false;
}

int CConductor::OnViewScroll() {
  if (!m_ownerWindow || !win::IsWindow(m_ownerWindow)) return 0;
  const std::string& id = IsViewBook() ? m_location.currentTextId : m_location.lastHighlightedId;
  CConductorReport report{8, ToWide(id), L"text", L"onscroll", L""};
  // The report lives on this stack frame, so it must be sent and not posted: SendMessageW returns
  // only after the owner has handled it.
  win::SendMessageW(m_ownerWindow, ZEP_CONDUCTOR_REPORT, reinterpret_cast<win::WPARAM>(&report), 0);
  return 0;
}

int CConductor::OnViewContextMenu() {
  const std::string& id = IsViewBook() ? m_location.currentTextId : m_location.lastHighlightedId;
  // Unlike the scroll report, this one is queued by value and the command posted after it, so the
  // view does not wait for the owner.
  QueueReport({10, ToWide(id), L"text", L"oncontextmenu", L""});
  PostCommand(CC_DEFERRED_WORK, 0);
  return 0;
}

int CConductor::OnReaderLeftSentence() {
  // Following the selection places the reader, which reports the selection again:
  // that report is the move's own.
  if (m_followingSelection) return 0;
  if (IsViewBook()) {
    // The flag is up only around the send, so a report raised by the move itself returns at the
    // test above instead of starting another move.
    m_followingSelection = true;
    SendCommand(CC_NEXT_SENTENCE_IN_VIEW, 0);
    m_followingSelection = false;
    return 0;
  }
  m_highlightFollowsPlayback = false;
  if (!m_findRunning) PostCommand(CC_SELECT_CURRENT_RANGE, 0);
  return 0;
}

// Restarts the speech text at a word: `rest` becomes the text to speak and the length of `before`
// is kept as the offset already passed. For "One two " and "three" in a view book the text is
// "three" and the offset 8. The playing check comes first, so it takes effect even when a pointer
// is null.
int CConductor::OnReaderWordPosition(const char* before, const char* rest) {
  if (m_playing) SendCommand(CC_SELECTION_WHILE_PLAYING, 0);
  if (!before || !rest) return 0;
  const std::wstring head = ToWide(before);
  const std::wstring tail = ToWide(rest);
  if (IsViewBook()) {
    m_sentenceText = tail;
    m_sentencePrefix.clear();
    m_spokenOffset = static_cast<int>(head.size());
    m_lastWord = CTTSWordInfo();
    m_lastWord.SetEnd(0);
    return 0;
  }
  if (!m_speechItemActive) return 0;
  m_currentSpeech.text = PrepareSpeechText(tail);
  m_currentSpeech.spokenPrefix.clear();
  // The offset is measured on the prepared head, because the text itself is prepared too and
  // preparation may change its length.
  m_spokenOffset = static_cast<int>(PrepareSpeechText(head).size());
  // The last word is reset with its end at 0, so that word positions start from the new text and
  // not from the old one.
  m_lastWord = CTTSWordInfo();
  m_lastWord.SetEnd(0);
  return 0;
}

int CConductor::OnReaderNavItem(const char* id, const char* kind) {
  if (!id || !kind || !m_ownerWindow || !win::IsWindow(m_ownerWindow)) return 0;
  CConductorReport report{17, ToWide(id), L"navitem", ToWide(kind), L""};
  win::SendMessageW(m_ownerWindow, ZEP_CONDUCTOR_REPORT, reinterpret_cast<win::WPARAM>(&report), 0);
  return 0;
}

int CConductor::ShowCurrentSentence() {
  CConductorView* view = FindView(m_currentTextView);
  if (!view) return 0;
  view->RemoveWordHighlight();
  CTTSHandler::Range selection;
  if (m_ttsHandler.GetSelectionRange(&selection) == 0 && selection) {
    // Collapsing to the start leaves the place but no selected text. Having no view or no
    // selection also counts as success.
    selection->collapse(true);
    m_ttsHandler.SetSelectionRange(&*selection, false);
  }
  return 0;
}

int CConductor::NextSentenceInView() {
  if (!IsViewBook()) return 1;
  CTTSHandler::Range selection;
  if (m_ttsHandler.GetSelectionRange(&selection) != 0 || !selection) return 1;
  m_highlightFollowsPlayback = false;
  // The start is taken from a duplicate, so the range read from the handler keeps its extent.
  html::TxtRange start = selection->duplicate();
  start.collapse(true);
  int result = m_ttsHandler.SetCurrentRange(start, true);
  // A sentence is produced only when the range was set, and the first failure is the one returned.
  // The deferred work is posted in either case.
  if (result == 0) result = ProduceSentence("navnext");
  if (result == 0) m_sentencePlacedByUser = true;
  PostCommand(CC_DEFERRED_WORK, 0);
  return result;
}

int CConductor::HighlightCurrentSentence() {
  if (m_playing) return 1;
  CTTSHandler::Range selection;
  if (m_ttsHandler.GetSelectionRange(&selection) != 0 || !selection) return 1;
  // Setting the selection can be reported back as the user's own; the flag makes
  // OnReaderLeftSentence ignore that.
  m_followingSelection = true;
  const int result = m_ttsHandler.SetSelectionRange(&*selection, true);
  m_followingSelection = false;
  if (CConductorView* view = FindView(m_currentTextView)) ShowWordRange(view);
  return result;
}

// The id is cleared first, so a failure leaves it empty. The element is looked up at the start of
// the selection, not over its whole extent.
int CConductor::SelectCurrentRange(std::wstring* elementId) {
  if (!elementId) return 1;
  elementId->clear();
  CConductorView* view = FindView(m_currentTextView);
  CTTSHandler::Range selection;
  if (!view || m_ttsHandler.GetSelectionRange(&selection) != 0 || !selection) return 1;
  selection->collapse(true);
  *elementId = view->GetViewer()->GetRangeElementId(*selection);
  return 0;
}

// False only when a highlight exists and its top lies outside the view; then the id of the top
// visible element is given, if asked for. No view or no highlight counts as visible.
bool CConductor::GetVisibleElementId(std::wstring* elementId) {
  if (elementId) elementId->clear();
  CConductorView* view = FindView(m_currentView);
  if (!view) return true;
  CHtmlViewer* viewer = view->GetViewer();
  const int top = viewer->GetHighlightTop();
  if (top < 0) return true;
  const int scroll = viewer->GetScrollPos(0);
  const int height = viewer->GetViewHeightEx(true, nullptr, nullptr);
  // Both edges count as visible: scrolled to 500 with a height of 300, tops from 500 to 800 pass
  // and 801 does not.
  if (top >= scroll && top <= scroll + height) return true;
  if (elementId && viewer->GetDocument()) viewer->GetTopVisibleElement(elementId, true);
  return false;
}

// Gives an element id: that of the selection, or else of the highlighted element. The result is 0
// even when both are empty, so the caller must test the id.
int CConductor::GetSmilFileOfPage(std::wstring* elementId) {
  if (!elementId || !m_format || !m_format->IsSmilBook()) return 1;
  elementId->clear();
  if (CConductorView* view = FindView(m_currentView)) {
    *elementId = view->GetViewer()->GetSelectionElementId();
    if (elementId->empty()) *elementId = ToWide(view->GetHighlight().elementId);
  }
  return 0;
}

int CConductor::LoadHtmlString(const std::wstring& markup) {
  CConductorView* view = FindView(m_currentView);
  if (markup.empty() || !view) return 1;
  return view->LoadHtmlText(markup, L"about:blank");
}

int CConductor::ClickSvgControl() {
  CConductorView* view = FindView(m_currentView);
  return view ? view->GetViewer()->ClickSvgViewer() : 1;
}

// Collects what can be said of an element: the titles or alternative texts of its images, then the
// values of its inputs, one per line. The result is 1 on every path, so what was found shows only
// in the text.
int CConductor::GetImageText(const std::string& elementId, int viewIndex, std::wstring* text) {
  if (!text) return 1;
  text->clear();
  CConductorView* view = FindView(viewIndex);
  const auto document = view ? view->GetViewer()->GetDocument() : nullptr;
  html::Element* element = document ? document->getElementById(ToWide(elementId)) : nullptr;
  if (!element) return 1;
  const std::wstring tag = LowerAscii(element->localName());
  std::vector<html::Element*> images;
  CollectByTag(element, L"img", images);
  // The element itself counts as an image only when it contains none, so an object with an img
  // inside is described by the inner one.
  if (images.empty() && (tag == L"img" || tag == L"object")) images.push_back(element);
  for (html::Element* image : images) {
    const std::wstring title = image->getAttribute(L"title").value_or(L"");
    AppendLine(*text, title.empty() ? image->getAttribute(L"alt").value_or(L"") : title);
    if (text->empty()) *text = L"image.";
  }
  std::vector<html::Element*> inputs;
  CollectByTag(element, L"input", inputs);
  if (inputs.empty() && tag == L"input") inputs.push_back(element);
  for (html::Element* input : inputs) AppendLine(*text, input->getAttribute(L"value").value_or(L""));
  return 1;
}

int CConductor::CopyReaderKind(const CXMLReaderBase* reader) {
  m_borrowedReader.reset();
  if (reader) m_borrowedReader = std::make_unique<CXMLReaderBase>();
  return 0;
}
