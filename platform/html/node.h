// Nodes of an HTML document: elements, text and comments.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/html/result.h"

namespace html {

class Document;
class Element;
struct LayoutRect;

enum class NodeType { Element = 1, Text = 3, Comment = 8, Document = 9 };

// The data of a text or comment node, one character (code point) per index. Kept one byte
// per character while every character is below U+0100, as nearly all text of European
// books is, and wide otherwise: a page of tens of millions of characters takes a quarter
// of the room.
class NodeText {
 public:
  NodeText() = default;
  explicit NodeText(std::wstring_view text) { Append(text); }
  NodeText(const NodeText& other);
  NodeText& operator=(const NodeText& other);
  NodeText(NodeText&&) noexcept = default;
  NodeText& operator=(NodeText&&) noexcept = default;

  std::size_t size() const { return wide_ ? wide_->size() : narrow_.size(); }
  bool empty() const { return size() == 0; }
  wchar_t operator[](std::size_t i) const {
    return wide_ ? (*wide_)[i] : static_cast<wchar_t>(static_cast<unsigned char>(narrow_[i]));
  }
  bool IsWide() const { return wide_ != nullptr; }
  // The text itself: the narrow form only while IsWide() is false, the wide one otherwise.
  std::string_view Narrow() const { return narrow_; }
  const std::wstring& WideText() const;
  std::wstring ToWide() const;

  void Append(std::wstring_view text);
  void Append(const NodeText& text);
  // Invalid sequences become U+FFFD, as win::WideFromUtf8 makes them.
  void AppendUtf8(std::string_view bytes);

 private:
  void MakeWide();

  std::string narrow_;
  // Made only for text that needs it: every node of a page carries a NodeText, and the
  // room of an empty wide string in each would be paid for by all of them.
  std::unique_ptr<std::wstring> wide_;
};

// Where insertAdjacentHTML puts its markup, relative to the element.
enum class Adjacency { BeforeBegin, AfterBegin, BeforeEnd, AfterEnd };
std::optional<Adjacency> ParseAdjacency(std::wstring_view where);

class Node {
 public:
  virtual ~Node() = default;
  // Nodes come from the node pool (see node_pool.h).
  static void* operator new(std::size_t size);
  static void operator delete(void* node, std::size_t size) noexcept;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  NodeType nodeType() const { return type_; }
  // "#text", "#comment" or the element's tag name.
  std::wstring nodeName() const;
  // Text and comment data; empty for elements.
  const std::wstring& nodeValue() const;
  // The same data without a wide copy.
  const NodeText& Data() const;

  Element* parentElement() const;
  Node* parentNode() const { return parent_; }
  Node* firstChild() const;
  Node* lastChild() const;
  Node* nextSibling() const;
  Node* previousSibling() const;
  const std::vector<std::unique_ptr<Node>>& childNodes() const { return children_; }

  Element* AsElement();
  const Element* AsElement() const;

  // The document this node was made by; it outlives every node it owns.
  Document& ownerDocument() const { return *document_; }
  // A number that names this node for as long as its document lives, also across
  // changes of the tree; the view uses it to find the node it mirrors.
  std::uint64_t uid() const { return uid_; }
  // True while the node hangs in its document's tree.
  bool IsConnected() const;
  // The first markup position the node takes and how many it takes (see document.h).
  long MarkupStart() const;
  long MarkupSize() const;

 protected:
  Node(Document& document, NodeType type);

 private:
  friend class Document;
  friend class Element;
  friend class TextIndex;
  friend class IndexBuilder;
  friend class TreeBuilder;
  friend class SaxBuilder;
  friend class XmlSaxBuilder;
  friend class XhtmlMover;

  Document* document_;
  // Side by side, they take the room of one pointer.
  NodeType type_;
  std::uint32_t indexInParent_ = 0;
  std::uint64_t uid_;
  Node* parent_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  // Markup extent, valid while the document's index is current.
  long pos_ = 0;
  long size_ = 0;

