#include "platform/xml/xslt.h"

#include <libxml/parser.h>
#include <libxml/uri.h>
#include <libxml/xmlIO.h>
#include <libxml/xpathInternals.h>
#include <libxslt/documents.h>
#include <libxslt/functions.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/xml/dom_internal.h"
#include "platform/xml/memory_stream.h"
#include "platform/xml/utf8.h"

namespace xml {

struct CompiledStylesheet {
  explicit CompiledStylesheet(xsltStylesheetPtr s) : style(s) {}
  ~CompiledStylesheet() { xsltFreeStylesheet(style); }
  CompiledStylesheet(const CompiledStylesheet&) = delete;
  CompiledStylesheet& operator=(const CompiledStylesheet&) = delete;
  xsltStylesheetPtr style;
};

namespace {

// The file a stylesheet names. Names arrive as URIs resolved against the stylesheet's
// address, which the parser keeps escaped (a folder "Книга 1" is "%D0%9A...%201"): the
// file is the URI's unescaped path. Empty for anything but a local file.
std::string FileOfUri(const char* location) {
  if (!location || !*location) return {};
  xmlURIPtr uri = xmlParseURI(location);
  if (!uri) {
    // Not a URI at all (a raw path with characters a URI may not hold): a plain path.
    return std::string(location).find("://") == std::string::npos ? std::string(location) : std::string();
  }
  std::string path;
  const bool local = !uri->scheme || xmlStrcasecmp(BAD_CAST uri->scheme, BAD_CAST "file") == 0;
  const bool noHost = !uri->server || !*uri->server || std::string(uri->server) == "localhost";
  if (local && noHost && uri->path) path = uri->path;
  xmlFreeURI(uri);
  return path;
}

// Documents that stylesheets pull in (document(), xsl:import, xsl:include) load
// like our own: no external entities, no DTDs, no network.
xmlDocPtr SafeLoader(const xmlChar* uri, xmlDictPtr dict, int options, void*, xsltLoadType) {
  const std::string location = FileOfUri(reinterpret_cast<const char*>(uri));
  if (location.empty()) return nullptr;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) return nullptr;
  if (dict) {
    if (context->dict) xmlDictFree(context->dict);
    context->dict = dict;
    xmlDictReference(dict);
  }
  options &= ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID | XML_PARSE_XINCLUDE);
  options |= XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDocPtr doc = xmlCtxtReadFile(context, location.c_str(), nullptr, options);
  xmlFreeParserCtxt(context);
  return doc;
}

// An href as a URI reference: the compiler resolves xsl:import and xsl:include against
// the stylesheet's address only when the href parses as a URI, which a name in other
// letters or with a blank does not. Escapes already written stay as they are.
std::string EscapedHref(const std::string& href) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : href) {
    if (c >= 0x80 || c <= 0x20) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void EscapeImportHrefs(xmlNodePtr node) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (node->ns && xmlStrEqual(node->ns->href, XSLT_NAMESPACE) &&
        (xmlStrEqual(node->name, BAD_CAST "import") || xmlStrEqual(node->name, BAD_CAST "include"))) {
      if (xmlChar* href = xmlGetNsProp(node, BAD_CAST "href", nullptr)) {
        const std::string escaped = EscapedHref(reinterpret_cast<const char*>(href));
        xmlFree(href);
        xmlSetNsProp(node, nullptr, BAD_CAST "href", BAD_CAST escaped.c_str());
      }
    }
    EscapeImportHrefs(node->children);
  }
}

// document() as the library has it, but with each href escaped first: the library
// builds the address with a URI parser that refuses a name in other letters (or with a
// blank) and then reads nothing. The read itself still passes the security check.
void PushEscapedHref(xmlXPathParserContextPtr context, const xmlChar* href) {
  const std::string escaped = EscapedHref(href ? reinterpret_cast<const char*>(href) : "");
  valuePush(context, xmlXPathNewString(BAD_CAST escaped.c_str()));
}

