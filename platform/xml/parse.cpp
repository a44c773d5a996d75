#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/xml/dom_internal.h"
#include "platform/xml/event_reader.h"
#include "platform/xml/utf8.h"

namespace xml {
namespace {

// MSXML-style error codes, so callers that only test for non-zero keep working and
// those that show them get familiar numbers.
constexpr long kErrorObjectNotFound = static_cast<long>(0x800C0006);
constexpr long kErrorParse = static_cast<long>(0xC00CE500);

bool IsBlankChar(xmlChar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBlank(const xmlChar* text) {
  if (!text) return true;
  for (; *text; ++text) {
    if (!IsBlankChar(*text)) return false;
  }
  return true;
}

// What an element's xml:space says for its content: 1 preserve, 0 default, -1 nothing.
// Read in place: this runs for every element of every document loaded.
int SpaceRule(xmlNodePtr element) {
  for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
    if (!attribute->ns || !xmlStrEqual(attribute->name, BAD_CAST "space") ||
        !xmlStrEqual(attribute->ns->href, XML_XML_NAMESPACE))
      continue;
    xmlNodePtr value = attribute->children;
    if (!value || value->next || value->type != XML_TEXT_NODE) {
      xmlChar* text = xmlNodeListGetString(element->doc, value, 1);
      const int rule = xmlStrEqual(text, BAD_CAST "preserve") ? 1 : xmlStrEqual(text, BAD_CAST "default") ? 0 : -1;
      xmlFree(text);
      return rule;
    }
    return xmlStrEqual(value->content, BAD_CAST "preserve")  ? 1
           : xmlStrEqual(value->content, BAD_CAST "default") ? 0
                                                             : -1;
  }
  return -1;
}

bool PreservesSpace(xmlNodePtr element, bool inherited) {
  const int rule = SpaceRule(element);
  return rule < 0 ? inherited : rule == 1;
}

// Whether blank text inside the element is kept: the nearest xml:space, else the default.
bool PreservesSpaceWithin(xmlNodePtr node, bool preserveByDefault) {
  for (; node && node->type == XML_ELEMENT_NODE; node = node->parent) {
    const int rule = SpaceRule(node);
    if (rule >= 0) return rule == 1;
  }
  return preserveByDefault;
}

// Blank text nodes are left out while the tree is built, as the library's own
// NOBLANKS does, rather than made and then swept away: a book page has one between
// every two elements. The parser hands text over in pieces; a piece that would begin a
// new text node and reaches up to the next tag is a whole text node. Whatever is not
// certain (a blank piece that goes on, text made from entities) is left to the sweep.
struct BlankFilter {
  xmlParserCtxtPtr context = nullptr;
  bool preserveByDefault = false;
  bool sweep = false;
};

void CharactersWithoutBlanks(void* user, const xmlChar* text, int length) {
  auto* context = static_cast<xmlParserCtxtPtr>(user);
  auto* filter = static_cast<BlankFilter*>(context->_private);
  if (filter && filter->context == context && std::all_of(text, text + length, IsBlankChar)) {
    xmlNodePtr node = context->node;
    const bool startsNode = node && (!node->last || node->last->type != XML_TEXT_NODE);
    xmlParserInputPtr input = context->input;
    if (startsNode) {
      // The piece lies in the input (the character after it is next) or is a copy (the
      // input has moved past it).
      bool wholeNode = false;
      if (input && input->cur && input->end) {
        const bool inInput = input->base && text >= input->base && text + length <= input->end;
        const xmlChar* next = inInput ? text + length : input->cur;
        wholeNode = next < input->end && *next == '<';
      }
      if (!wholeNode)
        filter->sweep = true;
      else if (!PreservesSpaceWithin(node, filter->preserveByDefault))
        return;
    }
  }
  xmlSAX2Characters(user, text, length);
}

void DropBlankText(xmlNodePtr parent, bool preserve) {
  xmlNodePtr child = parent->children;
  while (child) {
    xmlNodePtr next = child->next;
    if (child->type == XML_TEXT_NODE && !preserve && IsBlank(child->content)) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    } else if (child->type == XML_ELEMENT_NODE && child->children) {
      DropBlankText(child, PreservesSpace(child, preserve));
    }
    child = next;
  }
}

constexpr size_t kDeclarationBytes = 1024;

// The pseudo-attributes of the XML declaration as written, or nothing when the text
// has no declaration. Handles UTF-8 and UTF-16 in either byte order.
bool ReadDeclaration(const std::string& bytes, std::string& data) {
  std::string head;
  size_t limit = std::min<size_t>(bytes.size(), kDeclarationBytes);
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (limit >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == '<' && byte(1) == 0))) {
    for (size_t i = (byte(0) == 0xFF) ? 2 : 0; i + 1 < limit; i += 2) head.push_back(bytes[i]);
  } else if (limit >= 2 && ((byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0 && byte(1) == '<'))) {
    for (size_t i = (byte(0) == 0xFE) ? 3 : 1; i < limit; i += 2) head.push_back(bytes[i]);
  } else {
    size_t start = (limit >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) ? 3 : 0;
    head = bytes.substr(start, limit - start);
  }
  if (head.compare(0, 5, "<?xml") != 0 || head.size() < 6 || !std::isspace(static_cast<unsigned char>(head[5])))
    return false;
  size_t end = head.find("?>");
  if (end == std::string::npos) return false;
  data = head.substr(5, end - 5);
  size_t first = data.find_first_not_of(" \t\r\n");
  size_t last = data.find_last_not_of(" \t\r\n");
  data = first == std::string::npos ? std::string() : data.substr(first, last - first + 1);
  return true;
}

