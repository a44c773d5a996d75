// The sentence searches of the sentence reader: forward, backward, first, last, an
// element's text, and the placing of the reading cursor.
#include "engine/view/html_viewer.h"
#include "engine/view/html_viewer_event.h"
#include "engine/view/tts_handler.h"
#include "engine/view/tts_handler_structures.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/html_text.h"

using html::EndPoints;
using html::TextUnit;
using html::TxtRange;

namespace {

bool IsBlank(char c) { return c == ' '; }

std::string NarrowText(const TxtRange& range) { return ToNarrow(range.text()); }

// A character as the tests see the first byte of its narrow (UTF-8) form: they look only
// at ASCII bytes, and every byte of a character beyond ASCII matches none of them.
char NarrowByte(wchar_t c) { return c >= 0 && c < 0x80 ? static_cast<char>(c) : '\x80'; }

// What a search step tests of the range's text, read without building the text: building
// it at every step made a long sentence cost time quadratic in its length. The length
// counts characters, not bytes; the searches only compare lengths of texts that grew at
// one end, where the two agree.
struct TextProbe {
  explicit TextProbe(const TxtRange& range) : length(static_cast<long>(range.textLength())) {
    if (length == 0) return;
    const wchar_t head = range.textCharAt(0);
    const wchar_t tail = range.textCharAt(static_cast<std::size_t>(length - 1));
    first = NarrowByte(head);
    last = NarrowByte(tail);
    // The byte after the first, and the one before the last, of the narrow text.
    second = head >= 0x80 ? '\x80' : NarrowByte(range.textCharAt(1));
    beforeLast = tail >= 0x80
                     ? '\x80'
                     : (length > 1 ? NarrowByte(range.textCharAt(static_cast<std::size_t>(length - 2))) : '\0');
  }
  bool empty() const { return length == 0; }

  long length = 0;
  char first = '\0';
  char second = '\0';
  char last = '\0';
  char beforeLast = '\0';
};

bool HasWords(const TxtRange& range) {
  const std::wstring text = range.text();
  return text.find_first_not_of(L" \t\r\n\xA0") != std::wstring::npos;
}

// Whether the range, grown forward into the picture, holds words before the picture
// starts. Only its part before the picture counts: a step back by one character from
// inside an equation lands inside the equation still, not before it.
bool HasWordsBefore(const TxtRange& range, const TxtRange& picture) {
  if (range.compareEndPoints(EndPoints::StartToStart, picture) >= 0) return false;
  TxtRange before = range.duplicate();
  if (before.compareEndPoints(EndPoints::EndToStart, picture) > 0) before.setEndPoint(EndPoints::EndToStart, picture);
  return HasWords(before);
}

// The same for a range grown backward into the picture: words after the picture ends.
bool HasWordsAfter(const TxtRange& range, const TxtRange& picture) {
  if (range.compareEndPoints(EndPoints::EndToEnd, picture) <= 0) return false;
  TxtRange after = range.duplicate();
  if (after.compareEndPoints(EndPoints::StartToEnd, picture) < 0) after.setEndPoint(EndPoints::StartToEnd, picture);
  std::wstring text = after.text();
  TrimRight(text);
  return !text.empty();
}

}  // namespace

