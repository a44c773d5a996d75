#include "platform/html/xhtml_page.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cwctype>
#include <future>
#include <iterator>
#include <new>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/node.h"
#include "platform/html/work_slices.h"

namespace html {

namespace {

constexpr std::wstring_view kXhtml = L"http://www.w3.org/1999/xhtml";

bool IsVoid(std::wstring_view t) {
  return t == L"area" || t == L"base" || t == L"br" || t == L"col" || t == L"embed" || t == L"hr" || t == L"img" ||
         t == L"input" || t == L"link" || t == L"meta" || t == L"param" || t == L"source" || t == L"track" ||
         t == L"wbr" || t == L"basefont" || t == L"frame";
}

std::wstring_view NamespaceOfPrefix(std::wstring_view prefix) {
  if (prefix == L"svg") return L"http://www.w3.org/2000/svg";
  if (prefix == L"m" || prefix == L"math" || prefix == L"mml") return L"http://www.w3.org/1998/Math/MathML";
  if (prefix == L"xlink") return L"http://www.w3.org/1999/xlink";
  if (prefix == L"epub") return L"http://www.idpf.org/2007/ops";
  return {};
}

bool IsNameStart(wchar_t c) { return c == L'_' || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c >= 0xC0; }
bool IsNameChar(wchar_t c) { return IsNameStart(c) || c == L'-' || c == L'.' || (c >= L'0' && c <= L'9') || c == 0xB7; }

// A name that an XML parser accepts, with at most one colon between two parts.
bool IsXmlName(std::wstring_view name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  size_t colon = name.find(L':');
  if (colon != std::wstring_view::npos && (colon + 1 >= name.size() || !IsNameStart(name[colon + 1]) ||
                                           name.find(L':', colon + 1) != std::wstring_view::npos))
    return false;
  for (wchar_t c : name)
    if (c != L':' && !IsNameChar(c)) return false;
  return true;
}

void PutUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Characters XML can carry; TAB, LF and CR are carried as character references where a
// parser would normalise them.
bool IsXmlCharacter(char32_t c) {
  return (c >= 0x20 || c == U'\t' || c == U'\n' || c == U'\r') && c != 0xFFFE && c != 0xFFFF &&
         (c < 0xD800 || c > 0xDFFF) && c <= 0x10FFFF;
}

// Characters XML cannot carry become U+FFFD, one for one, so text offsets stay; white
// space an XML parser would normalise (CR, and in attributes also TAB and LF) is written
// as a character reference, which it keeps. Written as UTF-8 straight away: the page of a
// large book is never held as wide text.
template <typename Text>
void Escape(const Text& text, bool attribute, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<char32_t>(static_cast<std::uint32_t>(text[i]));
    switch (c) {
      case U'&': out += "&amp;"; break;
      case U'<': out += "&lt;"; break;
      case U'>': out += "&gt;"; break;
      case U'"': out += attribute ? "&quot;" : "\""; break;
      case U'\r': out += "&#13;"; break;
      case U'\n': out += attribute ? "&#10;" : "\n"; break;
      case U'\t': out += attribute ? "&#9;" : "\t"; break;
      default: PutUtf8(IsXmlCharacter(c) ? c : 0xFFFD, out);
    }
  }
}

// Narrow text is nearly all printable ASCII that needs no escape: such runs are copied
// whole, and only the characters between them go one by one.
void EscapeNarrow(std::string_view text, bool attribute, std::string& out) {
  const auto plain = [attribute](unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && !(attribute && c == '"');
  };
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text.data() + i, run - i);
    if (run == text.size()) return;
    // Each byte is a character below U+0100 (the narrow form), never a UTF-8 unit.
    const wchar_t c = static_cast<unsigned char>(text[run]);
    Escape(std::wstring_view(&c, 1), attribute, out);
    i = run + 1;
  }
}

