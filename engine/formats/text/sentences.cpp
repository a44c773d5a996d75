/*
 * Cuts plain text into sentences and derives markup, labels, titles and keys from it.
 * CutTextSentences keeps a pending end for each terminator, takes the nearest, and searches again
 * only for the terminator that won. FirstTextSentence uses the same cutter and stops it after one
 * sentence. The other functions work on a single sentence, a text or a title, and none of them
 * keeps state between calls.
 */
#include "engine/formats/text/sentences.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <string_view>

namespace {

// The order decides between terminators that end at the same place.
constexpr std::array<std::wstring_view, 12> kTerminators = {
    L". ", L"? ", L"! ", L"\r\n\r\n", L"\n\n", L"\n\r\n\r", L".\r", L".\n", L"?\r", L"?\n", L"!\r", L"!\n",
};

bool IsSkipCharacter(wchar_t c) { return c == L' ' || c == L'.' || c == L'?' || c == L'!' || c == L'\n' || c == L'\r'; }

// One terminator's progress through the text: the pending end stays valid until it wins, so the
// text is not searched again for all terminators after every sentence.
struct TerminatorState {
  std::optional<size_t> nextEnd;
  // -1 until the terminator has ended a sentence.
  long long lastEnd = -1;
  bool search = true;
};

std::optional<size_t> FindTerminatorEnd(const std::wstring& text, std::wstring_view terminator,
                                        const TerminatorState& state) {
  // Starting one past the last end guarantees progress: a terminator at position 0 ends at 0 and
  // would otherwise be found there forever.
  size_t p = text.find(terminator, static_cast<size_t>(state.lastEnd + 1));
  // Until it has ended a sentence, a terminator inside a longer run of punctuation
  // ("...", "?!") does not count: the run's first terminator is the one to end it.
  while (state.lastEnd == -1 && p != std::wstring::npos && p > 0 && IsSkipCharacter(text[p - 1]))
    p = text.find(terminator, p + 1);
  if (p == std::wstring::npos) return std::nullopt;
  // A terminator at the very start ends nothing. Its characters stay with the first sentence.
  if (p == 0) return 0;
  size_t end = p;
  while (end < text.size() && IsSkipCharacter(text[end])) ++end;
  return end;
}

const std::wstring kParagraphOpen = L"<p style=\"margin-top: 0; margin-bottom: 0;\">";

}  // namespace

// For "Hi. Ho? Yes" the pending ends are 4 for ". " and 8 for "? ". End 4 wins and gives the
// sentence at 0 of length 4, then end 8 gives the one at 4 of length 4. The remaining 3 characters
// are delivered if minimumRest is at most 3.
void CutTextSentences(const std::wstring& text, const std::function<bool(const TextSentence&)>& sentence,
                      size_t minimumRest) {
  std::array<TerminatorState, kTerminators.size()> states;
  size_t current = 0;
  for (;;) {
    std::optional<size_t> winner;
    for (size_t i = 0; i < kTerminators.size(); ++i) {
      if (states[i].search) states[i].nextEnd = FindTerminatorEnd(text, kTerminators[i], states[i]);
      // The strict comparison leaves a tie to the terminator listed first.
      if (states[i].nextEnd && (!winner || *states[i].nextEnd < *states[*winner].nextEnd)) winner = i;
    }
    if (!winner) {
      if (current < text.size() && text.size() - current >= minimumRest) sentence({current, text.size() - current});
      return;
    }
    const size_t end = *states[*winner].nextEnd;
    for (size_t i = 0; i < states.size(); ++i) states[i].search = i == *winner;
    states[*winner].lastEnd = static_cast<long long>(end);
    // Two terminators can share an end. The second then wins with an end equal to current, yields
    // no sentence and is merely searched again.
    if (current < end) {
      const TextSentence found{current, end - current};
      // Advanced before the callback, so that the next sentence begins exactly where this one
      // stops.
      current = end;
      if (!sentence(found)) return;
    }
  }
}

std::wstring FirstTextSentence(const std::wstring& text, size_t minimumRest) {
  std::wstring first;
  CutTextSentences(
      text,
      [&](const TextSentence& sentence) {
        first = text.substr(sentence.start, sentence.length);
        return false;
      },
      minimumRest);
  return first;
}

