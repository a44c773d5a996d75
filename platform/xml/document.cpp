/*
 * Loads, saves and configures XML documents held as libxml2 trees, and creates new nodes for them.
 * Copies of a DOMDocument share one DocumentState, whose mutex guards the current tree, the parse
 * error and the ready state. A load takes a new generation number, parses outside the lock and
 * then swaps in a fresh tree, while Node handles keep the old tree alive. A result overtaken by a
 * later load is thrown away. Created nodes start as orphans of their tree, which frees those still
 * unattached when it goes.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/parser.h>

#include <cstdio>
#include <thread>

#include "platform/win/file_io.h"
#include "platform/xml/dom_internal.h"
#include "platform/xml/memory_stream.h"
#include "platform/xml/save_files.h"
#include "platform/xml/utf8.h"

namespace xml {

// The back pointer lets code that holds a bare libxml2 node reach its Tree through the node's
// document. The options are shared with the document state, so a later change also reaches trees
// already handed out.
Tree::Tree(xmlDocPtr document, std::shared_ptr<SharedOptions> shared) : doc(document), options(std::move(shared)) {
  doc->_private = this;
}

Tree::~Tree() {
  // Orphans first: freeing a node may still consult its document.
  for (xmlNodePtr node : orphans) {
    // A listed node that has gained a parent is skipped, because it is freed along with the tree
    // it sits in; freeing it here as well would release it twice.
    if (node->parent == nullptr) xmlFreeNode(node);
  }
  xmlFreeDoc(doc);
}

std::wstring Wide(const xmlChar* text) {
  return text ? WideFromUtf8(reinterpret_cast<const char*>(text)) : std::wstring();
}

std::string Narrow(const std::wstring& text) { return Utf8FromWide(text); }

std::string QualifiedName(xmlNodePtr node) {
  if (!node->name) return {};
  std::string name = reinterpret_cast<const char*>(node->name);
  // libxml2 keeps the prefix in the namespace and not in the name: "Title" bound to prefix "dc"
  // comes out as "dc:Title". A default namespace has no prefix, so the bare name is returned.
  if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns && node->ns->prefix)
    return reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
  return name;
}

std::shared_ptr<Tree> MakeTree(const std::shared_ptr<DocumentState>& state, xmlDocPtr doc) {
  auto tree = std::make_shared<Tree>(doc, state->options);
  tree->owner = state;
  return tree;
}

namespace {

void Notify(const std::shared_ptr<DocumentState>& state) {
  // Copied under the lock and called after its release, so the handler may use the document, whose
  // methods take the same mutex. It runs on the thread that changed the state.
  std::function<void()> handler;
  {
    std::lock_guard lock(state->mutex);
    handler = state->onReadyStateChange;
  }
  if (handler) handler();
}

uint64_t BeginLoad(const std::shared_ptr<DocumentState>& state) {
  uint64_t generation;
  {
    std::lock_guard lock(state->mutex);
    // The new number makes any load still running out of date. The old tree stays in place while
    // loading, so node() keeps returning the previous content until CompleteLoad.
    generation = ++state->generation;
    state->readyState = DOMDocument::LOADING;
    state->parseError = {};
  }
  Notify(state);
  return generation;
}

bool FinishSync(const std::shared_ptr<DocumentState>& state, uint64_t generation, ParseResult result) {
  // Read before the result is moved away. It reports whether this parse produced a document, even
  // if another load has overtaken it since.
  bool ok = result.doc != nullptr;
  CompleteLoad(state, generation, std::move(result));
  return ok;
}

}  // namespace

void CompleteLoad(const std::shared_ptr<DocumentState>& state, uint64_t generation, ParseResult result) {
  {
    std::lock_guard lock(state->mutex);
    // If a first load holds generation 1 and a second has moved the state to 2, the first one's
    // result fails this test, whenever it arrives. It is freed here, and the handler is not called
    // for it.
    if (generation != state->generation) {
      if (result.doc) xmlFreeDoc(result.doc);
      return;
    }
    // A failed parse also replaces the content, with an empty document, so the state keeps a tree
    // that node() can dereference. From here on the Tree owns the document.
    xmlDocPtr doc = result.doc ? result.doc : xmlNewDoc(BAD_CAST "1.0");
    state->tree = MakeTree(state, doc);
    state->parseError = std::move(result.error);
    state->readyState = DOMDocument::COMPLETED;
  }
  Notify(state);
}

DOMDocument::DOMDocument() : state_(std::make_shared<DocumentState>()) {
  // The library's global tables must be set up once before threads parse at the same time.
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
  // Starts with an empty document so that nodes can be created and appended before anything is
  // loaded.
  state_->tree = MakeTree(state_, xmlNewDoc(BAD_CAST "1.0"));
}

bool DOMDocument::load(const std::wstring& path) {
  auto state = state_;
  // Read here and handed to the worker by value, so changing the setting during an asynchronous
  // load does not affect that load.
  bool preserve = state->options->preserveWhiteSpace;
  uint64_t generation = BeginLoad(state);
  bool async;
  {
    std::lock_guard lock(state->mutex);
    async = state->async;
  }
  // An empty path is handled on the calling thread even in async mode, so its outcome is the
  // return value.
  if (!async || path.empty()) return FinishSync(state, generation, ParseFile(path, preserve));
  // The weak pointer keeps a running parse from prolonging the life of a document nobody holds any
  // more. In that case the worker frees the parsed document itself, as no Tree has taken it over.
  std::weak_ptr<DocumentState> weak = state;
  std::thread([weak, generation, path, preserve] {
    ParseResult result = ParseFile(path, preserve);
    if (auto alive = weak.lock())
      CompleteLoad(alive, generation, std::move(result));
    else if (result.doc)
      xmlFreeDoc(result.doc);
  }).detach();
  // Says that the load began; a parse failure shows up later in parseError.
  return true;
}

bool DOMDocument::load(MemoryStream& stream) {
  std::string bytes = stream.Remaining();
  // The stream is left at its end whether or not the parse succeeds.
  stream.Seek(0, MemoryStream::Origin::End);
  return loadBytes(bytes);
}

bool DOMDocument::loadBytes(const std::string& bytes) {
  uint64_t generation = BeginLoad(state_);
  // Runs on the calling thread whatever the async setting is, as loadXML does.
  return FinishSync(state_, generation, ParseBytes(bytes, {}, state_->options->preserveWhiteSpace, nullptr));
}

bool DOMDocument::loadXML(const std::wstring& text) {
  uint64_t generation = BeginLoad(state_);
  // The text has just been converted to UTF-8, so the encoding is named outright; loadBytes gets
  // bytes as they come and passes null.
  return FinishSync(state_, generation,
                    ParseBytes(Utf8FromWide(text), {}, state_->options->preserveWhiteSpace, "UTF-8"));
}

bool DOMDocument::save(const std::wstring& path) const {
  std::string bytes = SerializeDocument(node().tree()->doc);
  std::string target = Utf8FromWide(path);
  if (target.empty()) return false;
  // A tree can hold what its text form cannot carry (a control character, "--" in a
  // comment); a file that would not load again never replaces the one that is there.
  if (!IsWellFormed(bytes)) return false;
  std::string temp = SaveTempPattern(target);
  // mkstemp writes the chosen name back into temp, which the rename and the unlink below rely on.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  struct stat existing {};
  ::fchmod(fd, ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644);
  // The data is flushed to disk before the rename, so the target's name does not come to point at
  // unwritten content.
  bool ok = win::WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // close stands first in the condition so that the descriptor is released even after a failed
  // write, and a close error also counts as a failed save.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool DOMDocument::save(MemoryStream& stream) const {
  std::string bytes = SerializeDocument(node().tree()->doc);
  return stream.Write(bytes.data(), bytes.size()) == bytes.size();
}

ParseError DOMDocument::parseError() const {
  std::lock_guard lock(state_->mutex);
  return state_->parseError;
}

int DOMDocument::readyState() const {
  std::lock_guard lock(state_->mutex);
  return state_->readyState;
}

void DOMDocument::setOnReadyStateChange(std::function<void()> handler) {
  // An empty function switches notification off, as Notify checks for it before calling.
  std::lock_guard lock(state_->mutex);
  state_->onReadyStateChange = std::move(handler);
}

bool DOMDocument::async() const {
  std::lock_guard lock(state_->mutex);
  return state_->async;
}
void DOMDocument::setAsync(bool value) {
  std::lock_guard lock(state_->mutex);
  state_->async = value;
}
bool DOMDocument::validateOnParse() const { return state_->validateOnParse; }
void DOMDocument::setValidateOnParse(bool value) { state_->validateOnParse = value; }
bool DOMDocument::resolveExternals() const { return state_->resolveExternals; }
void DOMDocument::setResolveExternals(bool value) { state_->resolveExternals = value; }
bool DOMDocument::preserveWhiteSpace() const { return state_->options->preserveWhiteSpace; }
// Lives in the options shared with the trees, unlike the settings above, so it also reaches nodes
// handed out earlier.
void DOMDocument::setPreserveWhiteSpace(bool value) { state_->options->preserveWhiteSpace = value; }

namespace {

// "xmlns:a='uri' xmlns:b="uri2"" into prefix/URI pairs; false when it does not parse.
bool ParseNamespaces(const std::string& text, std::vector<std::pair<std::string, std::string>>& out) {
  size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  };
  // Skipping before each test lets trailing spaces end the loop cleanly; blank text succeeds with
  // no pairs.
  for (skip(); i < text.size(); skip()) {
    if (text.compare(i, 5, "xmlns") != 0) return false;
    i += 5;
    std::string prefix;
    if (i < text.size() && text[i] == ':') {
      // For "xmlns:a='u'" the prefix starts at index 6, the quotes stand at 8 and 10, the URI is
      // the one character between them, and the scan resumes at 11.
      size_t start = ++i;
      while (i < text.size() && text[i] != '=' && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
      prefix = text.substr(start, i - start);
      if (prefix.empty()) return false;
    }
    skip();
    if (i >= text.size() || text[i] != '=') return false;
    ++i;
    skip();
    if (i >= text.size() || (text[i] != '\'' && text[i] != '"')) return false;
    // The closing quote must be of the same kind as the opening one, so the other kind may appear
    // inside the URI.
    size_t close = text.find(text[i], i + 1);
    if (close == std::string::npos) return false;
    // A default declaration is accepted but dropped, since in XPath 1.0 a name without a prefix
    // belongs to no namespace.
    if (!prefix.empty()) out.emplace_back(prefix, text.substr(i + 1, close - i - 1));
    i = close + 1;
  }
  return true;
}

}  // namespace

bool DOMDocument::setProperty(const std::wstring& name, const std::wstring& value) {
  auto& options = *state_->options;
  if (name == L"SelectionLanguage") {
    if (value == L"XPath")
      options.xpath = true;
    else if (value == L"XSLPattern")
      options.xpath = false;
    else
      return false;
    return true;
  }
  if (name == L"SelectionNamespaces") {
    // Parsed into a local list first, so malformed text leaves the earlier bindings in force. The
    // text is stored too, for getProperty to return as it was given.
    std::vector<std::pair<std::string, std::string>> parsed;
    if (!ParseNamespaces(Utf8FromWide(value), parsed)) return false;
    options.namespaces = std::move(parsed);
    options.namespacesText = value;
    return true;
  }
  // Parser switches of the original DOM; this parser has one behaviour.
  return name == L"NewParser" || name == L"ProhibitDTD" || name == L"ServerHTTPRequest" ||
         name == L"AllowDocumentFunction" || name == L"AllowXsltScript" || name == L"MaxElementDepth";
}

std::wstring DOMDocument::getProperty(const std::wstring& name) const {
  const auto& options = *state_->options;
  if (name == L"SelectionLanguage") return options.xpath ? L"XPath" : L"XSLPattern";
  if (name == L"SelectionNamespaces") return options.namespacesText;
  // Also the answer for the parser switches that setProperty accepts, because their values are not
  // stored.
  return {};
}

Node DOMDocument::node() const {
  std::shared_ptr<Tree> tree;
  {
    std::lock_guard lock(state_->mutex);
    // Holding a reference of its own keeps the tree alive if a load on another thread replaces it
    // right after the lock is released.
    tree = state_->tree;
  }
  return Node(tree, reinterpret_cast<xmlNodePtr>(tree->doc));
}

Node DOMDocument::documentElement() const {
  // One snapshot supplies both the tree and the root, so they match even if a load finishes in
  // between. A document without a root gives a null node.
  Node doc = node();
  return Node(doc.tree(), xmlDocGetRootElement(doc.tree()->doc));
}

namespace {

Node Fresh(const Node& doc, xmlNodePtr created) {
  if (!created) return {};
  // The created node knows its document but is not linked into it, so xmlFreeDoc would miss it;
  // the orphan list makes the tree responsible for it.
  doc.tree()->Orphan(created);
  return Node(doc.tree(), created);
}

}  // namespace

Node DOMDocument::createElement(const std::wstring& name) { return createNode(NODE_ELEMENT, name, {}); }

Node DOMDocument::createTextNode(const std::wstring& text) {
  Node doc = node();
  return Fresh(doc, xmlNewDocText(doc.tree()->doc, X(Narrow(text))));
}

Node DOMDocument::createComment(const std::wstring& text) {
  Node doc = node();
  return Fresh(doc, xmlNewDocComment(doc.tree()->doc, X(Narrow(text))));
}

Node DOMDocument::createCDATASection(const std::wstring& text) {
  Node doc = node();
  // Kept in a variable because the call needs both the pointer and the byte length, which can
  // exceed the number of characters.
  std::string bytes = Narrow(text);
  return Fresh(doc, xmlNewCDataBlock(doc.tree()->doc, X(bytes), static_cast<int>(bytes.size())));
}

Node DOMDocument::createProcessingInstruction(const std::wstring& target, const std::wstring& data) {
  if (target.empty()) return {};
  Node doc = node();
  return Fresh(doc, xmlNewDocPI(doc.tree()->doc, X(Narrow(target)), X(Narrow(data))));
}

Node DOMDocument::createAttribute(const std::wstring& name) { return createNode(NODE_ATTRIBUTE, name, {}); }

Node DOMDocument::createNode(NodeType type, const std::wstring& name, const std::wstring& namespaceURI) {
  Node doc = node();
  xmlDocPtr d = doc.tree()->doc;
  std::string qname = Narrow(name);
  std::string prefix, local = qname;
  // Splits at the first colon: "dc:Title" gives prefix "dc" and local name "Title", while "dc:"
  // leaves the local name empty and is refused below.
  if (size_t colon = qname.find(':'); colon != std::string::npos) {
    prefix = qname.substr(0, colon);
    local = qname.substr(colon + 1);
  }
  switch (type) {
    case NODE_ELEMENT: {
      if (local.empty()) return {};
      // Without a URI there is no namespace to carry the prefix, so the whole name is stored and
      // QualifiedName returns it unchanged. With a URI the local name is stored and the prefix
      // goes into the declaration.
      xmlNodePtr element = xmlNewDocNode(d, nullptr, X(namespaceURI.empty() ? qname : local), nullptr);
      if (element && !namespaceURI.empty()) {
        // Declared on the element itself, since it has no ancestors yet from which it could take
        // the namespace.
        xmlNsPtr ns = xmlNewNs(element, X(Narrow(namespaceURI)), prefix.empty() ? nullptr : X(prefix));
        xmlSetNs(element, ns);
      }
      return Fresh(doc, element);
    }
    case NODE_ATTRIBUTE: {
      if (local.empty()) return {};
      xmlAttrPtr attribute = xmlNewDocProp(d, X(qname), BAD_CAST "");
      return Fresh(doc, reinterpret_cast<xmlNodePtr>(attribute));
    }
    case NODE_TEXT: return createTextNode({});
    case NODE_CDATA_SECTION: return createCDATASection({});
    case NODE_COMMENT: return createComment({});
    case NODE_PROCESSING_INSTRUCTION: return createProcessingInstruction(name, {});
    // The remaining node types cannot be created this way and give a null node.
    default: return {};
  }
}

}  // namespace xml
