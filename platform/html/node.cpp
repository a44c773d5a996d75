/*
 * Builds, changes and reads the node tree of a document. A parent owns its children through
 * unique_ptr, and each child keeps a back pointer and its index in the parent, which makes sibling
 * steps cheap. Structural changes run in a fixed order: BeforeChange or Detach first, then the
 * links, then Notify with a Change record describing what happened. Markup positions are cached in
 * the nodes and read after asking the document for a current index. Text is stored narrow until a
 * character needs more than a byte, and inline style is parsed from and written back to the style
 * attribute on each call.
 */
#include "platform/html/node.h"

#include <algorithm>
#include <cwctype>

#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/node_pool.h"
#include "platform/html/parser.h"
#include "platform/html/serializer.h"
#include "platform/html/text_index.h"
#include "platform/html/txt_range.h"
#include "platform/win/utf8.h"

namespace html {

// Case is folded but nothing is trimmed: "BeforeEnd" is accepted, while " beforeend" gives
// nullopt.
std::optional<Adjacency> ParseAdjacency(std::wstring_view where) {
  const std::wstring w = AsciiLower(where);
  if (w == L"beforebegin") return Adjacency::BeforeBegin;
  if (w == L"afterbegin") return Adjacency::AfterBegin;
  if (w == L"beforeend") return Adjacency::BeforeEnd;
  if (w == L"afterend") return Adjacency::AfterEnd;
  return std::nullopt;
}

// The comparison is exact, so the name must come in lower case: "IMG" gives false.
bool IsReplacedTag(std::wstring_view t) {
  return t == L"img" || t == L"input" || t == L"object" || t == L"embed" || t == L"iframe" || t == L"frame" ||
         t == L"video" || t == L"audio" || t == L"canvas" || t == L"svg" || t == L"textarea" || t == L"select" ||
         t == L"applet";
}

// Written out because a unique_ptr member cannot be copied; the wide string is cloned so that the
// two texts never share storage.
NodeText::NodeText(const NodeText& other)
    : narrow_(other.narrow_), wide_(other.wide_ ? std::make_unique<std::wstring>(*other.wide_) : nullptr) {}

NodeText& NodeText::operator=(const NodeText& other) {
  // The copy is a temporary, so this picks the move assignment and does not call itself. If
  // copying throws, the old text is still intact.
  if (this != &other) *this = NodeText(other);
  return *this;
}

const std::wstring& NodeText::WideText() const {
  static const std::wstring none;
  return wide_ ? *wide_ : none;
}

// Each narrow byte is the code point itself, not UTF-8. The step through unsigned char keeps byte
// E9 at U+00E9 where char is signed; it would turn negative otherwise.
std::wstring NodeText::ToWide() const {
  if (wide_) return *wide_;
  std::wstring out(narrow_.size(), L'\0');
  for (std::size_t i = 0; i < narrow_.size(); ++i)
    out[i] = static_cast<wchar_t>(static_cast<unsigned char>(narrow_[i]));
  return out;
}

// One way: once wide, a text stays wide even if later pieces would fit in bytes.
void NodeText::MakeWide() {
  if (wide_) return;
  // ToWide must read narrow_ before it is emptied. The swap then gives its memory back, which
  // clear() need not do.
  wide_ = std::make_unique<std::wstring>(ToWide());
  std::string().swap(narrow_);
}

void NodeText::Append(std::wstring_view text) {
  if (!wide_) {
    // Where wchar_t is signed, a negative value would pass the upper bound alone, hence the test
    // against zero.
    const bool fits = std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0 && c < 0x100; });
    if (fits) {
      const std::size_t at = narrow_.size();
      narrow_.resize(at + text.size());
      for (std::size_t i = 0; i < text.size(); ++i) narrow_[at + i] = static_cast<char>(text[i]);
      return;
    }
    MakeWide();
  }
  *wide_ += text;
}

// Two narrow texts are joined byte for byte. When just this side is wide, the other is widened
// first, since its bytes are code points and not wide characters.
void NodeText::Append(const NodeText& text) {
  if (text.wide_)
    Append(std::wstring_view(*text.wide_));
  else if (wide_)
    Append(std::wstring_view(text.ToWide()));
  else
    narrow_ += text.narrow_;
}

