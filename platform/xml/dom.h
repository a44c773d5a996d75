#pragma once
// The XML document object model the system loads books, settings and texts with.
//
// Handles, not objects: a Node and a DOMDocument are cheap to copy, and every node
// handle keeps the tree it belongs to alive, so a node stays valid after the document
// it came from has been released or reloaded. Removed nodes stay owned by their tree.
//
// Loading never reads external entities or DTDs and never touches the network.
// Whitespace-only text is dropped unless preserveWhiteSpace is set (or xml:space says
// so). The XML declaration is kept as a processing instruction named "xml".
//
// Queries run in one of two modes, chosen with setProperty("SelectionLanguage", ...):
//  - "XPath": XPath 1.0, prefixes bound with setProperty("SelectionNamespaces",
//    "xmlns:a='uri' xmlns:b='uri2'");
//  - "XSLPattern" (the default): names in the expression match names as they are
//    written in the file, so "dc:Title" finds <dc:Title> whatever "dc" is bound to and
//    "body" finds an element in a default namespace. Prefixes bound through
//    SelectionNamespaces still match by namespace.
// Outside values belong in variables ($name, see Variables) or in XPathLiteral, never
// pasted into an expression.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;

namespace xml {

class MemoryStream;
class DOMDocument;
class NodeList;
class NamedNodeMap;
struct Tree;
struct DocumentState;

enum NodeType {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12,
};

// Variables of a query, each bound as an XPath string.
using Variables = std::map<std::wstring, std::wstring>;

// An XPath string literal holding the text exactly (concat() when it has both quotes).
std::wstring XPathLiteral(const std::wstring& text);

class Node {
 public:
  Node() = default;

  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(const Node& other) const { return node_ == other.node_; }
  bool operator!=(const Node& other) const { return node_ != other.node_; }

  NodeType nodeType() const;
  std::wstring nodeName() const;  // qualified name, "#text", "#document", ...
  std::wstring baseName() const;  // local name
  std::wstring prefix() const;
  std::wstring namespaceURI() const;
  std::wstring nodeValue() const;  // text, CDATA, comment, PI data, attribute value
  void setNodeValue(const std::wstring& value);
  // The concatenated text of the node and its descendants; trimmed at both ends unless
  // the document preserves whitespace.
  std::wstring text() const;
  // Replaces the content by one text node (element) or sets the value (others).
  void setText(const std::wstring& value);
  // Without schema types this is the text of the node.
  std::wstring nodeTypedValue() const { return text(); }
  void setNodeTypedValue(const std::wstring& value) { setText(value); }
  // The node serialised as markup (a document includes its declaration).
  std::wstring xml() const;

  Node parentNode() const;
  Node firstChild() const;
  Node lastChild() const;
  Node nextSibling() const;
  Node previousSibling() const;
  NodeList childNodes() const;
  bool hasChildNodes() const;
  NamedNodeMap attributes() const;  // empty for nodes other than elements
  DOMDocument ownerDocument() const;

  // Tree changes return the node that was inserted or removed, or a null node when
  // the change is not allowed (wrong node types, a node into its own subtree, a
  // reference node that is not a child). A node of another document is inserted as a
  // deep copy, and the original leaves its own tree.
  Node appendChild(const Node& child);
  Node insertBefore(const Node& child, const Node& reference);
  Node removeChild(const Node& child);
  Node replaceChild(const Node& newChild, const Node& oldChild);
  Node cloneNode(bool deep) const;

  NodeList selectNodes(const std::wstring& expression, const Variables& variables = {}) const;
  Node selectSingleNode(const std::wstring& expression, const Variables& variables = {}) const;
  // Descendant elements whose name as written equals the name ("*" for all), in
  // document order.
  NodeList getElementsByTagName(const std::wstring& name) const;

  // Element attributes, by their names as written.
  std::wstring getAttribute(const std::wstring& name) const;
  bool hasAttribute(const std::wstring& name) const;
  bool setAttribute(const std::wstring& name, const std::wstring& value);
  bool removeAttribute(const std::wstring& name);
  Node getAttributeNode(const std::wstring& name) const;

  // Reads in place, without a copy, for code that reads many nodes; the text is the
  // document's own UTF-8 and stays valid while the node is unchanged.
  // The name as written of an element or attribute without a prefix; false for any other
  // node (nodeName() tells it then).
  bool nameInPlace(std::string_view& name) const;
  // The value of the element's attribute of that name as written (empty when it has none,
  // as getAttribute). False when getAttribute must make the value: a value not held in
  // one piece, a name that is not ASCII, or a namespace declaration's name.
  bool attributeInPlace(std::wstring_view name, std::string_view& value) const;

  // XSLT with this node's document as input. The string form gives the serialised
  // result; the document form replaces the output document's content; the stream form
  // writes the serialised result (encoding of xsl:output, UTF-8 by default).
  std::wstring transformNode(const Node& stylesheet) const;
  bool transformNodeToObject(const Node& stylesheet, DOMDocument& output) const;
  bool transformNodeToObject(const Node& stylesheet, MemoryStream& output) const;

