// An HTML document: the tree, its rendered text and its markup positions, answered
// synchronously on whichever thread holds it. Callers serialise access to one document;
// different documents may be used on different threads at once.
//
// Markup positions. Every node of the tree takes a fixed number of positions in a walk
// of the tree in document order, starting at 0 at the start of the document: an element
// takes one for its start tag, then those of its children, then one for its end tag
// (an empty element such as img takes two as well); a text node takes one per character
// (code point) of its data as parsed, white space before collapsing included; a comment
// takes one, also before or after the root element; the doctype and processing
// instructions take none. Position p lies between the unit p-1 and the unit p. The same
// file or text loaded again gives the same positions, so they may be stored in
// bookmarks. Changing the tree (inserting or removing nodes or markup) renumbers what
// follows the change; setting attributes, ids or styles does not.
#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/html/change_listener.h"
#include "platform/html/layout_provider.h"
#include "platform/html/node.h"
#include "platform/html/result.h"

namespace html {

class TextIndex;
class TxtRange;

// A snapshot of elements, as the browser's collections are read.
class ElementCollection {
 public:
  ElementCollection() = default;
  explicit ElementCollection(std::vector<Element*> items) : items_(std::move(items)), collected_(true) {}
  // Every element of the document, gathered only when they are walked.
  static ElementCollection AllOf(const Document& document);

  std::size_t length() const { return Items().size(); }
  Element* item(std::size_t index) const { return index < Items().size() ? Items()[index] : nullptr; }
  // The first element whose id or name equals the text.
  Element* item(std::wstring_view idOrName) const;
  const std::vector<Element*>& items() const { return Items(); }
  auto begin() const { return Items().begin(); }
  auto end() const { return Items().end(); }

 private:
  const std::vector<Element*>& Items() const;

  mutable std::vector<Element*> items_;
  mutable bool collected_ = true;
  // Set for the collection of all elements: look-ups by id or name go through the
  // document's tables instead of a walk.
  const Document* everything_ = nullptr;
};

class Document : public std::enable_shared_from_this<Document> {
 public:
  // An empty document (html, head and body elements only).
  static std::shared_ptr<Document> Create();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Replaces the tree with a parsed file. XHTML that is well-formed is read as XML,
  // everything else by the lenient HTML parser. A byte-order mark or a declared
  // encoding is honoured; bytes that are valid UTF-8 are read as UTF-8. False when the
  // file cannot be read; the document is then left empty.
  bool LoadFromFile(const std::filesystem::path& path);
  // Replaces the tree with the text parsed as above. A leading U+FEFF is ignored.
  void LoadFromString(std::wstring_view text);
  // The same for UTF-8 text, a leading byte-order mark ignored; sequences that are not
  // UTF-8 read as U+FFFD. Text that is well-formed is parsed as it is, not converted.
  void LoadFromUtf8(std::string text);
  // Collects text for a parse that close() runs, as a browser document is written.
  Result write(std::wstring_view text);
  Result close();

  std::wstring Serialize() const;
  // The same with a "data-tg-node" attribute holding each element's uid, for a view.
  std::wstring SerializeForView() const;

  Element* documentElement() const;
  Element* head() const;
  Element* body() const;
  std::wstring title() const;
  void setTitle(std::wstring_view title);
  // The document's language (the lang or xml:lang of its root), empty when it has none.
  std::wstring lang() const;
  // The number of frame and iframe elements.
  std::size_t framesLength() const;
  // The bgcolor attribute of the body, else its inline background colour.
  std::wstring bgColor() const;

  Element* getElementById(std::wstring_view id) const;
  ElementCollection getElementsByName(std::wstring_view name) const;
  ElementCollection getElementsByTagName(std::wstring_view tag) const;
  ElementCollection all() const;
  Node* FindByUid(std::uint64_t uid) const;

  // New nodes belong to the document but hang nowhere until inserted.
  Element* createElement(std::wstring_view tag);
  Node* createTextNode(std::wstring_view text);

  // A text range over the body (IHTMLBodyElement::createTextRange).
  TxtRange createTextRange();
  // The element whose extent holds the position most tightly; the root element for
  // positions outside it, null for an empty document.
  Element* ScopeAt(long position) const;
  // The first and one-past-last markup position of the document.
  long MarkupEnd() const;

  void SetChangeListener(ChangeListener* listener) { listener_ = listener; }
  ChangeListener* GetChangeListener() const { return listener_; }
  void SetLayoutProvider(LayoutProvider* provider) { layout_ = provider; }
  LayoutProvider* GetLayoutProvider() const { return layout_; }
  // Layout answers; without a provider they are empty (or null).
  Element* elementFromPoint(long x, long y) const;
  std::optional<LineInfo> GetLineInfo(long markupPosition) const;
  std::optional<ElementMetrics> GetElementMetrics(const Element& element) const;

  // Internal: the rendered-text index, built on demand and dropped on tree changes.
  TextIndex& Index() const;
  // Builds that index and its id lookups on a thread of its own while the caller goes on
  // reading the tree (writing a page of it, say): the first use of the index waits for
  // the build, and so does every change to the tree or its attributes, which the build
  // must not see half made.
  void PrepareIndexAside() const;

 private:
  friend class Node;
  friend class Element;
  friend class Style;
  friend class TextIndex;
  friend class TreeBuilder;
  friend class XhtmlMover;

  Document();
  void ReplaceTree(std::vector<std::unique_ptr<Node>> roots);
  // Parses text that is well-formed UTF-8 after a byte-order mark (if any) as it is;
  // false, with nothing done, for any other.
  bool ParseWellFormedUtf8(const std::string& text);
  void EnsureSkeleton();
  std::uint64_t NextUid() { return ++lastUid_; }
  void TreeChanged();
  // Every change to the tree or an attribute starts here.
  void BeforeChange() const { FinishIndex(); }
  // Takes in the index being built aside, if there is one.
  void FinishIndex() const;
  void AttributeChanged(Element& element, std::wstring_view name, std::optional<std::wstring_view> value);
  void Notify(const Change& change) const;
  std::unique_ptr<Node> Detach(Node* node);

  // Every element name once: a page of tens of thousands of elements has a few dozen
  // names. Declared before the nodes, so it goes after them.
  std::unordered_set<std::wstring> names_;
  const std::wstring& InternName(std::wstring name) { return *names_.insert(std::move(name)).first; }
  // Top-level nodes: comments and the root element.
  std::unique_ptr<Node> root_;
  // Nodes created but not in the tree, and nodes taken out of it; kept so that
  // pointers callers hold stay valid while the document lives.
  std::vector<std::unique_ptr<Node>> detached_;
  std::uint64_t lastUid_ = 0;
  std::string pendingWrite_;
  bool writing_ = false;
  mutable std::unique_ptr<TextIndex> index_;
  mutable std::future<std::unique_ptr<TextIndex>> building_;
  ChangeListener* listener_ = nullptr;
  LayoutProvider* layout_ = nullptr;
};

// A large document takes long to free: this drops the reference on the program's one
// document-freeing thread, and the caller does not wait for it. The last holder frees it.
void FreeDocumentAside(std::shared_ptr<Document> document);

}  // namespace html