  bool HasData() const { return type_ == NodeType::Text || type_ == NodeType::Comment; }
  // The data of a text or comment node, to change; asked of no other node.
  NodeText& TextData();
  // Forgets the wide copy nodeValue() made, after the data changed (nothing for nodes
  // without data).
  void DropWideData();
};

// Text and comment nodes, the only ones that carry data: elements, which are as many on a
// page of a large book, do not pay its room.
class CharacterNode : public Node {
 protected:
  CharacterNode(Document& document, NodeType type, NodeText data);

 private:
  friend class Node;
  NodeText data_;
  // The wide form of narrow data, made when nodeValue() is first asked for.
  mutable std::unique_ptr<std::wstring> wideData_;
};

class TextNode : public CharacterNode {
 public:
  explicit TextNode(Document& document, std::wstring data);
  TextNode(Document& document, NodeText data);
};

class CommentNode : public CharacterNode {
 public:
  explicit CommentNode(Document& document, std::wstring data);
  CommentNode(Document& document, NodeText data);
};

// Holds the top-level nodes of a document; takes no markup positions itself.
class DocumentNode : public Node {
 public:
  explicit DocumentNode(Document& document);
};

// Inline style of one element, kept in its "style" attribute so that the tree stays the
// only state and a serialised document carries it.
class Style {
 public:
  explicit Style(Element& element) : element_(element) {}

  std::wstring getProperty(std::wstring_view name) const;
  // An empty value removes the property.
  void setProperty(std::wstring_view name, std::wstring_view value);
  std::wstring cssText() const;

  std::wstring background() const { return getProperty(L"background"); }
  void setBackground(std::wstring_view v) { setProperty(L"background", v); }
  std::wstring backgroundColor() const { return getProperty(L"background-color"); }
  void setBackgroundColor(std::wstring_view v) { setProperty(L"background-color", v); }
  std::wstring color() const { return getProperty(L"color"); }
  void setColor(std::wstring_view v) { setProperty(L"color", v); }
  std::wstring fontWeight() const { return getProperty(L"font-weight"); }
  void setFontWeight(std::wstring_view v) { setProperty(L"font-weight", v); }
  std::wstring fontStyle() const { return getProperty(L"font-style"); }
  void setFontStyle(std::wstring_view v) { setProperty(L"font-style", v); }
  std::wstring fontVariant() const { return getProperty(L"font-variant"); }
  void setFontVariant(std::wstring_view v) { setProperty(L"font-variant", v); }
  std::wstring textDecoration() const { return getProperty(L"text-decoration"); }
  void setTextDecoration(std::wstring_view v) { setProperty(L"text-decoration", v); }
  std::wstring letterSpacing() const { return getProperty(L"letter-spacing"); }
  void setLetterSpacing(std::wstring_view v) { setProperty(L"letter-spacing", v); }
  std::wstring border() const { return getProperty(L"border"); }
  void setBorder(std::wstring_view v) { setProperty(L"border", v); }
  std::wstring filter() const { return getProperty(L"filter"); }
  void setFilter(std::wstring_view v) { setProperty(L"filter", v); }
  std::wstring zoom() const { return getProperty(L"zoom"); }
  void setZoom(std::wstring_view v) { setProperty(L"zoom", v); }
  std::wstring display() const { return getProperty(L"display"); }
  void setDisplay(std::wstring_view v) { setProperty(L"display", v); }

 private:
  Element& element_;
};

class Element : public Node {
 public:
  Element(Document& document, std::wstring localName);

  // Upper case, as the browser reports HTML tag names ("P", "IMG").
  std::wstring tagName() const;
  // The name as parsed, lower case for HTML.
  const std::wstring& localName() const { return *localName_; }
  bool HasTag(std::wstring_view lowerName) const;