void EscapeText(const NodeText& data, std::string& out) {
  if (data.IsWide())
    Escape(std::wstring_view(data.WideText()), false, out);
  else
    EscapeNarrow(data.Narrow(), false, out);
}

// Names are ASCII nearly always; they are written through the same conversion all the same.
void PutName(std::wstring_view name, std::string& out) {
  for (wchar_t c : name) PutUtf8(static_cast<char32_t>(c), out);
}

// The name an element is written with: without a prefix the view knows, and a span when
// XML cannot take it.
std::wstring_view WrittenName(std::wstring_view name) {
  if (size_t colon = name.find(L':'); colon != std::wstring::npos && !NamespaceOfPrefix(name.substr(0, colon)).empty())
    name = name.substr(colon + 1);
  if (!IsXmlName(name) || name.find(L':') != std::wstring::npos) return L"span";
  return name;
}

bool IsWrittenAttribute(std::wstring_view key) {
  return key != L"xmlns" && key.substr(0, 6) != L"xmlns:" && key != L"data-tg-node" && key != L"data-tg-part" &&
         key != L"data-tg-count" && IsXmlName(key);
}

// A comment cannot hold "--" nor end in "-"; what it holds is escaped like text (and so
// read back with the escapes in it).
void WriteCommentText(std::wstring data, std::string& out) {
  for (size_t at; (at = data.find(L"--")) != std::wstring::npos;) data.replace(at, 2, L"- ");
  if (!data.empty() && data.back() == L'-') data.back() = L' ';
  Escape(std::wstring_view(data), false, out);
}

// Where the writer put the children of the elements a long page may be cut inside.
struct WrittenChild {
  const Node* node = nullptr;
  std::size_t start = 0;
  std::size_t end = 0;
  int container = -1;  // its own record when it is such an element itself
  bool text = false;
};

struct WrittenContainer {
  std::size_t start = 0;
  std::size_t openEnd = 0;     // after its start tag
  std::size_t closeStart = 0;  // at its end tag
  std::size_t end = 0;
  std::vector<WrittenChild> children;
};

// The XHTML elements whose children a long page may be cut between: plain flow
// containers, where a stand-in block changes nothing of what lies around it.
bool IsCuttable(std::wstring_view lower) {
  return lower == L"body" || lower == L"div" || lower == L"section" || lower == L"article" || lower == L"main" ||
         lower == L"aside" || lower == L"nav" || lower == L"header" || lower == L"footer";
}

struct PageRecord {
  std::vector<WrittenContainer> containers;
  int body = -1;
  // The texts of the body's children when written in runs, each on a thread of its own:
  // they stand, one after the other, at `runsAt` of the writer's text, and the record's
  // places count them there.
  std::vector<std::string> runs;
  std::size_t runsAt = std::string::npos;
};

// The text of a page as written: pieces that stand one after the other.
class WrittenText {
 public:
  void Add(std::string_view piece) {
    starts_.push_back(size_);
    pieces_.push_back(piece);
    size_ += piece.size();
  }
  std::size_t size() const { return size_; }
  // Appends `count` bytes (npos: all the rest) from `from` on.
  void AppendTo(std::string& to, std::size_t from, std::size_t count = std::string::npos) const {
    count = std::min(count, size_ - std::min(from, size_));
    std::size_t at = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), from) - starts_.begin());
    for (at = at > 0 ? at - 1 : 0; count > 0; ++at) {
      const std::size_t offset = from - starts_[at];
      const std::size_t take = std::min(count, pieces_[at].size() - offset);
      to.append(pieces_[at].data() + offset, take);
      from += take;
      count -= take;
    }
  }

 private:
  std::vector<std::string_view> pieces_;
  std::vector<std::size_t> starts_;
  std::size_t size_ = 0;
};

class XhtmlWriter {
 public:
  static constexpr size_t kShortName = 24;

  XhtmlWriter(std::string& out, bool withUids, PageRecord* record = nullptr)
      : out_(out), withUids_(withUids), record_(record) {}

