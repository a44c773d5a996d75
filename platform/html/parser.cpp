#include "platform/html/parser.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parserInternals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <mutex>

#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/win/utf8.h"
#include "platform/html/node.h"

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
        list.back()->data_.Append(made->data_);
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
      case XML_CDATA_SECTION_NODE:
        return std::make_unique<TextNode>(document_, Utf8Text(n->content));
      case XML_ENTITY_REF_NODE: {
        XmlString content(xmlNodeGetContent(n));
        return std::make_unique<TextNode>(document_, Utf8Text(content.get()));
      }
      case XML_COMMENT_NODE:
        return std::make_unique<CommentNode>(document_, Utf8Text(n->content));
      default:
        return nullptr;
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
    kids.back()->data_.AppendUtf8(bytes);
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

  static void AppendTo(Node& parent, std::unique_ptr<Node> node) {
    node->parent_ = &parent;
    node->indexInParent_ = parent.children_.size();
    parent.children_.push_back(std::move(node));
  }

  Document& document_;
  std::vector<std::unique_ptr<Node>>& top_;
  xmlParserCtxt* context_;
  std::vector<Node*> open_;
  FirstTop firstTop_ = FirstTop::None;
  bool stopped_ = false;
};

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

std::vector<std::unique_ptr<Node>> ParseDocument(Document& document, std::string_view bytes, bool utf8) {
  InitOnce();
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return {};
  const char* encoding = utf8 ? "UTF-8" : nullptr;
  if (LooksLikeXml(bytes)) {
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_COMPACT;
    // UTF-8 is the parser's own text: naming it would only run a converter over the bytes.
    if (utf8) options |= XML_PARSE_IGNORE_ENC;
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
