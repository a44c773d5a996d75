#pragma once
// The sentence reader: reads the document a view shows one sentence at a time by growing
// a text range character by character from a reading cursor. Pictures, SVG objects and
// other embedded elements (inline SVG, players, canvases, form controls) are sentences of
// their own, read through their alt text or label. It keeps a selection and the
// word the speech reached. It never draws and never speaks: it reports to its notify
// window with synchronous messages:
//   zep.ttshandler.sent       wParam: the sentence, UTF-8, NUL-terminated;
//                             lParam: const html::TxtRange* of the sentence range
//   zep.ttshandler.stop       0, 0
//   zep.ttshandler.navitem    wParam: the SVG object's id (UTF-8); lParam: "svg"
//   zep.ttshandler.changesent wParam 0 or 1, lParam 0
//   zep.ttshandler.wordposchange wParam: text before the selection; lParam: text from it
// Every pointer is valid only during the send. Used on the view's thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/html/markup_pointer.h"
#include "platform/html/txt_range.h"
#include "platform/win/win.h"

namespace html {
class Document;
class Element;
}  // namespace html
class CHtmlViewer;
class TtsStructureSource;
struct CHtmlViewerEvent;

struct CTTSImageText {
  std::int32_t m_start = 0;
  std::int32_t m_end = 0;
  std::wstring m_id;
  std::wstring m_altText;
  std::wstring m_tagName;
  std::optional<html::TxtRange> m_range;
};

// The word the speech engine reached: its text and where it starts in the spoken text.
struct TtsSpokenWord {
  std::wstring text;
  long start = 0;
  long length = 0;
};

class CTTSHandler {
 public:
  using Range = std::optional<html::TxtRange>;

  CTTSHandler();
  virtual ~CTTSHandler();
  CTTSHandler(const CTTSHandler&) = delete;
  CTTSHandler& operator=(const CTTSHandler&) = delete;

  void SetNotifyWindow(win::HWND window) { m_notifyWindow = window; }
  // 1 for a view that shows nothing; the cursor then stays unset.
  int AttachBrowser(CHtmlViewer* browser);
  void ReleaseInterfaces();
  CHtmlViewer* GetBrowser() const { return m_browser; }

  int SetCurrentRange(const html::TxtRange& range, bool toStart);
  int SetSentenceRange(const html::TxtRange* range);
  int GetSentenceRange(Range* out) const;
  int GetSelectionRange(Range* out) const;
  int GetSelectionAnchor(Range* out) const;
  const Range& CurrentRange() const { return m_currentRange; }
  int CreateBodyRange(Range* out);
  int GetMarkupPositions(const html::TxtRange& range, long* start, long* end) const;
  // A collapsed range just after the position.
  int RangeAtMarkupPosition(Range* out, long position) const;

  int Navigate(TtsStructureSource* format, const std::string& command);
  int GoToNextSentence() { return Navigate(nullptr, {}); }
  int MoveToPreviousSentence(TtsStructureSource* format, const std::string& command);
  int GoToPreviousSentence() { return MoveToPreviousSentence(nullptr, {}); }
  int MoveToFirstSentence(TtsStructureSource* format);
  int GoToFirstSentence() { return MoveToFirstSentence(nullptr); }
  int MoveToLastSentence(TtsStructureSource* format);
  int GoToLastSentence() { return MoveToLastSentence(nullptr); }
  int ReadElement(html::Element* element);
  int ReadElementById(const std::string& id);
  int PlaceCursorAtClick(const CHtmlViewerEvent* event, bool toStart);
  int MoveCurrentRangeToElement(html::Element* element, bool toStart);

  int CollectImageTexts(html::Document* document, html::Element* body);
  // Builds the index of a page about to be shown and reads the records of its pictures,
  // on the thread that built the page (it is not shown yet, and nothing changes it
  // meanwhile): the reader attached to the page takes them rather than reading them
  // again, unless the page has changed since. The last offer stands alone.
  static void OfferImageTexts(html::Document& document);
  const std::vector<CTTSImageText>& GetImageTexts() const { return m_imageTexts; }
  int FindImageTextAtRange(const html::TxtRange& range, const CTTSImageText** record) const;
  html::Element* GetImageElementAtRange(const html::TxtRange& range) const;
  html::Element* FindElementByTagInRange(html::Element* parent, const std::wstring& tag, const html::TxtRange& range,
                                         html::Element* body) const;