std::string PathFromUrl(const std::wstring& location) {
  std::string path = Utf8FromWide(location);
  if (path.compare(0, 7, "file://") != 0) return path;
  path.erase(0, 7);
  if (path.compare(0, 9, "localhost") == 0) path.erase(0, 9);
  std::string decoded;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
      decoded.push_back(static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else if (path[i] == '?' || path[i] == '#') {
      break;
    } else {
      decoded.push_back(path[i]);
    }
  }
  return decoded;
}

// Internal entities are substituted, so their text is ordinary text and attribute values
// to every query (a reference node hides its text from XPath's comparisons).
// Names are kept in the document's dictionary (every tree call in this layer is
// dictionary-aware): one string per distinct name rather than one allocation per node.
// Short text (most attribute values: ids, clip times) is kept inside its node rather
// than in an allocation of its own; the library's tree calls know of it.
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOENT | XML_PARSE_COMPACT;

// Substitution would read an external entity from wherever it points. Each one is
// declared as an empty internal entity instead, so that nothing outside the document is
// ever read and a reference to it is still well-formed.
void DeclareEntityWithoutLoading(void* context, const xmlChar* name, int type, const xmlChar* publicId,
                                 const xmlChar* systemId, xmlChar* content) {
  if (type == XML_EXTERNAL_GENERAL_PARSED_ENTITY)
    xmlSAX2EntityDecl(context, name, XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, BAD_CAST "");
  else if (type == XML_EXTERNAL_PARAMETER_ENTITY)
    xmlSAX2EntityDecl(context, name, XML_INTERNAL_PARAMETER_ENTITY, nullptr, nullptr, BAD_CAST "");
  else
    xmlSAX2EntityDecl(context, name, type, publicId, systemId, content);
}

// A parser context that substitutes internal entities and reads nothing from outside.
xmlParserCtxtPtr NewContext() {
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context && context->sax) context->sax->entityDecl = DeclareEntityWithoutLoading;
  return context;
}

}  // namespace

bool IsWellFormed(const std::string& bytes) {
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  xmlParserCtxtPtr context = NewContext();
  if (!context) return false;
  xmlDocPtr doc =
      xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions);
  const bool ok = doc && context->wellFormed;
  if (doc) xmlFreeDoc(doc);
  xmlFreeParserCtxt(context);
  return ok;
}

