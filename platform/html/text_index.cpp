#include "platform/html/text_index.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/node.h"
#include "platform/win/utf8.h"

namespace html {

namespace {

bool IsBlockTag(std::wstring_view t) {
  static constexpr std::wstring_view kBlocks[] = {
      L"address",  L"article",  L"aside", L"blockquote", L"body", L"caption",  L"center",     L"dd",     L"details",
      L"dialog",   L"dir",      L"div",   L"dl",         L"dt",   L"fieldset", L"figcaption", L"figure", L"footer",
      L"form",     L"frameset", L"h1",    L"h2",         L"h3",   L"h4",       L"h5",         L"h6",     L"header",
      L"hgroup",   L"hr",       L"html",  L"legend",     L"li",   L"listing",  L"main",       L"menu",   L"nav",
      L"noframes", L"ol",       L"p",     L"plaintext",  L"pre",  L"section",  L"summary",    L"table",  L"tbody",
      L"td",       L"tfoot",    L"th",    L"thead",      L"tr",   L"ul",       L"xmp"};
  return std::find(std::begin(kBlocks), std::end(kBlocks), t) != std::end(kBlocks);
}

bool IsHiddenTag(std::wstring_view t) {
  return t == L"head" || t == L"script" || t == L"style" || t == L"title" || t == L"meta" || t == L"link" ||
         t == L"base" || t == L"template" || t == L"noscript" || t == L"param";
}

bool IsPreTag(std::wstring_view t) { return t == L"pre" || t == L"listing" || t == L"xmp" || t == L"plaintext"; }

constexpr wchar_t kObjectChar = L'\xFFFC';

// Large enough that ICU's set-up cost is spread thin, small enough that the first
// sentence of a book of millions of units is found at once.
std::atomic<std::size_t> g_pieceUnits{1u << 16};

// A character of a text node as it reads in the rendered text.
wchar_t Rendered(wchar_t c, bool pre) {
  if (pre) return c;
  return IsHtmlSpace(c) || c == L'\xA0' ? L' ' : c;
}

}  // namespace

void TextIndex::SetPieceUnits(std::size_t units) { g_pieceUnits = std::max<std::size_t>(units, 1); }

// One walk of the tree: numbers the markup positions of every node and lays out the
// rendered units as runs.
class IndexBuilder {
 public:
  explicit IndexBuilder(TextIndex& index) : index_(index) {}

  void Walk(Node& node, bool rendered, bool pre) {
    node.pos_ = position_;
    switch (node.type_) {
      case NodeType::Document:
        for (auto& child : node.children_) Walk(*child, rendered, pre);
        break;
      case NodeType::Comment: position_ += 1; break;
      case NodeType::Text: {
        const NodeText& data = node.Data();
        if (rendered) {
          if (data.IsWide())
            AddText(node, std::wstring_view(data.WideText()), pre);
          else
            AddText(node, data.Narrow(), pre);
        }
        position_ += static_cast<long>(data.size());
        break;
      }
      case NodeType::Element: {
        auto& element = static_cast<Element&>(node);
        const TagKind kind = KindOf(element);
        position_ += 1;
        // A hidden input field is no control on the page.
        const bool hiddenInput = kind.input && AsciiLower(element.getAttribute(L"type").value_or(L"")) == L"hidden";
        // The ids and names are listed on the way, in document order.
        index_.ListLookups(element);
        const bool hiddenAttribute =
            std::any_of(element.attributes().begin(), element.attributes().end(),
                        [](const auto& attribute) { return attribute.first == std::wstring_view(L"hidden"); });
        const bool shown = rendered && !kind.hidden && !hiddenInput && !hiddenAttribute;
        const bool replaced = shown && kind.replaced;
        const bool block = shown && kind.block;
        if (block) RequestBreak();
        for (auto& child : node.children_) Walk(*child, shown && !replaced, pre || kind.pre);
        position_ += 1;
        if (replaced) AddObject(node.pos_, position_);
        if (shown && kind.br) AddLine(node.pos_, position_);
        if (block) RequestBreak();
        break;
      }
    }
    node.size_ = position_ - node.pos_;
  }

  long position() const { return position_; }

 private:
  // What the walk needs to know of an element's tag.
  struct TagKind {
    bool hidden = false;
    bool replaced = false;
    bool block = false;
    bool pre = false;
    bool br = false;
    bool input = false;
  };