void DocumentFunction(xmlXPathParserContextPtr context, int argumentCount) {
  if (argumentCount < 1 || argumentCount > 2 || context->valueNr < argumentCount) {
    xsltDocumentFunction(context, argumentCount);  // reports the misuse
    return;
  }
  xmlXPathObjectPtr base = argumentCount == 2 ? valuePop(context) : nullptr;
  xmlXPathObjectPtr hrefs = valuePop(context);
  if (hrefs->type != XPATH_NODESET) {
    xmlChar* href = xmlXPathCastToString(hrefs);
    xmlXPathFreeObject(hrefs);
    PushEscapedHref(context, href);
    xmlFree(href);
    if (base) valuePush(context, base);
    xsltDocumentFunction(context, argumentCount);
    return;
  }
  // A node-set names one document per node, each resolved against its own node unless
  // a base is given.
  xmlXPathObjectPtr found = xmlXPathNewNodeSet(nullptr);
  const int count = hrefs->nodesetval ? hrefs->nodesetval->nodeNr : 0;
  for (int i = 0; found && i < count && !context->error; ++i) {
    xmlNodePtr node = hrefs->nodesetval->nodeTab[i];
    xmlChar* href = xmlXPathCastNodeToString(node);
    PushEscapedHref(context, href);
    xmlFree(href);
    valuePush(context, base ? xmlXPathObjectCopy(base) : xmlXPathNewNodeSet(node));
    xsltDocumentFunction(context, 2);
    if (xmlXPathObjectPtr documents = valuePop(context)) {
      if (documents->type == XPATH_NODESET)
        found->nodesetval = xmlXPathNodeSetMerge(found->nodesetval, documents->nodesetval);
      xmlXPathFreeObject(documents);
    }
  }
  xmlXPathFreeObject(hrefs);
  if (base) xmlXPathFreeObject(base);
  if (found)
    valuePush(context, found);
  else
    xmlXPathErr(context, XPATH_MEMORY_ERROR);
}

