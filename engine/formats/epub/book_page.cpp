#include "engine/formats/epub/book_page.h"
#include "engine/formats/epub/temp_folder.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cwchar>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "engine/view/css_utility.h"
#include "engine/view/html_viewer.h"
#include "engine/view/tts_handler.h"

#include "foundation/path_functions.h"
#include "foundation/startup_trace.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/mapped_allocator.h"
#include "platform/html/node.h"
#include "platform/html/text_index.h"
#include "platform/html/xhtml_page.h"
#include "platform/win/utf8.h"
#include "platform/xml/dom.h"

std::wstring EscapeHtmlText(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

namespace {

bool HasScheme(const std::wstring& reference) {
  const size_t colon = reference.find(L':');
  return colon != std::wstring::npos && reference.find_first_of(L"/?#") > colon;
}

size_t HashOf(std::wstring_view text) { return std::hash<std::wstring_view>{}(text); }

// Every id of the page once. A book of thousands of chapters has as many ids again,
// most repeated in every chapter: they are kept in blocks of text of their own and found
// by open addressing, so that taking one costs no allocation of its own. Each slot keeps
// part of its id's hash: a probe rarely reads the text of another id, and the table
// grows without hashing its ids again.
class IdTable {
 public:
  // True when the id (never empty: an empty slot is a free one) was not taken yet; it
  // is taken now. The hash is HashOf(id).
  bool Insert(std::wstring_view id, size_t hash) {
    Reserve(1);
    Slot* slot = Find(id, hash);
    if (slot->data) return false;
    const std::wstring_view kept = Keep(id);
    *slot = {kept.data(), static_cast<std::uint32_t>(kept.size()), static_cast<std::uint32_t>(hash)};
    ++m_count;
    return true;
  }
  bool Insert(std::wstring_view id) { return Insert(id, HashOf(id)); }
  // Room for that many more ids without growing, so that the slots of ids about to be
  // inserted can be fetched ahead.
  void Reserve(size_t more) {
    while ((m_count + more) * 2 > m_slots.size()) Grow();
  }
  // Starts reading the slot where the id of that hash is looked for first: in a table of
  // hundreds of thousands of ids nearly every lookup waits for memory.
  void Prefetch(size_t hash) const {
    if (!m_slots.empty()) __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
  }
  // The id as kept by the table; it stays valid as long as the table lives.
  std::wstring_view Keep(std::wstring_view text) {
    if (m_blocks.empty() || m_used + text.size() > kBlock) {
      m_blocks.push_back(std::make_unique_for_overwrite<wchar_t[]>(std::max(kBlock, text.size())));
      m_used = 0;
    }
    wchar_t* kept = m_blocks.back().get() + m_used;
    std::copy(text.begin(), text.end(), kept);
    m_used = text.size() > kBlock ? kBlock : m_used + text.size();
    return {kept, text.size()};
  }

 private:
  static constexpr size_t kBlock = 1 << 14;

  struct Slot {
    const wchar_t* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t hash = 0;
  };

  Slot* Find(std::wstring_view id, size_t hash) {
    const size_t mask = m_slots.size() - 1;
    const auto part = static_cast<std::uint32_t>(hash);
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = m_slots[at];
      if (!slot.data || (slot.hash == part && slot.size == id.size() && std::wstring_view(slot.data, slot.size) == id))
        return &slot;
    }
  }
  void Grow() {
    std::vector<Slot, html::MappedAllocator<Slot>> old(std::max<size_t>(m_slots.size() * 2, 1024));
    old.swap(m_slots);
    const size_t mask = m_slots.size() - 1;
    // Ids longer than 4G characters cannot be; the slot's hash part places it again
    // while the table has fewer than 4G slots.
    for (const Slot& slot : old)
      if (slot.data) {
        size_t at = slot.hash & mask;
        while (m_slots[at].data) at = (at + 1) & mask;
        m_slots[at] = slot;
      }
  }

  std::vector<Slot, html::MappedAllocator<Slot>> m_slots;
  size_t m_count = 0;
  std::vector<std::unique_ptr<wchar_t[]>> m_blocks;
  size_t m_used = 0;
};

// One content document of the page.
struct Division {
  std::wstring path;
  std::wstring id;
  int kind = 0;
  std::wstring title;  // a picture page's spoken name
  // The XHTML file read in its place (a converted DTBook document); its references still
  // resolve from the document's own folder.
  std::wstring converted;
  // Its ids that an earlier division already used, with the ones they were given (both
  // kept by the join's id table).
  std::unordered_map<std::wstring_view, std::wstring_view> renamed;
};

// A link to a spot of a later division, made real once every division's ids are known.
struct ForwardLink {
  html::Element* link;
  size_t division;
  std::wstring fragment;
};

// What the join knows of the divisions: an id an earlier division already used gets a
// new one, so that every move to an id lands in its own chapter; links to divisions
// not joined yet wait in the forward list.
struct JoinState {
  std::vector<Division> divisions;
  IdTable taken;
  std::vector<ForwardLink> forward;
  // The first division of each normalised document path: a table of contents with a
  // link to each of thousands of chapters is not matched against every chapter.
  std::unordered_map<std::string, size_t> byPath;
  size_t current = 0;

  std::wstring Resolved(size_t division, const std::wstring& fragment) const {
    if (fragment.empty()) return std::wstring(kEpubPageName) + L"#" + divisions[division].id;
    const auto& names = divisions[division].renamed;
    const auto found = names.find(fragment);
    return std::wstring(kEpubPageName) + L"#" + (found == names.end() ? fragment : std::wstring(found->second));
  }
  void Link(html::Element* link, size_t division, const std::wstring& fragment) {
    if (division <= current || fragment.empty())
      link->setAttribute(L"href", Resolved(division, fragment));
    else
      forward.push_back({link, division, fragment});
  }
  void ResolveForwardLinks() {
    for (const ForwardLink& pending : forward)
      pending.link->setAttribute(L"href", Resolved(pending.division, pending.fragment));
    forward.clear();
  }
};

void AppendNumber(std::wstring& text, size_t number) {
  wchar_t digits[24];
  wchar_t* end = digits + 24;
  wchar_t* at = end;
  do *--at = static_cast<wchar_t>(L'0' + number % 10);
  while ((number /= 10) != 0);
  text.append(at, end);
}

// An element with an id, or an anchor with a name, as found when its document was
// read; the hash is that of the value.
struct NamedElement {
  html::Element* element;
  const wchar_t* attribute;
  size_t hash;
};

const std::pair<std::wstring, std::wstring>* NonEmptyAttribute(const html::Element& element, const wchar_t* attribute) {
  // Most elements have neither: they are passed over without a copy of anything.
  const auto& attributes = element.attributes();
  const auto found = std::find_if(attributes.begin(), attributes.end(), [&](const auto& a) {
    return !a.second.empty() && html::AsciiEqualNoCase(a.first, attribute);
  });
  return found == attributes.end() ? nullptr : &*found;
}

// The elements of the tree with an id or an anchor name, in document order.
void CollectNamedElements(const html::Node& node, std::vector<NamedElement>& named) {
  for (const auto& child : node.childNodes())
    if (html::Element* element = child->AsElement()) {
      for (const wchar_t* attribute : {L"id", L"name"}) {
        const auto* found = NonEmptyAttribute(*element, attribute);
        if (!found || (attribute[0] == L'n' && !html::AsciiEqualNoCase(element->localName(), L"a"))) continue;
        named.push_back({element, attribute, HashOf(found->second)});
      }
      CollectNamedElements(*element, named);
    }
}

// Gives the id (or anchor name) a new one when an earlier division already used it, and
// takes it otherwise.
void MakeIdUnique(const NamedElement& named, JoinState& state, std::wstring& unique) {
  auto& names = state.divisions[state.current].renamed;
  html::Element& element = *named.element;
  const auto* found = NonEmptyAttribute(element, named.attribute);
  if (!found) return;
  const std::wstring_view value = found->second;
  if (!names.empty())
    if (const auto known = names.find(value); known != names.end()) {
      element.setAttribute(named.attribute, known->second);
      return;
    }
  if (state.taken.Insert(value, named.hash)) return;
  unique.assign(value);
  unique += L'-';
  AppendNumber(unique, state.current + 1);
  const size_t plain = unique.size();
  for (size_t n = 2; !state.taken.Insert(unique); ++n) {
    unique.resize(plain);
    unique += L'-';
    AppendNumber(unique, n);
  }
  // The table keeps both: the attribute's own text goes when it is set.
  names.emplace(state.taken.Keep(value), state.taken.Keep(unique));
  element.setAttribute(named.attribute, unique);
}

void MakeIdsUnique(const std::vector<NamedElement>& named, JoinState& state) {
  // The slots of the ids a little ahead are fetched while the current one is taken.
  constexpr size_t kAhead = 16;
  state.taken.Reserve(named.size());
  for (size_t i = 0; i < std::min(kAhead, named.size()); ++i) state.taken.Prefetch(named[i].hash);
  std::wstring unique;
  for (size_t i = 0; i < named.size(); ++i) {
    if (i + kAhead < named.size()) state.taken.Prefetch(named[i + kAhead].hash);
    MakeIdUnique(named[i], state, unique);
  }
}

// Fallback content of an object is what a reader of the book is meant to get when the
// object itself cannot be presented; the sentence reader never reads inside an object,
// so an object with such content gives way to it.
bool HasContent(const html::Node& node) {
  for (const auto& child : node.childNodes()) {
    if (child->nodeType() == html::NodeType::Text &&
        child->nodeValue().find_first_not_of(L" \t\r\n\f") != std::wstring::npos)
      return true;
    if (const html::Element* element = child->AsElement()) {
      const std::wstring tag = html::AsciiLower(element->localName());
      if (tag != L"param" && (tag == L"img" || HasContent(*element))) return true;
    }
  }
  return false;
}

void UnwrapObjectFallbacks(html::Element& body) {
  for (html::Element* object : body.getElementsByTagName(L"object")) {
    if (!object->IsConnected() || !HasContent(*object)) continue;
    for (html::Element* child : object->children())
      if (html::AsciiLower(child->localName()) == L"param") child->removeNode();
    object->insertAdjacentHTML(L"beforebegin",
                               L"<span class=\"tg_object_fallback\">" + object->innerHTML() + L"</span>");
    object->removeNode();
  }
}

// A link of a content document to a spot of the page, as found when its document was
// read: inside its own division, or into the division the file it names is shown in.
struct PageLink {
  static constexpr size_t kOwnDivision = static_cast<size_t>(-1);
  html::Element* link;
  size_t division;
  std::wstring fragment;
};

void CollectPageLinks(const html::Element& body, const std::wstring& documentFolder,
                      const std::unordered_map<std::string, size_t>& byPath, std::vector<PageLink>& links) {
  for (html::Element* link : body.getElementsByTagName(L"a")) {
    const std::wstring href = link->href();
    if (href.empty() || HasScheme(href)) continue;
    if (href[0] == L'#') {
      links.push_back({link, PageLink::kOwnDivision, href.substr(1)});
      continue;
    }
    const size_t hash = href.find(L'#');
    const std::wstring file = ResolveRelativePath(documentFolder, UnescapeUrl(href.substr(0, hash)));
    // Paths go through our own UTF-8 conversion: the standard one throws on a code
    // unit that is no character, which a broken escape in a link yields.
    const auto division = byPath.find(win::PathFromWide(file).lexically_normal().native());
    if (division != byPath.end())
      links.push_back({link, division->second, hash == std::wstring::npos ? std::wstring() : href.substr(hash + 1)});
  }
}

// Links between the content documents become links inside the page, and pictures are
// referred to from the page's folder.
void RewriteReferences(html::Element& body, const std::vector<PageLink>& links, const std::wstring& documentFolder,
                       const std::wstring& pageFolder, JoinState& state) {
  for (const PageLink& link : links) {
    if (link.division == PageLink::kOwnDivision)
      link.link->setAttribute(L"href", state.Resolved(state.current, link.fragment).substr(std::wcslen(kEpubPageName)));
    else
      state.Link(link.link, link.division, link.fragment);
  }
  if (documentFolder == pageFolder) return;
  for (html::Element* picture : body.getElementsByTagName(L"img")) {
    const std::wstring source = picture->src();
    if (source.empty() || HasScheme(source) || source[0] == L'/') continue;
    const std::filesystem::path target =
        win::PathFromWide(ResolveRelativePath(documentFolder, source)).lexically_normal();
    picture->setAttribute(L"src", win::WideFromPath(target.lexically_relative(win::PathFromWide(pageFolder))));
  }
}

std::wstring AttributeText(const std::wstring& text) {
  std::wstring out = EscapeHtmlText(text);
  for (size_t at = out.find(L'"'); at != std::wstring::npos; at = out.find(L'"', at)) out.replace(at, 1, L"&quot;");
  return out;
}

// Text for the XHTML page: escaped, and with the characters XML cannot carry replaced.
std::wstring XmlText(const std::wstring& text) {
  std::wstring out = EscapeHtmlText(text);
  for (wchar_t& c : out)
    if ((c < 0x20 && c != L'\t' && c != L'\n') || c == 0xFFFE || c == 0xFFFF) c = 0xFFFD;
  return out;
}

// A file path as a relative URL: the characters a URL gives a meaning of its own are
// escaped, so that "#1 cover.jpg" names the file and not a fragment.
std::wstring EscapeUrlPath(const std::wstring& path) {
  std::wstring out;
  for (wchar_t c : path) {
    if (c == L'%' || c == L'#' || c == L'?' || c == L' ' || c == L'"' || c == L'<' || c == L'>' || c == L'\\') {
      wchar_t escaped[4];
      std::swprintf(escaped, 4, L"%%%02X", static_cast<unsigned>(c));
      out += escaped;
    } else
      out.push_back(c);
  }
  return out;
}

// An SVG page of the spine: its picture, named by its title, and its text, which the
// sentence reader does not find inside a picture.
bool SvgPageMarkup(const std::wstring& path, const std::wstring& pageFolder, std::wstring* markup) {
  xml::DOMDocument svg;
  svg.setResolveExternals(false);
  svg.setValidateOnParse(false);
  svg.setAsync(false);
  svg.setProperty(L"SelectionLanguage", L"XPath");
  if (!svg.load(path)) return false;
  const xml::Node title = svg.selectSingleNode(L"/*/*[local-name()='title']");
  const std::filesystem::path source = std::filesystem::path(ToNarrow(path)).lexically_relative(ToNarrow(pageFolder));
  *markup = L"<img src=\"" + AttributeText(EscapeUrlPath(win::WideFromUtf8(source.generic_string()))) + L"\" alt=\"" +
            AttributeText(title ? title.text() : std::wstring()) + L"\"/>";
  for (const xml::Node& text : svg.selectNodes(L"//*[local-name()='text']"))
    if (const std::wstring words = text.text(); !words.empty())
      *markup += L"<p class=\"tg_svg_text\">" + EscapeHtmlText(words) + L"</p>";
  return true;
}

// A picture page of the spine (a scanned page, a comic's panel): the picture alone.
std::wstring PicturePageMarkup(const std::wstring& path, const std::wstring& title, const std::wstring& pageFolder) {
  const std::filesystem::path source = win::PathFromWide(path).lexically_relative(win::PathFromWide(pageFolder));
  return L"<img class=\"tg_picture_page\" src=\"" + AttributeText(EscapeUrlPath(win::WideFromPath(source))) +
         L"\" alt=\"" + AttributeText(title) + L"\"/>";
}

// The style sheets a content document links in its head, as references from the page's
// folder; each is added once, in the order met.
void CollectStyleSheets(const html::Document& document, const std::wstring& documentFolder,
                        const std::wstring& pageFolder, std::vector<std::wstring>& sheets) {
  html::Element* head = document.head();
  if (!head) return;
  for (html::Element* link : head->getElementsByTagName(L"link")) {
    const std::wstring rel = html::AsciiLower(link->getAttribute(L"rel").value_or(L""));
    const std::wstring type = html::AsciiLower(link->getAttribute(L"type").value_or(L"text/css"));
    const std::wstring href = link->getAttribute(L"href").value_or(L"");
    if (rel.find(L"stylesheet") == std::wstring::npos || rel.find(L"alternate") != std::wstring::npos ||
        type != L"text/css" || href.empty() || HasScheme(href) || href[0] == L'/')
      continue;
    const std::filesystem::path target =
        win::PathFromWide(ResolveRelativePath(documentFolder, UnescapeUrl(href))).lexically_normal();
    const std::wstring reference =
        EscapeUrlPath(win::WideFromPath(target.lexically_relative(win::PathFromWide(pageFolder))));
    if (std::find(sheets.begin(), sheets.end(), reference) == sheets.end()) sheets.push_back(reference);
  }
}

// The CSS of the style elements in a content document's head, in the order met. Once the
// page joins several documents its body is every chapter's: a chapter's rules for the
// body and html elements would style them all, and are left out.
void CollectStyleElements(const html::Document& document, bool withoutPageRules, std::wstring& styles) {
  html::Element* head = document.head();
  if (!head) return;
  for (html::Element* style : head->getElementsByTagName(L"style")) {
    if (html::AsciiLower(style->getAttribute(L"type").value_or(L"text/css")) != L"text/css") continue;
    std::wstring text;
    for (const auto& child : style->childNodes())
      if (child->nodeType() == html::NodeType::Text) text += child->nodeValue();
    if (text.find_first_not_of(L" \t\r\n\f") == std::wstring::npos) continue;
    if (withoutPageRules) {
      CCSSUtility css;
      if (css.ParseText(win::Utf8FromWide(text)) != 0) continue;
      css.AddExcludedElement(L"body");
      css.AddExcludedElement(L"html");
      text = css.GetText();
    }
    styles += text;
    styles += L'\n';
  }
}

// A content document as read for the join, with what it needs of it found already.
struct ReadChapter {
  std::shared_ptr<html::Document> document;
  std::vector<NamedElement> named;
  std::vector<PageLink> links;
};

// Reads the spine's content documents ahead of the join on a few threads of their own:
// reading them, and finding their ids and links, is most of the work, and each is read
// into a document of its own. The join takes them in spine order; only a few are kept
// waiting at a time. The documents the join has emptied are let go on the same threads.
class ChapterReader {
 public:
  ChapterReader(const std::vector<Division>& divisions, const std::unordered_map<std::string, size_t>& byPath)
      : m_divisions(divisions), m_byPath(byPath) {
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned threads = std::min(cores > 1 ? cores - 1 : 0u, kMostThreads);
    m_slots.resize(divisions.size());
    for (unsigned i = 0; i < threads; ++i) m_threads.emplace_back([this] { Work(); });
  }
  ~ChapterReader() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_stopping = true;
    }
    m_workChanged.notify_all();
    for (std::thread& thread : m_threads) thread.join();
  }
  ChapterReader(const ChapterReader&) = delete;
  ChapterReader& operator=(const ChapterReader&) = delete;

  // The division as read, without a document when it could not be read; what went
  // wrong in an unforeseen way while reading it is thrown here.
  ReadChapter Take(size_t division) {
    if (m_threads.empty()) return Read(division);
    std::unique_lock<std::mutex> hold(m_lock);
    m_taken = division + 1;
    if (m_idle > 0) m_workChanged.notify_one();
    // While the division is still being read, the join reads one further on itself
    // rather than wait idle.
    while (!m_slots[division].done && m_next < m_slots.size() && m_next < m_taken + kMostWaiting) ReadNext(hold);
    m_waitingFor = division;
    m_chapterDone.wait(hold, [&] { return m_slots[division].done; });
    m_waitingFor = kNone;
    Slot slot = std::move(m_slots[division]);
    if (slot.failure) std::rethrow_exception(slot.failure);
    return std::move(slot.chapter);
  }

  // A document the join is done with.
  void Release(std::shared_ptr<html::Document> document) {
    if (m_threads.empty()) return;
    std::lock_guard<std::mutex> hold(m_lock);
    m_spent.push_back(std::move(document));
  }

 private:
  static constexpr unsigned kMostThreads = 3;
  static constexpr size_t kMostWaiting = 32;
  static constexpr size_t kNone = static_cast<size_t>(-1);

  struct Slot {
    bool done = false;
    ReadChapter chapter;
    std::exception_ptr failure;
  };

  ReadChapter Read(size_t division) const {
    ReadChapter chapter;
    const Division& read = m_divisions[division];
    if (read.kind != 1 && !(read.kind == 2 && !read.converted.empty())) return chapter;
    auto document = html::Document::Create();
    if (!document->LoadFromFile(ToNarrow(read.kind == 2 ? read.converted : read.path)) || !document->body())
      return chapter;
    html::Element& body = *document->body();
    UnwrapObjectFallbacks(body);
    CollectNamedElements(body, chapter.named);
    CollectPageLinks(body, GetFolderPath(m_divisions[division].path), m_byPath, chapter.links);
    chapter.document = std::move(document);
    return chapter;
  }

  void Work() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      if (!m_spent.empty()) {
        std::vector<std::shared_ptr<html::Document>> spent;
        spent.swap(m_spent);
        hold.unlock();
        spent.clear();
        hold.lock();
        continue;
      }
      if (m_stopping || m_next >= m_slots.size()) return;
      if (m_next >= m_taken + kMostWaiting) {
        ++m_idle;
        m_workChanged.wait(hold);
        --m_idle;
        continue;
      }
      ReadNext(hold);
    }
  }

  // Reads the next division not taken yet into its slot; the lock is held on the way in
  // and out, not while reading.
  void ReadNext(std::unique_lock<std::mutex>& hold) {
    const size_t division = m_next++;
    hold.unlock();
    Slot slot;
    try {
      slot.chapter = Read(division);
    } catch (...) {
      slot.failure = std::current_exception();
    }
    slot.done = true;
    hold.lock();
    m_slots[division] = std::move(slot);
    if (m_waitingFor == division) m_chapterDone.notify_one();
  }

  const std::vector<Division>& m_divisions;
  const std::unordered_map<std::string, size_t>& m_byPath;
  std::vector<Slot> m_slots;
  std::vector<std::shared_ptr<html::Document>> m_spent;
  std::vector<std::thread> m_threads;
  std::mutex m_lock;
  // The workers wait on the one for room ahead of the join, the join on the other for
  // the division it takes.
  std::condition_variable m_workChanged;
  std::condition_variable m_chapterDone;
  size_t m_next = 0;
  size_t m_taken = 0;
  size_t m_waitingFor = kNone;
  unsigned m_idle = 0;
  bool m_stopping = false;
};

}  // namespace

