#pragma once
// Shared internals of the DOM layer; not for use outside platform/xml.

#include <libxml/tree.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/xml/dom.h"
#include "platform/xml/xpath_names.h"

namespace xml {

// Document properties that nodes of every tree of one document consult.
struct SharedOptions {
  bool preserveWhiteSpace = false;
  bool xpath = false;
  std::wstring namespacesText;
  std::vector<std::pair<std::string, std::string>> namespaces;  // prefix, URI
};

// One libxml2 document and every node that was created in it or removed from it.
// Freed when the last handle (document or node) lets go of it.
struct Tree {
  Tree(xmlDocPtr document, std::shared_ptr<SharedOptions> shared);
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  void Orphan(xmlNodePtr node) {
    orphans.insert(node);
    ++revision;
  }
  void Adopt(xmlNodePtr node) {
    orphans.erase(node);
    ++revision;
  }

  xmlDocPtr doc;
  std::shared_ptr<SharedOptions> options;
  std::unordered_set<xmlNodePtr> orphans;
  std::weak_ptr<DocumentState> owner;

  // Bumped by every change that may bring in new element names or namespaces; queries
  // keep what they learnt of the names until it changes.
  uint64_t revision = 0;
  std::mutex namesMutex;
  uint64_t namesRevision = 0;
  bool namesKnown = false;
  std::pair<UnprefixedNames, std::string> names;
};

struct DocumentState {
  std::mutex mutex;
  std::shared_ptr<Tree> tree;
  std::shared_ptr<SharedOptions> options = std::make_shared<SharedOptions>();
  bool async = false;
  bool validateOnParse = true;
  bool resolveExternals = true;
  int readyState = DOMDocument::COMPLETED;
  ParseError parseError;
  std::function<void()> onReadyStateChange;
  uint64_t generation = 0;
};

std::wstring Wide(const xmlChar* text);
std::string Narrow(const std::wstring& text);
inline const xmlChar* X(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

// The qualified name as written ("prefix:local" or "local").
std::string QualifiedName(xmlNodePtr node);

struct ParseResult {
  xmlDocPtr doc = nullptr;
  ParseError error;
};
// Parses a whole document. forcedEncoding overrides the declared one (text that is
// already UTF-8). Whitespace-only text is dropped unless preserved.
ParseResult ParseBytes(const std::string& bytes, const std::string& url, bool preserveWhiteSpace,
                       const char* forcedEncoding);
// True when the text parses as a document (with the options every load uses).
bool IsWellFormed(const std::string& bytes);
// Reads the file (a path or a file:// URL) and parses it.
ParseResult ParseFile(const std::wstring& path, bool preserveWhiteSpace);

// UTF-8 serialisations.
std::string SerializeDocument(xmlDocPtr doc);
std::string SerializeNode(xmlNodePtr node);

// Makes a tree for a parsed (or new) document, owned by the state's options.
std::shared_ptr<Tree> MakeTree(const std::shared_ptr<DocumentState>& state, xmlDocPtr doc);
// Installs a finished load into the document (unless a later load began meanwhile)
// and tells the ready-state handler.
void CompleteLoad(const std::shared_ptr<DocumentState>& state, uint64_t generation, ParseResult result);

// The XML declaration kept as the document's first child, or null.
xmlNodePtr DeclarationNode(xmlDocPtr doc);

}  // namespace xml