// Nothing is carried over between calls, so a multi-byte character has to arrive whole in one
// call. For the bytes 61 C3 A9 the first run copies "a", the second decodes to U+00E9, and the
// text stays narrow. A character from U+0100 up makes it wide, and the next ASCII run takes the
// wide branch.
void NodeText::AppendUtf8(std::string_view bytes) {
  // The parser hands text over in small pieces, and a page of millions of characters is
  // mostly ASCII: such stretches are copied as they stand.
  while (!bytes.empty()) {
    std::size_t ascii = 0;
    while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
    if (wide_) {
      const std::size_t at = wide_->size();
      wide_->resize(at + ascii);
      for (std::size_t i = 0; i < ascii; ++i) (*wide_)[at + i] = static_cast<wchar_t>(bytes[i]);
    } else {
      narrow_.append(bytes.data(), ascii);
    }
    bytes.remove_prefix(ascii);
    if (bytes.empty()) return;
    // The rest up to the next ASCII byte, decoded as a whole.
    std::size_t other = 0;
    while (other < bytes.size() && static_cast<unsigned char>(bytes[other]) >= 0x80) ++other;
    // Lead and continuation bytes are all 0x80 or above, so a run that ends at an ASCII byte
    // cannot cut a valid character in two.
    Append(std::wstring_view(win::WideFromUtf8(bytes.substr(0, other))));
    bytes.remove_prefix(other);
  }
}

// Node has a virtual destructor, so deleting through a base pointer still passes the size of the
// actual class to operator delete, the same size AllocateNode was asked for.
void* Node::operator new(std::size_t size) { return AllocateNode(size); }

void Node::operator delete(void* node, std::size_t size) noexcept { FreeNode(node, size); }

Node::Node(Document& document, NodeType type) : document_(&document), type_(type), uid_(document.NextUid()) {}

CharacterNode::CharacterNode(Document& document, NodeType type, NodeText data)
    : Node(document, type), data_(std::move(data)) {}

// Returns a reference, so narrow text needs a wide copy that lives in the node. The copy is kept
// for later calls and goes stale when the data changes; code that changes the data must call
// DropWideData, which also ends the life of references handed out here.
const std::wstring& Node::nodeValue() const {
  static const std::wstring none;
  if (!HasData()) return none;
  const auto& self = static_cast<const CharacterNode&>(*this);
  if (self.data_.IsWide()) return self.data_.WideText();
  if (!self.wideData_) self.wideData_ = std::make_unique<std::wstring>(self.data_.ToWide());
  return *self.wideData_;
}

void Node::DropWideData() {
  if (HasData()) static_cast<CharacterNode&>(*this).wideData_.reset();
}

TextNode::TextNode(Document& document, std::wstring data) : CharacterNode(document, NodeType::Text, NodeText(data)) {}
TextNode::TextNode(Document& document, NodeText data) : CharacterNode(document, NodeType::Text, std::move(data)) {}

CommentNode::CommentNode(Document& document, std::wstring data)
    : CharacterNode(document, NodeType::Comment, NodeText(data)) {}
CommentNode::CommentNode(Document& document, NodeText data)
    : CharacterNode(document, NodeType::Comment, std::move(data)) {}

DocumentNode::DocumentNode(Document& document) : Node(document, NodeType::Document) {}

std::wstring Node::nodeName() const {
  switch (type_) {
    case NodeType::Element: return AsElement()->tagName();
    case NodeType::Text: return L"#text";
    case NodeType::Comment: return L"#comment";
    case NodeType::Document: return L"#document";
  }
  return L"";
}

// Null for a top-level node too: its parentNode is the DocumentNode, which is no element.
Element* Node::parentElement() const { return parent_ ? parent_->AsElement() : nullptr; }

Node* Node::firstChild() const { return children_.empty() ? nullptr : children_.front().get(); }
Node* Node::lastChild() const { return children_.empty() ? nullptr : children_.back().get(); }

// Relies on indexInParent_ matching the slot in the parent's vector, so whatever inserts or
// removes children must renumber those behind.
Node* Node::nextSibling() const {
  if (!parent_ || indexInParent_ + 1 >= parent_->children_.size()) return nullptr;
  return parent_->children_[indexInParent_ + 1].get();
}

