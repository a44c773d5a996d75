#pragma once
// The browser views the conductor drives: their registration, the pages it loads into
// them, the highlight, selection, mouse and sentence reader of books the view reads, and
// the text items that switch pages.
//
// Everything here runs on the thread that owns the view (the GUI thread); the engine
// thread reaches it through the inter-thread commands its owner runs.
// SetDocumentWaitLimit takes effect from the next page switch on.

#include <string>

#include "engine/conductor/conductor_records.h"
#include "platform/win/win.h"

class CConductorView;
struct CHtmlViewerEvent;
class CSynchInfoItem;
namespace html {
class Element;
class TxtRange;
}  // namespace html

class CConductorViewFace {
 public:
  // Views: each registered with the thread that owns it.
  virtual int AddView(CConductorView* view, win::DWORD threadId) = 0;
  virtual CConductorView* FindView(int index) const = 0;
  virtual int GetCurrentViewIndex() const = 0;

  virtual int OnSentenceReachedInView() = 0;
  virtual int ShowCurrentSentence() = 0;
  // Command 24: the reader reads on from where the user put the selection.
  virtual int NextSentenceInView() = 0;
  // After command 24: the selection shown again and its place reported.
  virtual int HighlightCurrentSentence() = 0;
  // Command 41: the id of the element that holds the start of the reader's selection.
  virtual int SelectCurrentRange(std::wstring* elementId) = 0;
  // Whether the highlight is in sight; when it is not, the id of the element at the top
  // of what is shown (empty without one).
  virtual bool GetVisibleElementId(std::wstring* elementId) = 0;
  // DAISY 2.02 and 3: the id of the element that holds the highlight; 1 for other books.
  virtual int GetSmilFileOfPage(std::wstring* elementId) = 0;
  // Shows markup as the page of the current view; 1 for an empty text or without a view.
  virtual int LoadHtmlString(const std::wstring& markup) = 0;
  // Activates the picture highlighted in the current view.
  virtual int ClickSvgControl() = 0;
  // What a picture phrase says: the titles (else the alternative texts) of the pictures
  // of the element, and the values of its input fields; "image." for pictures without either.
  virtual int GetImageText(const std::string& elementId, int viewIndex, std::wstring* text) = 0;

  // Finds the text in the shown page, onwards from the last find or the highlight (GUI
  // thread); the view reports a hit, which the reading follows. True when found.
  virtual bool FindText(const std::wstring& text, bool backward) = 0;
  virtual int SetCurrentSentenceRange(const html::TxtRange* range) = 0;
  virtual int HighlightTextRange(const html::TxtRange* range) = 0;
  virtual void SetMouseDragged(bool dragged) = 0;
  virtual bool IsMouseDragged() const = 0;

  // Highlight, selection and mouse (the view's thread). Commands 44 and 45 refresh the
  // highlight of the element (the location's current-text id) after a page change or a
  // style change.
  virtual int UpdateHighlight(const std::string& elementId, bool on) = 0;
  // Commands 44 and 45: UpdateHighlight of the location's current element, on.
  virtual int RefreshHighlight() = 0;
  virtual int OnDoubleClickInView(const CHtmlViewerEvent* event, int viewIndex) = 0;
  virtual int OnMouseDownInView(const CHtmlViewerEvent* event, int viewIndex) = 0;
  virtual int OnMouseMoveInView(const CHtmlViewerEvent* event, int viewIndex) = 0;
  virtual int OnMouseUpInView() = 0;
  virtual int OnTimerTick() = 0;
  virtual int SelectAll() = 0;
  // What a copy takes: at rest the selection the view shows (the sentence, unless the
  // reader selected otherwise); while reading, or without a selection, the sentence being
  // read; the place's text, or the phrase highlighted, when there is no sentence.
  virtual std::wstring GetTextToCopy() const = 0;
  // The text selected in the sentence reader, else the sentence it holds, else the
  // phrase or sentence highlighted in the view.
  virtual std::wstring GetCurrentSentenceText() const = 0;
  virtual int SelectWord(bool forward) = 0;
  virtual int SelectCharacter(bool forward) = 0;
  virtual int SelectLine(bool down) = 0;
  // Every view applies its page style again; the highlight is drawn again after it.
  virtual int ApplyViewStyles() = 0;
  // The line a stored position lies on (a bookmark's position part), as the view
  // measures it; 0 when nothing was measured.
  virtual int SetScrollTarget(const std::string& positionPart) = 0;
  virtual int OnViewResized() = 0;
  // DAISY 3: the heading text of a level element of the content document; 1 when the id
  // names a level element with a heading.
  virtual int GetLevelHeadingText(const std::string& elementId, std::wstring* text) = 0;
  // The element of the shown page that carries the heading of the level element.
  virtual html::Element* FindLevelHeadingElement(const std::string& elementId, int viewIndex) = 0;
  virtual int PlaceSentenceAtElement(html::Element* element, int viewIndex) = 0;
  virtual int PlaceSentenceAtElementId(const std::string& elementId, int viewIndex) = 0;
  virtual bool IsReaderPlaced() const = 0;

  // GUI-thread sentence marking.
  virtual int MarkCurrentSentence() = 0;

  virtual int OnSentenceSent(const char* text, const html::TxtRange* range) = 0;
  // The user put the selection outside the sentence being read.
  virtual int OnReaderLeftSentence() = 0;
  // The user put the selection inside it: before it and from it on.
  virtual int OnReaderWordPosition(const char* before, const char* rest) = 0;
  // The reader reached a navigation item (an SVG picture among them).
  virtual int OnReaderNavItem(const char* id, const char* kind) = 0;

  // Page switches of text and speech items (GUI thread).
  virtual int ShowDaisyTextItem(CSynchInfoItem* item, int announceOnly, int phase) = 0;
  virtual int ShowPlainTextItem(CSynchInfoItem* item, int announceOnly, int phase) = 0;
  virtual int ShowNisoTextItem(CSynchInfoItem* item, int announceOnly, int phase) = 0;
  virtual int ShowDistInfoTextItem(CSynchInfoItem* item, int announceOnly, int phase) = 0;
  virtual int ShowDaisyTtsItem(CSynchInfoItem* item, int announceOnly, int phase) = 0;
  // Shows the page location in the view: FORMAT_E_PENDING when a load started (its
  // document-complete follows), 0 when there is nothing to show, 1 when the load failed
  // (reported) or no book is open.
  virtual int LoadPage(int viewIndex) = 0;
  // Shows the empty page and waits (bounded, serving messages) until it is complete;
  // 0 when shown, else 1 (a load that did not complete is reported).
  virtual int ShowBlankPage(int viewIndex) = 0;
  // How long a document-complete is waited for (kDocumentWaitMs unless changed).
  virtual void SetDocumentWaitLimit(win::DWORD ms) = 0;

 protected:
  ~CConductorViewFace() = default;
};
