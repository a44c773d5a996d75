#include "platform/html/text_index.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/win/utf8.h"
#include "platform/html/node.h"

namespace html {

namespace {

bool IsBlockTag(std::wstring_view t) {
  static constexpr std::wstring_view kBlocks[] = {
      L"address", L"article", L"aside", L"blockquote", L"body", L"caption", L"center", L"dd", L"details",
      L"dialog", L"dir", L"div", L"dl", L"dt", L"fieldset", L"figcaption", L"figure", L"footer", L"form",
      L"frameset", L"h1", L"h2", L"h3", L"h4", L"h5", L"h6", L"header", L"hgroup", L"hr", L"html", L"legend",
      L"li", L"listing", L"main", L"menu", L"nav", L"noframes", L"ol", L"p", L"plaintext", L"pre", L"section",
      L"summary", L"table", L"tbody", L"td", L"tfoot", L"th", L"thead", L"tr", L"ul", L"xmp"};
  return std::find(std::begin(kBlocks), std::end(kBlocks), t) != std::end(kBlocks);
}

bool IsHiddenTag(std::wstring_view t) {
  return t == L"head" || t == L"script" || t == L"style" || t == L"title" || t == L"meta" || t == L"link" ||
         t == L"base" || t == L"template" || t == L"noscript" || t == L"param";
}

bool IsPreTag(std::wstring_view t) { return t == L"pre" || t == L"listing" || t == L"xmp" || t == L"plaintext"; }

constexpr wchar_t kObjectChar = L'\xFFFC';

}  // namespace

// One walk of the tree: numbers the markup positions of every node and lays out the
// rendered units.
class IndexBuilder {
 public:
  explicit IndexBuilder(TextIndex& index) : index_(index) {}

  void Walk(Node& node, bool rendered, bool pre) {
    node.pos_ = position_;
    switch (node.type_) {
      case NodeType::Document:
        for (auto& child : node.children_) Walk(*child, rendered, pre);
        break;
      case NodeType::Comment:
        position_ += 1;
        break;
      case NodeType::Text: {
        const std::wstring& data = node.data_;
        if (rendered) {
          for (std::size_t i = 0; i < data.size(); ++i) {
            const long cp = position_ + static_cast<long>(i);
            const wchar_t c = data[i];
            if (pre) {
              if (c == L'\r' && i + 1 < data.size() && data[i + 1] == L'\n') continue;
              if (c == L'\n' || c == L'\r')
                AddLine(cp, cp + 1);
              else
                AddContent(UnitKind::Char, cp, cp + 1, c == L'\t' ? L'\t' : c);
            } else if (IsHtmlSpace(c)) {
              if (!atLineStart_ && pendingSpace_ < 0) pendingSpace_ = cp;
            } else {
              AddContent(UnitKind::Char, cp, cp + 1, c == L'\xA0' ? L' ' : c);
            }
          }
        }
        position_ += static_cast<long>(data.size());
        break;
      }
      case NodeType::Element: {
        auto& element = static_cast<Element&>(node);
        const std::wstring tag = AsciiLower(element.localName_);
        position_ += 1;
        // A hidden input field is no control on the page.
        const bool hiddenInput =
            tag == L"input" && AsciiLower(element.getAttribute(L"type").value_or(L"")) == L"hidden";
        const bool shown = rendered && !IsHiddenTag(tag) && !hiddenInput && !element.getAttribute(L"hidden");
        const bool replaced = shown && IsReplacedTag(tag);
        const bool block = shown && IsBlockTag(tag);
        if (block) RequestBreak();
        for (auto& child : node.children_) Walk(*child, shown && !replaced, pre || IsPreTag(tag));
        position_ += 1;
        if (replaced) AddContent(UnitKind::Object, node.pos_, position_, kObjectChar);
        if (shown && tag == L"br") AddLine(node.pos_, position_);
        if (block) RequestBreak();
        break;
      }
    }
    node.size_ = position_ - node.pos_;
  }

