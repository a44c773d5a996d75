/*
 * Reads and edits libxml2 nodes through handles that pair a tree with a raw node pointer. Reads go
 * straight to the libxml2 structures and convert UTF-8 to wide text on the way out; a request that
 * does not fit the node's type yields an empty value or an empty handle. Child nodes and
 * attributes taken out are put in the tree's orphan set instead of being freed, so handles to them
 * stay usable, and inserting them again takes them back out. A node that comes from another
 * document is copied. Detaching, adopting and declaring namespaces all raise the tree's revision.
 */
#include <libxml/entities.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>

#include "platform/xml/dom_internal.h"

namespace xml {
namespace {

// Bounds on expanding entity references while reading text, against documents whose
// internal entities nest into an enormous text.
constexpr int kMaxEntityDepth = 8;
constexpr size_t kMaxTextBytes = size_t{64} << 20;

// Appends text in document order. A reference and the entity declaration under it each use one
// level of depth, so from an element the limit of 8 lets references be followed at depths 0, 2, 4
// and 6; nested elements use none. The size limit is tested before each child, so the last piece
// added may carry the text past it.
void CollectText(xmlNodePtr parent, std::string& out, int depth) {
  for (xmlNodePtr child = parent->children; child && out.size() < kMaxTextBytes; child = child->next) {
    switch (child->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (child->content) out += reinterpret_cast<const char*>(child->content);
        break;
      case XML_ELEMENT_NODE: CollectText(child, out, depth); break;
      case XML_ENTITY_REF_NODE:
        if (depth < kMaxEntityDepth) CollectText(child, out, depth + 1);
        break;
      case XML_ENTITY_DECL:
        if (depth < kMaxEntityDepth) CollectText(child, out, depth + 1);
        break;
      default: break;
    }
  }
}

// Strips only the four XML whitespace characters, and only at the ends; text made of nothing else
// becomes empty.
std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Attributes and entity references have children in libxml2 too, but count as childless here,
// which keeps firstChild, lastChild and childNodes from handing out their inner nodes.
bool IsContainer(xmlNodePtr node) {
  return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE || node->type == XML_DOCUMENT_FRAG_NODE;
}

// Attributes, documents, fragments and document types are refused everywhere; character data and
// entity references are refused directly under the document.
bool CanBeChild(xmlNodePtr parent, xmlNodePtr child) {
  switch (child->type) {
    case XML_ELEMENT_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE: return true;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE: return parent->type != XML_DOCUMENT_NODE;
    default: return false;
  }
}

// Climbs from node to the top. insertBefore uses it to refuse putting a node inside its own
// subtree, which would close the parent links into a loop.
bool IsAncestorOrSelf(xmlNodePtr candidate, xmlNodePtr node) {
  for (xmlNodePtr n = node; n; n = n->parent) {
    if (n == candidate) return true;
  }
  return false;
}

// Points every namespace use in a moved subtree at a declaration in scope at its new
// place, declaring it on the subtree's top when nothing in scope fits.
void FixNamespaces(xmlDocPtr doc, xmlNodePtr top, xmlNodePtr node) {
  // Example: p:a moves to a place where p is undeclared. The search finds nothing, so p is
  // declared on top; a descendant using p then finds that declaration, sees the same URI and is
  // pointed at it. If top already declares p with another URI, xmlReconciliateNs sorts out the
  // clash.
  auto fix = [&](xmlNodePtr owner, xmlNsPtr& ns) {
    if (!ns) return;
    xmlNsPtr found = xmlSearchNs(doc, owner, ns->prefix);
    if (found == ns) return;
    if (found && xmlStrEqual(found->href, ns->href)) {
      ns = found;
      return;
    }
    for (xmlNsPtr own = top->nsDef; own; own = own->next) {
      if (xmlStrEqual(own->prefix, ns->prefix)) {
        if (xmlStrEqual(own->href, ns->href))
          ns = own;
        else
          xmlReconciliateNs(doc, top);
        return;
      }
    }
    ns = xmlNewNs(top, ns->href, ns->prefix);
  };
  // Only elements carry namespace uses, on themselves and on their attributes, so other node types
  // end the recursion.
  if (node->type != XML_ELEMENT_NODE) return;
  fix(node, node->ns);
  for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) fix(node, attribute->ns);
  for (xmlNodePtr child = node->children; child; child = child->next) FixNamespaces(doc, top, child);
}

Node Wrap(const Node& like, xmlNodePtr node) { return node ? Node(like.tree(), node) : Node(); }

// Once unlinked, the node is no longer reachable from the document, so the orphan set is what
// keeps track of it. Its own subtree stays attached to it.
void Detach(Tree& tree, xmlNodePtr node) {
  xmlUnlinkNode(node);
  tree.Orphan(node);
}

// Whether the attribute's name as written ("prefix:local" or "local") is the name;
// compared in place, since every attribute read passes here.
bool WrittenAs(xmlAttrPtr attribute, const std::string& name) {
  if (!attribute->name) return name.empty();
  const char* local = reinterpret_cast<const char*>(attribute->name);
  if (!attribute->ns || !attribute->ns->prefix) return name == local;
  const char* prefix = reinterpret_cast<const char*>(attribute->ns->prefix);
  const size_t length = std::strlen(prefix);
  // For "xlink:href" the prefix has length 5, so the colon is expected at index 5 and the local
  // name from index 6. Testing the size first keeps name[length] in range.
  return name.size() > length && name.compare(0, length, prefix) == 0 && name[length] == ':' &&
         name.compare(length + 1, std::string::npos, local) == 0;
}

// The same for a name asked in wide text, compared in place: attribute names are ASCII
// nearly always, and converting each name asked for showed in every book walk.
bool WrittenAs(xmlAttrPtr attribute, std::wstring_view name) {
  // Stops at the terminator of the written name, so an asked name that is longer never reads
  // beyond it. A match only proves a common beginning: "id" matches the start of "idx", which is
  // why callers also check the length or the terminator. The unsigned casts keep bytes above 0x7F
  // from turning negative.
  auto same = [](const char* written, const wchar_t* asked, size_t length) {
    for (size_t i = 0; i < length; ++i)
      if (static_cast<unsigned char>(written[i]) != static_cast<unsigned>(asked[i]) || !written[i]) return false;
    return true;
  };
  if (!attribute->name) return name.empty();
  const char* local = reinterpret_cast<const char*>(attribute->name);
  // Unprefixed, the usual case: compared up to the first difference, without measuring.
  if (!attribute->ns || !attribute->ns->prefix) return same(local, name.data(), name.size()) && !local[name.size()];
  const size_t localLength = std::strlen(local);
  const char* prefix = reinterpret_cast<const char*>(attribute->ns->prefix);
  const size_t length = std::strlen(prefix);
  return name.size() == length + 1 + localLength && same(prefix, name.data(), length) && name[length] == L':' &&
         same(local, name.data() + length + 1, localLength);
}

// Names that the in-place comparison answers for: ASCII, and not a namespace declaration.
bool IsPlainAttributeName(std::wstring_view name) {
  // "xmlns" and "xmlns:p" are turned away because libxml2 keeps declarations apart from
  // attributes; "xmlnsfoo" is an ordinary name and passes.
  if (name.substr(0, 5) == L"xmlns" && (name.size() == 5 || name[5] == L':')) return false;
  return std::all_of(name.begin(), name.end(), [](wchar_t c) { return c > 0 && c < 0x80; });
}

// Accepts a null or non-element node and returns null for it, so callers pass their node
// unchecked.
xmlAttrPtr FindAttribute(xmlNodePtr element, std::wstring_view name) {
  if (!element || element->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
    if (WrittenAs(attribute, name)) return attribute;
  }
  return nullptr;
}

xmlAttrPtr FindAttribute(xmlNodePtr element, const std::string& name) {
  if (!element || element->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
    if (WrittenAs(attribute, name)) return attribute;
  }
  return nullptr;
}

// Namespace declarations read as attributes named "xmlns" and "xmlns:prefix".
xmlNsPtr FindDeclaration(xmlNodePtr element, const std::string& name) {
  // Looks at the declarations written on this element alone, not at those inherited from its
  // ancestors.
  if (!element || element->type != XML_ELEMENT_NODE) return nullptr;
  if (name != "xmlns" && name.compare(0, 6, "xmlns:") != 0) return nullptr;
  // "xmlns:p" leaves "p"; plain "xmlns" leaves an empty prefix, which matches the default
  // declaration, stored by libxml2 with a null prefix.
  std::string prefix = name.size() > 6 ? name.substr(6) : std::string();
  for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
    if (prefix.empty() ? ns->prefix == nullptr : (ns->prefix && prefix == reinterpret_cast<const char*>(ns->prefix)))
      return ns;
  }
  return nullptr;
}

