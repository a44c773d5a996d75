// The rendered text of a document with the markup extent of every unit, and the word
// and sentence boundaries over it. Built in one walk of the tree; dropped when the tree
// changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace html {

class Document;
class Element;
class Node;

enum class UnitKind : std::uint8_t { Char, Break, Line, Object };

class TextIndex {
 public:
  explicit TextIndex(const Document& document);

  std::size_t size() const { return kinds_.size(); }
  long UnitStart(std::size_t i) const { return starts_[i]; }
  long UnitEnd(std::size_t i) const { return ends_[i]; }
  UnitKind Kind(std::size_t i) const { return kinds_[i]; }
  wchar_t Char(std::size_t i) const { return text_[i]; }
  const std::wstring& Flat() const { return text_; }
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

  // Unit indices where words or sentences start, ascending.
  const std::vector<std::uint32_t>& WordStarts() const;
  const std::vector<std::uint32_t>& SentenceStarts() const;
  // Whether a word boundary lies before the unit (any boundary of the word iterator).
  bool IsWordBoundary(std::size_t gap) const;
  // The text with each character case-folded, one character per unit.
  const std::wstring& Folded() const;

  Element* ElementById(const std::wstring& id) const;
  Element* ElementByName(const std::wstring& name) const;
  // Drops the id and name tables after an attribute change; they are rebuilt on demand.
  void ForgetLookups() const;
  std::wstring Language() const { return language_; }

 private:
  void ComputeWords() const;
  void ComputeSentences() const;
  void ComputeLookups() const;
  // Where each unit's text starts in the text of the whole document, one more for its end.
  const std::vector<std::uint64_t>& TextOffsets() const;
  // The text as UTF-16 for ICU, with the unit of each UTF-16 index.
  void ToUtf16(std::u16string* text, std::vector<std::uint32_t>* unitOf) const;

  friend class IndexBuilder;
  // Positions fit 32 bits (a document of 2 GB is refused by the parser), and a large
  // page has millions of units, so the tables are kept narrow.
  std::vector<std::int32_t> starts_;
  std::vector<std::int32_t> ends_;
  std::vector<UnitKind> kinds_;
  std::wstring text_;
  long markupEnd_ = 0;
  std::wstring language_;
  const Document& document_;
  mutable bool lookupsDone_ = false;
  mutable std::unordered_map<std::wstring, Element*> ids_;
  mutable std::unordered_map<std::wstring, Element*> names_;

  mutable bool wordsDone_ = false;
  mutable std::vector<std::uint32_t> wordStarts_;
  mutable std::vector<std::uint32_t> wordBoundaries_;
  mutable bool sentencesDone_ = false;
  mutable std::vector<std::uint32_t> sentenceStarts_;
  mutable std::vector<std::uint64_t> textOffsets_;
  mutable bool foldedDone_ = false;
  mutable std::wstring folded_;
};

}  // namespace html
