#pragma once
// The small speech markup our callers put around a text: a `pitch` element whose
// `absmiddle` attribute moves the voice's pitch. The synthesiser is given the plain
// text; word positions it reports are mapped back into the marked-up text, since that is
// where the caller counts from.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace speech {

struct MarkedText {
  std::wstring plain;
  // For each character of `plain`, where it stands in the input and where it ends there
  // (an entity such as "&amp;" is one character of `plain` and five of the input).
  std::vector<size_t> begin;
  std::vector<size_t> end;
  std::optional<int> pitch;

  // The input range of `length` plain characters from plain position `pos`, clamped to
  // the text: {start, length} in input characters.
  std::pair<int, int> ToSource(int pos, int length) const;
};

// With `isXml` false the text is taken as it stands. With it, tags and comments are
// removed and the five predefined entities and numeric references are decoded; a "<"
// that does not open a tag is ordinary text, so book text is never lost. NUL characters
// become spaces, since the synthesiser would stop at them.
MarkedText ParseSpeechMarkup(std::wstring_view input, bool isXml);

}  // namespace speech
