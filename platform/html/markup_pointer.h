// A markup pointer: one markup position of a document (see document.h for how
// positions are counted), moved unit by unit over tags and characters.
#pragma once

#include <memory>

#include "platform/html/node.h"
#include "platform/html/result.h"

namespace html {

class Document;
class TxtRange;

// What a pointer passes or would pass in one step.
enum class MarkupContext {
  None,        // the end (or start) of the document: nothing to pass
  Text,        // a character of text
  EnterScope,  // the start tag (moving right) or end tag (moving left) of an element
  ExitScope,   // the end tag (moving right) or start tag (moving left) of an element
  NoScope,     // a comment
};

struct MarkupStep {
  MarkupContext context = MarkupContext::None;
  // The element entered or left.
  Element* element = nullptr;
  // Text: the character passed. White space reads as a blank, as it renders.
  wchar_t character = 0;
};

class MarkupPointer {
 public:
  explicit MarkupPointer(std::shared_ptr<Document> document);

  long GetMarkupPosition() const { return position_; }
  // kInvalidArg for a position outside the document.
  Result MoveToMarkupPosition(long position);
  Result MoveToPointer(const MarkupPointer& other);
  // kInvalidArg for a null element or one outside the document's tree.
  Result MoveAdjacentToElement(const Element* element, Adjacency where);

  // Looks one unit to the right (or left) and passes it when `move` is set.
  MarkupStep Right(bool move);
  MarkupStep Left(bool move);

  // The element whose content holds the position.
  Element* CurrentScope() const;
  // Whether a word boundary of the rendered text lies at this position.
  bool IsAtWordBreak() const;

  bool IsEqualTo(const MarkupPointer& other) const { return position_ == other.position_; }
  bool IsLeftOf(const MarkupPointer& other) const { return position_ < other.position_; }
  bool IsRightOf(const MarkupPointer& other) const { return position_ > other.position_; }
  bool IsLeftOfOrEqualTo(const MarkupPointer& other) const { return position_ <= other.position_; }
  bool IsRightOfOrEqualTo(const MarkupPointer& other) const { return position_ >= other.position_; }

  Document& document() const { return *document_; }
  const std::shared_ptr<Document>& documentPtr() const { return document_; }

 private:
  std::shared_ptr<Document> document_;
  long position_ = 0;
};

// The markup services' range conversions.
void MovePointersToRange(const TxtRange& range, MarkupPointer& start, MarkupPointer& end);
// kInvalidArg when the pointers belong to another document than the range.
Result MoveRangeToPointers(const MarkupPointer& start, const MarkupPointer& end, TxtRange& range);

}  // namespace html