namespace {

// The converted copies of the spine's DTBook documents, deleted once the page is joined.
class ConvertedFiles {
 public:
  ConvertedFiles() = default;
  ConvertedFiles(const ConvertedFiles&) = delete;
  ConvertedFiles& operator=(const ConvertedFiles&) = delete;
  ~ConvertedFiles() {
    std::error_code ignored;
    for (const std::wstring& file : m_files) std::filesystem::remove(win::PathFromWide(file), ignored);
  }
  std::wstring Convert(const EpubDtbookConverter& convert, const std::wstring& path) {
    std::wstring converted = convert ? convert(path) : std::wstring();
    if (!converted.empty()) m_files.push_back(converted);
    return converted;
  }

 private:
  std::vector<std::wstring> m_files;
};

}  // namespace

int WriteEpubBookPage(const std::vector<CSpineFile>& spine, const std::wstring& title, std::wstring* pagePath,
                      std::shared_ptr<html::Document>* page, const EpubDtbookConverter& convertDtbook,
                      const std::atomic<bool>* abandoned, html::ViewPage* viewPage) {
  if (!pagePath) return 1;
  JoinState state;
  ConvertedFiles converted;
  for (const CSpineFile& file : spine)
    if (file.kind == 1 || file.kind == 2 || file.kind == 3 || file.kind == 4) {
      // A DTBook document is converted here, before the chapters are read on other threads.
      std::wstring xhtml = file.kind == 2 ? converted.Convert(convertDtbook, file.path) : std::wstring();
      if (file.kind == 2 && xhtml.empty()) continue;
      state.divisions.push_back({file.path,
                                 L"tg_spine_" + std::to_wstring(state.divisions.size()),
                                 file.kind,
                                 file.title,
                                 std::move(xhtml),
                                 {}});
      state.taken.Insert(state.divisions.back().id);
      state.byPath.emplace(win::PathFromWide(file.path).lexically_normal().native(), state.divisions.size() - 1);
    }
  // The page is joined from the documents' trees, moved as they would read back from the
  // page's file: the view is given this tree, and the file (which the search and a later
  // visit read) is written from it without being read back.
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta charset=\"utf-8\"/><title>" +
      win::Utf8FromWide(XmlText(title)) + "</title></head><body>";
  const std::string tail = "</body></html>\n";
  auto joined = html::Document::Create();
  joined->LoadFromString(win::WideFromUtf8(head + "\n" + tail));
  html::Element* body = joined->body();
  if (!body) return 1;
  std::wstring folder;
  bool any = false;
  std::vector<std::wstring> styleSheets;
  std::wstring styles;
  std::optional<ChapterReader> reader(std::in_place, state.divisions, state.byPath);
  for (size_t division = 0; division < state.divisions.size(); ++division) {
    if (abandoned && abandoned->load()) return 1;
    const std::wstring& path = state.divisions[division].path;
    state.current = division;
    std::shared_ptr<html::Document> document;
    if (state.divisions[division].kind == 3) {
      std::wstring markup;
      if (!SvgPageMarkup(path, folder.empty() ? GetFolderPath(path) : RemoveTrailingBackslash(folder), &markup))
        continue;
      document = html::Document::Create();
      document->LoadFromString(L"<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + markup + L"</body></html>");
    } else if (state.divisions[division].kind == 4) {
      document = html::Document::Create();
      document->LoadFromString(
          L"<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" +
          PicturePageMarkup(path, state.divisions[division].title,
                            folder.empty() ? GetFolderPath(path) : RemoveTrailingBackslash(folder)) +
          L"</body></html>");
    } else {
      ReadChapter chapter = reader->Take(division);
      document = std::move(chapter.document);
      if (!document || !document->body()) continue;
      if (folder.empty()) folder = AppendBackslash(GetFolderPath(path));
      MakeIdsUnique(chapter.named, state);
      RewriteReferences(*document->body(), chapter.links, GetFolderPath(path), RemoveTrailingBackslash(folder), state);
      CollectStyleSheets(*document, GetFolderPath(path), RemoveTrailingBackslash(folder), styleSheets);
      CollectStyleElements(*document, state.divisions.size() > 1, styles);
    }
    if (folder.empty()) folder = AppendBackslash(GetFolderPath(path));
    html::Element* wrapper = joined->createElement(L"div");
    wrapper->setAttribute(L"class", L"tg_spine");
    wrapper->setAttribute(L"id", state.divisions[division].id);
    body->appendChild(wrapper);
    if (document->body()) html::MoveAsXhtml(*document->body(), *wrapper);
    body->appendChild(joined->createTextNode(L"\n"));
    any = true;
    reader->Release(std::move(document));
  }
  if (!any) return 1;
  // The chapters' style sheets go into the page's head, in the tree and in the file alike.
  std::string headLinks;
  for (const std::wstring& sheet : styleSheets) {
    html::Element* link = joined->createElement(L"link");
    link->setAttribute(L"rel", L"stylesheet");
    link->setAttribute(L"type", L"text/css");
    link->setAttribute(L"href", sheet);
    joined->head()->appendChild(link);
    html::AppendXhtml(*link, headLinks);
  }
  // After the linked sheets, as a chapter's own style elements follow its links.
  if (!styles.empty()) {
    html::Element* style = joined->createElement(L"style");
    style->setAttribute(L"type", L"text/css");
    style->appendChild(joined->createTextNode(styles));
    joined->head()->appendChild(style);
    html::AppendXhtml(*style, headLinks);
  }
  state.ResolveForwardLinks();
  StartupMark("epub chapters joined");
  // Its threads read the divisions' list until they end.
  reader.reset();
  // The many small pieces of what the links needed are let go beside the rest.
  auto released = std::async(std::launch::async, [done = std::move(state)]() mutable { done = JoinState(); });
  // The page's text index, which the sentence reader needs first, is made while the
  // file is written: both only read the tree. So are the records of its pictures and
  // equations, which the reader would otherwise read on the window's thread while the
  // view asks that thread for the page.
  auto indexed = std::async(std::launch::async, [&joined] { CTTSHandler::OfferImageTexts(*joined); });
  // So is the page as the view takes it, the longest of the three to write.
  std::future<void> viewWritten;
  if (viewPage)
    viewWritten = std::async(std::launch::async, [&joined, viewPage] { *viewPage = html::WriteViewPage(*joined); });
  const std::wstring path = folder + kEpubPageName;
  std::ofstream out(ToNarrow(path), std::ios::binary | std::ios::trunc);
  out << head.substr(0, head.find("</head>")) << headLinks << head.substr(head.find("</head>"));
  std::string piece;
  for (const auto& child : body->childNodes()) {
    html::AppendXhtml(*child, piece);
    if (piece.size() > (1u << 16)) {
      out << piece;
      piece.clear();
    }
  }
  out << piece << tail;
  out.close();
  StartupMark("epub page file written");
  indexed.get();
  if (viewWritten.valid()) viewWritten.get();
  released.get();
  if (!out) return 1;
  *pagePath = path;
  if (page) *page = std::move(joined);
  return 0;
}

namespace {

// With the sheets of several chapters linked into one page, each sheet's rules for the
// body and html elements would style every chapter: they are taken out of the sheets,
// which are our own unpacked copies (a sheet outside the book's folder is left as it is).
void TrimPageRulesOfSheets(const html::Document& page, const std::wstring& pagePath, const std::wstring& bookFolder) {
  html::Element* head = page.head();
  if (!head) return;
  std::error_code error;
  const std::filesystem::path root = std::filesystem::canonical(win::PathFromWide(bookFolder), error);
  if (error) return;
  const std::filesystem::path pageFolder = win::PathFromWide(GetFolderPath(pagePath));
  std::vector<std::filesystem::path> sheets;
  for (html::Element* link : head->getElementsByTagName(L"link")) {
    const std::wstring href = link->getAttribute(L"href").value_or(L"");
    if (href.empty()) continue;
    const std::filesystem::path sheet =
        std::filesystem::canonical(pageFolder / win::PathFromWide(UnescapeUrl(href)), error);
    if (error || !std::filesystem::is_regular_file(sheet, error)) continue;
    const std::filesystem::path inside = sheet.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") continue;
    sheets.push_back(sheet);
  }
  if (sheets.size() < 2) return;
  for (const std::filesystem::path& sheet : sheets) {
    CCSSUtility css;
    const std::wstring path = win::WideFromPath(sheet);
    if (css.LoadFile(path) != 0) continue;
    css.AddExcludedElement(L"body");
    css.AddExcludedElement(L"html");
    css.SaveToFile(path);
  }
}

int PrepareInTempFolder(const std::wstring& epubPath, EpubPreparedBook* prepared,
                        const EpubDtbookConverter& convertDtbook, const std::atomic<bool>* abandoned) {
  EpubTempFolder folder;
  if (!folder.IsValid()) return 1;
  CEpubPackage package(epubPath);
  if (package.CheckContainer() != 0) return 1;
  const int loaded = package.LoadPackage(folder.Path());
  prepared->refused = package.GetRefusedFiles();
  if (package.IsTooLarge())
    prepared->refusal =
        L"The book is not opened: it would unpack to more than 1 GB, or one of its files to more than 256 MB.";
  if (loaded != 0) return 1;
  StartupMark("epub unpacked");
  std::wstring page;
  const std::wstring title = GetFileNameWithoutExtension(epubPath);
  std::shared_ptr<html::Document> document;
  // The view is about to show the page: it takes the tree just built, and its text for
  // the view, written here rather than on the view's thread.
  html::ViewPage written;
  if (WriteEpubBookPage(package.GetSpineFiles(), title, &page, &document, convertDtbook, abandoned, &written) != 0)
    return 1;
  StartupMark("epub view page written");
  TrimPageRulesOfSheets(*document, page, folder.Path());
  if (abandoned && abandoned->load()) return 1;
  CHtmlViewer::OfferBuiltPage(page, std::move(document), std::move(written));
  prepared->opfPath = package.GetOpfPath();
  prepared->pagePath = page;
  prepared->folder = folder.Release();
  return 0;
}

}  // namespace

int PrepareEpubPublication(const std::wstring& epubPath, EpubPreparedBook* prepared,
                           const EpubDtbookConverter& convertDtbook, const std::atomic<bool>* abandoned) {
  if (!prepared) return 1;
  // A book that breaks the preparation in an unforeseen way is a book that does not
  // open; the unwinding removes the half-filled folder.
  try {
    return PrepareInTempFolder(epubPath, prepared, convertDtbook, abandoned);
  } catch (const std::exception&) {
    return 1;
  }
}