namespace {

void ReadParseError(xmlParserCtxtPtr context, ParseError& out) {
  out.errorCode = kErrorParse;
  const xmlError* error = xmlCtxtGetLastError(context);
  if (error && error->message) {
    std::string message = error->message;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    out.reason = WideFromUtf8(message);
    out.line = error->line;
    out.linepos = error->int2;
  } else {
    out.reason = L"The document is not well-formed.";
  }
}

// Runs the parser (`read` on a fresh context) and finishes the tree: blank text dropped
// unless kept, the declaration found in `head` (the input's first bytes) kept as a node.
template <typename Read>
ParseResult Parse(Read read, const std::string& head, const std::string& url, bool preserveWhiteSpace) {
  ParseResult result;
  result.error.url = WideFromUtf8(url);
  xmlParserCtxtPtr context = NewContext();
  if (!context) {
    result.error.errorCode = kErrorParse;
    result.error.reason = L"Out of memory.";
    return result;
  }
  BlankFilter blanks{context, preserveWhiteSpace};
  context->_private = &blanks;
  context->sax->characters = CharactersWithoutBlanks;
  context->sax->ignorableWhitespace = CharactersWithoutBlanks;  // the same, or the parser guesses at blanks itself
  xmlDocPtr doc = read(context);
  if (!doc || !context->wellFormed) {
    if (doc) xmlFreeDoc(doc);
    doc = nullptr;
    ReadParseError(context, result.error);
  }
  xmlFreeParserCtxt(context);
  if (!doc) return result;

  if (blanks.sweep || (doc->intSubset && doc->intSubset->entities))
    DropBlankText(reinterpret_cast<xmlNodePtr>(doc), preserveWhiteSpace);
  std::string declaration;
  if (ReadDeclaration(head, declaration)) {
    xmlNodePtr pi = xmlNewDocPI(doc, BAD_CAST "xml", X(declaration));
    if (pi) {
      if (doc->children)
        xmlAddPrevSibling(doc->children, pi);
      else
        xmlAddChild(reinterpret_cast<xmlNodePtr>(doc), pi);
    }
  }
  result.doc = doc;
  return result;
}

// A file handed to the parser in the small pieces it asks for, as the library's own file
// parse reads it (one buffer of a whole large book page costs more than the parse). Its
// first bytes are read ahead for the declaration; the file may be a pipe. A small file
// (most SMIL files and settings) is read whole at once: a read per piece cost more than
// the parse of it.
constexpr size_t kReadWholeBytes = 64 * 1024;

// The head buffers of files read before on this thread, kept for the next ones. A new
// buffer for every file of a book cost more than the parse of it: fresh pages for the
// kernel to fill, and a large block for which the allocator first merges every small
// one freed since. A read that starts while another is under way takes one of its own.
constexpr size_t kSpareHeads = 4;
thread_local std::vector<std::string> t_spareHeads;

struct FileInput {
  FileInput() {
    if (!t_spareHeads.empty()) {
      head = std::move(t_spareHeads.back());
      t_spareHeads.pop_back();
    }
  }
  ~FileInput() {
    if (head.capacity() <= kReadWholeBytes && t_spareHeads.size() < kSpareHeads) {
      head.clear();
      t_spareHeads.push_back(std::move(head));
    }
  }
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;

  int fd = -1;
  std::string head;
  size_t served = 0;
  bool atEnd = false;  // the head holds the whole file

  static ssize_t ReadSome(int fd, char* buffer, size_t length) {
    ssize_t n;
    do n = ::read(fd, buffer, length);
    while (n < 0 && errno == EINTR);
    return n;
  }
  // fileSize: the size of a regular file, or 0 when not known.
  bool ReadHead(size_t fileSize) {
    // One byte more than the file holds, so that its end is seen in the same read.
    head.resize(fileSize > 0 && fileSize < kReadWholeBytes ? fileSize + 1 : kDeclarationBytes);
    size_t done = 0;
    while (done < head.size()) {
      const ssize_t n = ReadSome(fd, head.data() + done, head.size() - done);
      if (n < 0) return false;
      if (n == 0) {
        atEnd = true;
        break;
      }
      done += static_cast<size_t>(n);
    }
    head.resize(done);
    return true;
  }
  static int Read(void* context, char* buffer, int length) {
    auto* input = static_cast<FileInput*>(context);
    if (length <= 0) return 0;
    if (input->served < input->head.size()) {
      const size_t n = std::min(input->head.size() - input->served, static_cast<size_t>(length));
      std::memcpy(buffer, input->head.data() + input->served, n);
      input->served += n;
      return static_cast<int>(n);
    }
    if (input->atEnd) return 0;
    return static_cast<int>(ReadSome(input->fd, buffer, static_cast<size_t>(length)));
  }
  static int Close(void*) { return 0; }  // the caller closes the file
};

ParseResult NotFound(const std::wstring& location, const wchar_t* reason) {
  ParseResult result;
  result.error.errorCode = kErrorObjectNotFound;
  result.error.reason = reason;
  result.error.url = location;
  return result;
}

}  // namespace