  // A document holds each tag name once, and a page has few: the kind of a name is
  // worked out once and then found by the name's address.
  TagKind KindOf(const Element& element) {
    const std::wstring* name = element.localName_;
    Known& known = known_[(reinterpret_cast<std::uintptr_t>(name) >> 4) % kKnown];
    if (known.name == name) return known.kind;
    // Names are nearly always lower case already: no copy is made of those.
    std::wstring lowered;
    if (std::any_of(name->begin(), name->end(), [](wchar_t c) { return c >= L'A' && c <= L'Z'; }))
      lowered = AsciiLower(*name);
    const std::wstring_view tag = lowered.empty() ? std::wstring_view(*name) : std::wstring_view(lowered);
    known = {name,
             {IsHiddenTag(tag), IsReplacedTag(tag), IsBlockTag(tag), IsPreTag(tag), tag == L"br", tag == L"input"}};
    return known.kind;
  }

  struct Known {
    const std::wstring* name = nullptr;
    TagKind kind;
  };
  static constexpr std::size_t kKnown = 64;
  Known known_[kKnown];

  template <typename Text>
  void AddText(const Node& node, Text text, bool pre) {
    const auto at = [&](std::size_t i) {
      return static_cast<wchar_t>(static_cast<std::make_unsigned_t<typename Text::value_type>>(text[i]));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
      const long cp = position_ + static_cast<long>(i);
      const wchar_t c = at(i);
      if (pre) {
        if (c == L'\r' && i + 1 < text.size() && at(i + 1) == L'\n') continue;
        if (c == L'\n' || c == L'\r')
          AddLine(cp, cp + 1);
        else
          AddChar(node, i, cp, true);
      } else if (IsHtmlSpace(c)) {
        if (!atLineStart_ && pendingSpace_ < 0) {
          pendingSpace_ = cp;
          spaceNode_ = &node;
          spaceOffset_ = i;
        }
      } else {
        AddChar(node, i, cp, false);
        // The characters up to the next blank join the run the first one is in: a page of
        // millions of characters is laid out a word at a time.
        std::size_t end = i + 1;
        while (end < text.size() && !IsHtmlSpace(at(end))) ++end;
        const std::size_t more = end - i - 1;
        index_.size_ += more;
        text_ += more;
        lastEnd_ = cp + 1 + static_cast<long>(more);
        i = end - 1;
      }
    }
  }

  // A character unit: joins the last run when it follows it in the same node.
  void PushChar(const Node& node, std::size_t offset, long start, bool pre) {
    auto& runs = index_.runs_;
    if (!runs.empty()) {
      const TextIndex::Run& last = runs.back();
      if (last.kind == UnitKind::Char && last.node == &node && last.pre == pre &&
          start == last.start + static_cast<long>(index_.size_ - last.first)) {
        ++index_.size_;
        ++text_;
        lastEnd_ = start + 1;
        return;
      }
    }
    runs.push_back({static_cast<std::uint32_t>(index_.size_), static_cast<std::int32_t>(start),
                    static_cast<std::int32_t>(start + 1), UnitKind::Char, pre, static_cast<std::uint32_t>(offset),
                    static_cast<std::uint32_t>(text_), &node});
    ++index_.size_;
    ++text_;
    lastEnd_ = start + 1;
  }

  void PushOther(UnitKind kind, long start, long end) {
    index_.runs_.push_back({static_cast<std::uint32_t>(index_.size_), static_cast<std::int32_t>(start),
                            static_cast<std::int32_t>(end), kind, false, 0, static_cast<std::uint32_t>(text_),
                            nullptr});
    ++index_.size_;
    text_ += TextIndex::Width(kind);
    lastEnd_ = end;
  }

  // Content that stands on a line: a block boundary or a collapsed blank before it is
  // written out first.
  void BeforeContent(long start) {
    if (breakPending_ && index_.size_ > 0) {
      PushOther(UnitKind::Break, lastEnd_, start);
    } else if (pendingSpace_ >= 0) {
      PushChar(*spaceNode_, spaceOffset_, pendingSpace_, false);
    }
    breakPending_ = false;
    pendingSpace_ = -1;
    atLineStart_ = false;
  }

  void AddChar(const Node& node, std::size_t offset, long start, bool pre) {
    BeforeContent(start);
    PushChar(node, offset, start, pre);
  }

  void AddObject(long start, long end) {
    BeforeContent(start);
    PushOther(UnitKind::Object, start, end);
  }

  void AddLine(long start, long end) {
    if (breakPending_ && index_.size_ > 0) PushOther(UnitKind::Break, lastEnd_, start);
    breakPending_ = false;
    pendingSpace_ = -1;
    atLineStart_ = true;
    PushOther(UnitKind::Line, start, end);
  }