  void Write(const Node& node, std::wstring_view parentNamespace) {
    switch (node.nodeType()) {
      case NodeType::Text: EscapeText(node.Data(), out_); return;
      case NodeType::Comment:
        out_ += "<!--";
        // Read without the wide copy nodeValue keeps: the page's writers read the same
        // tree at once.
        WriteCommentText(node.Data().ToWide(), out_);
        out_ += "-->";
        return;
      case NodeType::Document:
        for (const auto& child : node.childNodes())
          if (child->AsElement()) Write(*child, {});
        return;
      case NodeType::Element: WriteElement(*node.AsElement(), parentNamespace);
    }
  }

 private:
  void WriteElement(const Element& element, std::wstring_view parentNamespace) {
    const std::size_t start = Pos();
    std::wstring_view name = element.localName();
    // Lowered on the stack: a long page has hundreds of thousands of elements, few with
    // a name of more than a handful of characters.
    wchar_t lowered[kShortName];
    std::wstring longer;
    std::wstring_view lower;
    if (name.size() <= kShortName) {
      for (size_t i = 0; i < name.size(); ++i) lowered[i] = static_cast<wchar_t>(std::towlower(name[i]));
      lower = std::wstring_view(lowered, name.size());
    } else {
      longer.assign(name);
      for (auto& c : longer) c = static_cast<wchar_t>(std::towlower(c));
      lower = longer;
    }
    std::wstring_view ns = parentNamespace.empty() ? kXhtml : parentNamespace;
    if (size_t colon = name.find(L':'); colon != std::wstring::npos) {
      if (std::wstring_view uri = NamespaceOfPrefix(name.substr(0, colon)); !uri.empty()) {
        ns = uri;
        lower = lower.substr(colon + 1);
      }
    }
    name = WrittenName(name);
    if (lower == L"svg") ns = NamespaceOfPrefix(L"svg");
    if (lower == L"math") ns = NamespaceOfPrefix(L"math");
    out_ += '<';
    PutName(name, out_);
    if (ns != parentNamespace) {
      out_ += " xmlns=\"";
      PutName(ns, out_);
      out_ += '"';
    }
    std::set<std::wstring_view> declared;
    for (const auto& [key, value] : element.attributes()) {
      if (!IsWrittenAttribute(key)) continue;
      if (size_t colon = key.find(L':'); colon != std::wstring::npos) {
        std::wstring_view attributePrefix = std::wstring_view(key).substr(0, colon);
        if (attributePrefix != L"xml" && declared.insert(attributePrefix).second) {
          out_ += " xmlns:";
          PutName(attributePrefix, out_);
          out_ += "=\"";
          if (std::wstring_view uri = NamespaceOfPrefix(attributePrefix); !uri.empty()) {
            PutName(uri, out_);
          } else {
            out_ += "urn:x-tomeglider:";
            Escape(attributePrefix, true, out_);
          }
          out_ += '"';
        }
      }
      out_ += ' ';
      PutName(key, out_);
      out_ += "=\"";
      Escape(std::wstring_view(value), true, out_);
      out_ += '"';
    }
    if (withUids_) {
      out_ += " data-tg-node=\"";
      out_ += std::to_string(element.uid());
      out_ += '"';
    }
    if (element.childNodes().empty() && IsVoid(lower)) {
      out_ += "/>";
      return;
    }
    out_ += '>';
    int mine = -1;
    if (record_ && ns == kXhtml && IsCuttable(lower)) {
      mine = static_cast<int>(record_->containers.size());
      record_->containers.push_back({start, Pos(), 0, 0, {}});
      if (lower == L"body" && record_->body < 0) record_->body = mine;
    }
    const auto& children = element.childNodes();
    if (mine < 0) {
      for (const auto& child : children) Write(*child, ns);
    } else if (inRuns_ && mine == record_->body && children.size() >= kLeastInRuns) {
      inRuns_ = false;
      WriteChildrenInRuns(element, ns, mine);
    } else {
      WriteContainerChildren(element, ns, 0, children.size(), mine, nullptr);
    }
    if (mine >= 0) record_->containers[mine].closeStart = Pos();
    out_ += "</";
    PutName(name, out_);
    out_ += '>';
    if (mine >= 0) record_->containers[mine].end = Pos();
  }
  // Writes the children [from, to) of a cuttable element, noting where each went: in
  // `entries`, or without them in the record of the element (`mine`).
  void WriteContainerChildren(const Element& element, std::wstring_view ns, size_t from, size_t to, int mine,
                              std::vector<WrittenChild>* entries) {
    const auto& children = element.childNodes();
    for (size_t i = from; i < to; ++i) {
      const Node& child = *children[i];
      const std::size_t childStart = Pos();
      const int next = static_cast<int>(record_->containers.size());
      Write(child, ns);
      if (Pos() == childStart) continue;
      const bool recorded =
          static_cast<int>(record_->containers.size()) > next && record_->containers[next].start == childStart;
      const WrittenChild written{&child, childStart, Pos(), recorded ? next : -1, child.nodeType() == NodeType::Text};
      if (entries)
        entries->push_back(written);
      else
        record_->containers[mine].children.push_back(written);
    }
  }

