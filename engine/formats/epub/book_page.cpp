#include "engine/formats/epub/book_page.h"
#include "engine/formats/epub/temp_folder.h"

#include <algorithm>
#include <condition_variable>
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

#include "engine/view/html_viewer.h"

#include "foundation/path_functions.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/html_text.h"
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

// Every id of the page once. A book of thousands of chapters has as many ids again,
// most repeated in every chapter: they are kept in blocks of text of their own and found
// by open addressing, so that taking one costs no allocation of its own.
class IdTable {
 public:
  // True when the id (never empty: an empty slot is a free one) was not taken yet; it
  // is taken now.
  bool Insert(std::wstring_view id) {
    if ((m_count + 1) * 2 > m_slots.size()) Grow();
    std::wstring_view* slot = Find(id);
    if (!slot->empty()) return false;
    *slot = Keep(id);
    ++m_count;
    return true;
  }
  // The id as kept by the table; it stays valid as long as the table lives.
  std::wstring_view Keep(std::wstring_view text) {
    if (m_blocks.empty() || m_used + text.size() > kBlock) {
      m_blocks.push_back(std::make_unique<wchar_t[]>(std::max(kBlock, text.size())));
      m_used = 0;
    }
    wchar_t* kept = m_blocks.back().get() + m_used;
    std::copy(text.begin(), text.end(), kept);
    m_used = text.size() > kBlock ? kBlock : m_used + text.size();
    return {kept, text.size()};
  }

 private:
  static constexpr size_t kBlock = 1 << 14;

  std::wstring_view* Find(std::wstring_view id) {
    const size_t mask = m_slots.size() - 1;
    for (size_t at = std::hash<std::wstring_view>{}(id)&mask;; at = (at + 1) & mask)
      if (m_slots[at].empty() || m_slots[at] == id) return &m_slots[at];
  }
  void Grow() {
    std::vector<std::wstring_view> old(std::max<size_t>(m_slots.size() * 2, 1024));
    old.swap(m_slots);
    for (std::wstring_view id : old)
      if (!id.empty()) *Find(id) = id;
  }