  long position() const { return position_; }

 private:
  void Push(UnitKind kind, long start, long end, wchar_t c) {
    index_.starts_.push_back(static_cast<std::int32_t>(start));
    index_.ends_.push_back(static_cast<std::int32_t>(end));
    index_.kinds_.push_back(kind);
    index_.text_.push_back(c);
  }

  // Content that stands on a line: a block boundary or a collapsed blank before it is
  // written out first.
  void AddContent(UnitKind kind, long start, long end, wchar_t c) {
    if (breakPending_ && !index_.kinds_.empty()) {
      Push(UnitKind::Break, index_.ends_.back(), start, L'\n');
    } else if (pendingSpace_ >= 0) {
      Push(UnitKind::Char, pendingSpace_, pendingSpace_ + 1, L' ');
    }
    breakPending_ = false;
    pendingSpace_ = -1;
    atLineStart_ = false;
    Push(kind, start, end, c);
  }

  void AddLine(long start, long end) {
    if (breakPending_ && !index_.kinds_.empty()) Push(UnitKind::Break, index_.ends_.back(), start, L'\n');
    breakPending_ = false;
    pendingSpace_ = -1;
    atLineStart_ = true;
    Push(UnitKind::Line, start, end, L'\n');
  }

  void RequestBreak() {
    breakPending_ = true;
    pendingSpace_ = -1;
    atLineStart_ = true;
  }

  TextIndex& index_;
  long position_ = 0;
  bool breakPending_ = false;
  bool atLineStart_ = true;
  long pendingSpace_ = -1;
};

static std::size_t TreeTextLength(const Node& node) {
  std::size_t length = node.nodeValue().size();
  for (const auto& child : node.childNodes()) length += TreeTextLength(*child);
  return length;
}

TextIndex::TextIndex(const Document& document) : document_(document) {
  Node* root = document.root_.get();
  // Growing the tables step by step costs more than one count of the text.
  const std::size_t estimate = TreeTextLength(*root);
  starts_.reserve(estimate);
  ends_.reserve(estimate);
  kinds_.reserve(estimate);
  text_.reserve(estimate);
  IndexBuilder builder(*this);
  builder.Walk(*root, true, false);
  markupEnd_ = builder.position();
  language_ = document.lang();
}

std::size_t TextIndex::GapOf(long position) const {
  return static_cast<std::size_t>(std::lower_bound(starts_.begin(), starts_.end(), position) - starts_.begin());
}

std::size_t TextIndex::FirstUnitFrom(long position) const { return GapOf(position); }

std::size_t TextIndex::UnitsEndingBy(long position) const {
  return static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), position) - ends_.begin());
}

void TextIndex::UnitsIn(long start, long end, std::size_t* first, std::size_t* last) const {
  *first = FirstUnitFrom(start);
  *last = std::max(*first, UnitsEndingBy(end));
}

void TextIndex::TextUnits(long start, long end, std::size_t* first, std::size_t* last) const {
  UnitsIn(start, end, first, last);
  // A block boundary reads only between other units.
  while (*first < *last && kinds_[*first] == UnitKind::Break) ++*first;
  while (*last > *first && kinds_[*last - 1] == UnitKind::Break) --*last;
}

static std::size_t TextWidth(UnitKind kind) {
  switch (kind) {
    case UnitKind::Char: return 1;
    case UnitKind::Break:
    case UnitKind::Line: return 2;
    case UnitKind::Object: return 0;
  }
  return 0;
}

std::wstring TextIndex::Text(long start, long end) const {
  std::size_t first, last;
  TextUnits(start, end, &first, &last);
  std::wstring out;
  out.reserve(last - first + 8);
  for (std::size_t i = first; i < last; ++i) {
    switch (kinds_[i]) {
      case UnitKind::Char: out += text_[i]; break;
      case UnitKind::Break:
      case UnitKind::Line: out += L"\r\n"; break;
      case UnitKind::Object: break;
    }
  }
  return out;
}