// Visits descendants depth first, so the result is in document order, and leaves out the parent
// itself. Names are compared as written: "a:item" does not match "b:item" even when both prefixes
// stand for one URI.
void CollectElements(xmlNodePtr parent, const std::string& name, std::vector<xmlNodePtr>& out) {
  for (xmlNodePtr child = parent->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (name == "*" || QualifiedName(child) == name) out.push_back(child);
    CollectElements(child, name, out);
  }
}

}  // namespace

NodeType Node::nodeType() const {
  if (!node_) return NODE_INVALID;
  switch (node_->type) {
    case XML_ELEMENT_NODE: return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE: return NODE_ATTRIBUTE;
    case XML_TEXT_NODE: return NODE_TEXT;
    case XML_CDATA_SECTION_NODE: return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE: return NODE_ENTITY_REFERENCE;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL: return NODE_ENTITY;
    case XML_PI_NODE: return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE: return NODE_COMMENT;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return NODE_DOCUMENT;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE: return NODE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAG_NODE: return NODE_DOCUMENT_FRAGMENT;
    case XML_NOTATION_NODE: return NODE_NOTATION;
    default: return NODE_INVALID;
  }
}

std::wstring Node::nodeName() const {
  if (!node_) return {};
  switch (nodeType()) {
    case NODE_TEXT: return L"#text";
    case NODE_CDATA_SECTION: return L"#cdata-section";
    case NODE_COMMENT: return L"#comment";
    case NODE_DOCUMENT: return L"#document";
    case NODE_DOCUMENT_FRAGMENT: return L"#document-fragment";
    default: return Wide(X(QualifiedName(node_)));
  }
}