  // Notes, annotations and skipped structures of a book that has them.
  bool ReturnFromNote(TtsStructureSource* format, const std::wstring& noteId, bool forward);
  bool IsCurrentRangeSkipped(TtsStructureSource* format, bool backward);
  bool IsTextSet() const { return !m_pendingNoteId.empty(); }
  // A move elsewhere: the reference read last no longer leads into its note.
  void DropPendingNote() { m_pendingNoteId.clear(); }

  // Word moves of markup pointers: 0 moved, 1 at the end of the markup (unchanged).
  int SkipWordBreaks(html::MarkupPointer& pointer, bool right) const;
  int MoveToWordEnd(html::MarkupPointer& pointer, bool right) const;
  int GetWordPointersAtPoint(const CHtmlViewerEvent* event, std::optional<html::MarkupPointer>* start,
                             std::optional<html::MarkupPointer>* end) const;
  void ExpandToWord(html::TxtRange& range) const;
  bool IsPointInWord(const html::TxtRange& range, long x, long y) const;
  int ExtendRangeTo(html::TxtRange& range, const html::TxtRange& other) const;

  int SetSelectionRange(const html::TxtRange* range, bool report);
  int SetSelectionFromPointers(const html::MarkupPointer* start, const html::MarkupPointer* end, bool report);
  int SelectWholeBody(bool report);
  int SelectWordAtPoint(const CHtmlViewerEvent* event, bool report);
  int SelectFirstWordOfElement(html::Element* element, bool report);
  int SelectFirstWordOfElementById(const std::string& id, bool report);
  int SelectFirstWordOfSentence(bool report);
  int MoveSelectionByWord(bool forward, bool report);
  int ExtendSelectionByWord(bool forward, bool report);
  int OnMouseDown(const CHtmlViewerEvent* event, bool report);
  int OnMouseDrag(const CHtmlViewerEvent* event, Range* collapsed, bool report);
  int OnMouseUp();
  bool IsSelectionForward() const { return m_selectionForward; }
  int ReportSelectionPosition();

  int SetSpokenWordRange(const html::TxtRange* range);
  int FindSpokenWord(const TtsSpokenWord& word, Range* out);

 private:
  std::shared_ptr<html::Document> Document() const;
  win::LRESULT Notify(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) const;
  void ReleaseSentence();
  void ForgetImageTexts();
  // Reports the current range as the sentence; `text` is what is spoken.
  void EmitSentence(std::string text, bool svgObject, const std::string& svgId);
  std::wstring CurrentNoteId(TtsStructureSource* format) const;
  // The reference checks of a completed sentence; true when the search ended in a note.
  bool CheckReferenceForward(TtsStructureSource* format);
  int CheckReferenceBackward(TtsStructureSource* format, const std::wstring& currentNoteId, bool* handled);
  bool LookAheadAfterSkipped();
  html::TxtRange WordRangeAtPoint(const CHtmlViewerEvent* event, bool* found) const;
  bool TakeOfferedImageTexts(const std::shared_ptr<html::Document>& document);
  void SetImageTexts(const std::shared_ptr<html::Document>& document, std::vector<CTTSImageText> records);

  std::wstring m_pendingNoteId;
  std::wstring m_returnRefId;
  CHtmlViewer* m_browser = nullptr;
  Range m_currentRange;
  Range m_sentenceRange;
  Range m_spokenWordRange;
  Range m_selectionRange;
  Range m_selectionAnchor;
  win::HWND m_notifyWindow = nullptr;
  bool m_selectionForward = false;
  bool m_anchorSet = false;
  bool m_mouseDown = false;
  std::vector<CTTSImageText> m_imageTexts;
  // The furthest end of the records up to each one: a sentence search asks at every step
  // which record it meets, and a book of mathematics has tens of thousands of them.
  std::vector<long> m_imageEndsSoFar;
  // The page the records were taken from, as it was then: the reader is attached to the
  // page when it is shown and again when its book opens, and a book of mathematics has
  // tens of thousands of equations to word.
  std::weak_ptr<html::Document> m_imageTextsOf;
  const void* m_imageTextsIndex = nullptr;
  long m_imageTextsEnd = -1;
};