ParseResult ParseBytes(const std::string& bytes, const std::string& url, bool preserveWhiteSpace,
                       const char* forcedEncoding) {
  auto read = [&](xmlParserCtxtPtr context) -> xmlDocPtr {
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
    return xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), url.empty() ? nullptr : url.c_str(),
                             forcedEncoding, kParseOptions);
  };
  return Parse(read, bytes, url, preserveWhiteSpace);
}

namespace {

// Opens the file for the parser, its first bytes read; a failure leaves the reason.
bool OpenFileInput(const std::wstring& location, std::string& path, FileInput& input, ParseResult& failure) {
  path = PathFromUrl(location);
  if (path.find("://") != std::string::npos) {
    failure = NotFound(location, L"Only local files can be loaded.");
    return false;
  }
  input.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (input.fd < 0 || ::fstat(input.fd, &info) != 0 || S_ISDIR(info.st_mode) ||
      !input.ReadHead(S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) : 0)) {
    if (input.fd >= 0) ::close(input.fd);
    input.fd = -1;
    failure = NotFound(location, L"The system cannot locate the object specified.");
    return false;
  }
  return true;
}

}  // namespace

ParseResult ParseFile(const std::wstring& location, bool preserveWhiteSpace) {
  std::string path;
  FileInput input;
  ParseResult result;
  if (!OpenFileInput(location, path, input, result)) return result;
  auto read = [&](xmlParserCtxtPtr context) {
    return xmlCtxtReadIO(context, FileInput::Read, FileInput::Close, &input, path.c_str(), nullptr, kParseOptions);
  };
  result = Parse(read, input.head, path, preserveWhiteSpace);
  ::close(input.fd);
  return result;
}

namespace {

// The state of one streaming read: the text of the current text node gathered until
// markup ends it, and whether each open element keeps whitespace-only text.
struct EventRead {
  EventHandler* handler = nullptr;
  std::string run;
  std::vector<bool> preserve{false};
  std::vector<EventAttribute> attributes;
  std::vector<std::string> prefixed;

  void Flush() {
    if (run.empty()) return;
    if (preserve.back() || !std::all_of(run.begin(), run.end(), [](char c) { return IsBlankChar(c); }))
      handler->Text(run);
    run.clear();
  }
  static EventRead& Of(void* context) {
    return *static_cast<EventRead*>(static_cast<xmlParserCtxtPtr>(context)->_private);
  }
};

std::string_view View(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : std::string_view(); }

void EventStartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int,
                       const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
  EventRead& read = EventRead::Of(context);
  read.Flush();
  read.attributes.clear();
  read.prefixed.clear();
  // Each attribute is five pointers: local name, prefix, namespace, value and its end.
  read.prefixed.reserve(static_cast<size_t>(attributeCount) + 1);
  bool keeps = read.preserve.back();
  for (int i = 0; i < attributeCount; ++i) {
    const xmlChar* const* attribute = attributes + 5 * i;
    const std::string_view value(reinterpret_cast<const char*>(attribute[3]),
                                 static_cast<size_t>(attribute[4] - attribute[3]));
    std::string_view name = View(attribute[0]);
    if (attribute[1]) {
      read.prefixed.push_back(std::string(View(attribute[1])) + ":" + std::string(name));
      name = read.prefixed.back();
      if (name == "xml:space") keeps = value == "preserve" ? true : value == "default" ? false : keeps;
    }
    read.attributes.push_back({name, value});
  }
  read.preserve.push_back(keeps);
  if (prefix) {
    read.prefixed.push_back(std::string(View(prefix)) + ":" + std::string(View(localName)));
    read.handler->StartElement(read.prefixed.back(), read.attributes);
  } else {
    read.handler->StartElement(View(localName), read.attributes);
  }
}

void EventEndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  EventRead& read = EventRead::Of(context);
  read.Flush();
  if (read.preserve.size() > 1) read.preserve.pop_back();
  read.handler->EndElement();
}