Node* Node::previousSibling() const {
  if (!parent_ || indexInParent_ == 0) return nullptr;
  return parent_->children_[indexInParent_ - 1].get();
}

// The climb from a detached subtree ends at that subtree's own top node, which is not the
// document's root.
bool Node::IsConnected() const {
  const Node* n = this;
  while (n->parent_) n = n->parent_;
  return n == document_->root_.get();
}

long Node::MarkupStart() const {
  // Refreshes the cached extent first; pos_ may date from before the last change of the tree.
  document_->Index();
  return pos_;
}

long Node::MarkupSize() const {
  document_->Index();
  return size_;
}

Element::Element(Document& document, std::wstring localName)
    : Node(document, NodeType::Element), localName_(&document.InternName(std::move(localName))) {}

std::wstring Element::tagName() const { return AsciiUpper(*localName_); }

// Only the stored name is folded, so an argument with capitals never matches.
bool Element::HasTag(std::wstring_view lowerName) const { return AsciiLower(*localName_) == lowerName; }

// A missing attribute gives nullopt, one that is present but empty gives an empty string.
std::optional<std::wstring> Element::getAttribute(std::wstring_view name) const {
  for (const auto& [key, value] : attributes_)
    if (AsciiEqualNoCase(key, name)) return value;
  return std::nullopt;
}

// An existing attribute keeps its place and spelling and gets the new value; a new one goes to the
// end with its name in lower case.
void Element::setAttribute(std::wstring_view name, std::wstring_view value) {
  ownerDocument().BeforeChange();
  bool found = false;
  for (auto& [key, current] : attributes_) {
    if (AsciiEqualNoCase(key, name)) {
      current = value;
      found = true;
      break;
    }
  }
  if (!found) attributes_.emplace_back(AsciiLower(name), std::wstring(value));
  ownerDocument().AttributeChanged(*this, name, value);
}

bool Element::removeAttribute(std::wstring_view name) {
  ownerDocument().BeforeChange();
  auto it = std::find_if(attributes_.begin(), attributes_.end(),
                         [&](const auto& a) { return AsciiEqualNoCase(a.first, name); });
  if (it == attributes_.end()) return false;
  attributes_.erase(it);
  // The nullopt in place of a value tells the document that the attribute is gone, as opposed to
  // set to empty.
  ownerDocument().AttributeChanged(*this, name, std::nullopt);
  return true;
}

// Reads digits up to the first other character: "120px" goes 1, 12, 120 and stops at the p. A
// missing attribute, or one that starts with a letter or a minus sign, gives 0.
static long LeadingNumber(const std::optional<std::wstring>& text) {
  if (!text) return 0;
  long value = 0;
  for (wchar_t c : *text) {
    if (c == L' ' && value == 0) continue;
    if (c < L'0' || c > L'9') break;
    value = value * 10 + (c - L'0');
    if (value > 1000000000L) break;
  }
  return value;
}

long Element::width() const { return LeadingNumber(getAttribute(L"width")); }
long Element::height() const { return LeadingNumber(getAttribute(L"height")); }

void Element::setTabIndex(long index) { setAttribute(L"tabindex", std::to_wstring(index)); }

// Changes nothing in the tree; the request travels to the listeners as a Change.
void Element::focus() {
  Change change;
  change.kind = ChangeKind::FocusRequested;
  change.node = this;
  ownerDocument().Notify(change);
}

std::wstring Element::innerText() const {
  // A detached element has no place in the document for a range to cover, so its text is collected
  // from the subtree directly.
  if (!IsConnected()) return CollapsedText(*this);
  TxtRange range(ownerDocument().shared_from_this());
  range.moveToElementText(this);
  std::wstring text = range.text();
  // Elements that are not rendered (the title, say) still give their text.
  return text.empty() ? CollapsedText(*this) : text;
}

std::wstring Element::innerHTML() const {
  std::wstring out;
  for (const auto& child : childNodes()) SerializeNode(*child, out, false);
  return out;
}

std::wstring Element::outerHTML() const {
  std::wstring out;
  SerializeNode(*this, out, false);
  return out;
}