  void RequestBreak() {
    breakPending_ = true;
    pendingSpace_ = -1;
    atLineStart_ = true;
  }

  TextIndex& index_;
  long position_ = 0;
  long lastEnd_ = 0;
  std::uint64_t text_ = 0;
  bool breakPending_ = false;
  bool atLineStart_ = true;
  long pendingSpace_ = -1;
  const Node* spaceNode_ = nullptr;
  std::size_t spaceOffset_ = 0;
};

TextIndex::TextIndex(const Document& document) : document_(document) {
  static_assert(sizeof(Run) <= 32, "a page of a large book has a run for nearly every node");
  Node* root = document.root_.get();
  // A text node rarely takes more than one run, and every node the document made has a
  // number: a page of hundreds of thousands of nodes is not copied over and over as the
  // runs grow, and the room is given back only when much of it went unused.
  runs_.reserve(static_cast<std::size_t>(document.lastUid_));
  IndexBuilder builder(*this);
  builder.Walk(*root, true, false);
  SortLookups();
  if (runs_.capacity() / 2 > runs_.size()) runs_.shrink_to_fit();
  markupEnd_ = builder.position();
  language_ = document.lang();
}

TextIndex::~TextIndex() = default;

std::size_t TextIndex::Width(UnitKind kind) {
  switch (kind) {
    case UnitKind::Char: return 1;
    case UnitKind::Break:
    case UnitKind::Line: return 2;
    case UnitKind::Object: return 0;
  }
  return 0;
}

std::size_t TextIndex::RunOf(std::size_t unit) const {
  const auto it =
      std::upper_bound(runs_.begin(), runs_.end(), unit, [](std::size_t u, const Run& r) { return u < r.first; });
  return static_cast<std::size_t>(it - runs_.begin()) - 1;
}

long TextIndex::UnitStart(std::size_t i) const {
  const Run& run = runs_[RunOf(i)];
  return run.start + static_cast<long>(i - run.first);
}

long TextIndex::UnitEnd(std::size_t i) const {
  const Run& run = runs_[RunOf(i)];
  return run.kind == UnitKind::Char ? run.start + static_cast<long>(i - run.first) + 1 : run.end;
}

wchar_t TextIndex::Char(std::size_t i) const {
  const Run& run = runs_[RunOf(i)];
  switch (run.kind) {
    case UnitKind::Char: return Rendered(run.node->Data()[run.offset + (i - run.first)], run.pre);
    case UnitKind::Break:
    case UnitKind::Line: return L'\n';
    case UnitKind::Object: return kObjectChar;
  }
  return 0;
}

template <typename Each>
void TextIndex::ForEachUnit(std::size_t first, std::size_t last, Each&& each) const {
  if (first >= last) return;
  for (std::size_t r = RunOf(first); r < runs_.size() && runs_[r].first < last; ++r) {
    const Run& run = runs_[r];
    const std::size_t runEnd = std::min(last, r + 1 < runs_.size() ? std::size_t{runs_[r + 1].first} : size_);
    if (run.kind != UnitKind::Char) {
      each(run.first, run.kind, run.kind == UnitKind::Object ? kObjectChar : L'\n');
      continue;
    }
    const NodeText& data = run.node->Data();
    for (std::size_t u = std::max<std::size_t>(first, run.first); u < runEnd; ++u)
      each(u, UnitKind::Char, Rendered(data[run.offset + (u - run.first)], run.pre));
  }
}

const std::wstring& TextIndex::Flat() const {
  if (!flatDone_) {
    flatDone_ = true;
    flat_.resize(size_);
    ForEachUnit(0, size_, [&](std::size_t u, UnitKind, wchar_t c) { flat_[u] = c; });
  }
  return flat_;
}

wchar_t FoldedUnit(wchar_t c) { return static_cast<wchar_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)); }

const std::wstring& TextIndex::Folded() const {
  if (!foldedDone_) {
    foldedDone_ = true;
    folded_ = Flat();
    for (wchar_t& c : folded_) c = FoldedUnit(c);
  }
  return folded_;
}

std::size_t TextIndex::GapOf(long position) const {
  // The last run that starts before the position; its units before the position count.
  const auto it =
      std::lower_bound(runs_.begin(), runs_.end(), position, [](const Run& r, long p) { return r.start < p; });
  if (it == runs_.begin()) return 0;
  const Run& run = *std::prev(it);
  const std::size_t count = (it == runs_.end() ? size_ : std::size_t{it->first}) - run.first;
  return run.first + std::min<std::size_t>(count, static_cast<std::size_t>(position - run.start));
}

