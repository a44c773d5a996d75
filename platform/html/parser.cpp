#include "platform/html/parser.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/node.h"
#include "platform/win/utf8.h"

namespace html {

namespace {

struct XmlDocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocDeleter>;

struct XmlCharDeleter {
  void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlString = std::unique_ptr<xmlChar, XmlCharDeleter>;

void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

std::wstring Wide(const xmlChar* text) {
  return text ? win::WideFromUtf8(reinterpret_cast<const char*>(text)) : std::wstring();
}

NodeText Utf8Text(const xmlChar* text) {
  NodeText out;
  if (text) out.AppendUtf8(reinterpret_cast<const char*>(text));
  return out;
}

}  // namespace

// Builds our nodes from a libxml2 tree.
class TreeBuilder {
 public:
  explicit TreeBuilder(Document& document, bool lowerNames) : document_(document), lowerNames_(lowerNames) {}

  void AppendChildren(xmlNode* first, Node& parent, std::vector<std::unique_ptr<Node>>* top) {
    for (xmlNode* n = first; n; n = n->next) {
      std::unique_ptr<Node> made = Make(n);
      if (!made) continue;
      std::vector<std::unique_ptr<Node>>& list = top ? *top : parent.children_;
      // Neighbouring text (text beside an expanded entity, say) becomes one node.
      if (made->type_ == NodeType::Text && !list.empty() && list.back()->type_ == NodeType::Text) {
        list.back()->TextData().Append(made->TextData());
        continue;
      }
      if (!top) {
        made->parent_ = &parent;
        made->indexInParent_ = list.size();
      }
      list.push_back(std::move(made));
    }
  }

 private:
  std::unique_ptr<Node> Make(xmlNode* n) {
    switch (n->type) {
      case XML_ELEMENT_NODE: {
        std::wstring name = Wide(n->name);
        if (lowerNames_) name = AsciiLower(name);
        auto element = std::make_unique<Element>(document_, std::move(name));
        for (xmlAttr* a = n->properties; a; a = a->next) {
          std::wstring key = Wide(a->name);
          if (a->ns && a->ns->prefix) key = Wide(a->ns->prefix) + L":" + key;
          XmlString value(xmlNodeListGetString(n->doc, a->children, 1));
          element->attributes_.emplace_back(AsciiLower(key), Wide(value.get()));
        }
        AppendChildren(n->children, *element, nullptr);
        return element;
      }
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE: return std::make_unique<TextNode>(document_, Utf8Text(n->content));
      case XML_ENTITY_REF_NODE: {
        XmlString content(xmlNodeGetContent(n));
        return std::make_unique<TextNode>(document_, Utf8Text(content.get()));
      }
      case XML_COMMENT_NODE: return std::make_unique<CommentNode>(document_, Utf8Text(n->content));
      default: return nullptr;
    }
  }

  Document& document_;
  bool lowerNames_;
};

// Builds our nodes from the events of libxml2's HTML parser, as that parser's own tree
// builder would place them, but without a libxml2 tree to build and copy. Markup positions
// stored in bookmarks count the nodes of that tree, so its rules are kept to the letter:
// neighbouring text is joined, text outside every element is dropped, a boolean attribute
// without a value gets its name as value, an element that starts outside every element
// goes into the first top-level element (see FirstTop), and an element deeper than the
// parser's depth limit ends the parse.
class SaxBuilder {
 public:
  SaxBuilder(Document& document, std::vector<std::unique_ptr<Node>>& top, xmlParserCtxt* context)
      : document_(document), top_(top), context_(context) {}

  static void StartElement(void* context, const xmlChar* name, const xmlChar** attributes) {
    auto& self = *static_cast<SaxBuilder*>(context);
    if (self.stopped_) return;
    if (self.open_.size() > xmlParserMaxDepth) {
      self.stopped_ = true;
      xmlStopParser(self.context_);
      return;
    }
    auto element = std::make_unique<Element>(self.document_, AsciiLower(Wide(name)));
    if (attributes) {
      for (const xmlChar** a = attributes; a[0]; a += 2) {
        const xmlChar* value = a[1];
        if (!value && htmlIsBooleanAttr(a[0])) value = a[0];
        element->attributes_.emplace_back(AsciiLower(Wide(a[0])), Wide(value));
      }
    }
    Node* raw = element.get();
    if (!self.open_.empty())
      AppendTo(*self.open_.back(), std::move(element));
    else if (self.firstTop_ == FirstTop::Element)
      AppendTo(*self.top_.front(), std::move(element));
    else
      self.AddTop(std::move(element), FirstTop::Element);
    self.open_.push_back(raw);
  }