  // The children of the page's body (a long book's chapters) written in runs, each on a
  // thread of its own into a text and a record of its own: the record takes theirs, and
  // the texts are kept aside in it, as if written here.
  void WriteChildrenInRuns(const Element& body, std::wstring_view ns, int mine) {
    const auto& children = body.childNodes();
    struct Run {
      PageRecord record;
      std::vector<WrittenChild> entries;
    };
    // At least two runs, whatever the machine's cores.
    const size_t count = std::max<size_t>(2, SliceCount(kMostRuns, kMostRuns));
    std::vector<Run> runs(count);
    record_->runs.resize(count);
    const auto write = [&](size_t at) {
      Run& run = runs[at];
      std::string& out = record_->runs[at];
      // Room only promised, not yet taken: growing a text of megabytes copies it each time.
      try {
        out.reserve(kRunRoom);
      } catch (const std::bad_alloc&) {
      }
      XhtmlWriter writer(out, withUids_, &run.record);
      writer.inRuns_ = false;
      const auto [from, to] = SliceOf(children.size(), at, count);
      writer.WriteContainerChildren(body, ns, from, to, -1, &run.entries);
    };
    RunSlices(count, write);
    record_->runsAt = out_.size();
    for (size_t at = 0; at < count; ++at) {
      Run& run = runs[at];
      const size_t base = Pos();
      const int first = static_cast<int>(record_->containers.size());
      const auto moved = [base, first](WrittenChild child) {
        child.start += base;
        child.end += base;
        if (child.container >= 0) child.container += first;
        return child;
      };
      for (WrittenContainer& container : run.record.containers) {
        for (WrittenChild& child : container.children) child = moved(child);
        container.start += base;
        container.openEnd += base;
        container.closeStart += base;
        container.end += base;
        record_->containers.push_back(std::move(container));
      }
      auto& bodyChildren = record_->containers[mine].children;
      for (const WrittenChild& child : run.entries) bodyChildren.push_back(moved(child));
      shift_ += record_->runs[at].size();
    }
  }

  // Where the next byte goes in the page as written, the runs kept aside counted.
  std::size_t Pos() const { return out_.size() + shift_; }

  // Below this many children a body is written in one go.
  static constexpr size_t kLeastInRuns = 16;
  static constexpr size_t kMostRuns = 4;
  static constexpr size_t kRunRoom = 64 << 20;

  std::string& out_;
  bool withUids_;
  PageRecord* record_;
  // Whether the body may be written in runs: only by the writer of the whole page.
  bool inRuns_ = true;
  std::size_t shift_ = 0;
};

