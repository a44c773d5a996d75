/*
 * Turns a place as the view names it, by element uid, child number and text offset, into a markup
 * position or a node. Both lookups number children through ViewChildren, so they agree on which
 * child is meant.
 */
#include "platform/html/view/dom_position.h"

#include <string>
#include <vector>

#include "platform/html/document.h"
#include "platform/html/node.h"

namespace html {

namespace {

// The children of an element as the view counts them: a run of non-empty text nodes is
// one child.
std::vector<std::vector<const Node*>> ViewChildren(const Element& element) {
  // Empty text nodes are skipped without ending a run: "ab", "" and "cd" make one child. No inner
  // list is empty, which the callers' front() and back() rely on.
  std::vector<std::vector<const Node*>> children;
  bool inRun = false;
  for (const auto& child : element.childNodes()) {
    if (child->nodeType() == NodeType::Text) {
      if (child->nodeValue().empty()) continue;
      if (!inRun) children.emplace_back();
      children.back().push_back(child.get());
      inRun = true;
      continue;
    }
    children.push_back({child.get()});
    inRun = false;
  }
  return children;
}

}  // namespace

std::optional<long> MarkupPositionOf(const Document& document, const DomPoint& point) {
  const Node* node = document.FindByUid(point.element);
  const Element* element = node ? node->AsElement() : nullptr;
  if (!element || point.child < 0) return std::nullopt;
  const auto children = ViewChildren(*element);
  const auto index = static_cast<std::size_t>(point.child);
  // A negative offset means a place between children; a child number equal to their count is the
  // end of the content.
  if (point.offset < 0) {
    if (index > children.size()) return std::nullopt;
    return index == children.size() ? element->ContentEnd() : children[index].front()->MarkupStart();
  }
  if (index >= children.size() || children[index].front()->nodeType() != NodeType::Text) return std::nullopt;
  long units = point.offset;
  const Node* last = children[index].back();
  for (const Node* text : children[index]) {
    const std::wstring& data = text->nodeValue();
    long codePoints = 0;
    for (wchar_t c : data) {
      // The offset counts a character above 0xFFFF as two, the markup position as one. In "a", an
      // emoji and "b", offset 3 gives 2, and offset 2, inside the emoji, stops before it.
      const long width = c > 0xFFFF ? 2 : 1;
      if (units < width) break;
      units -= width;
      ++codePoints;
    }
    // A place at the very end of a text node belongs to it only when it is the run's last.
    if (codePoints < static_cast<long>(data.size()) || text == last) return text->MarkupStart() + codePoints;
  }
  return last->MarkupStart() + static_cast<long>(last->nodeValue().size());
}

// The offset is not read: a text run answers with its first node. A child number out of range
// gives the element itself, an unknown uid null.
const Node* NodeOfPoint(const Document& document, const DomPoint& point) {
  const Node* node = document.FindByUid(point.element);
  const Element* element = node ? node->AsElement() : nullptr;
  if (!element || point.child < 0) return node;
  const auto children = ViewChildren(*element);
  const auto index = static_cast<std::size_t>(point.child);
  return index < children.size() ? children[index].front() : node;
}

}  // namespace html