  static void EndElement(void* context, const xmlChar*) {
    auto& self = *static_cast<SaxBuilder*>(context);
    if (!self.stopped_ && !self.open_.empty()) self.open_.pop_back();
  }

  static void Characters(void* context, const xmlChar* text, int length) {
    auto& self = *static_cast<SaxBuilder*>(context);
    if (self.stopped_ || self.open_.empty() || length <= 0) return;
    const std::string_view bytes(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    auto& kids = self.open_.back()->children_;
    if (kids.empty() || kids.back()->type_ != NodeType::Text)
      AppendTo(*self.open_.back(), std::make_unique<TextNode>(self.document_, NodeText()));
    kids.back()->TextData().AppendUtf8(bytes);
  }

  static void Comment(void* context, const xmlChar* text) {
    auto& self = *static_cast<SaxBuilder*>(context);
    if (self.stopped_) return;
    auto comment = std::make_unique<CommentNode>(self.document_, Utf8Text(text));
    if (self.open_.empty())
      self.AddTop(std::move(comment), FirstTop::Other);
    else
      AppendTo(*self.open_.back(), std::move(comment));
  }

  // Neither is a node of ours, but either can be the first top-level node of the tree
  // (a doctype is put first wherever it stands).
  static void Instruction(void* context, const xmlChar*, const xmlChar*) {
    auto& self = *static_cast<SaxBuilder*>(context);
    if (!self.stopped_ && self.open_.empty() && self.firstTop_ == FirstTop::None) self.firstTop_ = FirstTop::Other;
  }
  static void Doctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto& self = *static_cast<SaxBuilder*>(context);
    if (!self.stopped_) self.firstTop_ = FirstTop::Other;
  }

  // Takes the children out of a node, as nodes that hang nowhere.
  static std::vector<std::unique_ptr<Node>> TakeChildren(Node& node) {
    std::vector<std::unique_ptr<Node>> out = std::move(node.children_);
    node.children_.clear();
    for (auto& child : out) {
      child->parent_ = nullptr;
      child->indexInParent_ = 0;
    }
    return out;
  }

  // Hangs the node last under the parent.
  static void AppendTo(Node& parent, std::unique_ptr<Node> node) {
    node->parent_ = &parent;
    node->indexInParent_ = parent.children_.size();
    parent.children_.push_back(std::move(node));
  }

  static xmlSAXHandler Handler() {
    xmlSAXHandler sax{};
    sax.startElement = &StartElement;
    sax.endElement = &EndElement;
    sax.characters = &Characters;
    sax.cdataBlock = &Characters;
    sax.comment = &Comment;
    sax.processingInstruction = &Instruction;
    sax.internalSubset = &Doctype;
    return sax;
  }

 private:
  // What the first top-level node of the tree is: an element that starts outside every
  // element goes into the first top-level node when that is an element, else beside it.
  enum class FirstTop { None, Element, Other };

  void AddTop(std::unique_ptr<Node> node, FirstTop kind) {
    if (firstTop_ == FirstTop::None) firstTop_ = kind;
    top_.push_back(std::move(node));
  }

  Document& document_;
  std::vector<std::unique_ptr<Node>>& top_;
  xmlParserCtxt* context_;
  std::vector<Node*> open_;
  FirstTop firstTop_ = FirstTop::None;
  bool stopped_ = false;
};

// Builds our nodes from the events of libxml2's XML parser, as its own tree builder and
// TreeBuilder above would together place them, without a libxml2 tree to build, convert
// and free: a page of tens of thousands of elements is read in about half the time.
// Markup positions stored in bookmarks count these nodes, so the result is node for node
// the same: element names without their prefix, attributes as "prefix:name" in lower case
// without namespace declarations or defaulted values, neighbouring text joined (an entity
// the file uses but never declares reads as nothing), comments outside the root element
// kept in their place, processing instructions and the doctype left out.
class XmlSaxBuilder {
 public:
  XmlSaxBuilder(Document& document, std::vector<std::unique_ptr<Node>>& top) : document_(document), top_(top) {}