// Splits the written name instead of reading the namespace, so a name whose prefix is not declared
// still divides at its first colon.
std::wstring Node::baseName() const {
  if (!node_) return {};
  NodeType type = nodeType();
  if (type != NODE_ELEMENT && type != NODE_ATTRIBUTE && type != NODE_PROCESSING_INSTRUCTION) return {};
  std::string name = QualifiedName(node_);
  size_t colon = name.find(':');
  return Wide(X(colon == std::string::npos ? name : name.substr(colon + 1)));
}

std::wstring Node::prefix() const {
  if (!node_) return {};
  std::string name = QualifiedName(node_);
  size_t colon = name.find(':');
  return (nodeType() == NODE_ELEMENT || nodeType() == NODE_ATTRIBUTE) && colon != std::string::npos
             ? Wide(X(name.substr(0, colon)))
             : std::wstring();
}

// An attribute stored with an undeclared prefix has no namespace object, so this is empty although
// prefix() is not.
std::wstring Node::namespaceURI() const {
  if (!node_ || (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE)) return {};
  return node_->ns ? Wide(node_->ns->href) : std::wstring();
}

std::wstring Node::nodeValue() const {
  if (!node_) return {};
  switch (node_->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return Wide(node_->content);
    case XML_ATTRIBUTE_NODE: {
      // Nearly every attribute holds one text node: read in place rather than copied.
      const xmlNodePtr only = node_->children;
      if (only && !only->next && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE))
        return Wide(only->content);
      // Reached when the attribute is empty or its value is split over several nodes, such as text
      // around an entity reference. The library joins them in a new string that must be released
      // here.
      xmlChar* value = xmlNodeGetContent(node_);
      std::wstring out = Wide(value);
      xmlFree(value);
      return out;
    }
    default: return {};
  }
}