const std::vector<std::uint64_t>& TextIndex::TextOffsets() const {
  if (textOffsets_.size() != kinds_.size() + 1) {
    textOffsets_.clear();
    textOffsets_.reserve(kinds_.size() + 1);
    std::uint64_t at = 0;
    for (UnitKind kind : kinds_) {
      textOffsets_.push_back(at);
      at += TextWidth(kind);
    }
    textOffsets_.push_back(at);
  }
  return textOffsets_;
}

std::size_t TextIndex::TextLength(long start, long end) const {
  std::size_t first, last;
  TextUnits(start, end, &first, &last);
  const std::vector<std::uint64_t>& offsets = TextOffsets();
  return static_cast<std::size_t>(offsets[last] - offsets[first]);
}

wchar_t TextIndex::TextCharAt(long start, long end, std::size_t offset) const {
  std::size_t first, last;
  TextUnits(start, end, &first, &last);
  const std::vector<std::uint64_t>& offsets = TextOffsets();
  const std::uint64_t at = offsets[first] + offset;
  if (at >= offsets[last]) return 0;
  // The unit whose text holds the offset; units without text share their start with the
  // next one, so the last unit starting at or before it is the one.
  const auto unit = static_cast<std::size_t>(std::upper_bound(offsets.begin(), offsets.end(), at) - offsets.begin()) - 1;
  if (kinds_[unit] == UnitKind::Char) return text_[unit];
  return at == offsets[unit] ? L'\r' : L'\n';
}

bool TextIndex::NextCharacter(long position, long* next) const {
  const std::size_t i = UnitsEndingBy(position);
  if (i >= ends_.size()) return false;
  *next = ends_[i];
  return true;
}

bool TextIndex::PreviousCharacter(long position, long* previous) const {
  const std::size_t i = GapOf(position);
  if (i == 0) return false;
  *previous = starts_[i - 1];
  return true;
}

void TextIndex::ToUtf16(std::u16string* text, std::vector<std::uint32_t>* unitOf) const {
  text->clear();
  unitOf->clear();
  text->reserve(text_.size());
  unitOf->reserve(text_.size() + 1);
  for (std::size_t i = 0; i < text_.size(); ++i) {
    const auto c = static_cast<char32_t>(text_[i]);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      text->push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      text->push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      unitOf->push_back(static_cast<std::uint32_t>(i));
      unitOf->push_back(static_cast<std::uint32_t>(i));
    } else {
      text->push_back(c > 0x10FFFF ? u'\xFFFD' : static_cast<char16_t>(c));
      unitOf->push_back(static_cast<std::uint32_t>(i));
    }
  }
  unitOf->push_back(static_cast<std::uint32_t>(text_.size()));
}

static bool IsBlankUnit(UnitKind kind, wchar_t c) {
  return kind == UnitKind::Break || kind == UnitKind::Line || (kind == UnitKind::Char && u_isUWhiteSpace(static_cast<UChar32>(c)));
}

// Boundaries of an ICU break iterator over the text, as unit indices, ascending.
static std::vector<std::uint32_t> Boundaries(icu::BreakIterator* it, const std::u16string& text,
                                             const std::vector<std::uint32_t>& unitOf) {
  std::vector<std::uint32_t> out;
  if (!it) return out;
  icu::UnicodeString ustr(false, text.data(), static_cast<int32_t>(text.size()));
  it->setText(ustr);
  for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) {
    const std::uint32_t unit = unitOf[static_cast<std::size_t>(b)];
    if (out.empty() || out.back() != unit) out.push_back(unit);
  }
  return out;
}

static icu::Locale LocaleOf(const std::wstring& language) {
  if (language.empty()) return icu::Locale::getRoot();
  return icu::Locale(win::Utf8FromWide(language).c_str());
}