// The name against a tag already in lower case, letters A-Z folded, without a copy: a
// walk of a large page meets hundreds of thousands of elements.
static bool SameTag(std::wstring_view name, std::wstring_view lowerTag) {
  // Equal lengths also keep lowerTag[i] in bounds below.
  if (name.size() != lowerTag.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const wchar_t c = name[i] >= L'A' && name[i] <= L'Z' ? static_cast<wchar_t>(name[i] - L'A' + L'a') : name[i];
    if (c != lowerTag[i]) return false;
  }
  return true;
}

// Adds an element before its descendants, which gives document order. The starting node itself is
// not tested.
static void CollectByTag(const Node& node, std::wstring_view lowerTag, std::vector<Element*>& out) {
  for (const auto& child : node.childNodes()) {
    if (Element* e = child->AsElement()) {
      if (lowerTag == L"*" || SameTag(e->localName(), lowerTag)) out.push_back(e);
      CollectByTag(*e, lowerTag, out);
    }
  }
}

std::vector<Element*> Element::getElementsByTagName(std::wstring_view tag) const {
  std::vector<Element*> out;
  // The lowered tag is a temporary that lives until the whole call returns, so the view passed
  // down the recursion stays valid. The result is a snapshot that later tree changes do not
  // update.
  CollectByTag(*this, AsciiLower(tag), out);
  return out;
}

std::vector<Element*> Element::children() const {
  std::vector<Element*> out;
  for (const auto& child : childNodes())
    if (Element* e = child->AsElement()) out.push_back(e);
  return out;
}

// Turns the place into a parent and a node to insert before, where null means at the end. Every
// kInvalidArg return comes before parsing and insertion, so a refused call leaves the tree as it
// was.
Result Element::insertAdjacentHTML(std::wstring_view where, std::wstring_view markup) {
  const auto place = ParseAdjacency(where);
  if (!place) return kInvalidArg;
  Node* parent = this;
  Node* before = nullptr;
  switch (*place) {
    case Adjacency::BeforeBegin:
      parent = parent_;
      before = this;
      break;
    case Adjacency::AfterBegin: before = firstChild(); break;
    case Adjacency::BeforeEnd: break;
    case Adjacency::AfterEnd:
      parent = parent_;
      before = nextSibling();
      break;
  }
  // The parent of a top-level element is the DocumentNode, so inserting before or after the root
  // element is refused here.
  if (!parent || !parent->AsElement() || !IsConnected()) return kInvalidArg;
  Document& doc = ownerDocument();
  std::vector<std::unique_ptr<Node>> nodes = ParseFragment(doc, markup);
  Change change;
  change.kind = ChangeKind::MarkupInserted;
  change.node = this;
  change.where = std::wstring(where);
  change.markup = std::wstring(markup);
  for (auto& node : nodes) {
    Node* raw = node.get();
    // The anchor stays the same for all nodes, which keeps their order: A and B before X give A X,
    // then A B X. Each insertion sends its own NodeInserted; MarkupInserted follows once for the
    // whole.
    static_cast<Element*>(parent)->insertBefore(std::move(node), before);
    change.inserted.push_back(raw);
  }
  doc.Notify(change);
  return kOk;
}

// Moves a node by detaching and inserting it, so listeners see NodeRemoved and then NodeInserted.
// A node that had no parent element sends just the second.
Node* Element::appendChild(Node* child) {
  if (!child || child->document_ != document_ || child->type_ == NodeType::Document) return nullptr;
  // A node cannot go into its own subtree.
  for (const Node* n = this; n; n = n->parent_)
    if (n == child) return nullptr;
  Document& doc = ownerDocument();
  // Has to be read before Detach takes the child away from its parent.
  const Element* oldParent = child->parentElement();
  std::unique_ptr<Node> owned = doc.Detach(child);
  if (oldParent) {
    Change change;
    change.kind = ChangeKind::NodeRemoved;
    change.node = child;
    change.parent = oldParent;
    doc.Notify(change);
  }
  return insertBefore(std::move(owned), nullptr);
}

Node* Element::appendChild(std::unique_ptr<Node> child) { return insertBefore(std::move(child), nullptr); }