  std::wstring id() const { return getAttribute(L"id").value_or(L""); }
  void setId(std::wstring_view id) { setAttribute(L"id", id); }
  std::wstring className() const { return getAttribute(L"class").value_or(L""); }
  void setClassName(std::wstring_view name) { setAttribute(L"class", name); }
  std::wstring title() const { return getAttribute(L"title").value_or(L""); }
  std::wstring name() const { return getAttribute(L"name").value_or(L""); }

  // Attribute names compare without regard to ASCII case.
  std::optional<std::wstring> getAttribute(std::wstring_view name) const;
  void setAttribute(std::wstring_view name, std::wstring_view value);
  bool removeAttribute(std::wstring_view name);
  const std::vector<std::pair<std::wstring, std::wstring>>& attributes() const { return attributes_; }

  Style style() { return Style(*this); }

  // img, object and input properties.
  std::wstring alt() const { return getAttribute(L"alt").value_or(L""); }
  std::wstring value() const { return getAttribute(L"value").value_or(L""); }
  std::wstring data() const { return getAttribute(L"data").value_or(L""); }
  std::wstring src() const { return getAttribute(L"src").value_or(L""); }
  std::wstring href() const { return getAttribute(L"href").value_or(L""); }
  // The width and height attributes; the laid-out size comes from the view.
  long width() const;
  long height() const;
  void setTabIndex(long index);
  void setContentEditable(std::wstring_view value) { setAttribute(L"contenteditable", value); }
  // Asks the view to give the element the keyboard focus.
  void focus();

  // Text as rendered: block boundaries read as line breaks, white space collapsed.
  std::wstring innerText() const;
  std::wstring innerHTML() const;
  std::wstring outerHTML() const;

  std::vector<Element*> getElementsByTagName(std::wstring_view tag) const;
  // Child elements only, in order.
  std::vector<Element*> children() const;

  // Parses the markup and inserts it; kOk, or kInvalidArg for an unknown place or a
  // place outside the tree (before or after the root element).
  Result insertAdjacentHTML(std::wstring_view where, std::wstring_view markup);
  // Moves the node here (also out of its current place in this document).
  Node* appendChild(Node* child);
  Node* appendChild(std::unique_ptr<Node> child);
  Node* insertBefore(std::unique_ptr<Node> child, Node* before);
  // Takes the child out of the tree; it stays valid, detached, while the document lives.
  Node* removeChild(Node* child);
  // Takes this element out of the tree.
  void removeNode();

  // Markup positions of the start of the start tag and of the end of the end tag; only
  // meaningful while the element is in the tree.
  long OuterStart() const;
  long OuterEnd() const;
  // Markup positions just inside the start tag and just before the end tag.
  long ContentStart() const { return OuterStart() + 1; }
  long ContentEnd() const { return OuterEnd() - 1; }

 private:
  friend class Document;
  friend class IndexBuilder;
  friend class TreeBuilder;
  friend class SaxBuilder;
  friend class XmlSaxBuilder;
  friend class XhtmlMover;
  // Held by the document, once per name.
  const std::wstring* localName_;
  std::vector<std::pair<std::wstring, std::wstring>> attributes_;
};

// Inline: every walk of a tree asks these of each node.
inline const NodeText& Node::Data() const {
  static const NodeText none;
  return HasData() ? static_cast<const CharacterNode*>(this)->data_ : none;
}
inline NodeText& Node::TextData() { return static_cast<CharacterNode*>(this)->data_; }
inline Element* Node::AsElement() { return type_ == NodeType::Element ? static_cast<Element*>(this) : nullptr; }
inline const Element* Node::AsElement() const {
  return type_ == NodeType::Element ? static_cast<const Element*>(this) : nullptr;
}

// Tag names treated as one unit of content whose children are not rendered
// (pictures, embedded objects, form controls).
bool IsReplacedTag(std::wstring_view lowerName);

}  // namespace html