  std::vector<std::wstring_view> m_slots;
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

// Gives every id (and anchor name) of the element that an earlier division already used
// a new one, and takes the others.
void MakeIdUnique(html::Element& element, JoinState& state, std::wstring& unique) {
  auto& names = state.divisions[state.current].renamed;
  for (const wchar_t* attribute : {L"id", L"name"}) {
    // Most elements have neither: they are passed over without a copy of anything.
    const auto& attributes = element.attributes();
    const auto found = std::find_if(attributes.begin(), attributes.end(), [&](const auto& a) {
      return !a.second.empty() && html::AsciiEqualNoCase(a.first, attribute);
    });
    if (found == attributes.end()) continue;
    if (attribute[0] == L'n' && !html::AsciiEqualNoCase(element.localName(), L"a")) continue;
    const std::wstring_view value = found->second;
    if (const auto known = names.find(value); known != names.end()) {
      element.setAttribute(attribute, known->second);
      continue;
    }
    if (state.taken.Insert(value)) continue;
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
    element.setAttribute(attribute, unique);
  }
}

void MakeIdsUnique(html::Node& node, JoinState& state, std::wstring& unique) {
  for (const auto& child : node.childNodes())
    if (html::Element* element = child->AsElement()) {
      MakeIdUnique(*element, state, unique);
      MakeIdsUnique(*element, state, unique);
    }
}

void MakeIdsUnique(html::Element& body, JoinState& state) {
  std::wstring unique;
  MakeIdsUnique(body, state, unique);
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

// Links between the content documents become links inside the page, and pictures are
// referred to from the page's folder.
void RewriteReferences(html::Element& body, const std::wstring& documentFolder, const std::wstring& pageFolder,
                       JoinState& state) {
  for (html::Element* link : body.getElementsByTagName(L"a")) {
    const std::wstring href = link->href();
    if (href.empty() || HasScheme(href)) continue;
    if (href[0] == L'#') {
      link->setAttribute(L"href", state.Resolved(state.current, href.substr(1)).substr(std::wcslen(kEpubPageName)));
      continue;
    }
    const size_t hash = href.find(L'#');
    const std::wstring file = ResolveRelativePath(documentFolder, UnescapeUrl(href.substr(0, hash)));
    const std::wstring fragment = hash == std::wstring::npos ? std::wstring() : href.substr(hash + 1);
    // Paths go through our own UTF-8 conversion: the standard one throws on a code
    // unit that is no character, which a broken escape in a link yields.
    const auto division = state.byPath.find(win::PathFromWide(file).lexically_normal().native());
    if (division != state.byPath.end()) state.Link(link, division->second, fragment);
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

// Reads the spine's content documents ahead of the join on a few threads of their own:
// reading them is most of the work, and each is read into a document of its own. The
// join takes them in spine order; only a few are kept waiting at a time.
class ChapterReader {
 public:
  explicit ChapterReader(const std::vector<Division>& divisions) : m_divisions(divisions) {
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
    m_changed.notify_all();
    for (std::thread& thread : m_threads) thread.join();
  }
  ChapterReader(const ChapterReader&) = delete;
  ChapterReader& operator=(const ChapterReader&) = delete;

  // The document of the division, null when it could not be read; what went wrong in
  // an unforeseen way while reading it is thrown here.
  std::shared_ptr<html::Document> Take(size_t division) {
    if (m_threads.empty()) return Read(division);
    std::unique_lock<std::mutex> hold(m_lock);
    m_taken = division + 1;
    m_changed.notify_all();
    m_changed.wait(hold, [&] { return m_slots[division].done; });
    Slot slot = std::move(m_slots[division]);
    if (slot.failure) std::rethrow_exception(slot.failure);
    return std::move(slot.document);
  }

 private:
  static constexpr unsigned kMostThreads = 3;
  static constexpr size_t kMostWaiting = 32;

  struct Slot {
    bool done = false;
    std::shared_ptr<html::Document> document;
    std::exception_ptr failure;
  };

  std::shared_ptr<html::Document> Read(size_t division) const {
    if (m_divisions[division].kind != 1) return nullptr;
    auto document = html::Document::Create();
    if (!document->LoadFromFile(ToNarrow(m_divisions[division].path)) || !document->body()) return nullptr;
    UnwrapObjectFallbacks(*document->body());
    return document;
  }

  void Work() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      m_changed.wait(hold, [&] { return m_stopping || m_next >= m_slots.size() || m_next < m_taken + kMostWaiting; });
      if (m_stopping || m_next >= m_slots.size()) return;
      const size_t division = m_next++;
      hold.unlock();
      Slot slot;
      try {
        slot.document = Read(division);
      } catch (...) {
        slot.failure = std::current_exception();
      }
      slot.done = true;
      hold.lock();
      m_slots[division] = std::move(slot);
      m_changed.notify_all();
    }
  }

  const std::vector<Division>& m_divisions;
  std::vector<Slot> m_slots;
  std::vector<std::thread> m_threads;
  std::mutex m_lock;
  std::condition_variable m_changed;
  size_t m_next = 0;
  size_t m_taken = 0;
  bool m_stopping = false;
};

}  // namespace

int WriteEpubBookPage(const std::vector<CSpineFile>& spine, const std::wstring& title, std::wstring* pagePath,
                      std::shared_ptr<html::Document>* page) {
  if (!pagePath) return 1;
  JoinState state;
  for (const CSpineFile& file : spine)
    if (file.kind == 1 || file.kind == 3 || file.kind == 4) {
      state.divisions.push_back(
          {file.path, L"tg_spine_" + std::to_wstring(state.divisions.size()), file.kind, file.title, {}});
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
  std::optional<ChapterReader> reader(std::in_place, state.divisions);
  for (size_t division = 0; division < state.divisions.size(); ++division) {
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
      document = reader->Take(division);
      if (!document || !document->body()) continue;
      if (folder.empty()) folder = AppendBackslash(GetFolderPath(path));
      MakeIdsUnique(*document->body(), state);
      RewriteReferences(*document->body(), GetFolderPath(path), RemoveTrailingBackslash(folder), state);
      CollectStyleSheets(*document, GetFolderPath(path), RemoveTrailingBackslash(folder), styleSheets);
    }
    if (folder.empty()) folder = AppendBackslash(GetFolderPath(path));
    html::Element* wrapper = joined->createElement(L"div");
    wrapper->setAttribute(L"class", L"tg_spine");
    wrapper->setAttribute(L"id", state.divisions[division].id);
    body->appendChild(wrapper);
    if (document->body()) html::MoveAsXhtml(*document->body(), *wrapper);
    body->appendChild(joined->createTextNode(L"\n"));
    any = true;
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
  state.ResolveForwardLinks();
  // Its threads read the divisions' list until they end.
  reader.reset();
  // The many small pieces of what the links needed are let go beside the rest.
  auto released = std::async(std::launch::async, [done = std::move(state)]() mutable { done = JoinState(); });
  // The page's text index, which the sentence reader needs first, is made while the
  // file is written: both only read the tree.
  auto indexed = std::async(std::launch::async, [&joined] { joined->Index(); });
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
  indexed.get();
  released.get();
  if (!out) return 1;
  *pagePath = path;
  if (page) *page = std::move(joined);
  return 0;
}

namespace {

int PrepareInTempFolder(const std::wstring& epubPath, EpubPreparedBook* prepared) {
  EpubTempFolder folder;
  if (!folder.IsValid()) return 1;
  CEpubPackage package(epubPath);
  if (package.CheckContainer() != 0 || package.LoadPackage(folder.Path()) != 0) return 1;
  std::wstring page;
  const std::wstring title = GetFileNameWithoutExtension(epubPath);
  std::shared_ptr<html::Document> document;
  if (WriteEpubBookPage(package.GetSpineFiles(), title, &page, &document) != 0) return 1;
  // The view is about to show the page: it takes the tree just built.
  CHtmlViewer::OfferBuiltPage(page, std::move(document));
  prepared->opfPath = package.GetOpfPath();
  prepared->pagePath = page;
  prepared->folder = folder.Release();
  return 0;
}

}  // namespace

int PrepareEpubPublication(const std::wstring& epubPath, EpubPreparedBook* prepared) {
  if (!prepared) return 1;
  // A book that breaks the preparation in an unforeseen way is a book that does not
  // open; the unwinding removes the half-filled folder.
  try {
    return PrepareInTempFolder(epubPath, prepared);
  } catch (const std::exception&) {
    return 1;
  }
}