// A long page is handed to the view in parts: its beginning in place, and for the rest
// of each cuttable element's children a stand-in block (data-tg-part, with the number of
// the view's children it stands for in data-tg-count). The parts' texts are kept apart;
// the view's page script puts each in place of its stand-in when it is needed or the page
// is idle, and the tree is then the one the whole page would have given. Parts start at
// an element or comment (or at text after an element), so that no two texts meet where
// a stand-in was.
class PageCutter {
 public:
  PageCutter(const WrittenText& whole, const PageRecord& record) : whole_(whole), record_(record) {}

  std::string Cut(PageParts& parts) {
    parts_ = &parts;
    const WrittenContainer& body = record_.containers[static_cast<std::size_t>(record_.body)];
    std::string page;
    page.reserve(kInPlaceBytes * 2);
    whole_.AppendTo(page, 0, body.start);
    Emit(record_.body, page);
    whole_.AppendTo(page, body.end);
    // The texts of the parts, tens of megabytes of a long book's, are copied on a few
    // threads while the parts' nodes are sorted.
    const size_t threads = SliceCount(ranges_.size());
    const auto copy = [&](size_t run) {
      for (auto [k, to] = SliceOf(ranges_.size(), run, threads); k < to; ++k) FillText(k);
    };
    std::vector<std::future<void>> copying;
    for (size_t run = 0; run < threads; ++run) copying.push_back(std::async(std::launch::async, copy, run));
    std::sort(parts.partOf.begin(), parts.partOf.end(),
              [](const auto& a, const auto& b) { return std::less<const Node*>()(a.first, b.first); });
    for (auto& done : copying) done.get();
    parts.partOf.shrink_to_fit();
    return page;
  }

 private:
  static constexpr std::size_t kInPlaceBytes = 16 << 10;
  static constexpr std::size_t kPartBytes = 32 << 10;

  struct Run {
    std::vector<const Node*> nodes;
    std::size_t from = 0;
    std::size_t to = 0;
    long viewChildren = 0;
    long elements = 0;
    bool empty() const { return to == from; }
  };

  void Emit(int index, std::string& page) {
    const WrittenContainer& c = record_.containers[static_cast<std::size_t>(index)];
    whole_.AppendTo(page, c.start, c.openEnd - c.start);
    Run run;
    bool lastText = false;
    for (const WrittenChild& child : c.children) {
      const std::size_t size = child.end - child.start;
      const bool textMeetsText = child.text && lastText;
      if (run.empty() && (inPlaceLeft_ > 0 || textMeetsText)) {
        if (child.container >= 0 && size > inPlaceLeft_) {
          Emit(child.container, page);
        } else {
          whole_.AppendTo(page, child.start, size);
          inPlaceLeft_ -= std::min(size, inPlaceLeft_);
        }
        lastText = child.text;
        continue;
      }
      if (child.container >= 0 && size > kPartBytes) {
        Flush(run, page);
        Emit(child.container, page);
        lastText = false;
        continue;
      }
      if (!run.empty() && !textMeetsText && run.to - run.from + size > kPartBytes) Flush(run, page);
      if (run.empty()) run.from = child.start;
      run.to = child.end;
      run.nodes.push_back(child.node);
      if (!textMeetsText) ++run.viewChildren;
      if (!child.text) ++run.elements;
      lastText = child.text;
    }
    Flush(run, page);
    whole_.AppendTo(page, c.closeStart, c.end - c.closeStart);
  }

  // A stand-in as high as its blocks would be while the view keeps them unlaid.
  void Flush(Run& run, std::string& page) {
    if (run.empty()) return;
    const int k = static_cast<int>(parts_->texts.size());
    page += "<div data-tg-part=\"" + std::to_string(k) + "\" data-tg-count=\"" + std::to_string(run.viewChildren) +
            "\" style=\"height: " + std::to_string(run.elements * 5 / 2) + "em\"></div>";
    // Its text is copied once every part is known (FillText).
    parts_->texts.emplace_back();
    ranges_.emplace_back(run.from, run.to);
    for (const Node* node : run.nodes) parts_->partOf.emplace_back(node, k);
    run = Run{};
  }