// Elements and documents have no value of their own; without this test setText would replace an
// element's children.
void Node::setNodeValue(const std::wstring& value) {
  if (!node_ || node_->type == XML_ELEMENT_NODE || node_->type == XML_DOCUMENT_NODE) return;
  setText(value);
}

std::wstring Node::text() const {
  if (!node_) return {};
  std::string out;
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_ENTITY_REF_NODE: CollectText(node_, out, 0); break;
    case XML_ATTRIBUTE_NODE: return nodeValue();
    default:
      if (node_->content) out = reinterpret_cast<const char*>(node_->content);
      break;
  }
  // Attribute values have returned above and are never trimmed. For the rest only the ends change:
  // "  a  b " becomes "a  b". The option is read at each call, so changing it affects nodes that
  // already exist.
  if (!tree_->options->preserveWhiteSpace) out = Trimmed(out);
  return Wide(X(out));
}

void Node::setText(const std::wstring& value) {
  if (!node_) return;
  std::string bytes = Narrow(value);
  switch (node_->type) {
    // Old children are detached one at a time, not freed, because callers may still hold handles
    // to them.
    case XML_ELEMENT_NODE: {
      while (node_->children) Detach(*tree_, node_->children);
      // An empty value leaves the element without children. Otherwise the new text is the sole
      // child, so xmlAddChild finds no neighbouring text to merge it with.
      if (!bytes.empty()) {
        xmlNodePtr text = xmlNewDocText(node_->doc, X(bytes));
        if (text) xmlAddChild(node_, text);
      }
      break;
    }
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: {
      // Attribute content is replaced as a whole; escape it so that '&' stays text.
      if (node_->type == XML_ATTRIBUTE_NODE) {
        xmlChar* escaped = xmlEncodeSpecialChars(node_->doc, X(bytes));
        xmlNodeSetContent(node_, escaped);
        xmlFree(escaped);
      } else {
        // For these types the library stores the string as given, so escaping would leave literal
        // "&amp;" in the content.
        xmlNodeSetContent(node_, X(bytes));
      }
      break;
    }
    default: break;
  }
}

std::wstring Node::xml() const {
  if (!node_) return {};
  return Wide(X(SerializeNode(node_)));
}

// libxml2 does link an attribute to its element, but the DOM gives attributes no parent; the
// sibling methods refuse them likewise, since those links lead to other attributes.
Node Node::parentNode() const {
  if (!node_ || node_->type == XML_ATTRIBUTE_NODE) return {};
  return Wrap(*this, node_->parent);
}

Node Node::firstChild() const {
  if (!node_ || !IsContainer(node_)) return {};
  return Wrap(*this, node_->children);
}

Node Node::lastChild() const {
  if (!node_ || !IsContainer(node_)) return {};
  return Wrap(*this, node_->last);
}

Node Node::nextSibling() const {
  if (!node_ || node_->type == XML_ATTRIBUTE_NODE) return {};
  return Wrap(*this, node_->next);
}

Node Node::previousSibling() const {
  if (!node_ || node_->type == XML_ATTRIBUTE_NODE) return {};
  return Wrap(*this, node_->prev);
}

// The list is a snapshot: nodes inserted or removed later do not change it, so a caller may edit
// the children while going through it.
NodeList Node::childNodes() const {
  std::vector<Node> nodes;
  if (node_ && IsContainer(node_)) {
    for (xmlNodePtr child = node_->children; child; child = child->next) nodes.emplace_back(tree_, child);
  }
  return NodeList(std::move(nodes));
}

bool Node::hasChildNodes() const { return node_ && IsContainer(node_) && node_->children; }

NamedNodeMap Node::attributes() const {
  return node_ && node_->type == XML_ELEMENT_NODE ? NamedNodeMap(*this) : NamedNodeMap();
}

DOMDocument Node::ownerDocument() const {
  if (!node_) return DOMDocument();
  // The document state is held weakly, so it may be gone, or it may have loaded another tree
  // since. It is returned only if it still shows this node's tree; the lock covers that
  // comparison.
  auto state = tree_->owner.lock();
  if (state) {
    std::lock_guard lock(state->mutex);
    if (state->tree == tree_) return DOMDocument(state);
  }
  // The new state shares the tree and its options instead of copying them, so nodes and document
  // keep seeing the same properties. It is recorded as owner only when the earlier state no longer
  // exists.
  auto fresh = std::make_shared<DocumentState>();
  fresh->options = tree_->options;
  fresh->tree = tree_;
  if (!state) tree_->owner = fresh;
  return DOMDocument(fresh);
}