int CTTSHandler::Navigate(TtsStructureSource* format, const std::string& command) {
  if (!m_currentRange) return 1;
  std::wstring currentNoteId;
  if (format) {
    m_returnRefId.clear();
    if (!m_pendingNoteId.empty()) {
      const std::wstring noteId = std::move(m_pendingNoteId);
      m_pendingNoteId.clear();
      if (command != "navlistid") return format->GoToNavItem(noteId);
    }
    if ((command == "navnext" || command == "navnextPages" || command == "htmlclick") && m_sentenceRange)
      currentNoteId = CurrentNoteId(format);
  }
  const bool passSkipped = format && (command == "navnext" || command == "navprev");

  int result = 1;
  int state = 0;
  long previous = -1;
  bool undoLast = true;
  bool boundaryNow = false;
  bool boundaryBefore = false;
  int kind = 0;
  const CTTSImageText* record = nullptr;
  while (state < 2) {
    const long moved = m_currentRange->moveEnd(TextUnit::Character, 1);
    result = 0;
    kind = FindImageTextAtRange(*m_currentRange, &record);
    const TextProbe text(*m_currentRange);
    if (text.empty() && moved == 0) {
      result = 1;
      state = 2;
    } else if (!text.empty()) {
      const long length = text.length;
      const char last = text.last;
      // A point inside a word or number (3.14) ends nothing.
      if (state == 1 && length > 1 && IsSentenceEnd(text.beforeLast) && !IsSentenceEnd(last) && !IsBlank(last))
        state = 0;
      boundaryNow = false;
      if (length == previous && moved != 0) {
        // The step added no text: an element boundary.
        if (state == 0) {
          state = 1;
          boundaryNow = boundaryBefore = true;
        } else if (state == 1) {
          state = 2;
          undoLast = boundaryBefore;
        }
      } else {
        boundaryBefore = false;
      }
      if (state == 0 && (IsSentenceEndOrNewline(last) || moved == 0)) state = 1;
      if (state == 1 && !((IsSentenceEndOrNewline(last) || IsBlank(last)) && moved != 0)) {
        result = 0;
        state = 2;
        if (boundaryNow) undoLast = false;
      }
      previous = length;
    }
    // The character that ended the search belongs to the next sentence.
    if (state == 2 && moved != 0 && undoLast) m_currentRange->moveEnd(TextUnit::Character, -1);
    if (kind != 0) {
      // Line breaks of blocks or an unread embedded element before the picture are no
      // sentence of their own: the picture is.
      if (record && HasWordsBefore(*m_currentRange, *record->m_range)) {
        // The sentence ends where the picture starts; the next search starts there and
        // finds the picture.
        m_currentRange->setEndPoint(EndPoints::EndToStart, *record->m_range);
        record = nullptr;
      } else if (record) {
        m_currentRange = record->m_range->duplicate();
      }
      state = 2;
    }
    if (format && state == 2 && result == 0) {
      CheckReferenceForward(format);
      if (passSkipped && IsCurrentRangeSkipped(format, false)) {
        if (LookAheadAfterSkipped()) {
          state = 0;
          previous = -1;
          undoLast = true;
          boundaryNow = boundaryBefore = false;
          kind = 0;
          record = nullptr;
        } else {
          result = 1;
        }
      }
    }
  }

  if (format && command != "htmlclick" && ReturnFromNote(format, currentNoteId, true))
    return Navigate(format, "navnext");
  if (result != 0) return result;

  const bool fromRecord = kind != 0 && record;
  std::string text = fromRecord ? ToNarrow(record->m_altText) : NarrowText(*m_currentRange);
  if (text.empty()) {
    Notify(ZEP_TTSHANDLER_STOP, 0, 0);
    return 1;
  }
  const bool svg = fromRecord && record->m_tagName == L"object";
  const std::string svgId = fromRecord ? ToNarrow(record->m_id) : std::string();
  TrimRightA(text);
  EmitSentence(std::move(text), svg, svgId);
  return 0;
}

bool CTTSHandler::LookAheadAfterSkipped() {
  m_currentRange->collapse(false);
  for (;;) {
    if (m_currentRange->moveEnd(TextUnit::Character, 1) == 0) return false;
    const TextProbe text(*m_currentRange);
    // An empty step is a block boundary, which reads as no text at all.
    if (FindImageTextAtRange(*m_currentRange, nullptr) != 0 || (!text.empty() && !IsBlank(text.last))) {
      m_currentRange->moveEnd(TextUnit::Character, -1);
      m_currentRange->collapse(false);
      return true;
    }
  }
}

int CTTSHandler::MoveToPreviousSentence(TtsStructureSource* format, const std::string& command) {
  if (!m_currentRange) return 1;
  std::wstring currentNoteId;
  if (format && m_sentenceRange) currentNoteId = CurrentNoteId(format);
  if (m_sentenceRange) {
    m_currentRange->setEndPoint(EndPoints::StartToStart, *m_sentenceRange);
    m_currentRange->collapse(true);
  }

  int result = 1;
  int state = 0;
  long previous = -1;
  bool restoreEnd = false;
  bool structureSkipped = false;
  int kind = 0;
  const CTTSImageText* record = nullptr;
  while (state < 3) {
    const long moved = m_currentRange->moveStart(TextUnit::Character, -1);
    result = 0;
    kind = FindImageTextAtRange(*m_currentRange, &record);
    const TextProbe text(*m_currentRange);
    if (text.empty()) {
      if (moved == 0) {
        if (structureSkipped) return Navigate(format, "navnext");
        Notify(ZEP_TTSHANDLER_STOP, 0, 0);
        return 1;
      }
      m_currentRange->moveEnd(TextUnit::Character, -1);
      state = 1;
      restoreEnd = true;
    } else {
      const long length = text.length;
      const char first = text.first;
      const char second = text.second;
      if (length == previous && (state == 2 || moved == 0)) {
        state = 3;
      } else if (state == 0) {
        if (IsSentenceEndOrNewline(first) || moved == 0) {
          m_currentRange->collapse(true);
          restoreEnd = true;
        }
        state = 1;
      } else if (state == 1) {
        if (!((IsSentenceEndOrNewline(first) || IsBlank(first)) && moved != 0)) {
          result = 0;
          state = 2;
        }
      } else if (state == 2) {
        if (first == '\r' || first == '\n' || (IsSentenceEnd(first) && IsBlank(second)) || moved == 0) {
          state = 3;
          m_currentRange->moveStart(TextUnit::Character, 1);
        }
      }
      previous = length;
    }
    // The sentence end of the found sentence comes back in.
    const bool restored = state == 3 && restoreEnd;
    if (restored) m_currentRange->moveEnd(TextUnit::Character, 1);
    if (kind != 0) {
      if (record && !HasWordsAfter(*m_currentRange, *record->m_range)) {
        m_currentRange = record->m_range->duplicate();
      } else {
        // The sentence starts where the picture ends; the next search backward starts
        // there and finds the picture.
        if (record) m_currentRange->setEndPoint(EndPoints::StartToEnd, *record->m_range);
        if (record && restoreEnd && !restored) m_currentRange->moveEnd(TextUnit::Character, 1);
        record = nullptr;
      }
      state = 3;
    }
    if (format && state == 3 && result == 0) {
      bool handled = false;
      const int noteResult = CheckReferenceBackward(format, currentNoteId, &handled);
      if (handled) return noteResult;
      if (command != "navbottom" && IsCurrentRangeSkipped(format, true)) {
        m_currentRange->collapse(true);
        state = 0;
        previous = -1;
        restoreEnd = false;
        structureSkipped = true;
        kind = 0;
        record = nullptr;
      } else {
        structureSkipped = false;
      }
    }
  }

  if (format && ReturnFromNote(format, currentNoteId, false)) return MoveToPreviousSentence(format, "navprev");
  if (result != 0) return result;
  const bool fromRecord = kind != 0 && record;
  std::string text = fromRecord ? ToNarrow(record->m_altText) : NarrowText(*m_currentRange);
  if (text.empty()) return 1;
  const bool svg = fromRecord && record->m_tagName == L"object";
  const std::string svgId = fromRecord ? ToNarrow(record->m_id) : std::string();
  EmitSentence(std::move(text), svg, svgId);
  return 0;
}

