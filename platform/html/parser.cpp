#include "platform/html/parser.h"

#include <libxml/HTMLparser.h>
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
        list.back()->data_ += made->data_;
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
        return std::make_unique<TextNode>(document_, Wide(n->content));
      case XML_ENTITY_REF_NODE: {
        XmlString content(xmlNodeGetContent(n));
        return std::make_unique<TextNode>(document_, Wide(content.get()));
      }
      case XML_COMMENT_NODE:
        return std::make_unique<CommentNode>(document_, Wide(n->content));
      default:
        return nullptr;
    }
  }

  Document& document_;
  bool lowerNames_;
};

static bool LooksLikeXml(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
  if (bytes.substr(i, 5) == "<?xml") return true;
  const std::string_view head = bytes.substr(0, 4096);
  return head.find("xmlns=\"http://www.w3.org/1999/xhtml\"") != std::string_view::npos;
}

std::vector<std::unique_ptr<Node>> ParseDocument(Document& document, std::string_view bytes, bool utf8) {
  InitOnce();
  std::vector<std::unique_ptr<Node>> top;
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return top;
  const int size = static_cast<int>(bytes.size());
  const char* encoding = utf8 ? "UTF-8" : nullptr;
  XmlDocPtr doc;
  bool xml = false;
  if (LooksLikeXml(bytes)) {
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_COMPACT;
    if (utf8) options |= XML_PARSE_IGNORE_ENC;
    doc.reset(xmlReadMemory(bytes.data(), size, nullptr, encoding, options));
    xml = doc != nullptr && xmlDocGetRootElement(doc.get()) != nullptr;
  }
  if (!xml) {
    int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                  HTML_PARSE_NODEFDTD | HTML_PARSE_COMPACT;
    if (utf8) options |= HTML_PARSE_IGNORE_ENC;
    doc.reset(htmlReadMemory(bytes.data(), size, nullptr, encoding, options));
  }
  if (!doc) return top;
  TreeBuilder builder(document, !xml);
  DocumentNode scratch(document);
  builder.AppendChildren(doc->children, scratch, &top);
  return top;
}

std::vector<std::unique_ptr<Node>> ParseFragment(Document& document, std::wstring_view markup) {
  InitOnce();
  std::vector<std::unique_ptr<Node>> out;
  const std::string text = "<html><body>" + win::Utf8FromWide(markup) + "</body></html>";
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                      HTML_PARSE_NODEFDTD | HTML_PARSE_IGNORE_ENC;
  XmlDocPtr doc(htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", options));
  if (!doc) return out;
  xmlNode* root = xmlDocGetRootElement(doc.get());
  xmlNode* body = nullptr;
  for (xmlNode* n = root ? root->children : nullptr; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), "body") == 0) body = n;
  if (!body) return out;
  TreeBuilder builder(document, true);
  DocumentNode scratch(document);
  builder.AppendChildren(body->children, scratch, &out);
  return out;
}

}  // namespace html
