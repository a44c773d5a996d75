/*
 * Keeps a range as two markup positions and moves, widens, searches and compares it by units of
 * rendered text. Text operations fetch the document's index, turn positions into unit numbers,
 * work on those, and turn the result back with UnitStart and UnitEnd. No unit number is kept
 * between calls, since the index is dropped when the tree changes. String overloads parse their
 * argument and pass on to the enum overloads. Where moving or setting one end would cross the
 * other, the other is dragged along.
 */
#include "platform/html/txt_range.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/text_index.h"

namespace html {

namespace {

// Up to this many units a search inside a range reads them on its own.
constexpr std::size_t kFindNearUnits = 1 << 16;

}  // namespace

std::optional<TextUnit> ParseTextUnit(std::wstring_view unit) {
  const std::wstring u = AsciiLower(unit);
  if (u == L"character") return TextUnit::Character;
  if (u == L"word") return TextUnit::Word;
  if (u == L"sentence") return TextUnit::Sentence;
  if (u == L"textedit") return TextUnit::TextEdit;
  return std::nullopt;
}

std::optional<EndPoints> ParseEndPoints(std::wstring_view how) {
  const std::wstring h = AsciiLower(how);
  if (h == L"starttostart") return EndPoints::StartToStart;
  if (h == L"starttoend") return EndPoints::StartToEnd;
  if (h == L"endtostart") return EndPoints::EndToStart;
  if (h == L"endtoend") return EndPoints::EndToEnd;
  return std::nullopt;
}

TxtRange::TxtRange(std::shared_ptr<Document> document) : document_(std::move(document)) {}

// The document must not be null: SetPositions asks it for its markup end at once, and relies on
// document_ being set before the body runs.
TxtRange::TxtRange(std::shared_ptr<Document> document, long start, long end) : document_(std::move(document)) {
  SetPositions(start, end);
}

void TxtRange::SetPositions(long start, long end) {
  const long last = document_->MarkupEnd();
  // Clamping before the swap puts both ends within the markup whatever order they came in: with a
  // markup end of 100, (150, -5) becomes 100 and 0, then 0 to 100.
  start = std::clamp(start, 0L, last);
  end = std::clamp(end, 0L, last);
  if (start > end) std::swap(start, end);
  start_ = start;
  end_ = end;
}

void TxtRange::collapse(bool toStart) {
  if (toStart)
    end_ = start_;
  else
    start_ = end_;
}

std::wstring TxtRange::text() const { return document_->Index().Text(start_, end_); }

std::size_t TxtRange::textLength() const { return document_->Index().TextLength(start_, end_); }

wchar_t TxtRange::textCharAt(std::size_t offset) const { return document_->Index().TextCharAt(start_, end_, offset); }

bool TxtRange::moveToElementText(const Element* element) {
  if (!element || &element->ownerDocument() != document_.get() || !element->IsConnected()) return false;
  // A picture has no content of its own: its range is the picture.
  if (IsReplacedTag(AsciiLower(element->localName()))) {
    start_ = element->OuterStart();
    end_ = element->OuterEnd();
  } else {
    start_ = element->ContentStart();
    end_ = element->ContentEnd();
  }
  return true;
}

// Both comparisons are strict, so an outer edge is not inside: for an extent of 10 to 20,
// positions 11 to 19 are held, 10 and 20 are not.
static bool Holds(const Element& e, long position) { return e.OuterStart() < position && position < e.OuterEnd(); }

// Works from the units that text() reads, not from the raw ends, so a block boundary at either end
// does not push the answer up to an outer element. Takes the scope at the start and climbs until
// it also holds the end. A range without such units falls back to its raw ends.
Element* TxtRange::parentElement() const {
  const TextIndex& index = document_->Index();
  std::size_t first, last;
  index.TextUnits(start_, end_, &first, &last);
  if (last == first + 1 && index.Kind(first) == UnitKind::Object) return document_->ScopeAt(index.UnitStart(first) + 1);
  const long from = first < last ? index.UnitStart(first) : start_;
  const long to = first < last ? index.UnitEnd(last - 1) : end_;
  Element* scope = document_->ScopeAt(from);
  while (scope && !Holds(*scope, to)) scope = scope->parentElement();
  return scope ? scope : document_->documentElement();
}

// Steps a position without touching the range, so each caller decides what happens to the other
// end. The ends of the text serve as last stops and count as a step. With word stops at units 0
// and 6 of 11, a count of 3 from unit 3 reaches unit 6, then the end of the last unit, then breaks
// off with 2 in moved.
long TxtRange::MoveBoundary(long position, TextUnit unit, long count, long* moved) const {
  const TextIndex& index = document_->Index();
  const std::size_t n = index.size();
  *moved = 0;
  // An empty index has no unit n - 1 to ask for. A zero count must leave here too: step would be
  // -1 and TextEdit would jump to the start.
  if (n == 0 || count == 0) return position;
  const long step = count > 0 ? 1 : -1;
  switch (unit) {
    case TextUnit::Character:
      for (long k = 0; k != count; k += step) {
        long next;
        if (!(step > 0 ? index.NextCharacter(position, &next) : index.PreviousCharacter(position, &next))) break;
        position = next;
        *moved += step;
      }
      return position;
    // The whole text is one unit, so whatever the count, at most one step is made and reported.
    case TextUnit::TextEdit: {
      const long target = step > 0 ? index.UnitEnd(n - 1) : index.UnitStart(0);
      if ((step > 0 && position < target) || (step < 0 && position > target)) {
        position = target;
        *moved = step;
      }
      return position;
    }
    case TextUnit::Word:
    case TextUnit::Sentence: break;
  }
  const auto stops = unit == TextUnit::Word ? TextIndex::Stops::Word : TextIndex::Stops::Sentence;
  for (long k = 0; k != count; k += step) {
    const std::size_t gap = index.GapOf(position);
    if (step > 0) {
      if (const auto stop = index.StopAfter(stops, gap)) {
        position = index.UnitStart(*stop);
      } else if (position < index.UnitEnd(n - 1)) {
        position = index.UnitEnd(n - 1);
      } else {
        break;
      }
    } else {
      if (const auto stop = index.StopBefore(stops, gap)) {
        position = index.UnitStart(*stop);
      } else if (position > index.UnitStart(0)) {
        position = index.UnitStart(0);
      } else {
        break;
      }
    }
    *moved += step;
  }
  return position;
}

long TxtRange::move(TextUnit unit, long count) {
  // The collapse comes before the step, so the range loses its extent even when nothing can be
  // moved and the answer is 0.
  collapse(true);
  long moved;
  start_ = end_ = MoveBoundary(start_, unit, count, &moved);
  return moved;
}

long TxtRange::moveStart(TextUnit unit, long count) {
  long moved;
  start_ = MoveBoundary(start_, unit, count, &moved);
  if (start_ > end_) end_ = start_;
  return moved;
}

long TxtRange::moveEnd(TextUnit unit, long count) {
  long moved;
  end_ = MoveBoundary(end_, unit, count, &moved);
  if (end_ < start_) start_ = end_;
  return moved;
}

long TxtRange::move(std::wstring_view unit, long count) {
  const auto u = ParseTextUnit(unit);
  return u ? move(*u, count) : 0;
}

long TxtRange::moveStart(std::wstring_view unit, long count) {
  const auto u = ParseTextUnit(unit);
  return u ? moveStart(*u, count) : 0;
}

long TxtRange::moveEnd(std::wstring_view unit, long count) {
  const auto u = ParseTextUnit(unit);
  return u ? moveEnd(*u, count) : 0;
}

bool TxtRange::expand(TextUnit unit) {
  const TextIndex& index = document_->Index();
  const std::size_t n = index.size();
  if (n == 0) return false;
  switch (unit) {
    case TextUnit::Character:
      // Only a collapsed range grows; where no character follows, it stays collapsed and the
      // answer is false.
      if (IsCollapsed()) moveEnd(TextUnit::Character, 1);
      return !IsCollapsed();
    case TextUnit::TextEdit:
      start_ = std::min(start_, index.UnitStart(0));
      end_ = std::max(end_, index.UnitEnd(n - 1));
      return true;
    case TextUnit::Word:
    case TextUnit::Sentence: break;
  }
  const auto stops = unit == TextUnit::Word ? TextIndex::Stops::Word : TextIndex::Stops::Sentence;
  const auto firstStop = index.StopAtOrAfter(stops, 0);
  if (!firstStop) return false;
  // StopBefore leaves out its own argument, so one is added to the start's gap below: with stops
  // at 0 and 6, a start at gap 6 gives 6, not 0.
  const std::size_t startGap = index.GapOf(start_);
  const std::size_t endGap = index.GapOf(end_);
  // The unit that holds the start: the last stop at or before it.
  const std::uint32_t from = index.StopBefore(stops, startGap + 1).value_or(*firstStop);
  auto next = index.StopAtOrAfter(stops, endGap);
  // A collapsed range at the start of a word finds that same stop for its end, so the following
  // one is taken: with stops at 0 and 6 and both gaps 0, next goes from 0 to 6.
  if (next && *next <= from) next = index.StopAfter(stops, from);
  start_ = std::min(start_, index.UnitStart(from));
  end_ = std::max(end_, next ? index.UnitStart(*next) : index.UnitEnd(n - 1));
  return !IsCollapsed();
}

bool TxtRange::expand(std::wstring_view unit) {
  const auto u = ParseTextUnit(unit);
  return u && expand(*u);
}

static bool IsWordChar(wchar_t c) { return u_isalnum(static_cast<UChar32>(c)) || c == L'_'; }

// Brings the query to one character per unit, turns the range into unit bounds [lo, hi), and takes
// the first accepted match from the side that count's sign selects. The size of count has no
// effect, and zero searches forward. A failed search leaves the range unchanged.
bool TxtRange::findText(std::wstring_view text, long count, long flags) {
  if (text.empty()) return false;
  const TextIndex& index = document_->Index();
  const bool matchCase = (flags & kFindMatchCase) != 0;
  std::wstring query;
  for (std::size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    // A CR is dropped only when an LF follows, so a non-empty text never gives an empty query, and
    // len - 1 below cannot wrap.
    if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    if (c == L'\r') c = L'\n';
    if (c == L'\xA0') c = L' ';
    if (!matchCase) c = FoldedUnit(c);
    query += c;
  }
  const bool forward = count >= 0;
  std::size_t lo, hi;
  if (IsCollapsed()) {
    lo = forward ? index.GapOf(start_) : 0;
    hi = forward ? index.size() : index.UnitsEndingBy(end_);
  } else {
    index.UnitsIn(start_, end_, &lo, &hi);
  }
  const std::size_t len = query.size();
  // This also keeps the unsigned hi - lo and hi - len below from wrapping.
  if (hi < lo + len) return false;
  // A search inside a short range (each spoken word in its sentence) reads only its units
  // and one on either side, for the whole-word test: the whole text of a book and its
  // folded copy, tens of megabytes, are made only for searches over much of it.
  std::wstring near;
  std::size_t base = 0;
  const bool nearOnly = !IsCollapsed() && hi - lo <= kFindNearUnits;
  if (nearOnly) {
    // With lo 100 and hi 120 inside a longer text, base is 99 and 22 units are read; lo and hi
    // become 1 and 21, and a match at 5 is unit 104.
    base = lo > 0 ? lo - 1 : 0;
    const std::size_t stop = std::min(hi + 1, index.size());
    near.reserve(stop - base);
    for (std::size_t unit = base; unit < stop; ++unit) {
      const wchar_t c = index.Char(unit);
      near.push_back(matchCase ? c : FoldedUnit(c));
    }
    lo -= base;
    hi -= base;
  }
  const std::wstring& hay = nearOnly ? near : matchCase ? index.Flat() : index.Folded();
  // An edge fails only when the characters on both sides of it are word characters: "cat" is
  // refused in "concat" but accepted in "cat-like". The neighbours may lie outside [lo, hi), so a
  // word cut by the edge of the range is not taken for a whole one.
  const auto accept = [&](std::size_t at) {
    if (!(flags & kFindWholeWord)) return true;
    const bool before = at > 0 && IsWordChar(hay[at - 1]) && IsWordChar(hay[at]);
    const bool after = at + len < hay.size() && IsWordChar(hay[at + len]) && IsWordChar(hay[at + len - 1]);
    return !before && !after;
  };
  std::size_t found = std::wstring::npos;
  if (forward) {
    for (std::size_t at = hay.find(query, lo); at != std::wstring::npos && at + len <= hi;
         at = hay.find(query, at + 1)) {
      if (accept(at)) {
        found = at;
        break;
      }
    }
  } else {
    // Starting at hi - len yields only matches that end by hi, so the loop has just lo to check.
    for (std::size_t at = hay.rfind(query, hi - len); at != std::wstring::npos && at >= lo;
         at = hay.rfind(query, at - 1)) {
      if (accept(at)) {
        found = at;
        break;
      }
      // From 0, at - 1 would wrap to npos and rfind would start again from the end.
      if (at == 0) break;
    }
  }
  if (found == std::wstring::npos) return false;
  found += base;
  start_ = index.UnitStart(found);
  end_ = index.UnitEnd(found + len - 1);
  return true;
}

// Does not check that both ranges share a document; the string overload does. The end just set
// wins: 10 to 20 with its start set to 30 becomes 30 to 30.
void TxtRange::setEndPoint(EndPoints how, const TxtRange& other) {
  switch (how) {
    case EndPoints::StartToStart: start_ = other.start_; break;
    case EndPoints::StartToEnd: start_ = other.end_; break;
    case EndPoints::EndToStart: end_ = other.start_; break;
    case EndPoints::EndToEnd: end_ = other.end_; break;
  }
  const bool setStart = how == EndPoints::StartToStart || how == EndPoints::StartToEnd;
  if (start_ > end_) {
    if (setStart)
      end_ = start_;
    else
      start_ = end_;
  }
}

bool TxtRange::setEndPoint(std::wstring_view how, const TxtRange& other) {
  const auto h = ParseEndPoints(how);
  if (!h || other.document_ != document_) return false;
  setEndPoint(*h, other);
  return true;
}

// Compares markup positions, so two ends with no text between them can still differ.
int TxtRange::compareEndPoints(EndPoints how, const TxtRange& other) const {
  long mine = 0, theirs = 0;
  switch (how) {
    case EndPoints::StartToStart:
      mine = start_;
      theirs = other.start_;
      break;
    case EndPoints::StartToEnd:
      mine = start_;
      theirs = other.end_;
      break;
    case EndPoints::EndToStart:
      mine = end_;
      theirs = other.start_;
      break;
    case EndPoints::EndToEnd:
      mine = end_;
      theirs = other.end_;
      break;
  }
  return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}

std::optional<int> TxtRange::compareEndPoints(std::wstring_view how, const TxtRange& other) const {
  const auto h = ParseEndPoints(how);
  if (!h || other.document_ != document_) return std::nullopt;
  return compareEndPoints(*h, other);
}

// Edges count as inside: 10 to 20 holds itself and a collapsed range at 20.
bool TxtRange::inRange(const TxtRange& other) const {
  return other.document_ == document_ && start_ <= other.start_ && other.end_ <= end_;
}

bool TxtRange::isEqual(const TxtRange& other) const {
  return other.document_ == document_ && start_ == other.start_ && end_ == other.end_;
}

bool TxtRange::moveToPoint(long x, long y) {
  LayoutProvider* layout = document_->GetLayoutProvider();
  if (!layout) return false;
  const auto position = layout->PositionFromPoint(x, y);
  if (!position) return false;
  // SetPositions clamps the provider's answer to the markup.
  SetPositions(*position, *position);
  return true;
}

std::optional<LayoutRect> TxtRange::getBoundingClientRect() const {
  LayoutProvider* layout = document_->GetLayoutProvider();
  if (!layout) return std::nullopt;
  return layout->GetBoundingClientRect(start_, end_);
}

}  // namespace html