std::size_t TextIndex::FirstUnitFrom(long position) const { return GapOf(position); }

std::size_t TextIndex::UnitsEndingBy(long position) const {
  // The first run whose first unit ends after the position.
  const auto it = std::upper_bound(runs_.begin(), runs_.end(), position, [](long p, const Run& r) {
    return p < (r.kind == UnitKind::Char ? r.start + 1 : r.end);
  });
  if (it == runs_.begin()) return 0;
  const Run& run = *std::prev(it);
  const std::size_t count = (it == runs_.end() ? size_ : std::size_t{it->first}) - run.first;
  if (run.kind != UnitKind::Char) return run.first + 1;
  return run.first + std::min<std::size_t>(count, static_cast<std::size_t>(position - run.start));
}

void TextIndex::UnitsIn(long start, long end, std::size_t* first, std::size_t* last) const {
  *first = FirstUnitFrom(start);
  *last = std::max(*first, UnitsEndingBy(end));
}

void TextIndex::TextUnits(long start, long end, std::size_t* first, std::size_t* last) const {
  UnitsIn(start, end, first, last);
  // A block boundary reads only between other units.
  while (*first < *last && Kind(*first) == UnitKind::Break) ++*first;
  while (*last > *first && Kind(*last - 1) == UnitKind::Break) --*last;
}

std::wstring TextIndex::Text(long start, long end) const {
  std::size_t first, last;
  TextUnits(start, end, &first, &last);
  std::wstring out;
  out.reserve(last - first + 8);
  ForEachUnit(first, last, [&](std::size_t, UnitKind kind, wchar_t c) {
    switch (kind) {
      case UnitKind::Char: out += c; break;
      case UnitKind::Break:
      case UnitKind::Line: out += L"\r\n"; break;
      case UnitKind::Object: break;
    }
  });
  return out;
}

std::uint64_t TextIndex::TextOffset(std::size_t unit) const {
  if (unit >= size_) {
    if (runs_.empty()) return 0;
    const Run& lastRun = runs_.back();
    return lastRun.textStart + Width(lastRun.kind) * (size_ - lastRun.first);
  }
  const Run& run = runs_[RunOf(unit)];
  return run.textStart + Width(run.kind) * (unit - run.first);
}

std::size_t TextIndex::TextLength(long start, long end) const {
  std::size_t first, last;
  TextUnits(start, end, &first, &last);
  return static_cast<std::size_t>(TextOffset(last) - TextOffset(first));
}

wchar_t TextIndex::TextCharAt(long start, long end, std::size_t offset) const {
  std::size_t first, last;
  TextUnits(start, end, &first, &last);
  const std::uint64_t at = TextOffset(first) + offset;
  if (at >= TextOffset(last)) return 0;
  // The run whose text holds the offset; units without text share their start with the
  // next one, so the last run starting at or before it is the one.
  const auto it =
      std::upper_bound(runs_.begin(), runs_.end(), at, [](std::uint64_t a, const Run& r) { return a < r.textStart; });
  const Run& run = *std::prev(it);
  if (run.kind == UnitKind::Char)
    return Rendered(run.node->Data()[run.offset + static_cast<std::size_t>(at - run.textStart)], run.pre);
  return at == run.textStart ? L'\r' : L'\n';
}

bool TextIndex::NextCharacter(long position, long* next) const {
  const std::size_t i = UnitsEndingBy(position);
  if (i >= size_) return false;
  *next = UnitEnd(i);
  return true;
}

bool TextIndex::PreviousCharacter(long position, long* previous) const {
  const std::size_t i = GapOf(position);
  if (i == 0) return false;
  *previous = UnitStart(i - 1);
  return true;
}

static bool IsBlank(UnitKind kind, wchar_t c) {
  return kind == UnitKind::Break || kind == UnitKind::Line ||
         (kind == UnitKind::Char && u_isUWhiteSpace(static_cast<UChar32>(c)));
}

static icu::Locale LocaleOf(const std::wstring& language) {
  if (language.empty()) return icu::Locale::getRoot();
  return icu::Locale(win::Utf8FromWide(language).c_str());
}