void TextIndex::ComputeWords() const {
  if (wordsDone_) return;
  wordsDone_ = true;
  std::u16string text;
  std::vector<std::uint32_t> unitOf;
  ToUtf16(&text, &unitOf);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(LocaleOf(language_), status));
  if (U_FAILURE(status)) it.reset();
  wordBoundaries_ = Boundaries(it.get(), text, unitOf);
  // Block boundaries and pictures always separate words.
  std::vector<std::uint32_t> extra;
  for (std::size_t i = 0; i < kinds_.size(); ++i) {
    if (kinds_[i] == UnitKind::Char) continue;
    extra.push_back(static_cast<std::uint32_t>(i));
    extra.push_back(static_cast<std::uint32_t>(i + 1));
  }
  std::vector<std::uint32_t> merged;
  merged.reserve(wordBoundaries_.size() + extra.size());
  std::merge(wordBoundaries_.begin(), wordBoundaries_.end(), extra.begin(), extra.end(), std::back_inserter(merged));
  merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
  wordBoundaries_ = std::move(merged);
  wordStarts_.clear();
  for (std::uint32_t b : wordBoundaries_)
    if (b < kinds_.size() && !IsBlankUnit(kinds_[b], text_[b])) wordStarts_.push_back(b);
}

void TextIndex::ComputeSentences() const {
  if (sentencesDone_) return;
  sentencesDone_ = true;
  std::u16string text;
  std::vector<std::uint32_t> unitOf;
  ToUtf16(&text, &unitOf);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createSentenceInstance(LocaleOf(language_), status));
  if (U_FAILURE(status)) it.reset();
  sentenceStarts_.clear();
  for (std::uint32_t b : Boundaries(it.get(), text, unitOf)) {
    // A sentence starts at its first unit that is not blank.
    while (b < kinds_.size() && IsBlankUnit(kinds_[b], text_[b])) ++b;
    if (b < kinds_.size() && (sentenceStarts_.empty() || sentenceStarts_.back() < b)) sentenceStarts_.push_back(b);
  }
}

const std::vector<std::uint32_t>& TextIndex::WordStarts() const {
  ComputeWords();
  return wordStarts_;
}

const std::vector<std::uint32_t>& TextIndex::SentenceStarts() const {
  ComputeSentences();
  return sentenceStarts_;
}

bool TextIndex::IsWordBoundary(std::size_t gap) const {
  ComputeWords();
  if (gap == 0 || gap >= kinds_.size()) return true;
  return std::binary_search(wordBoundaries_.begin(), wordBoundaries_.end(), static_cast<std::uint32_t>(gap));
}

const std::wstring& TextIndex::Folded() const {
  if (!foldedDone_) {
    foldedDone_ = true;
    folded_ = text_;
    for (wchar_t& c : folded_) c = static_cast<wchar_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
  }
  return folded_;
}

void TextIndex::ComputeLookups() const {
  if (lookupsDone_) return;
  lookupsDone_ = true;
  ids_.clear();
  names_.clear();
  std::vector<const Node*> stack{document_.root_.get()};
  // Depth first, in document order: the first element with an id or name wins.
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    if (const Element* e = node->AsElement()) {
      for (const auto& [key, value] : e->attributes()) {
        if (key == L"id") ids_.emplace(value, const_cast<Element*>(e));
        if (key == L"name") names_.emplace(value, const_cast<Element*>(e));
      }
    }
    const auto& kids = node->childNodes();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(it->get());
  }
}

Element* TextIndex::ElementById(const std::wstring& id) const {
  ComputeLookups();
  const auto it = ids_.find(id);
  return it == ids_.end() ? nullptr : it->second;
}

Element* TextIndex::ElementByName(const std::wstring& name) const {
  ComputeLookups();
  const auto it = names_.find(name);
  return it == names_.end() ? nullptr : it->second;
}

void TextIndex::ForgetLookups() const {
  lookupsDone_ = false;
  ids_.clear();
  names_.clear();
}

}  // namespace html