void EventCharacters(void* context, const xmlChar* text, int length) {
  EventRead::Of(context).run.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

void EventCData(void* context, const xmlChar* text, int length) {
  EventRead& read = EventRead::Of(context);
  read.Flush();
  read.handler->Text(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
}

// Comments, instructions and references end a text node as an element does.
void EventBoundary(void* context, const xmlChar*) { EventRead::Of(context).Flush(); }
void EventInstruction(void* context, const xmlChar*, const xmlChar*) { EventRead::Of(context).Flush(); }

}  // namespace

bool ReadFileEvents(const std::wstring& location, EventHandler& handler, ParseError* error) {
  std::string path;
  FileInput input;
  ParseResult failure;
  if (!OpenFileInput(location, path, input, failure)) {
    if (error) *error = failure.error;
    return false;
  }
  xmlParserCtxtPtr context = NewContext();
  if (!context) {
    ::close(input.fd);
    if (error) *error = {kErrorParse, L"Out of memory.", location};
    return false;
  }
  EventRead read;
  read.handler = &handler;
  context->_private = &read;
  xmlSAXHandlerPtr sax = context->sax;
  sax->startElementNs = EventStartElement;
  sax->endElementNs = EventEndElement;
  sax->characters = EventCharacters;
  sax->ignorableWhitespace = EventCharacters;
  sax->cdataBlock = EventCData;
  sax->comment = EventBoundary;
  sax->reference = EventBoundary;
  sax->processingInstruction = EventInstruction;
  // The tree the library still makes holds only the document type and its entities.
  xmlDocPtr doc =
      xmlCtxtReadIO(context, FileInput::Read, FileInput::Close, &input, path.c_str(), nullptr, kParseOptions);
  const bool ok = doc && context->wellFormed;
  if (!ok && error) {
    ReadParseError(context, *error);
    error->url = location;
  }
  if (doc) xmlFreeDoc(doc);
  xmlFreeParserCtxt(context);
  ::close(input.fd);
  return ok;
}

xmlNodePtr DeclarationNode(xmlDocPtr doc) {
  xmlNodePtr first = doc ? doc->children : nullptr;
  if (first && first->type == XML_PI_NODE && xmlStrEqual(first->name, BAD_CAST "xml")) return first;
  return nullptr;
}

namespace {

std::string Save(xmlNodePtr node, bool document) {
  xmlBufferPtr buffer = xmlBufferCreate();
  if (!buffer) return {};
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
  if (!save) {
    xmlBufferFree(buffer);
    return {};
  }
  if (document)
    xmlSaveDoc(save, reinterpret_cast<xmlDocPtr>(node));
  else
    xmlSaveTree(save, node);
  xmlSaveClose(save);
  std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
  xmlBufferFree(buffer);
  return out;
}

// The bytes are UTF-8 whatever the declaration said; make it say so.
void DeclareUtf8(std::string& text) {
  if (text.compare(0, 6, "<?xml ") != 0) return;
  size_t end = text.find("?>");
  size_t at = text.find("encoding", 0);
  if (end == std::string::npos || at == std::string::npos || at > end) return;
  size_t open = text.find_first_of("\"'", at);
  if (open == std::string::npos || open > end) return;
  size_t close = text.find(text[open], open + 1);
  if (close == std::string::npos || close > end) return;
  text.replace(open + 1, close - open - 1, "UTF-8");
}

}  // namespace

std::string SerializeDocument(xmlDocPtr doc) {
  std::string text = Save(reinterpret_cast<xmlNodePtr>(doc), true);
  if (DeclarationNode(doc)) DeclareUtf8(text);
  return text;
}

std::string SerializeNode(xmlNodePtr node) {
  if (node->type == XML_DOCUMENT_NODE) return SerializeDocument(reinterpret_cast<xmlDocPtr>(node));
  if (node->type == XML_ATTRIBUTE_NODE) {
    xmlChar* value = xmlNodeGetContent(node);
    std::string out = QualifiedName(node) + "=\"";
    if (value) {
      xmlChar* escaped = xmlEncodeSpecialChars(node->doc, value);
      if (escaped) out += reinterpret_cast<const char*>(escaped);
      xmlFree(escaped);
      xmlFree(value);
    }
    return out + "\"";
  }
  return Save(node, false);
}

}  // namespace xml
