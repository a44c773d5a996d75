/*
 * Owns one HTML tree and answers questions about it, partly by walking nodes and partly through a
 * text index built when first needed. Loading from a file, a wide string, UTF-8 text or write()
 * followed by close() ends in ReplaceTree, which swaps the whole tree, completes its skeleton and
 * then tells the listener. The index may be built on another thread that reads the same nodes, so
 * Index() and the steps that alter the tree first call FinishIndex to wait for it. Nodes outside
 * the tree are owned by detached_ until Detach hands them out or the tree is replaced.
 */
#include "platform/html/document.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>

#include "platform/encoding/detect.h"
#include "platform/html/html_text.h"
#include "platform/html/parser.h"
#include "platform/html/serializer.h"
#include "platform/html/text_index.h"
#include "platform/html/txt_range.h"
#include "platform/win/utf8.h"

namespace html {

static void CollectElements(const Node& node, std::vector<Element*>& out) {
  for (const auto& child : node.childNodes()) {
    if (Element* e = child->AsElement()) {
      out.push_back(e);
      CollectElements(*e, out);
    }
  }
}

// Gathers nothing yet: with collected_ false the walk waits for the first Items() call, so a
// look-up by id or name alone never pays for the list. The collection keeps a plain pointer, so
// the document must outlive it.
ElementCollection ElementCollection::AllOf(const Document& document) {
  ElementCollection all;
  all.everything_ = &document;
  all.collected_ = false;
  return all;
}

const std::vector<Element*>& ElementCollection::Items() const {
  if (!collected_) {
    // Set before the walk, so a document without a root element gives an empty list and is not
    // asked again. Later tree changes do not alter a list already gathered.
    collected_ = true;
    if (const Element* root = everything_->documentElement()) {
      items_.push_back(const_cast<Element*>(root));
      CollectElements(*root, items_);
    }
  }
  return items_;
}

Element* ElementCollection::item(std::wstring_view idOrName) const {
  if (everything_) {
    const TextIndex& index = everything_->Index();
    const std::wstring key(idOrName);
    Element* byId = index.ElementById(key);
    Element* byName = index.ElementByName(key);
    if (!byId || !byName) return byId ? byId : byName;
    // Both tables may answer with different elements; the one that starts earlier wins, as a walk
    // would find it first. With the id at position 40 and the name at 12, the element with the
    // name is returned.
    return byId->OuterStart() <= byName->OuterStart() ? byId : byName;
  }
  for (Element* e : items_) {
    const auto id = e->getAttribute(L"id");
    if (id && *id == idOrName) return e;
    const auto name = e->getAttribute(L"name");
    if (name && *name == idOrName) return e;
  }
  return nullptr;
}

Document::Document() = default;

// A build still running aside reads this document's nodes, so it has to end before the members are
// destroyed.
Document::~Document() { FinishIndex(); }

std::shared_ptr<Document> Document::Create() {
  // The constructor is private, which rules out std::make_shared. Holding the document in a
  // shared_ptr from the start is what lets createTextRange call shared_from_this.
  std::shared_ptr<Document> doc(new Document());
  doc->root_ = std::make_unique<DocumentNode>(*doc);
  doc->EnsureSkeleton();
  return doc;
}

static Node* FindUidIn(Node& node, std::uint64_t uid) {
  if (node.uid() == uid) return &node;
  for (const auto& child : node.childNodes())
    if (Node* found = FindUidIn(*child, uid)) return found;
  return nullptr;
}

// A plain walk of the tree and then of the detached subtrees, so its cost grows with the number of
// nodes; there is no table of uids.
Node* Document::FindByUid(std::uint64_t uid) const {
  if (Node* found = FindUidIn(*root_, uid)) return found;
  for (const auto& node : detached_)
    if (Node* found = FindUidIn(*node, uid)) return found;
  return nullptr;
}

// Waits for the build first, then drops the index before the nodes it describes are freed. The old
// tree and the detached nodes go as well, so node pointers taken before this call must not be used
// after it.
void Document::ReplaceTree(std::vector<std::unique_ptr<Node>> roots) {
  BeforeChange();
  index_.reset();
  detached_.clear();
  root_ = std::make_unique<DocumentNode>(*this);
  for (auto& node : roots) {
    node->parent_ = root_.get();
    // The slot number is what Detach uses to find the node among its siblings, so it must match
    // the position in children_ at all times.
    node->indexInParent_ = root_->children_.size();
    root_->children_.push_back(std::move(node));
  }
  // The skeleton is completed before the listener is told, so that it sees a tree with its root
  // element in place.
  EnsureSkeleton();
  Change change;
  change.kind = ChangeKind::DocumentReplaced;
  Notify(change);
}

// Every document has a root element with a head and a body, as a browser builds them.
void Document::EnsureSkeleton() {
  BeforeChange();
  Element* html = documentElement();
  if (!html) {
    auto made = std::make_unique<Element>(*this, L"html");
    made->parent_ = root_.get();
    made->indexInParent_ = root_->children_.size();
    // The raw pointer is taken before the move; the element itself stays where it is when its
    // owner changes.
    html = made.get();
    root_->children_.push_back(std::move(made));
  }
  auto find = [&](std::wstring_view tag) -> Element* {
    for (const auto& child : html->children_)
      if (Element* e = child->AsElement(); e && e->HasTag(tag)) return e;
    return nullptr;
  };
  auto insertAt = [&](std::size_t at, std::wstring_view tag) {
    auto made = std::make_unique<Element>(*this, std::wstring(tag));
    made->parent_ = html;
    html->children_.insert(html->children_.begin() + static_cast<std::ptrdiff_t>(at), std::move(made));
    // An insertion at the front shifts the siblings, so they are all numbered again: a lone body
    // at 0 moves to 1 when a head is put before it.
    for (std::size_t i = 0; i < html->children_.size(); ++i) html->children_[i]->indexInParent_ = i;
  };
  // A frameset stands in for the body, and a page that has one is given no head either. The head
  // goes in first and the body last, so other children of the root end up between them.
  if (!find(L"head") && !find(L"frameset")) insertAt(0, L"head");
  if (!find(L"body") && !find(L"frameset")) insertAt(html->children_.size(), L"body");
}

// The length of the UTF-8 byte-order mark the text starts with, 0 for none.
static std::size_t Utf8MarkLength(std::string_view text) { return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }

bool Document::LoadFromFile(const std::filesystem::path& path) {
  std::error_code error;
  std::string bytes;
  // Positions are 32-bit numbers, so larger files are refused rather than read.
  bool read = std::filesystem::is_regular_file(path, error) &&
              std::filesystem::file_size(path, error) <= static_cast<std::uintmax_t>(INT32_MAX) && !error;
  if (read) {
    // Read in one piece: a page of tens of megabytes read through a stream iterator is
    // copied over and over as the string grows.
    std::ifstream in(path, std::ios::binary);
    // If the size cannot be taken again, file_size returns the largest possible value, resize
    // throws on it, and the catch below turns that into a failed read.
    try {
      bytes.resize(static_cast<std::size_t>(std::filesystem::file_size(path, error)));
      in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      // Cuts the buffer to what was really read: a file that shrank from 1000 bytes to 900 leaves
      // 900, not 100 trailing zero bytes.
      bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
      // A file that grew since its size was taken is read to its end all the same.
      if (in && in.peek() != std::char_traits<char>::eof())
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
      read = false;
    }
    // Only bad() is asked of the stream state, because a read that meets the end of the file early
    // also sets the fail bit and is accepted.
    read = read && in.is_open() && !error && !in.bad();
  }
  if (!read) {
    // An empty list still frees the old tree, builds the bare skeleton and notifies the listener,
    // so a failed load does not leave the previous page showing.
    ReplaceTree({});
    return false;
  }
  if (ParseWellFormedUtf8(bytes)) return true;
  bytes.erase(0, Utf8MarkLength(bytes));
  // Anything else is read as the book-information path reads it, not by the parser's own
  // guess (which takes an undeclared Shift_JIS page for Latin-1).
  const std::wstring text = encoding::DecodeDetected(bytes.data(), bytes.size(), {.html = true});
  // One control character other than tab, line feed, carriage return or form feed is enough: a
  // single U+0000 in the decoded text sends the raw bytes to the parser instead.
  const bool binary = std::any_of(text.begin(), text.end(), [](wchar_t c) {
    return c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r' && c != L'\f';
  });
  if (binary)
    ReplaceTree(ParseDocument(*this, bytes, false));  // no text would come of it either way
  else
    LoadFromString(text);
  // True means that the file was read, even when its content was taken for binary.
  return true;
}

// Removes one mark only, then converts to UTF-8, the form in which ParseDocument takes its text.
void Document::LoadFromString(std::wstring_view text) {
  if (!text.empty() && text.front() == L'\xFEFF') text.remove_prefix(1);
  ReplaceTree(ParseDocument(*this, win::Utf8FromWide(text), true));
}

// The first attempt changes nothing when it fails, so whichever way is taken the tree is replaced
// once and the listener hears of one replacement.
void Document::LoadFromUtf8(std::string text) {
  if (!ParseWellFormedUtf8(text))
    LoadFromString(win::WideFromUtf8(std::string_view(text).substr(Utf8MarkLength(text))));
}

bool Document::ParseWellFormedUtf8(const std::string& text) {
  const std::size_t start = Utf8MarkLength(text);
  if (!win::IsValidUtf8(std::string_view(text).substr(start))) return false;
  ReplaceTree(ParseDocument(*this, std::string_view(text).substr(start), true));
  return true;
}

// Written text is kept as UTF-8, the parser's own text: a page of millions of characters
// is converted once, as it is written, and its mark is skipped rather than cut off.
Result Document::write(std::wstring_view text) {
  // The first write after a close starts a new page, while the current tree stays in place until
  // close(). Writing an empty text counts as a start too, so the next close() still replaces the
  // tree.
  if (!writing_) {
    pendingWrite_.clear();
    writing_ = true;
  }
  win::AppendUtf8FromWide(pendingWrite_, text);
  return kOk;
}

// Without a preceding write() there is nothing to parse and the tree is kept.
Result Document::close() {
  if (!writing_) return kOk;
  writing_ = false;
  // The text is taken out and the writing state ended before ReplaceTree notifies the listener, so
  // a write() made from that callback begins a new page. The clear is needed because a moved-from
  // string has unspecified content.
  const std::string text = std::move(pendingWrite_);
  pendingWrite_.clear();
  ReplaceTree(ParseDocument(*this, std::string_view(text).substr(Utf8MarkLength(text)), true));
  return kOk;
}

std::wstring Document::Serialize() const {
  std::wstring out = L"<!DOCTYPE html>";
  SerializeNode(*root_, out, false);
  return out;
}

std::wstring Document::SerializeForView() const {
  std::wstring out = L"<!DOCTYPE html>";
  SerializeNode(*root_, out, true);
  return out;
}

Element* Document::documentElement() const {
  for (const auto& child : root_->children_)
    if (Element* e = child->AsElement()) return e;
  return nullptr;
}

// Looks at direct children only. A null parent gives null, which lets head() and body() pass on a
// missing root element unchecked.
static Element* ChildByTag(const Element* parent, std::wstring_view tag) {
  if (!parent) return nullptr;
  for (const auto& child : parent->childNodes())
    if (Element* e = child->AsElement(); e && e->HasTag(tag)) return e;
  return nullptr;
}

Element* Document::head() const { return ChildByTag(documentElement(), L"head"); }

// Falls back to the frameset, so bgColor and createTextRange work on that element for frame pages.
Element* Document::body() const {
  Element* html = documentElement();
  if (Element* b = ChildByTag(html, L"body")) return b;
  return ChildByTag(html, L"frameset");
}

namespace {

// The first element of the tag (lower case) in document order, found without listing the
// others: a page of a large book has hundreds of thousands of elements after its title.
Element* FirstByTag(const Node& node, std::wstring_view lowerTag) {
  for (const auto& child : node.childNodes())
    if (Element* e = child->AsElement()) {
      // The element is tested before its descendants, which makes the first hit the first in
      // document order.
      if (AsciiEqualNoCase(e->localName(), lowerTag)) return e;
      if (Element* inner = FirstByTag(*e, lowerTag)) return inner;
    }
  return nullptr;
}

}  // namespace

std::wstring Document::title() const {
  if (Element* e = FirstByTag(*root_, L"title")) return CollapsedText(*e);
  return L"";
}

// Changes the first title in the document, or adds one to the head. With neither a title nor a
// head, as on a frameset page without a head, it does nothing.
void Document::setTitle(std::wstring_view title) {
  ElementCollection titles = getElementsByTagName(L"title");
  Element* t = titles.item(std::size_t{0});
  if (!t) {
    Element* h = head();
    if (!h) return;
    t = static_cast<Element*>(h->appendChild(std::make_unique<Element>(*this, L"title")));
  }
  while (t->firstChild()) t->removeChild(t->firstChild());
  t->appendChild(std::make_unique<TextNode>(*this, std::wstring(title)));
}

std::wstring Document::lang() const {
  Element* html = documentElement();
  if (!html) return L"";
  // An empty lang counts as absent: lang="" with xml:lang="ja" gives "ja".
  if (auto l = html->getAttribute(L"lang"); l && !l->empty()) return *l;
  if (auto l = html->getAttribute(L"xml:lang"); l && !l->empty()) return *l;
  return L"";
}

std::size_t Document::framesLength() const {
  return getElementsByTagName(L"frame").length() + getElementsByTagName(L"iframe").length();
}

std::wstring Document::bgColor() const {
  Element* b = body();
  if (!b) return L"";
  // A bgcolor attribute that is present wins even when empty; the inline style is asked only when
  // the attribute is missing, background-color before background.
  if (auto c = b->getAttribute(L"bgcolor")) return *c;
  std::wstring color = b->style().backgroundColor();
  return color.empty() ? b->style().background() : color;
}

Element* Document::getElementById(std::wstring_view id) const {
  // Returns before Index(), so an empty id neither builds the index nor waits for it.
  if (id.empty()) return nullptr;
  return Index().ElementById(std::wstring(id));
}

// Walks the elements because the index's name look-up yields a single element, while here each
// match is wanted. Names are compared with case.
ElementCollection Document::getElementsByName(std::wstring_view name) const {
  std::vector<Element*> out;
  for (Element* e : all())
    if (auto n = e->getAttribute(L"name"); n && *n == name) out.push_back(e);
  return ElementCollection(std::move(out));
}

ElementCollection Document::getElementsByTagName(std::wstring_view tag) const {
  std::vector<Element*> out;
  for (const auto& child : root_->children_) {
    if (Element* e = child->AsElement()) {
      // The document node is not an element, so top-level elements are tested here before their
      // descendants are added; this keeps document order.
      if (tag == L"*" || AsciiEqualNoCase(e->localName(), tag)) out.push_back(e);
      auto inner = e->getElementsByTagName(tag);
      out.insert(out.end(), inner.begin(), inner.end());
    }
  }
  return ElementCollection(std::move(out));
}

ElementCollection Document::all() const { return ElementCollection::AllOf(*this); }

Element* Document::createElement(std::wstring_view tag) {
  auto made = std::make_unique<Element>(*this, AsciiLower(tag));
  Element* raw = made.get();
  // detached_ owns the node, and the caller gets a pointer only. A node that is never inserted
  // stays here until the tree is replaced or the document ends.
  detached_.push_back(std::move(made));
  return raw;
}

Node* Document::createTextNode(std::wstring_view text) {
  auto made = std::make_unique<TextNode>(*this, std::wstring(text));
  Node* raw = made.get();
  detached_.push_back(std::move(made));
  return raw;
}

TxtRange Document::createTextRange() {
  TxtRange range(shared_from_this());
  if (Element* b = body()) range.moveToElementText(b);
  return range;
}

long Document::MarkupEnd() const { return Index().MarkupEnd(); }

Element* Document::ScopeAt(long position) const {
  // Called for its effect: building the index fills in the pos_ and size_ that the descent reads.
  Index();
  Element* scope = documentElement();
  if (!scope) return nullptr;
  // Descend while a child element's content holds the position.
  for (;;) {
    const auto& kids = scope->children_;
    // Finds the first child that starts after the position; the one before it is the last that
    // starts at or before, the only child that can hold the position.
    auto it = std::upper_bound(kids.begin(), kids.end(), position,
                               [](long p, const std::unique_ptr<Node>& n) { return p < n->pos_; });
    if (it == kids.begin()) return scope;
    const Node* candidate = std::prev(it)->get();
    Element* e = const_cast<Node*>(candidate)->AsElement();
    // Both comparisons are strict, since a position on the edge lies outside the element. One at
    // 10 with size 5 holds positions 11 to 14, while 10 and 15 belong to its parent.
    if (!e || !(e->pos_ < position && position < e->pos_ + e->size_)) return scope;
    scope = e;
  }
}

Element* Document::elementFromPoint(long x, long y) const {
  return layout_ ? layout_->ElementFromPoint(x, y) : nullptr;
}

std::optional<LineInfo> Document::GetLineInfo(long markupPosition) const {
  if (!layout_) return std::nullopt;
  return layout_->GetLineInfo(markupPosition);
}

std::optional<ElementMetrics> Document::GetElementMetrics(const Element& element) const {
  if (!layout_) return std::nullopt;
  return layout_->GetElementMetrics(element);
}

TextIndex& Document::Index() const {
  // Comes first so that a build under way is taken over rather than repeated. The returned
  // reference lasts until the index is next dropped.
  FinishIndex();
  if (!index_) index_ = std::make_unique<TextIndex>(*this);
  return *index_;
}

void Document::PrepareIndexAside() const {
  if (index_ || building_.valid()) return;
  // The build writes only the nodes' markup extents, which are read through the index.
  building_ = std::async(std::launch::async, [this] { return std::make_unique<TextIndex>(*this); });
}

void Document::FinishIndex() const {
  // get() blocks until the build ends and leaves the future invalid, so further calls return at
  // once.
  if (building_.valid()) index_ = building_.get();
}

// Does not wait for a build, so BeforeChange must have run before the tree was altered; otherwise
// a build of the old tree could be taken in afterwards as current.
void Document::TreeChanged() { index_.reset(); }

// Works on index_ directly instead of calling Index(), so setting an attribute does not build an
// index that nobody has asked for.
void Document::AttributeChanged(Element& element, std::wstring_view name, std::optional<std::wstring_view> value) {
  // Ids and names are looked up through the index; "hidden" (also set by the view for
  // what its style sheets hide) decides which text is rendered.
  if (index_ && (AsciiEqualNoCase(name, L"id") || AsciiEqualNoCase(name, L"name"))) index_->ForgetLookups();
  if (AsciiEqualNoCase(name, L"hidden")) index_.reset();
  // A document no view watches (one being built) is told nothing: building the change
  // costs copies of the name and value for each of its many attributes.
  if (!listener_) return;
  Change change;
  change.kind = ChangeKind::AttributeChanged;
  change.node = &element;
  change.name = AsciiLower(name);
  if (value) change.value = std::wstring(*value);
  Notify(change);
}

void Document::Notify(const Change& change) const {
  if (listener_) listener_->OnDocumentChanged(*this, change);
}

// Takes a node out of its parent or out of detached_ and gives its ownership to the caller.
// Returns null for a null node and for one found in neither place. The listener is not told here.
std::unique_ptr<Node> Document::Detach(Node* node) {
  if (!node) return nullptr;
  BeforeChange();
  if (Node* parent = node->parent_) {
    auto& kids = parent->children_;
    std::unique_ptr<Node> owned = std::move(kids[node->indexInParent_]);
    kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(node->indexInParent_));
    // Closes the gap in the numbering: taking slot 1 out of four turns the former 2 and 3 into 1
    // and 2. The node's own number is reset only afterwards, as the loop starts from it.
    for (std::size_t i = node->indexInParent_; i < kids.size(); ++i) kids[i]->indexInParent_ = i;
    node->parent_ = nullptr;
    node->indexInParent_ = 0;
    TreeChanged();
    return owned;
  }
  // Searched from the back, where createElement and createTextNode put new nodes, so one inserted
  // soon after its creation is found quickly.
  for (auto it = detached_.rbegin(); it != detached_.rend(); ++it) {
    if (it->get() == node) {
      std::unique_ptr<Node> owned = std::move(*it);
      // Turns the reverse iterator into the forward one for the same slot, since base() alone
      // points one past it: for the last of three nodes, base() is the end and next(it).base() is
      // slot 2.
      detached_.erase(std::next(it).base());
      return owned;
    }
  }
  return nullptr;
}

}  // namespace html