  static void Install(xmlSAXHandler& sax) {
    sax.startElementNs = &StartElement;
    sax.endElementNs = &EndElement;
    sax.startElement = nullptr;
    sax.endElement = nullptr;
    sax.characters = &Characters;
    sax.ignorableWhitespace = &Characters;
    sax.cdataBlock = &Characters;
    sax.comment = &Comment;
    sax.reference = &GiveUp;
    sax.processingInstruction = nullptr;
    sax.entityDecl = &EntityDeclaration;
    sax.attributeDecl = &AttributeDeclaration;
  }

  // True when the file needs what only the tree path does as the tree builder does it.
  bool GaveUp() const { return gaveUp_; }

 private:
  static XmlSaxBuilder& Of(void* context) {
    return *static_cast<XmlSaxBuilder*>(static_cast<xmlParserCtxt*>(context)->_private);
  }

  static void StartElement(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int,
                           const xmlChar**, int count, int defaulted, const xmlChar** attributes) {
    auto& self = Of(context);
    if (self.gaveUp_) return;
    auto element = std::make_unique<Element>(self.document_, self.Name(localName, nullptr, false));
    // Values from the document type's defaults are not the file's own.
    const int own = count - defaulted;
    element->attributes_.reserve(static_cast<std::size_t>(std::max(own, 0)));
    for (int i = 0; i < own; ++i) {
      const xmlChar* const* a = attributes + 5 * i;
      element->attributes_.emplace_back(self.Name(a[0], a[1], true), self.AttributeValue(a[3], a[4]));
    }
    Node* raw = element.get();
    if (self.open_.empty())
      self.top_.push_back(std::move(element));
    else
      AppendTo(*self.open_.back(), std::move(element));
    self.open_.push_back(raw);
  }

  static void EndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto& self = Of(context);
    if (!self.open_.empty()) self.open_.pop_back();
  }

  static void Characters(void* context, const xmlChar* text, int length) {
    auto& self = Of(context);
    if (self.gaveUp_ || self.open_.empty() || length <= 0) return;
    self.LastText().TextData().AppendUtf8(
        std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
  }

  // Entities and attribute lists the file declares itself, and references to entities
  // that are not expanded, are left to the tree path. They are rare and stop the parse at
  // once (declarations come before the root element).
  static void GiveUp(void* context, const xmlChar*) {
    auto& self = Of(context);
    self.gaveUp_ = true;
    xmlStopParser(static_cast<xmlParserCtxt*>(context));
  }
  static void EntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    GiveUp(context, nullptr);
  }
  static void AttributeDeclaration(void* context, const xmlChar*, const xmlChar*, int, int, const xmlChar*,
                                   xmlEnumerationPtr values) {
    if (values) xmlFreeEnumeration(values);
    GiveUp(context, nullptr);
  }

  static void Comment(void* context, const xmlChar* text) {
    auto* parser = static_cast<xmlParserCtxt*>(context);
    auto& self = Of(context);
    if (self.gaveUp_ || parser->inSubset) return;
    auto comment = std::make_unique<CommentNode>(self.document_, Utf8Text(text));
    if (self.open_.empty())
      self.top_.push_back(std::move(comment));
    else
      AppendTo(*self.open_.back(), std::move(comment));
  }

  // The value as the parser hands it over keeps a "&" that came from a reference as
  // "&#38;", for the tree builder to decode.
  std::wstring AttributeValue(const xmlChar* begin, const xmlChar* end) {
    const std::string_view value(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
    if (value.find('&') == std::string_view::npos) return win::WideFromUtf8(value);
    std::string decoded;
    decoded.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
      if (value.compare(i, 5, "&#38;") == 0) {
        decoded += '&';
        i += 5;
      } else if (value[i] == '&') {
        // Another reference left in the value is one of an entity not expanded.
        gaveUp_ = true;
        decoded += value[i++];
      } else {
        decoded += value[i++];
      }
    }
    return win::WideFromUtf8(decoded);
  }

  // The parser hands over each name from its dictionary, the same pointer for the same
  // name: each is converted once per document, not once per element.
  const std::wstring& Name(const xmlChar* localName, const xmlChar* prefix, bool attribute) {
    std::wstring& name = names_[{localName, prefix, attribute}];
    if (name.empty()) {
      name = Wide(localName);
      if (prefix) name = Wide(prefix) + L":" + name;
      if (attribute) name = AsciiLower(name);
    }
    return name;
  }

  struct NameKey {
    const xmlChar* localName;
    const xmlChar* prefix;
    bool attribute;
    bool operator==(const NameKey&) const = default;
  };
  struct NameHash {
    std::size_t operator()(const NameKey& key) const {
      return std::hash<const void*>()(key.localName) * 31 + std::hash<const void*>()(key.prefix) * 2 + key.attribute;
    }
  };