Node Node::appendChild(const Node& child) { return insertBefore(child, Node()); }

// Refusals come back as an empty node, and the checks made before the unlinking leave both trees
// as they were. An empty reference means append.
Node Node::insertBefore(const Node& child, const Node& reference) {
  if (!node_ || !child || !IsContainer(node_)) return {};
  xmlNodePtr parent = node_;
  xmlNodePtr ref = reference.node_;
  xmlNodePtr moving = child.node_;
  if (ref && ref->parent != parent) return {};
  if (!CanBeChild(parent, moving)) return {};
  // Inserting a node before itself is a successful no-op; going on would unlink the very node that
  // marks the place.
  if (moving == ref) return child;
  // A document holds one root element. Moving the present root among the document's other children
  // is still allowed.
  if (parent->type == XML_DOCUMENT_NODE && moving->type == XML_ELEMENT_NODE) {
    xmlNodePtr root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
    if (root && root != moving) return {};
  }
  // Within one document the node itself moves. Unlinking comes before ref->prev is read below, so
  // that a node already standing just before the reference does not end up linked to itself. Adopt
  // does nothing to the set when the node was not an orphan.
  if (moving->doc == parent->doc) {
    if (IsAncestorOrSelf(moving, parent)) return {};
    if (moving->parent) xmlUnlinkNode(moving);
    tree_->Adopt(moving);
  } else {
    // Across documents a deep copy goes in and the original is detached from its old parent. The
    // handle passed in keeps pointing at the original, so callers must go on with the returned
    // one.
    xmlNodePtr copy = xmlDocCopyNode(moving, parent->doc, 1);
    if (!copy) return {};
    if (moving->parent) Detach(*child.tree_, moving);
    moving = copy;
  }
  // Linked by hand: the library's own insertion merges adjacent text nodes and frees
  // the one inserted, which would leave callers' handles dangling.
  moving->parent = parent;
  // With children A and B, putting M before B sets M's neighbours to A and B, then A's next and
  // B's prev to M. Before A there is no previous node, so the parent's first-child pointer changes
  // instead.
  if (ref) {
    moving->next = ref;
    moving->prev = ref->prev;
    if (ref->prev)
      ref->prev->next = moving;
    else
      parent->children = moving;
    ref->prev = moving;
  } else {
    moving->next = nullptr;
    moving->prev = parent->last;
    if (parent->last)
      parent->last->next = moving;
    else
      parent->children = moving;
    parent->last = moving;
  }
  // Must follow the linking, because the search for a namespace climbs the parent pointers from
  // the new place.
  FixNamespaces(parent->doc, moving, moving);
  // Needed for the copied node, which did not pass through Adopt.
  ++tree_->revision;
  return Node(tree_, moving);
}

// An attribute's parent pointer also names its element, so it needs its own test; removeAttribute
// handles those. The returned node can be inserted again.
Node Node::removeChild(const Node& child) {
  if (!node_ || !child || child.node_->parent != node_ || child.node_->type == XML_ATTRIBUTE_NODE) return {};
  Detach(*tree_, child.node_);
  return child;
}

Node Node::replaceChild(const Node& newChild, const Node& oldChild) {
  if (!node_ || !oldChild || oldChild.node_->parent != node_) return {};
  if (newChild == oldChild) return oldChild;
  // The new node goes in first, so when it is refused the old one is still in place.
  if (!insertBefore(newChild, oldChild)) return {};
  return removeChild(oldChild);
}

