/*
 * Moves a pointer through a document's markup positions and reports what lies on either side of
 * it. Right and Left share StepOver, which finds the node owning one unit by walking down from the
 * document node. Positions are plain numbers, so a pointer does not follow its place when the tree
 * changes.
 */
#include "platform/html/markup_pointer.h"

#include <algorithm>

#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/text_index.h"
#include "platform/html/txt_range.h"

namespace html {

MarkupPointer::MarkupPointer(std::shared_ptr<Document> document) : document_(std::move(document)) {}

Result MarkupPointer::MoveToMarkupPosition(long position) {
  // The end itself is allowed, as it is the place after the last unit. A refused move leaves the
  // pointer where it was.
  if (position < 0 || position > document_->MarkupEnd()) return kInvalidArg;
  position_ = position;
  return kOk;
}

Result MarkupPointer::MoveToPointer(const MarkupPointer& other) {
  if (other.document_ != document_) return kInvalidArg;
  position_ = other.position_;
  return kOk;
}

Result MarkupPointer::MoveAdjacentToElement(const Element* element, Adjacency where) {
  // An element outside the tree has no place in the document's numbering, so it is refused.
  if (!element || &element->ownerDocument() != document_.get() || !element->IsConnected()) return kInvalidArg;
  switch (where) {
    // For an element at 10 with size 5, the four cases give 10, 11, 14 and 15.
    case Adjacency::BeforeBegin: position_ = element->OuterStart(); break;
    case Adjacency::AfterBegin: position_ = element->ContentStart(); break;
    case Adjacency::BeforeEnd: position_ = element->ContentEnd(); break;
    case Adjacency::AfterEnd: position_ = element->OuterEnd(); break;
  }
  return kOk;
}

// The node whose unit lies at [position, position + 1): walks down from the root.
static const Node* NodeAtUnit(const Node& root, long position) {
  const Node* node = &root;
  for (;;) {
    const auto& kids = node->childNodes();
    // Children are in position order; find the last one that starts at or before.
    auto it = std::upper_bound(kids.begin(), kids.end(), position,
                               [](long p, const std::unique_ptr<Node>& n) { return p < n->MarkupStart(); });
    if (it == kids.begin()) return node;
    const Node* child = std::prev(it)->get();
    const long start = child->MarkupStart();
    const long end = start + child->MarkupSize();
    if (position >= end) return node;
    // Stops at a leaf or at one of the element's own tags. With start 10 and end 15, units 10 and
    // 14 are its tags, while 11 to 13 lead further down.
    if (child->nodeType() != NodeType::Element || position == start || position == end - 1) return child;
    node = child;
  }
}

static MarkupStep StepOver(const Document& document, long unit, bool rightwards) {
  MarkupStep step;
  if (unit < 0 || unit >= document.MarkupEnd()) return step;
  // Starts from the root element's parent, so comments before and after the root element are found
  // too.
  const Node* root = document.documentElement() ? document.documentElement()->parentNode() : nullptr;
  if (!root) return step;
  const Node* node = NodeAtUnit(*root, unit);
  const long start = node->MarkupStart();
  switch (node->nodeType()) {
    case NodeType::Text: {
      step.context = MarkupContext::Text;
      const wchar_t c = node->Data()[static_cast<std::size_t>(unit - start)];
      // A text node takes one unit per character, so the offset from its start is the index into
      // its data. White space and U+00A0 are both reported as a plain space.
      step.character = IsHtmlSpace(c) || c == L'\xA0' ? L' ' : c;
      break;
    }
    case NodeType::Comment: step.context = MarkupContext::NoScope; break;
    case NodeType::Element: {
      step.element = const_cast<Node*>(node)->AsElement();
      const bool startTag = unit == start;
      // Crossing a start tag rightwards or an end tag leftwards enters the element; the other two
      // combinations leave it.
      step.context = startTag == rightwards ? MarkupContext::EnterScope : MarkupContext::ExitScope;
      break;
    }
    case NodeType::Document: break;
  }
  return step;
}

MarkupStep MarkupPointer::Right(bool move) {
  MarkupStep step = StepOver(*document_, position_, true);
  // The context stays None past either end of the document, which keeps the pointer within range.
  if (move && step.context != MarkupContext::None) ++position_;
  return step;
}

MarkupStep MarkupPointer::Left(bool move) {
  // The unit to the left of position p is p - 1; at position 0 that is -1, which StepOver answers
  // with None.
  MarkupStep step = StepOver(*document_, position_ - 1, false);
  if (move && step.context != MarkupContext::None) --position_;
  return step;
}

Element* MarkupPointer::CurrentScope() const { return document_->ScopeAt(position_); }

bool MarkupPointer::IsAtWordBreak() const {
  const TextIndex& index = document_->Index();
  return index.IsWordBoundary(index.GapOf(position_));
}

void MovePointersToRange(const TxtRange& range, MarkupPointer& start, MarkupPointer& end) {
  start.MoveToMarkupPosition(range.start());
  end.MoveToMarkupPosition(range.end());
}

Result MoveRangeToPointers(const MarkupPointer& start, const MarkupPointer& end, TxtRange& range) {
  // Checked before the range is touched, since positions mean nothing in another document.
  if (&start.document() != &range.document() || &end.document() != &range.document()) return kInvalidArg;
  range.SetPositions(start.GetMarkupPosition(), end.GetMarkupPosition());
  return kOk;
}

}  // namespace html