void SetForbiddenWrites(xsltSecurityPrefsPtr p) {
  xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
  xsltSetSecurityPrefs(p, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
  xsltSetSecurityPrefs(p, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
  xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The transform context carries the real path of the folder its reads are limited to.
int ReadInsideFolder(xsltSecurityPrefsPtr, xsltTransformContextPtr context, const char* value) {
  if (!context || !context->_private || !value) return 0;
  const std::string& folder = *static_cast<const std::string*>(context->_private);
  std::string target = RealPath(FileOfUri(value));
  if (target.empty() || folder.empty()) return 0;
  if (folder == "/") return 1;
  return target.size() > folder.size() && target.compare(0, folder.size(), folder) == 0 && target[folder.size()] == '/'
             ? 1
             : 0;
}

void Quiet(void*, const char*, ...) {}

xsltSecurityPrefsPtr SecurityPrefs() {
  static xsltSecurityPrefsPtr prefs = [] {
    xsltSetLoaderFunc(SafeLoader);
    xsltSetGenericErrorFunc(nullptr, Quiet);
    xsltSecurityPrefsPtr p = xsltNewSecurityPrefs();
    SetForbiddenWrites(p);
    return p;
  }();
  return prefs;
}

// A copy of the node's document (or of the node as a document), without the kept
// declaration, which a transformation must not see as a processing instruction.
xmlDocPtr CopyAsDocument(const Node& node) {
  xmlNodePtr raw = node.raw();
  xmlDocPtr copy = nullptr;
  if (raw->type == XML_DOCUMENT_NODE) {
    copy = xmlCopyDoc(reinterpret_cast<xmlDocPtr>(raw), 1);
  } else {
    copy = xmlNewDoc(BAD_CAST "1.0");
    if (!copy) return nullptr;
    if (raw->doc && raw->doc->URL) copy->URL = xmlStrdup(raw->doc->URL);
    xmlNodePtr root = xmlDocCopyNode(raw, copy, 1);
    if (!root || raw->type != XML_ELEMENT_NODE) {
      if (root) xmlFreeNode(root);
      xmlFreeDoc(copy);
      return nullptr;
    }
    xmlDocSetRootElement(copy, root);
  }
  if (xmlNodePtr declaration = DeclarationNode(copy)) {
    xmlUnlinkNode(declaration);
    xmlFreeNode(declaration);
  }
  return copy;
}

}  // namespace

bool XSLTemplate::setStylesheet(const Node& stylesheet) {
  compiled_.reset();
  error_.clear();
  if (!stylesheet) {
    error_ = L"No stylesheet.";
    return false;
  }
  SecurityPrefs();
  // Compiled from a fresh parse of its markup: the compiler takes the document over and
  // expects its strings to live in the document's dictionary.
  xmlDocPtr source = CopyAsDocument(stylesheet);
  if (!source) {
    error_ = L"The stylesheet is not a document or an element.";
    return false;
  }
  std::string markup = SerializeDocument(source);
  std::string url = source->URL ? reinterpret_cast<const char*>(source->URL) : "";
  xmlFreeDoc(source);
  xmlDocPtr doc = xmlReadMemory(markup.data(), static_cast<int>(markup.size()), url.empty() ? nullptr : url.c_str(),
                                "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) {
    error_ = L"The stylesheet could not be read.";
    return false;
  }
  EscapeImportHrefs(xmlDocGetRootElement(doc));
  xsltStylesheetPtr style = xsltParseStylesheetDoc(doc);
  if (!style || style->errors > 0) {
    if (style)
      xsltFreeStylesheet(style);
    else
      xmlFreeDoc(doc);
    error_ = L"The stylesheet is not valid XSLT.";
    return false;
  }
  compiled_ = std::make_shared<CompiledStylesheet>(style);
  return true;
}

struct XSLProcessor::Result {
  ~Result() {
    if (output) xmlFreeDoc(output);
    if (input) xmlFreeDoc(input);
  }
  xmlDocPtr input = nullptr;
  xmlDocPtr output = nullptr;
};

bool XSLProcessor::Run(Result& result) {
  error_.clear();
  if (!stylesheet_ || !input_) {
    error_ = stylesheet_ ? L"No input." : L"No stylesheet.";
    return false;
  }
  // The transformation may strip whitespace from its input: it works on a copy, so
  // that nodes the caller holds stay as they are.
  result.input = CopyAsDocument(input_);
  if (!result.input) {
    error_ = L"The input is not a document or an element.";
    return false;
  }
  xsltTransformContextPtr context = xsltNewTransformContext(stylesheet_->style, result.input);
  if (!context) {
    error_ = L"Out of memory.";
    return false;
  }
  xsltSetCtxtSecurityPrefs(SecurityPrefs(), context);
  xmlXPathRegisterFuncNS(context->xpathCtxt, BAD_CAST "document", nullptr, nullptr);
  xmlXPathRegisterFuncNS(context->xpathCtxt, BAD_CAST "document", nullptr, DocumentFunction);
  // A limited transform gets preferences of its own, freed with it.
  std::unique_ptr<xsltSecurityPrefs, void (*)(xsltSecurityPrefsPtr)> limited(nullptr, xsltFreeSecurityPrefs);
  std::string folder;
  if (!readFolder_.empty()) {
    folder = RealPath(Utf8FromWide(readFolder_));
    limited.reset(xsltNewSecurityPrefs());
    if (!limited) {
      xsltFreeTransformContext(context);
      error_ = L"Out of memory.";
      return false;
    }
    SetForbiddenWrites(limited.get());
    xsltSetSecurityPrefs(limited.get(), XSLT_SECPREF_READ_FILE, ReadInsideFolder);
    xsltSetCtxtSecurityPrefs(limited.get(), context);
    context->_private = &folder;
  }
  std::vector<std::string> texts;
  for (const auto& [name, value] : parameters_) {
    texts.push_back(Utf8FromWide(name));
    texts.push_back(Utf8FromWide(value));
  }
  std::vector<const char*> parameters;
  for (const auto& text : texts) parameters.push_back(text.c_str());
  parameters.push_back(nullptr);
  bool ok = xsltQuoteUserParams(context, parameters.data()) == 0;
  if (ok) {
    result.output = xsltApplyStylesheetUser(stylesheet_->style, result.input, nullptr, nullptr, nullptr, context);
    ok = result.output && context->state == XSLT_STATE_OK;
  }
  xsltFreeTransformContext(context);
  if (!ok) error_ = L"The transformation failed.";
  return ok;
}

bool XSLProcessor::transform(DOMDocument& output) {
  Result result;
  if (!Run(result)) return false;
  // The result shares the stylesheet's dictionary; the document gets its own copy.
  xmlDocPtr copy = xmlCopyDoc(result.output, 1);
  if (!copy) return false;
  auto state = output.state();
  uint64_t generation;
  {
    std::lock_guard lock(state->mutex);
    generation = ++state->generation;
  }
  ParseResult installed;
  installed.doc = copy;
  CompleteLoad(state, generation, std::move(installed));
  return true;
}

bool XSLProcessor::transform(MemoryStream& output) {
  Result result;
  if (!Run(result)) return false;
  xmlChar* bytes = nullptr;
  int length = 0;
  if (xsltSaveResultToString(&bytes, &length, result.output, stylesheet_->style) != 0) return false;
  if (bytes) output.Write(bytes, static_cast<size_t>(length));
  xmlFree(bytes);
  return true;
}

bool XSLProcessor::transform(std::wstring& output) {
  Result result;
  if (!Run(result)) return false;
  xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
  if (!buffer) return false;
  xsltSaveResultTo(buffer, result.output, stylesheet_->style);
  xmlOutputBufferFlush(buffer);
  std::string bytes(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer)), xmlOutputBufferGetSize(buffer));
  xmlOutputBufferClose(buffer);
  output = WideFromUtf8(bytes);
  return true;
}

namespace {

template <typename Output>
bool TransformWith(const Node& input, const Node& stylesheet, Output& output) {
  XSLTemplate compiled;
  if (!compiled.setStylesheet(stylesheet)) return false;
  XSLProcessor processor = compiled.createProcessor();
  processor.setInput(input);
  return processor.transform(output);
}

}  // namespace

std::wstring Node::transformNode(const Node& stylesheet) const {
  std::wstring out;
  TransformWith(*this, stylesheet, out);
  return out;
}

bool Node::transformNodeToObject(const Node& stylesheet, DOMDocument& output) const {
  return TransformWith(*this, stylesheet, output);
}

bool Node::transformNodeToObject(const Node& stylesheet, MemoryStream& output) const {
  return TransformWith(*this, stylesheet, output);
}

}  // namespace xml
