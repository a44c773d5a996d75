// Reports every change of a document's tree, so that a view can mirror the document.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace html {

class Document;
class Element;
class Node;

enum class ChangeKind {
  // An attribute was set or removed (ids, classes and inline styles included).
  AttributeChanged,
  // A node was put into the tree: parent and the sibling it now stands before.
  NodeInserted,
  // A node was taken out of the tree; it stays alive, detached.
  NodeRemoved,
  // Markup was parsed and inserted next to or into an element; the nodes it made are
  // listed in document order.
  MarkupInserted,
  // The whole tree was replaced (a load, or write and close).
  DocumentReplaced,
  // The element asked for the keyboard focus.
  FocusRequested,
};

struct Change {
  ChangeKind kind = ChangeKind::DocumentReplaced;
  // The element changed or focused, the node inserted or removed, or the element the
  // markup was inserted relative to.
  const Node* node = nullptr;
  // NodeInserted and NodeRemoved: the (former) parent; NodeInserted: the next sibling
  // (null at the end).
  const Element* parent = nullptr;
  const Node* before = nullptr;
  // AttributeChanged: the attribute and its new value (none when removed).
  std::wstring name;
  std::optional<std::wstring> value;
  // MarkupInserted: "beforeBegin", "afterBegin", "beforeEnd" or "afterEnd", the markup
  // as given and the top-level nodes it made.
  std::wstring where;
  std::wstring markup;
  std::vector<const Node*> inserted;
};

class ChangeListener {
 public:
  virtual ~ChangeListener() = default;
  virtual void OnDocumentChanged(const Document& document, const Change& change) = 0;
};

}  // namespace html