Node Node::cloneNode(bool deep) const {
  if (!node_) return {};
  if (node_->type == XML_DOCUMENT_NODE) {
    xmlDocPtr copy = xmlCopyDoc(reinterpret_cast<xmlDocPtr>(node_), deep ? 1 : 0);
    if (!copy) return {};
    // The clone gets its own copy of the option values, so later changes to either document's
    // properties leave the other alone.
    auto state = std::make_shared<DocumentState>();
    *state->options = *tree_->options;
    state->tree = MakeTree(state, copy);
    return DOMDocument(state).node();
  }
  // Mode 2 copies an element with its attributes and namespaces but no children; mode 1 copies the
  // whole subtree. Attributes are a different structure and need their own copy call.
  xmlNodePtr copy = node_->type == XML_ATTRIBUTE_NODE
                        ? reinterpret_cast<xmlNodePtr>(xmlCopyProp(nullptr, reinterpret_cast<xmlAttrPtr>(node_)))
                        : xmlDocCopyNode(node_, node_->doc, deep ? 1 : 2);
  if (!copy) return {};
  // The copy has no parent yet, so it counts as an orphan until it is inserted.
  tree_->Orphan(copy);
  return Node(tree_, copy);
}

NodeList Node::getElementsByTagName(const std::wstring& name) const {
  std::vector<xmlNodePtr> found;
  if (node_ && IsContainer(node_)) CollectElements(node_, Narrow(name), found);
  std::vector<Node> nodes;
  nodes.reserve(found.size());
  for (xmlNodePtr n : found) nodes.emplace_back(tree_, n);
  return NodeList(std::move(nodes));
}

// A missing attribute and an empty one both give an empty string; hasAttribute tells them apart.
std::wstring Node::getAttribute(const std::wstring& name) const {
  if (IsPlainAttributeName(name))
    return Node(tree_, reinterpret_cast<xmlNodePtr>(FindAttribute(node_, name))).nodeValue();
  std::string key = Narrow(name);
  if (xmlNsPtr ns = FindDeclaration(node_, key)) return Wide(ns->href);
  return Node(tree_, reinterpret_cast<xmlNodePtr>(FindAttribute(node_, key))).nodeValue();
}

// The view points into the node's own name, so it must not outlive the node. Prefixed names return
// false because prefix and local name are stored separately and no single string holds both.
bool Node::nameInPlace(std::string_view& name) const {
  if (!node_ || (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE) || !node_->name ||
      (node_->ns && node_->ns->prefix))
    return false;
  name = reinterpret_cast<const char*>(node_->name);
  return true;
}

// True with an empty value also covers a missing attribute. False means the value cannot be read
// in place and the caller has to use getAttribute. The view points at the attribute's text and
// ends with the next change to it.
bool Node::attributeInPlace(std::wstring_view name, std::string_view& value) const {
  if (!IsPlainAttributeName(name)) return false;
  const xmlAttrPtr attribute = FindAttribute(node_, name);
  value = {};
  if (!attribute || !attribute->children) return true;
  const xmlNodePtr only = attribute->children;
  if (only->next || (only->type != XML_TEXT_NODE && only->type != XML_CDATA_SECTION_NODE)) return false;
  if (only->content) value = reinterpret_cast<const char*>(only->content);
  return true;
}

bool Node::hasAttribute(const std::wstring& name) const {
  if (IsPlainAttributeName(name)) return FindAttribute(node_, name) != nullptr;
  std::string key = Narrow(name);
  return FindAttribute(node_, key) || FindDeclaration(node_, key);
}

bool Node::setAttribute(const std::wstring& name, const std::wstring& value) {
  if (!node_ || node_->type != XML_ELEMENT_NODE || name.empty()) return false;
  std::string key = Narrow(name);
  std::string bytes = Narrow(value);
  if (key == "xmlns" || key.compare(0, 6, "xmlns:") == 0) {
    ++tree_->revision;
    // Changing the URI in place alters the namespace of every node that points at this
    // declaration. The string belongs to libxml2, hence its own free and duplicate functions.
    if (xmlNsPtr ns = FindDeclaration(node_, key)) {
      xmlFree(const_cast<xmlChar*>(ns->href));
      ns->href = xmlStrdup(X(bytes));
      return true;
    }
    return xmlNewNs(node_, X(bytes), key.size() > 6 ? X(key.substr(6)) : nullptr) != nullptr;
  }
  // Reusing the attribute keeps handles to it valid and its place in the order.
  if (xmlAttrPtr existing = FindAttribute(node_, key)) {
    Node(tree_, reinterpret_cast<xmlNodePtr>(existing)).setText(value);
    return true;
  }
  // With p in scope, "p:x" is stored as local name "x" in that namespace. Otherwise the whole
  // "p:x" becomes the name, which WrittenAs still matches. Both calls take the value as plain
  // text, so it is not escaped as in setText.
  size_t colon = key.find(':');
  if (colon != std::string::npos) {
    if (xmlNsPtr ns = xmlSearchNs(node_->doc, node_, X(key.substr(0, colon))))
      return xmlNewNsProp(node_, ns, X(key.substr(colon + 1)), X(bytes)) != nullptr;
  }
  return xmlNewProp(node_, X(key), X(bytes)) != nullptr;
}