// Escaping comes first, in a pass of its own, so that the tags added afterwards stay intact.
std::wstring TextSentenceMarkup(const std::wstring& sentence) {
  std::wstring escaped;
  escaped.reserve(sentence.size() + sentence.size() / 8);
  for (wchar_t c : sentence) {
    switch (c) {
      case L'<': escaped += L"&lt;"; break;
      case L'>': escaped += L"&gt;"; break;
      case L'&': escaped += L"&amp;"; break;
      default: escaped += c;
    }
  }

  std::wstring markup;
  markup.reserve(escaped.size() + 64);
  size_t i = 0;
  while (i < escaped.size()) {
    if (escaped[i] != L'\r' && escaped[i] != L'\n') {
      markup += escaped[i++];
      continue;
    }
    // A run of consecutive breaks: every break's characters stay but the last one's,
    // and each break after the first adds a line.
    const size_t runStart = i;
    size_t breaks = 0;
    size_t lastBreakStart = i;
    while (i < escaped.size() && (escaped[i] == L'\r' || escaped[i] == L'\n')) {
      lastBreakStart = i;
      // CR LF counts as one break, LF CR as two. For CR LF CR LF there are two breaks: the first
      // pair is kept as text, the second is dropped and one line-break element is added.
      i += escaped[i] == L'\r' && i + 1 < escaped.size() && escaped[i + 1] == L'\n' ? 2 : 1;
      ++breaks;
    }
    markup += kParagraphOpen;
    markup.append(escaped, runStart, lastBreakStart - runStart);
    for (size_t extra = 1; extra < breaks; ++extra) markup += L"<br />";
    markup += L"</p>";
  }
  return markup;
}

std::wstring FirstSentenceLabel(const std::wstring& sentence) {
  constexpr size_t kLabelLength = 51;
  const size_t first = sentence.find_first_not_of(L" \f\n\r\t\v");
  // Text of nothing but white space is kept whole, since substr would throw on npos.
  const std::wstring_view rest =
      first == std::wstring::npos ? std::wstring_view(sentence) : std::wstring_view(sentence).substr(first);
  std::wstring label;
  bool inBreakRun = false;
  for (wchar_t c : rest) {
    if (label.size() >= kLabelLength) break;
    const bool isBreak = c == L'\r' || c == L'\n';
    if (isBreak && inBreakRun) continue;
    inBreakRun = isBreak;
    label += isBreak ? L' ' : c;
  }
  // Reaching 51 characters is enough for the dots, even if nothing was left over, so a label has
  // at most 54 characters.
  if (label.size() >= kLabelLength) label += L"...";
  return label;
}

std::wstring TextBookTitle(const std::wstring& text) {
  constexpr size_t kLongestTitle = 100;
  const auto isBlank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\f' || c == L'\v' || c == L'\xA0'; };
  const auto isBreak = [](wchar_t c) { return c == L'\r' || c == L'\n'; };
  size_t at = 0;
  while (at < text.size() && (isBlank(text[at]) || isBreak(text[at]))) ++at;
  std::wstring title;
  for (; at < text.size() && !isBreak(text[at]); ++at) {
    if (!isBlank(text[at]))
      title += text[at];
    else if (!title.empty() && title.back() != L' ')
      title += L' ';
    if (title.size() > kLongestTitle) {
      // Runs once the title has 101 characters. A last blank at index 95 leaves 95 characters
      // before the dots; a single long word is cut at 100.
      const size_t blank = title.rfind(L' ', kLongestTitle);
      title.resize(blank == std::wstring::npos || blank == 0 ? kLongestTitle : blank);
      return title + L"...";
    }
  }
  if (!title.empty() && title.back() == L' ') title.pop_back();
  return title;
}

std::wstring TextBookKey(const std::wstring& title, const unsigned char* bytes, size_t length) {
  std::wstring key;
  for (wchar_t c : title)
    if (c != L'\'' && c != L'"' && c != L'/' && c != L'\\' && c >= 0x20 && c != 0x7F) key += c;
  // FNV-1a: stable across runs and machines, unlike std::hash.
  std::uint64_t print = 0xcbf29ce484222325ULL;
  // Bytes beyond the limit are ignored, so a whole file and its first kTextBookKeyBytes bytes give
  // the same key for the same title. Without bytes the start value itself is printed.
  for (size_t i = 0; bytes && i < std::min(length, kTextBookKeyBytes); ++i)
    print = (print ^ bytes[i]) * 0x100000001b3ULL;
  // Sixteen hexadecimal digits and the closing null.
  wchar_t digits[17];
  std::swprintf(digits, 17, L"%016llx", static_cast<unsigned long long>(print));
  return key + (key.empty() ? L"" : L" ") + digits;
}