  void FillText(size_t k) {
    static constexpr std::string_view kOpen = "<tg-part xmlns=\"http://www.w3.org/1999/xhtml\">", kClose = "</tg-part>";
    const auto [from, to] = ranges_[k];
    // Kept while the page is shown: sized to what it holds.
    std::string& text = parts_->texts[k];
    text.reserve(kOpen.size() + (to - from) + kClose.size());
    text += kOpen;
    whole_.AppendTo(text, from, to - from);
    text += kClose;
  }

  // Where the text of each part lies in the page as written.
  std::vector<std::pair<std::size_t, std::size_t>> ranges_;

  const WrittenText& whole_;
  const PageRecord& record_;
  PageParts* parts_ = nullptr;
  std::size_t inPlaceLeft_ = kInPlaceBytes;
};

long Utf16Length(std::wstring_view text) {
  long units = 0;
  for (wchar_t c : text) units += c > 0xFFFF ? 2 : 1;
  return units;
}

}  // namespace

int PageParts::PartHolding(const Node* node) const {
  if (partOf.empty()) return -1;
  for (; node; node = node->parentNode()) {
    const auto found = std::lower_bound(partOf.begin(), partOf.end(), node, [](const auto& entry, const Node* n) {
      return std::less<const Node*>()(entry.first, n);
    });
    if (found != partOf.end() && found->first == node) return found->second;
  }
  return -1;
}

std::string WriteXhtmlPage(const Document& document, std::size_t inPartsAbove, PageParts* parts) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (parts) *parts = PageParts{};
  const Node* root = document.documentElement() ? document.documentElement()->parentNode() : nullptr;
  if (!root) return out;
  PageRecord record;
  const bool cut = parts && inPartsAbove != std::string::npos;
  XhtmlWriter(out, true, cut ? &record : nullptr).Write(*root, {});
  WrittenText whole;
  if (record.runs.empty()) {
    whole.Add(out);
  } else {
    whole.Add(std::string_view(out).substr(0, record.runsAt));
    for (const std::string& run : record.runs) whole.Add(run);
    whole.Add(std::string_view(out).substr(record.runsAt));
  }
  if (!cut || whole.size() <= inPartsAbove || record.body < 0) {
    if (record.runs.empty()) return out;
    std::string joined;
    joined.reserve(whole.size());
    whole.AppendTo(joined, 0);
    return joined;
  }
  return PageCutter(whole, record).Cut(*parts);
}