// Takes ownership even when it refuses: the child is then destroyed and null comes back. A
// `before` that is null or belongs to another parent means at the end.
Node* Element::insertBefore(std::unique_ptr<Node> child, Node* before) {
  if (!child || child->type_ == NodeType::Document || child->document_ != document_) return nullptr;
  std::size_t at = children_.size();
  if (before && before->parent_ == this) at = before->indexInParent_;
  ownerDocument().BeforeChange();
  Node* raw = child.get();
  raw->parent_ = this;
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(at), std::move(child));
  // Nodes from the insertion point on have shifted by one slot. Inserting at 1 among three
  // children renumbers slots 1 to 3 and leaves slot 0 alone.
  for (std::size_t i = at; i < children_.size(); ++i) children_[i]->indexInParent_ = i;
  Document& doc = ownerDocument();
  // Comes before Notify, so that listeners meet a finished tree and a document that knows its tree
  // has changed.
  doc.TreeChanged();
  Change change;
  change.kind = ChangeKind::NodeInserted;
  change.node = raw;
  change.parent = this;
  change.before = raw->nextSibling();
  doc.Notify(change);
  return raw;
}

Node* Element::removeChild(Node* child) {
  if (!child || child->parent_ != this) return nullptr;
  Document& doc = ownerDocument();
  // The document becomes the owner, which keeps the returned pointer valid. Dropping the result of
  // Detach would destroy the node before it is reported below.
  doc.detached_.push_back(doc.Detach(child));
  Change change;
  change.kind = ChangeKind::NodeRemoved;
  change.node = child;
  change.parent = this;
  doc.Notify(change);
  return child;
}

// Does nothing for a top-level or detached element, which has no parent element.
void Element::removeNode() {
  if (Element* parent = parentElement()) parent->removeChild(this);
}

long Element::OuterStart() const {
  ownerDocument().Index();
  return pos_;
}

// The position just behind the end tag: with pos_ 5 and size_ 7 this is 12, and the content runs
// from 6 to 11.
long Element::OuterEnd() const {
  ownerDocument().Index();
  return pos_ + size_;
}

// Style --------------------------------------------------------------------------

static std::vector<std::pair<std::wstring, std::wstring>> ParseDeclarations(std::wstring_view css) {
  std::vector<std::pair<std::wstring, std::wstring>> out;
  std::size_t i = 0;
  while (i < css.size()) {
    std::size_t semi = css.find(L';', i);
    if (semi == std::wstring_view::npos) semi = css.size();
    std::wstring_view decl = css.substr(i, semi - i);
    // The first colon divides, so a value may hold more of them: "filter: progid:X" gives the
    // value "progid:X".
    const std::size_t colon = decl.find(L':');
    if (colon != std::wstring_view::npos) {
      std::wstring key = AsciiLower(Trim(decl.substr(0, colon)));
      std::wstring value(Trim(decl.substr(colon + 1)));
      if (!key.empty()) out.emplace_back(std::move(key), std::move(value));
    }
    i = semi + 1;
  }
  return out;
}

std::wstring Style::getProperty(std::wstring_view name) const {
  const std::wstring key = AsciiLower(name);
  std::wstring value;
  // The attribute text is a temporary that is gone once the loop starts; this works because
  // ParseDeclarations returns copies. There is no early exit, so the last of several equal names
  // wins: "color: red; color: blue" gives blue.
  for (const auto& [k, v] : ParseDeclarations(element_.getAttribute(L"style").value_or(L"")))
    if (k == key) value = v;
  return value;
}

// Drops every declaration of the name and adds the new one at the end: setting color to blue in
// "color: red; zoom: 2" writes "zoom: 2; color: blue;".
void Style::setProperty(std::wstring_view name, std::wstring_view value) {
  const std::wstring key = AsciiLower(name);
  auto decls = ParseDeclarations(element_.getAttribute(L"style").value_or(L""));
  decls.erase(std::remove_if(decls.begin(), decls.end(), [&](const auto& d) { return d.first == key; }), decls.end());
  if (!value.empty()) decls.emplace_back(key, std::wstring(value));
  std::wstring css;
  for (const auto& [k, v] : decls) {
    if (!css.empty()) css += L" ";
    css += k + L": " + v + L";";
  }
  // When the last property goes, the attribute goes with it, so no empty style is left to
  // serialise.
  if (css.empty())
    element_.removeAttribute(L"style");
  else
    element_.setAttribute(L"style", css);
}

std::wstring Style::cssText() const { return element_.getAttribute(L"style").value_or(L""); }

}  // namespace html