// Pieces. Piece k starts at the first unit at or after k * g_pieceUnits that follows a
// line or block boundary (or at the start or end of the text) and runs to the start of
// piece k + 1. Words and sentences always end after a new line, so the break iterators
// give over one piece what they give over the whole text.
std::size_t TextIndex::CutOf(PieceTable& table, std::size_t piece) const {
  if (table.cut[piece] >= 0) return static_cast<std::size_t>(table.cut[piece]);
  std::size_t at = std::min(size_, piece * table.grain);
  if (at > 0 && at < size_) {
    // The first unit after a new line, at or after `at`; new lines are runs of their own.
    std::size_t r = RunOf(at - 1);
    if (runs_[r].kind != UnitKind::Break && runs_[r].kind != UnitKind::Line) {
      at = size_;
      for (++r; r < runs_.size(); ++r) {
        if (runs_[r].kind == UnitKind::Break || runs_[r].kind == UnitKind::Line) {
          at = runs_[r].first + 1;
          break;
        }
      }
    }
  }
  table.cut[piece] = static_cast<std::int64_t>(at);
  return at;
}

std::size_t TextIndex::PieceOf(PieceTable& table, std::size_t unit) const {
  std::size_t piece = std::min(unit, size_) / table.grain;
  while (piece > 0 && CutOf(table, piece) > unit) --piece;
  return piece;
}

TextIndex::PieceTable& TextIndex::Table(Stops kind) const {
  PieceTable& table = kind == Stops::Word ? words_ : sentences_;
  if (table.grain == 0) {
    table.grain = g_pieceUnits;
    const std::size_t count = size_ / table.grain + 1;
    table.cut.assign(count, -1);
    table.pieces.resize(count);
  }
  return table;
}

const TextIndex::Piece& TextIndex::PieceAt(Stops kind, std::size_t piece) const {
  PieceTable& table = Table(kind);
  if (!table.pieces[piece].done) ComputePiece(kind, piece);
  return table.pieces[piece];
}

void TextIndex::ComputePiece(Stops kind, std::size_t piece) const {
  PieceTable& table = Table(kind);
  Piece& out = table.pieces[piece];
  out.done = true;
  const std::size_t from = CutOf(table, piece);
  const std::size_t to = piece + 1 < table.pieces.size() ? CutOf(table, piece + 1) : size_;
  if (from >= to) return;
  // The piece as UTF-16 for ICU, with the unit of each UTF-16 index.
  std::u16string text;
  std::vector<std::uint32_t> unitOf;
  std::vector<UnitKind> kinds;
  std::wstring chars;
  text.reserve(to - from);
  unitOf.reserve(to - from + 1);
  kinds.reserve(to - from);
  chars.reserve(to - from);
  ForEachUnit(from, to, [&](std::size_t u, UnitKind k, wchar_t wc) {
    kinds.push_back(k);
    chars.push_back(wc);
    const auto c = static_cast<char32_t>(wc);
    const auto unit = static_cast<std::uint32_t>(u);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      unitOf.push_back(unit);
      unitOf.push_back(unit);
    } else {
      text.push_back(c > 0x10FFFF ? u'\xFFFD' : static_cast<char16_t>(c));
      unitOf.push_back(unit);
    }
  });
  unitOf.push_back(static_cast<std::uint32_t>(to));
  if (!table.iterator) {
    UErrorCode status = U_ZERO_ERROR;
    table.iterator.reset(kind == Stops::Word ? icu::BreakIterator::createWordInstance(LocaleOf(language_), status)
                                             : icu::BreakIterator::createSentenceInstance(LocaleOf(language_), status));
    if (U_FAILURE(status)) table.iterator.reset();
  }
  std::vector<std::uint32_t> boundaries;
  if (table.iterator) {
    icu::UnicodeString ustr(false, text.data(), static_cast<int32_t>(text.size()));
    table.iterator->setText(ustr);
    for (int32_t b = table.iterator->first(); b != icu::BreakIterator::DONE; b = table.iterator->next()) {
      const std::uint32_t unit = unitOf[static_cast<std::size_t>(b)];
      if (boundaries.empty() || boundaries.back() != unit) boundaries.push_back(unit);
    }
    // The iterator keeps no pointer into the piece's text.
    table.iterator->setText(icu::UnicodeString());
  }
  const auto blank = [&](std::size_t u) { return IsBlank(kinds[u - from], chars[u - from]); };
  if (kind == Stops::Word) {
    // Block boundaries and pictures always separate words.
    std::vector<std::uint32_t> extra;
    for (std::size_t u = from; u < to; ++u) {
      if (kinds[u - from] == UnitKind::Char) continue;
      extra.push_back(static_cast<std::uint32_t>(u));
      extra.push_back(static_cast<std::uint32_t>(u + 1));
    }
    out.boundaries.reserve(boundaries.size() + extra.size());
    std::merge(boundaries.begin(), boundaries.end(), extra.begin(), extra.end(), std::back_inserter(out.boundaries));
    out.boundaries.erase(std::unique(out.boundaries.begin(), out.boundaries.end()), out.boundaries.end());
    for (std::uint32_t b : out.boundaries)
      if (b >= from && b < to && !blank(b)) out.stops.push_back(b);
  } else {
    for (std::uint32_t b : boundaries) {
      // A sentence starts at its first unit that is not blank; one whose blanks run past
      // the piece starts where the next piece's first sentence does.
      while (b < to && blank(b)) ++b;
      if (b < to && (out.stops.empty() || out.stops.back() < b)) out.stops.push_back(b);
    }
  }
}