  // For the layer's own use.
  Node(std::shared_ptr<Tree> tree, _xmlNode* node) : tree_(std::move(tree)), node_(node) {}
  _xmlNode* raw() const { return node_; }
  const std::shared_ptr<Tree>& tree() const { return tree_; }

 private:
  std::shared_ptr<Tree> tree_;
  _xmlNode* node_ = nullptr;
};

class NodeList {
 public:
  NodeList() = default;
  explicit NodeList(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}
  long length() const { return static_cast<long>(nodes_.size()); }
  Node item(long index) const;  // a null node out of range
  auto begin() const { return nodes_.begin(); }
  auto end() const { return nodes_.end(); }
  bool empty() const { return nodes_.empty(); }

 private:
  std::vector<Node> nodes_;
};

// The attributes of one element, in source order.
class NamedNodeMap {
 public:
  NamedNodeMap() = default;
  explicit NamedNodeMap(Node element) : element_(std::move(element)) {}
  long length() const;
  Node item(long index) const;
  Node getNamedItem(const std::wstring& name) const;
  // Adds an attribute node (made by createAttribute or createNode) to the element,
  // replacing one of the same name; returns the attribute now on the element.
  Node setNamedItem(const Node& attribute);
  Node removeNamedItem(const std::wstring& name);

 private:
  Node element_;
};

struct ParseError {
  long errorCode = 0;  // 0: no error
  std::wstring reason;
  std::wstring url;
  long line = 0;
  long linepos = 0;
};

class DOMDocument {
 public:
  enum ReadyState { UNINITIALIZED = 0, LOADING = 1, LOADED = 2, INTERACTIVE = 3, COMPLETED = 4 };

  DOMDocument();
  explicit DOMDocument(std::shared_ptr<DocumentState> state) : state_(std::move(state)) {}

  // Loading replaces the content. In async mode, load returns at once (true when the
  // load began) and the document reaches COMPLETED later, calling the ready-state
  // handler, possibly on another thread. Paths may be plain or file:// URLs.
  bool load(const std::wstring& path);
  // Reads the stream from its position to its end.
  bool load(MemoryStream& stream);
  bool loadXML(const std::wstring& text);
  bool loadBytes(const std::string& bytes);

  // Writes UTF-8 (the declaration's encoding is written as UTF-8). A path is written
  // through a temporary file in the same folder that then replaces it, so a failed
  // save leaves the old file as it was and no partial file behind.
  bool save(const std::wstring& path) const;
  bool save(MemoryStream& stream) const;  // at the stream's position

  ParseError parseError() const;
  int readyState() const;
  void setOnReadyStateChange(std::function<void()> handler);

  bool async() const;
  void setAsync(bool value);
  bool validateOnParse() const;
  void setValidateOnParse(bool value);  // kept; documents are never validated
  bool resolveExternals() const;
  void setResolveExternals(bool value);  // kept; externals are never resolved
  bool preserveWhiteSpace() const;
  void setPreserveWhiteSpace(bool value);
  // "SelectionLanguage" ("XPath" or "XSLPattern"), "SelectionNamespaces", and the
  // parser switches that have no effect here ("NewParser", "ProhibitDTD", ...).
  // False for an unknown property or a value that does not parse.
  bool setProperty(const std::wstring& name, const std::wstring& value);
  std::wstring getProperty(const std::wstring& name) const;

  Node node() const;  // the document node itself
  Node documentElement() const;
  Node createElement(const std::wstring& name);
  Node createTextNode(const std::wstring& text);
  Node createComment(const std::wstring& text);
  Node createCDATASection(const std::wstring& text);
  Node createProcessingInstruction(const std::wstring& target, const std::wstring& data);
  Node createAttribute(const std::wstring& name);
  // Elements and attributes in a namespace (an empty URI: none); other types by kind.
  Node createNode(NodeType type, const std::wstring& name, const std::wstring& namespaceURI);

  // The document node's own operations.
  NodeList childNodes() const { return node().childNodes(); }
  Node firstChild() const { return node().firstChild(); }
  Node lastChild() const { return node().lastChild(); }
  bool hasChildNodes() const { return node().hasChildNodes(); }
  Node appendChild(const Node& child) { return node().appendChild(child); }
  Node insertBefore(const Node& child, const Node& reference) { return node().insertBefore(child, reference); }
  Node removeChild(const Node& child) { return node().removeChild(child); }
  Node replaceChild(const Node& n, const Node& o) { return node().replaceChild(n, o); }
  NodeList selectNodes(const std::wstring& e, const Variables& v = {}) const { return node().selectNodes(e, v); }
  Node selectSingleNode(const std::wstring& e, const Variables& v = {}) const { return node().selectSingleNode(e, v); }
  NodeList getElementsByTagName(const std::wstring& name) const { return node().getElementsByTagName(name); }
  std::wstring xml() const { return node().xml(); }
  std::wstring text() const { return node().text(); }

  // For the layer's own use.
  const std::shared_ptr<DocumentState>& state() const { return state_; }

 private:
  std::shared_ptr<DocumentState> state_;
};

}  // namespace xml