int CTTSHandler::MoveToFirstSentence(TtsStructureSource* format) {
  std::shared_ptr<html::Document> document = Document();
  if (!document || !document->body()) return 1;
  m_currentRange = document->createTextRange();
  m_currentRange->collapse(true);
  for (;;) {
    if (m_currentRange->moveEnd(TextUnit::Character, 1) == 0) return 1;
    const TextProbe text(*m_currentRange);
    const bool real = !text.empty() && !(IsSentenceEndOrNewline(text.last) || IsBlank(text.last));
    if (FindImageTextAtRange(*m_currentRange, nullptr) != 0 || real) {
      m_currentRange->moveEnd(TextUnit::Character, -1);
      m_currentRange->collapse(false);
      break;
    }
  }
  return Navigate(format, "navtop");
}

int CTTSHandler::MoveToLastSentence(TtsStructureSource* format) {
  std::shared_ptr<html::Document> document = Document();
  if (!document || !document->body()) return 1;
  m_currentRange = document->createTextRange();
  m_currentRange->collapse(false);
  ReleaseSentence();
  m_sentenceRange = m_currentRange->duplicate();
  return MoveToPreviousSentence(format, "navprev");
}

int CTTSHandler::ReadElement(html::Element* element) {
  std::shared_ptr<html::Document> document = Document();
  if (!document || !element) return 1;
  m_currentRange = document->createTextRange();
  if (!m_currentRange->moveToElementText(element)) return 1;
  std::string text = NarrowText(*m_currentRange);
  if (text.empty()) return 1;
  EmitSentence(std::move(text), false, {});
  return 0;
}

int CTTSHandler::ReadElementById(const std::string& id) {
  std::shared_ptr<html::Document> document = Document();
  if (!document) return 1;
  html::Element* element = document->getElementById(ToWide(id));
  return element ? ReadElement(element) : 1;
}

int CTTSHandler::PlaceCursorAtClick(const CHtmlViewerEvent* event, bool toStart) {
  std::shared_ptr<html::Document> document = Document();
  if (!document || !event || !event->srcElement) return 1;
  html::Element* source = event->srcElement;
  if (source->tagName() == L"BODY") {
    Notify(ZEP_TTSHANDLER_STOP, 0, 0);
    return 1;
  }
  for (html::Element* element = source; element; element = element->parentElement()) {
    const std::wstring tag = html::AsciiLower(element->localName());
    if (tag == L"a") {
      TxtRange link = document->createTextRange();
      if (!link.moveToElementText(element) || link.text().empty()) return 1;
      m_currentRange = link;
      m_currentRange->collapse(toStart);
      return 0;
    }
    if (tag == L"img") return MoveCurrentRangeToElement(source, toStart);
    if (tag == L"input") return 1;
  }
  std::optional<html::MarkupPointer> start;
  std::optional<html::MarkupPointer> end;
  if (GetWordPointersAtPoint(event, &start, &end) != 0) return 1;
  TxtRange word = document->createTextRange();
  if (html::MoveRangeToPointers(*start, *end, word) != html::kOk) return 1;
  m_currentRange = word;
  m_currentRange->collapse(toStart);
  return 0;
}

int CTTSHandler::MoveCurrentRangeToElement(html::Element* element, bool toStart) {
  std::shared_ptr<html::Document> document = Document();
  if (!document || !element) return 1;
  bool inBody = false;
  for (html::Element* parent = element->parentElement(); parent; parent = parent->parentElement())
    if (html::AsciiLower(parent->localName()) == L"body") {
      inBody = true;
      break;
    }
  if (!inBody) return 1;
  m_currentRange = document->createTextRange();
  const bool moved = m_currentRange->moveToElementText(element);
  m_currentRange->collapse(toStart);
  return moved ? 0 : 1;
}
