#pragma once
// The sentence rules of plain text books: where sentences end, how one sentence becomes
// markup, and how the first sentence becomes the book's heading and title.

#include <cstddef>
#include <functional>
#include <string>

struct TextSentence {
  size_t start = 0;
  size_t length = 0;
};

// Cuts the text into sentences that cover it without gaps from position 0; each
// sentence carries its terminator and the blanks, punctuation and line breaks after it.
// The callback gets each sentence in order and answers false to stop. With
// minimumRest > 1, a rest of text after the last terminator counts only when at least
// that many characters remain.
void CutTextSentences(const std::wstring& text, const std::function<bool(const TextSentence&)>& sentence,
                      size_t minimumRest = 1);

// The first sentence as CutTextSentences(text, ..., minimumRest) finds it; empty when none.
std::wstring FirstTextSentence(const std::wstring& text, size_t minimumRest = 1);

// "<", ">" and "&" escaped; each run of line breaks (CR LF, CR or LF) becomes an empty
// zero-margin paragraph that ends the line, with a "<br />" for every break after the first.
std::wstring TextSentenceMarkup(const std::wstring& sentence);

// The label of the "Headings" entry and the book's title: leading white space left out,
// each run of line breaks one blank, cut after 51 characters with "..." appended.
std::wstring FirstSentenceLabel(const std::wstring& sentence);

// A text book's title: its first line that holds more than white space, with runs of
// blanks made one. Sentence ends do not cut it ("The Waste Land by T. S. Eliot" is not
// "The Waste Land by T."); only a line too long to be a title is cut, at a blank, with
// "..." appended.
std::wstring TextBookTitle(const std::wstring& text);

// How many bytes from a text book's start its key's fingerprint covers: what book
// information reads of a file that is not open.
inline constexpr size_t kTextBookKeyBytes = 1024;

// A text book's key and identifier: its title without quotation marks, apostrophes,
// slashes and control characters, then a fingerprint of the first kTextBookKeyBytes bytes
// of the file, so that books whose titles agree still get keys of their own.
std::wstring TextBookKey(const std::wstring& title, const unsigned char* bytes, size_t length);
