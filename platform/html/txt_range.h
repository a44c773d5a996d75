// A text range of a document: two markup positions, read and moved by the rules of
// rendered text.
//
// Units. The rendered text of the document is a sequence of units: one per character
// as rendered (white space collapsed outside pre), one per line break (br, or a new line
// inside pre), one per picture or other replaced element, and one between blocks. A
// block boundary unit reads as "\r\n" only between other units of the range, so moving
// the end of a range over it by one "character" moves the end without adding text; a
// line break reads as "\r\n" wherever it stands; a picture reads as nothing.
// Words and sentences come from ICU break iterators in the document's language; a word
// runs up to the start of the next one, so it takes the blanks that follow it.
//
// A range keeps its document alive. Its positions are plain integers: after a change of
// the tree they keep their numbers (clamped to the document), as the document's markup
// positions are renumbered.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/html/layout_provider.h"

namespace html {

class Document;
class Element;

enum class TextUnit { Character, Word, Sentence, TextEdit };
// "character", "word", "sentence", "textedit" (any case).
std::optional<TextUnit> ParseTextUnit(std::wstring_view unit);

// Which end of this range is set to or compared with which end of the other:
// StartToEnd sets (or compares) this range's start against the other's end.
enum class EndPoints { StartToStart, StartToEnd, EndToStart, EndToEnd };
std::optional<EndPoints> ParseEndPoints(std::wstring_view how);

// findText flags, as the browser numbers them.
inline constexpr long kFindWholeWord = 2;
inline constexpr long kFindMatchCase = 4;

class TxtRange {
 public:
  // A collapsed range at position 0 of the document.
  explicit TxtRange(std::shared_ptr<Document> document);
  TxtRange(std::shared_ptr<Document> document, long start, long end);

  Document& document() const { return *document_; }
  const std::shared_ptr<Document>& documentPtr() const { return document_; }
  long start() const { return start_; }
  long end() const { return end_; }
  // Sets both ends; a start after the end is swapped with it.
  void SetPositions(long start, long end);

  TxtRange duplicate() const { return *this; }
  void collapse(bool toStart = true);
  bool IsCollapsed() const { return start_ == end_; }
  std::wstring text() const;
  // text().size() and text()[offset] (0 past the end), without building the text.
  std::size_t textLength() const;
  wchar_t textCharAt(std::size_t offset) const;

  // False (and no change) for a null element or one outside the document's tree.
  bool moveToElementText(const Element* element);
  // The element that holds the whole range most tightly; a range made of one picture
  // gives the picture.
  Element* parentElement() const;

  // Each answers the number of units actually moved, negative for moves backwards.
  long move(TextUnit unit, long count = 1);
  long moveStart(TextUnit unit, long count = 1);
  long moveEnd(TextUnit unit, long count = 1);
  long move(std::wstring_view unit, long count = 1);
  long moveStart(std::wstring_view unit, long count = 1);
  long moveEnd(std::wstring_view unit, long count = 1);
  // Widens the range to whole units; true when it covers at least one unit afterwards.
  bool expand(TextUnit unit);
  bool expand(std::wstring_view unit);

  // Searches the range (a collapsed range: from it to the end of the document, or with
  // a negative count to its start) without regard to case unless kFindMatchCase is
  // given; on success the range becomes the occurrence.
  bool findText(std::wstring_view text, long count = 1, long flags = 0);

  void setEndPoint(EndPoints how, const TxtRange& other);
  bool setEndPoint(std::wstring_view how, const TxtRange& other);
  // -1, 0 or 1.
  int compareEndPoints(EndPoints how, const TxtRange& other) const;
  std::optional<int> compareEndPoints(std::wstring_view how, const TxtRange& other) const;
  // Whether the other range lies wholly inside this one (same document only).
  bool inRange(const TxtRange& other) const;
  bool isEqual(const TxtRange& other) const;

  // Layout, answered by the document's layout provider; false or empty without one.
  bool moveToPoint(long x, long y);
  std::optional<LayoutRect> getBoundingClientRect() const;

 private:
  long MoveBoundary(long position, TextUnit unit, long count, long* moved) const;

  std::shared_ptr<Document> document_;
  long start_ = 0;
  long end_ = 0;
};

}  // namespace html