namespace {

// Below this a page goes to the view whole; above it, in parts.
constexpr std::size_t kPageInPartsAbove = 1 << 20;

// Whether a style attribute in the text may set display. The word alone says nothing: a
// mathematics book has display="block" on every equation, and prose may mention it; taken
// for a hiding style, either brought the whole of a long page into the engine.
bool InlineStyleMaySetDisplay(const std::string& text) {
  static constexpr std::string_view kStyle = " style=\"", kDisplay = "display";
  for (auto at = text.find(kStyle); at != std::string::npos; at = text.find(kStyle, at)) {
    at += kStyle.size();
    const auto end = std::min(text.find('"', at), text.size());
    const auto value = std::string_view(text).substr(at, end - at);
    const auto found = std::search(value.begin(), value.end(), kDisplay.begin(), kDisplay.end(),
                                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    if (found != value.end()) return true;
    at = end;
  }
  return false;
}

// Whether the text of a part may hold an element that the engine hides by default or
// by an inline style: its hiding is learnt only once the part is in place.
bool MayHideByDefault(const std::string& text) {
  static const char* const kMarks[] = {"<script", "<style", "<template", "<noscript", "<datalist",
                                       "<param",  "<area",  "<rp",       " hidden=\""};
  return std::any_of(std::begin(kMarks), std::end(kMarks),
                     [&text](const char* mark) { return text.find(mark) != std::string::npos; }) ||
         InlineStyleMaySetDisplay(text);
}

// MayHideByDefault of any of the texts: the parts of a long book's page are tens of
// megabytes, searched on a few threads at once.
bool AnyPartMayHide(const std::vector<std::string>& texts) {
  const size_t threads = SliceCount(texts.size());
  std::atomic<bool> found = false;
  RunSlices(threads, [&](size_t run) {
    for (auto [i, to] = SliceOf(texts.size(), run, threads); i < to && !found; ++i)
      if (MayHideByDefault(texts[i])) found = true;
  });
  return found;
}

}  // namespace

ViewPage WriteViewPage(const Document& document) {
  ViewPage page;
  auto parts = std::make_shared<PageParts>();
  page.bytes = WriteXhtmlPage(document, kPageInPartsAbove, parts.get());
  page.partsMayHide = AnyPartMayHide(parts->texts);
  if (!parts->texts.empty()) page.parts = std::move(parts);
  return page;
}

void AppendXhtml(const Node& node, std::string& out) { XhtmlWriter(out, false).Write(node, kXhtml); }

// Moves nodes into another document as writing them with AppendXhtml and reading that
// back would give them, without the text in between.
class XhtmlMover {
 public:
  explicit XhtmlMover(Document& target) : target_(target) {}

  void MoveChildren(Element& from, Element& to) {
    from.ownerDocument().BeforeChange();
    target_.BeforeChange();
    std::vector<std::unique_ptr<Node>> children = std::move(from.children_);
    from.children_.clear();
    from.ownerDocument().TreeChanged();
    const size_t first = to.children_.size();
    // A chapter moved into its empty division keeps its list of children.
    if (first == 0)
      to.children_ = std::move(children);
    else
      std::move(children.begin(), children.end(), std::back_inserter(to.children_));
    Adopt(to, first);
    target_.TreeChanged();
  }

 private:
  // Makes the children of `parent` from `first` on the target's, in place, each as it
  // would read back: text and comments as XML carries them, names and attributes as
  // written; empty text goes, and text next to text joins it. A book's page has hundreds
  // of thousands of nodes: they keep their lists of children and attributes.
  void Adopt(Node& parent, size_t first) {
    auto& children = parent.children_;
    size_t kept = first;
    for (size_t i = first; i < children.size(); ++i) {
      Node& node = *children[i];
      switch (node.type_) {
        case NodeType::Text: {
          if (node.Data().empty()) continue;
          MakeCarried(node.TextData());
          // The parser joins neighbouring text into one node.
          if (kept > 0 && children[kept - 1]->type_ == NodeType::Text) {
            Node& last = *children[kept - 1];
            last.TextData().Append(node.Data());
            last.DropWideData();
            continue;
          }
          break;
        }
        case NodeType::Comment: {
          std::string written;
          WriteCommentText(node.nodeValue(), written);
          node.TextData() = NodeText();
          node.TextData().AppendUtf8(written);
          break;
        }
        case NodeType::Element: AdoptElement(static_cast<Element&>(node)); break;
        case NodeType::Document: continue;
      }
      node.document_ = &target_;
      node.uid_ = target_.NextUid();
      node.DropWideData();
      node.parent_ = &parent;
      node.indexInParent_ = kept;
      // What stood in that place (a node that went) goes now.
      if (kept != i) children[kept] = std::move(children[i]);
      ++kept;
      Adopt(node, 0);
    }
    children.resize(kept);
  }