  Node& LastText() {
    auto& kids = open_.back()->children_;
    if (kids.empty() || kids.back()->type_ != NodeType::Text)
      AppendTo(*open_.back(), std::make_unique<TextNode>(document_, NodeText()));
    return *kids.back();
  }

  static void AppendTo(Node& parent, std::unique_ptr<Node> node) { SaxBuilder::AppendTo(parent, std::move(node)); }

  Document& document_;
  std::vector<std::unique_ptr<Node>>& top_;
  std::vector<Node*> open_;
  std::unordered_map<NameKey, std::wstring, NameHash> names_;
  bool gaveUp_ = false;
};

struct XmlContextDeleter {
  void operator()(xmlParserCtxt* context) const {
    if (context->myDoc) xmlFreeDoc(context->myDoc);
    context->myDoc = nullptr;
    xmlFreeParserCtxt(context);
  }
};

// The nodes of a well-formed XML document with a root element, nothing for any other; no
// answer when the file is one for the tree path.
static std::optional<std::vector<std::unique_ptr<Node>>> ParseXmlEvents(Document& document, std::string_view bytes,
                                                                        int options) {
  std::vector<std::unique_ptr<Node>> top;
  std::unique_ptr<xmlParserCtxt, XmlContextDeleter> context(
      xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())));
  if (!context || !context->sax) return std::nullopt;
  XmlSaxBuilder builder(document, top);
  XmlSaxBuilder::Install(*context->sax);
  context->_private = &builder;
  xmlCtxtUseOptions(context.get(), options);
  xmlParseDocument(context.get());
  if (builder.GaveUp()) return std::nullopt;
  const bool hasRoot = std::any_of(top.begin(), top.end(), [](const auto& node) { return node->AsElement(); });
  if (!context->wellFormed || !hasRoot) top.clear();
  return top;
}

struct HtmlContextDeleter {
  void operator()(htmlParserCtxt* context) const { htmlFreeParserCtxt(context); }
};

// Runs libxml2's HTML parser over the bytes with our builder taking its events.
static std::vector<std::unique_ptr<Node>> ParseHtml(Document& document, std::string_view bytes, const char* encoding,
                                                    int options) {
  std::vector<std::unique_ptr<Node>> top;
  // Made as htmlReadMemory makes it: the HTML parser's own context guesses the encoding
  // of bytes that are not UTF-8 differently, and the same file must give the same tree.
  std::unique_ptr<htmlParserCtxt, HtmlContextDeleter> context(
      xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())));
  if (!context || !context->sax) return top;
  htmlCtxtUseOptions(context.get(), options);
  context->html = 1;
  SaxBuilder builder(document, top, context.get());
  *context->sax = SaxBuilder::Handler();
  context->userData = &builder;
  // Bytes known to be UTF-8 are read as they stand: the parser's own text is UTF-8, and a
  // converter would copy a page of tens of megabytes once more.
  const bool alreadyUtf8 = encoding && (options & HTML_PARSE_IGNORE_ENC) && std::string_view(encoding) == "UTF-8";
  if (encoding && !alreadyUtf8) {
    if (xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding)) {
      xmlSwitchToEncoding(context.get(), handler);
      if (context->input->encoding) xmlFree(const_cast<xmlChar*>(context->input->encoding));
      context->input->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>(encoding));
    }
  }
  htmlParseDocument(context.get());
  if (context->myDoc) {
    xmlFreeDoc(context->myDoc);
    context->myDoc = nullptr;
  }
  return top;
}

constexpr int kHtmlOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                             HTML_PARSE_NODEFDTD | HTML_PARSE_COMPACT;

static bool LooksLikeXml(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
  if (bytes.substr(i, 5) == "<?xml") return true;
  const std::string_view head = bytes.substr(0, 4096);
  return head.find("xmlns=\"http://www.w3.org/1999/xhtml\"") != std::string_view::npos;
}

// libxml2 compares each attribute of a start tag with every one before it, in both its
// parsers: one element of 200,000 attributes holds the open for a minute. No real page
// comes near this many; past it, an element's further attributes are left out before the
// parser sees them.
constexpr std::size_t kMostAttributes = 1024;