// Searches real attributes only, so "xmlns:p" returns false and the declaration stays.
bool Node::removeAttribute(const std::wstring& name) {
  xmlAttrPtr attribute = FindAttribute(node_, Narrow(name));
  if (!attribute) return false;
  Detach(*tree_, reinterpret_cast<xmlNodePtr>(attribute));
  return true;
}

Node Node::getAttributeNode(const std::wstring& name) const {
  return Wrap(*this, reinterpret_cast<xmlNodePtr>(FindAttribute(node_, Narrow(name))));
}

Node NodeList::item(long index) const {
  if (index < 0 || index >= length()) return {};
  return nodes_[static_cast<size_t>(index)];
}

long NamedNodeMap::length() const {
  long count = 0;
  if (element_) {
    for (xmlAttrPtr a = element_.raw()->properties; a; a = a->next) ++count;
  }
  return count;
}

// Walks the list from its head on each call: index 2 takes two steps, and running off the end
// gives an empty node.
Node NamedNodeMap::item(long index) const {
  if (!element_ || index < 0) return {};
  xmlAttrPtr a = element_.raw()->properties;
  for (; a && index > 0; a = a->next) --index;
  return a ? Node(element_.tree(), reinterpret_cast<xmlNodePtr>(a)) : Node();
}

Node NamedNodeMap::getNamedItem(const std::wstring& name) const { return element_.getAttributeNode(name); }

Node NamedNodeMap::setNamedItem(const Node& attribute) {
  if (!element_ || !attribute || attribute.nodeType() != NODE_ATTRIBUTE) return {};
  xmlNodePtr element = element_.raw();
  auto* attr = reinterpret_cast<xmlAttrPtr>(attribute.raw());
  // Already on this element: there is nothing to do, and going on would remove it by its own name.
  if (attr->parent == element) return attribute;
  if (attr->doc != element->doc || attr->parent) {
    // Another document's attribute, or one in use on another element: take a copy.
    attr = xmlCopyProp(nullptr, attr);
    if (!attr) return {};
    // The copy is not on an element yet, so its document is set to the receiving element's by
    // hand.
    xmlSetTreeDoc(reinterpret_cast<xmlNodePtr>(attr), element->doc);
  } else {
    element_.tree()->Adopt(reinterpret_cast<xmlNodePtr>(attr));
  }
  // Names stay unique on the element: a namesake is detached before the new attribute is linked,
  // since afterwards a search by name could meet either.
  Node(element_).removeAttribute(Wide(X(QualifiedName(reinterpret_cast<xmlNodePtr>(attr)))));
  attr->parent = element;
  attr->next = nullptr;
  attr->prev = nullptr;
  if (!element->properties) {
    element->properties = attr;
  } else {
    // Appended at the end, so the order of the existing attributes does not change.
    xmlAttrPtr last = element->properties;
    while (last->next) last = last->next;
    last->next = attr;
    attr->prev = last;
  }
  return Node(element_.tree(), reinterpret_cast<xmlNodePtr>(attr));
}

Node NamedNodeMap::removeNamedItem(const std::wstring& name) {
  // Looked up before the removal so that the detached attribute can be returned; an unknown name
  // gives an empty node.
  Node attribute = getNamedItem(name);
  if (attribute) Node(element_).removeAttribute(name);
  return attribute;
}

}  // namespace xml
