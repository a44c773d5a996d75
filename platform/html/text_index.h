// The rendered text of a document with the markup extent of every unit, and the word
// and sentence boundaries over it. Built in one walk of the tree; dropped when the tree
// changes.
//
// A large page has tens of millions of units, so none is stored on its own: units are
// kept as runs (the characters of one text node that follow each other without a gap
// take one record, whatever their number), their text is read from the nodes, and word
// and sentence boundaries are found piece by piece, only where they are asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

#include "platform/html/mapped_allocator.h"

U_NAMESPACE_BEGIN
class BreakIterator;
U_NAMESPACE_END

namespace html {

class Document;
class Element;
class Node;

enum class UnitKind : std::uint8_t { Char, Break, Line, Object };

// One unit of text as a search that ignores case compares it (simple case folding, one
// unit for one, so places in the folded text are places in the text).
wchar_t FoldedUnit(wchar_t c);

class TextIndex {
 public:
  explicit TextIndex(const Document& document);
  ~TextIndex();

  std::size_t size() const { return size_; }
  long UnitStart(std::size_t i) const;
  long UnitEnd(std::size_t i) const;
  UnitKind Kind(std::size_t i) const { return runs_[RunOf(i)].kind; }
  wchar_t Char(std::size_t i) const;
  // The text of every unit, one character per unit, made when first asked for.
  const std::wstring& Flat() const;
  long MarkupEnd() const { return markupEnd_; }

  // The number of units that start before the position.
  std::size_t GapOf(long position) const;
  // The first unit that starts at or after the position.
  std::size_t FirstUnitFrom(long position) const;
  // The number of units that end at or before the position.
  std::size_t UnitsEndingBy(long position) const;

  // Rendered text between two markup positions.
  std::wstring Text(long start, long end) const;
  // The length of that text and its character at an offset (0 past its end), read without
  // building it, so a caller that grows a range step by step stays linear.
  std::size_t TextLength(long start, long end) const;
  wchar_t TextCharAt(long start, long end, std::size_t offset) const;
  // The units wholly inside [start, end] as [first, last).
  void UnitsIn(long start, long end, std::size_t* first, std::size_t* last) const;
  // The units that Text reads between the positions: block boundaries at either end left out.
  void TextUnits(long start, long end, std::size_t* first, std::size_t* last) const;

  // One character step from a position; false when there is none.
  bool NextCharacter(long position, long* next) const;
  bool PreviousCharacter(long position, long* previous) const;

  // Units where words or sentences start: the first one after, at or after, and before a
  // unit index.
  enum class Stops { Word, Sentence };
  std::optional<std::uint32_t> StopAfter(Stops kind, std::size_t gap) const;
  std::optional<std::uint32_t> StopAtOrAfter(Stops kind, std::size_t gap) const;
  std::optional<std::uint32_t> StopBefore(Stops kind, std::size_t gap) const;
  // Whether a word boundary lies before the unit (any boundary of the word iterator).
  bool IsWordBoundary(std::size_t gap) const;
  // The text with each character case-folded, one character per unit.
  const std::wstring& Folded() const;

  Element* ElementById(const std::wstring& id) const;
  Element* ElementByName(const std::wstring& name) const;
  // Drops the id and name tables (made with the index) after an attribute change; they
  // are made again on demand.
  void ForgetLookups() const;
  std::wstring Language() const { return language_; }

  // How many units the break iterators read at a time (they always stop after a line or
  // block boundary). Tests set it to compare small pieces with one piece.
  static void SetPieceUnits(std::size_t units);

 private:
  // Units that follow each other: characters of one text node whose positions follow
  // without a gap, or one unit of another kind.
  struct Run {
    std::uint32_t first;  // index of its first unit
    std::int32_t start;   // markup start of its first unit
    std::int32_t end;     // markup end of its single unit (runs of other kinds)
    UnitKind kind;
    bool pre;              // characters as written (else white space reads as a blank)
    std::uint32_t offset;  // the node data index of its first character
    // Where its text starts in the text of the whole document. Four bytes, as the markup
    // positions are: a run takes 32 bytes instead of 40 (a page of a large book has one
    // for nearly every node), and a page's text never nears four thousand million characters.
    std::uint32_t textStart;
    const Node* node;  // the text node of its characters
  };
  // Word or sentence stops of one piece of the text, found when first asked for.
  struct Piece {
    bool done = false;
    std::vector<std::uint32_t> stops;
    std::vector<std::uint32_t> boundaries;  // words only: every boundary
  };
  struct PieceTable {
    std::size_t grain = 0;          // units per piece, fixed when the table is made
    std::vector<std::int64_t> cut;  // where each piece starts, -1 until known
    std::vector<Piece> pieces;
    std::unique_ptr<icu::BreakIterator> iterator;
  };

  std::size_t RunOf(std::size_t unit) const;
  // Calls each(unit, kind, character) for the units [first, last) in order.
  template <typename Each>
  void ForEachUnit(std::size_t first, std::size_t last, Each&& each) const;
  std::uint64_t TextOffset(std::size_t unit) const;
  static std::size_t Width(UnitKind kind);
  PieceTable& Table(Stops kind) const;
  std::size_t CutOf(PieceTable& table, std::size_t piece) const;
  std::size_t PieceOf(PieceTable& table, std::size_t unit) const;
  const Piece& PieceAt(Stops kind, std::size_t piece) const;
  void ComputePiece(Stops kind, std::size_t piece) const;
  void ComputeLookups() const;

  friend class IndexBuilder;
  std::vector<Run, MappedAllocator<Run>> runs_;
  std::size_t size_ = 0;
  long markupEnd_ = 0;
  std::wstring language_;
  const Document& document_;
  mutable bool lookupsDone_ = false;
  // The elements with an id (or a name) as the hash of its value and the element, in the
  // order of the hashes and, among equal hashes, in document order. The values are read
  // from the elements when looked up, so none is copied.
  using Lookup = std::vector<std::pair<std::size_t, Element*>, MappedAllocator<std::pair<std::size_t, Element*>>>;
  mutable Lookup ids_;
  mutable Lookup names_;
  // Adds the element's id and name, taken in document order; SortLookups then puts the
  // lists in the order of their hashes.
  void ListLookups(const Element& element) const;
  void SortLookups() const;
  static Element* Find(const Lookup& lookup, std::wstring_view attribute, const std::wstring& value);

  mutable PieceTable words_;
  mutable PieceTable sentences_;
  mutable bool flatDone_ = false;
  mutable std::wstring flat_;
  mutable bool foldedDone_ = false;
  mutable std::wstring folded_;
};

}  // namespace html