static bool IsMarkupSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The bytes without the attributes of any start tag past its first kMostAttributes; no
// answer when nothing is left out or the text is not in an encoding that keeps ASCII
// as it is (zero bytes: UTF-16).
static std::optional<std::string> WithoutSurplusAttributes(std::string_view bytes) {
  if (bytes.substr(0, 4096).find('\0') != std::string_view::npos) return std::nullopt;
  const std::size_t n = bytes.size();
  std::string out;
  bool changed = false;
  std::size_t copied = 0;
  std::size_t at = 0;
  while ((at = bytes.find('<', at)) != std::string_view::npos && ++at < n) {
    if (bytes.substr(at, 3) == "!--") {
      const std::size_t end = bytes.find("-->", at + 3);
      if (end == std::string_view::npos) break;
      at = end + 3;
      continue;
    }
    const unsigned char first = static_cast<unsigned char>(bytes[at]);
    if (!((first | 0x20) >= 'a' && (first | 0x20) <= 'z')) continue;
    std::size_t i = at;
    while (i < n && !IsMarkupSpace(bytes[i]) && bytes[i] != '>' && bytes[i] != '/') ++i;
    std::size_t count = 0;
    for (;;) {
      while (i < n && (IsMarkupSpace(bytes[i]) || bytes[i] == '/')) ++i;
      if (i >= n || bytes[i] == '>' || bytes[i] == '<') break;
      const std::size_t start = i;
      while (i < n && !IsMarkupSpace(bytes[i]) && bytes[i] != '=' && bytes[i] != '>' && bytes[i] != '/') ++i;
      std::size_t j = i;
      while (j < n && IsMarkupSpace(bytes[j])) ++j;
      if (j < n && bytes[j] == '=') {
        ++j;
        while (j < n && IsMarkupSpace(bytes[j])) ++j;
        if (j < n && (bytes[j] == '"' || bytes[j] == '\'')) {
          const std::size_t close = bytes.find(bytes[j], j + 1);
          j = close == std::string_view::npos ? n : close + 1;
        } else {
          while (j < n && !IsMarkupSpace(bytes[j]) && bytes[j] != '>') ++j;
        }
        i = j;
      }
      if (i == start) ++i;  // a stray "=": passed over
      if (++count <= kMostAttributes) continue;
      if (!changed) out.reserve(n);
      changed = true;
      out.append(bytes.substr(copied, start - copied));
      copied = i;
    }
    at = i;
  }
  if (!changed) return std::nullopt;
  out.append(bytes.substr(copied));
  return out;
}

std::vector<std::unique_ptr<Node>> ParseDocument(Document& document, std::string_view bytes, bool utf8) {
  InitOnce();
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return {};
  const std::optional<std::string> trimmed = WithoutSurplusAttributes(bytes);
  if (trimmed) bytes = *trimmed;
  const char* encoding = utf8 ? "UTF-8" : nullptr;
  if (LooksLikeXml(bytes)) {
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_COMPACT;
    // UTF-8 is the parser's own text: naming it would only run a converter over the bytes.
    if (utf8) options |= XML_PARSE_IGNORE_ENC;
    if (auto top = ParseXmlEvents(document, bytes, options)) {
      if (!top->empty()) return std::move(*top);
      return ParseHtml(document, bytes, encoding, kHtmlOptions | (utf8 ? HTML_PARSE_IGNORE_ENC : 0));
    }
    XmlDocPtr doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
    if (doc && xmlDocGetRootElement(doc.get())) {
      std::vector<std::unique_ptr<Node>> top;
      TreeBuilder builder(document, false);
      DocumentNode scratch(document);
      builder.AppendChildren(doc->children, scratch, &top);
      return top;
    }
  }
  return ParseHtml(document, bytes, encoding, kHtmlOptions | (utf8 ? HTML_PARSE_IGNORE_ENC : 0));
}

std::vector<std::unique_ptr<Node>> ParseFragment(Document& document, std::wstring_view markup) {
  InitOnce();
  std::vector<std::unique_ptr<Node>> out;
  const std::string text = "<html><body>" + win::Utf8FromWide(markup) + "</body></html>";
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return out;
  std::vector<std::unique_ptr<Node>> top = ParseHtml(document, text, "UTF-8", kHtmlOptions | HTML_PARSE_IGNORE_ENC);
  Node* root = nullptr;
  for (auto& node : top)
    if (node->AsElement()) {
      root = node.get();
      break;
    }
  Node* body = nullptr;
  for (const auto& child : root ? root->childNodes() : top)
    if (const Element* e = child->AsElement(); e && e->localName() == L"body") body = child.get();
  if (!body) return out;
  return SaxBuilder::TakeChildren(*body);
}

}  // namespace html
