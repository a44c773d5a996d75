// The walks that the sentence reader and the book searches make over a document,
// written step for step as those callers drive text ranges, so that the tests exercise
// the document model the way the program uses it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/html/document.h"
#include "platform/html/markup_pointer.h"
#include "platform/html/txt_range.h"

namespace reader_walks {

// A document parsed from markup.
std::shared_ptr<html::Document> Load(const std::wstring& markup);

struct ImageText {
  long start = 0;
  long end = 0;
  std::wstring id;
  std::wstring altText;
  std::wstring tagName;
  html::TxtRange range;
};

// The sentence reader without a book format: forward and backward sentence searches
// grown one character at a time, images read as sentences of their own.
class SentenceReader {
 public:
  explicit SentenceReader(std::shared_ptr<html::Document> document);

  int GoToFirstSentence();
  int GoToNextSentence();
  int GoToPreviousSentence();
  int GoToLastSentence();
  void SetCurrentRange(const html::TxtRange& range, bool toStart);

  // What the reader reported last: the sentence text and range, or a stop.
  std::wstring lastText;
  std::optional<html::TxtRange> sentence;
  bool stopSent = false;
  std::vector<ImageText> images;

 private:
  int FindImageTextAtRange(const html::TxtRange& range, const ImageText** record) const;
  void Emit(const std::wstring& text, bool trim);

  std::shared_ptr<html::Document> document_;
  std::optional<html::TxtRange> current_;
};

struct Hit {
  std::wstring text;
  long start = 0;
  long end = 0;
};

// The book text search: each occurrence widened to the end of its sentence, the next
// search starting after that sentence.
std::vector<Hit> SearchText(html::Document& document, const std::wstring& query);

// The search by element id: each occurrence reported as the text of the nearest
// enclosing element with an id (below the body).
std::vector<std::pair<std::wstring, std::wstring>> SearchById(html::Document& document, const std::wstring& query);

// The selection's word moves of markup pointers: pass word breaks, or go to the end of
// the word, to the right or to the left; 0 on success, 1 (pointer unchanged) at an end.
int SkipWordBreaks(html::MarkupPointer& pointer, bool right);
int MoveToWordEnd(html::MarkupPointer& pointer, bool right);
// The next or previous word after or before a selection.
std::optional<html::TxtRange> MoveSelectionByWord(const html::TxtRange& selection, bool forward);

// Every sentence from the first to the end of the document.
std::vector<std::wstring> ReadAll(std::shared_ptr<html::Document> document);
std::vector<std::wstring> ReadAllBackwards(std::shared_ptr<html::Document> document);

}  // namespace reader_walks
