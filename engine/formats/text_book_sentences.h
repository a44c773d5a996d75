#pragma once
// The sentence rules of plain text books: where sentences end, how one sentence becomes
// markup, and how the first sentence becomes the book's heading and title.

#include <cstddef>
#include <functional>
#include <string>

struct TextSentence
{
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

// The first word of a title without apostrophes or double quotation marks: a text
// book's key and identifier.
std::wstring TitleKeyWord(const std::wstring& title);