std::optional<std::uint32_t> TextIndex::StopAtOrAfter(Stops kind, std::size_t gap) const {
  PieceTable& table = Table(kind);
  if (gap >= size_) return std::nullopt;
  for (std::size_t piece = PieceOf(table, gap); piece < table.pieces.size(); ++piece) {
    const Piece& p = PieceAt(kind, piece);
    const auto it = std::lower_bound(p.stops.begin(), p.stops.end(), static_cast<std::uint32_t>(gap));
    if (it != p.stops.end()) return *it;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> TextIndex::StopAfter(Stops kind, std::size_t gap) const {
  return StopAtOrAfter(kind, gap + 1);
}

std::optional<std::uint32_t> TextIndex::StopBefore(Stops kind, std::size_t gap) const {
  if (gap == 0 || size_ == 0) return std::nullopt;
  PieceTable& table = Table(kind);
  for (std::size_t piece = PieceOf(table, std::min(gap, size_) - 1) + 1; piece-- > 0;) {
    const Piece& p = PieceAt(kind, piece);
    const auto it = std::lower_bound(p.stops.begin(), p.stops.end(), static_cast<std::uint32_t>(gap));
    if (it != p.stops.begin()) return *std::prev(it);
  }
  return std::nullopt;
}

bool TextIndex::IsWordBoundary(std::size_t gap) const {
  if (gap == 0 || gap >= size_) return true;
  const Piece& p = PieceAt(Stops::Word, PieceOf(Table(Stops::Word), gap));
  return std::binary_search(p.boundaries.begin(), p.boundaries.end(), static_cast<std::uint32_t>(gap));
}
void TextIndex::ComputeLookups() const {
  if (lookupsDone_) return;
  ids_.clear();
  names_.clear();
  std::vector<const Node*> stack{document_.root_.get()};
  // Depth first, in document order: the first element with an id or name wins.
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    if (const Element* e = node->AsElement()) ListLookups(*e);
    const auto& kids = node->childNodes();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(it->get());
  }
  SortLookups();
}

void TextIndex::ListLookups(const Element& element) const {
  const std::hash<std::wstring_view> hash;
  for (const auto& [key, value] : element.attributes()) {
    if (key == std::wstring_view(L"id")) ids_.emplace_back(hash(value), const_cast<Element*>(&element));
    if (key == std::wstring_view(L"name")) names_.emplace_back(hash(value), const_cast<Element*>(&element));
  }
}

void TextIndex::SortLookups() const {
  const auto byHash = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::stable_sort(ids_.begin(), ids_.end(), byHash);
  std::stable_sort(names_.begin(), names_.end(), byHash);
  lookupsDone_ = true;
}

Element* TextIndex::Find(const Lookup& lookup, std::wstring_view attribute, const std::wstring& value) {
  const std::size_t wanted = std::hash<std::wstring_view>()(value);
  auto it = std::lower_bound(lookup.begin(), lookup.end(), wanted,
                             [](const auto& entry, std::size_t h) { return entry.first < h; });
  for (; it != lookup.end() && it->first == wanted; ++it)
    for (const auto& [key, current] : it->second->attributes())
      if (key == attribute && current == value) return it->second;
  return nullptr;
}

Element* TextIndex::ElementById(const std::wstring& id) const {
  ComputeLookups();
  return Find(ids_, L"id", id);
}

Element* TextIndex::ElementByName(const std::wstring& name) const {
  ComputeLookups();
  return Find(names_, L"name", name);
}

void TextIndex::ForgetLookups() const {
  lookupsDone_ = false;
  ids_.clear();
  names_.clear();
}

}  // namespace html