  void AdoptElement(Element& element) {
    // The source holds each name once too: each is looked up once.
    const std::wstring*& name = names_[element.localName_];
    if (!name) name = &target_.InternName(std::wstring(WrittenName(element.localName())));
    element.localName_ = name;
    auto& attributes = element.attributes_;
    // A hostile page may give one element thousands of attributes: past a few, the
    // names kept are looked up in a set (its views point into the list, which does not
    // grow).
    constexpr size_t kScanned = 16;
    std::unordered_set<std::wstring_view> seen;
    size_t kept = 0;
    for (size_t i = 0; i < attributes.size(); ++i) {
      std::wstring& key = attributes[i].first;
      std::wstring& value = attributes[i].second;
      if (!IsWrittenAttribute(key)) continue;
      for (wchar_t& c : key)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
      // The parser refuses a repeated attribute; the first one stands.
      const bool repeated =
          kept < kScanned ? std::any_of(attributes.begin(), attributes.begin() + static_cast<std::ptrdiff_t>(kept),
                                        [&](const auto& a) { return a.first == key; })
                          : seen.contains(key);
      if (repeated) continue;
      for (wchar_t& c : value)
        if (!IsXmlCharacter(static_cast<char32_t>(static_cast<std::uint32_t>(c)))) c = 0xFFFD;
      if (kept != i) attributes[kept] = std::move(attributes[i]);
      ++kept;
      if (kept == kScanned)
        for (size_t a = 0; a < kept; ++a) seen.insert(attributes[a].first);
      else if (kept > kScanned)
        seen.insert(attributes[kept - 1].first);
    }
    attributes.resize(kept);
  }

  static void MakeCarried(NodeText& text) {
    bool clean = true;
    if (!text.IsWide()) {
      for (char c : text.Narrow())
        if (static_cast<unsigned char>(c) < 0x20 && !IsXmlCharacter(static_cast<unsigned char>(c))) clean = false;
    } else {
      for (wchar_t c : text.WideText())
        if (!IsXmlCharacter(static_cast<char32_t>(static_cast<std::uint32_t>(c)))) clean = false;
    }
    if (clean) return;
    std::wstring wide = text.ToWide();
    for (wchar_t& c : wide)
      if (!IsXmlCharacter(static_cast<char32_t>(static_cast<std::uint32_t>(c)))) c = 0xFFFD;
    text = NodeText(wide);
  }

  Document& target_;
  std::unordered_map<const std::wstring*, const std::wstring*> names_;
};

void MoveAsXhtml(Element& from, Element& to) { XhtmlMover(to.ownerDocument()).MoveChildren(from, to); }

std::optional<DomPoint> DomPointAt(const Document& document, long position) {
  const Element* scope = document.ScopeAt(position);
  if (!scope) return std::nullopt;
  long viewIndex = 0;
  long runUnits = 0;  // UTF-16 units of the text run before the current text node
  bool inRun = false;
  for (const auto& child : scope->childNodes()) {
    long start = child->MarkupStart();
    if (child->nodeType() == NodeType::Text) {
      const NodeText& data = child->Data();
      if (data.empty()) continue;
      if (!inRun) runUnits = 0;
      // Narrow text has no character beyond one UTF-16 unit.
      const auto units = [&](std::size_t count) {
        return data.IsWide() ? Utf16Length(std::wstring_view(data.WideText()).substr(0, count))
                             : static_cast<long>(std::min(count, data.size()));
      };
      if (position >= start && position <= start + child->MarkupSize()) {
        long codePoints = std::min<long>(position - start, static_cast<long>(data.size()));
        return DomPoint{scope->uid(), viewIndex, runUnits + units(static_cast<std::size_t>(codePoints))};
      }
      runUnits += units(data.size());
      inRun = true;
      continue;
    }
    if (inRun) ++viewIndex;
    inRun = false;
    if (position <= start) return DomPoint{scope->uid(), viewIndex, -1};
    ++viewIndex;
  }
  if (inRun) ++viewIndex;
  return DomPoint{scope->uid(), viewIndex, -1};
}

}  // namespace html
