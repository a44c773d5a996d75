#pragma once
// The byte scanner under every step of the style sheet parser. It walks a UTF-8 text and
// hands out pieces: single bytes that may carry structure (braces, commas, combinators,
// white space), and stretches that never do (comments, quoted strings, escapes). Bytes
// inside parentheses or brackets report their depth, so «:nth-child(2n+1)» and
// «[title='a > b']» are not split.

#include <cstddef>
#include <string_view>

namespace css {

enum class PieceKind { kByte, kQuoted, kComment };

inline bool IsSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
// Bytes of multi-byte characters count as graphic: a selector may start with a letter
// outside ASCII.
inline bool IsGraphic(unsigned char c) { return c > ' ' && c != 0x7F; }

// The end of a comment that starts at `pos` ("/*"); the text's end when it is not closed.
inline size_t CommentEnd(std::string_view text, size_t pos) {
  auto close = text.find("*/", pos + 2);
  return close == std::string_view::npos ? text.size() : close + 2;
}

// The end of a quoted string that starts at `pos`, after its closing quotation mark of the
// same kind; backslash escapes are honoured.
inline size_t QuotedEnd(std::string_view text, size_t pos) {
  char quote = text[pos];
  for (size_t k = pos + 1; k < text.size(); ++k) {
    if (text[k] == '\\') {
      ++k;
    } else if (text[k] == quote) {
      return k + 1;
    }
  }
  return text.size();
}

// Calls `visit(kind, begin, end, nesting)` for each piece in order; a false answer stops
// the walk. `nesting` is the count of open parentheses and brackets around the piece.
template <typename Visit>
void WalkCss(std::string_view text, Visit&& visit) {
  int nesting = 0;
  size_t k = 0;
  while (k < text.size()) {
    char c = text[k];
    size_t end = k + 1;
    PieceKind kind = PieceKind::kByte;
    if (c == '/' && k + 1 < text.size() && text[k + 1] == '*') {
      kind = PieceKind::kComment;
      end = CommentEnd(text, k);
    } else if (c == '"' || c == '\'') {
      kind = PieceKind::kQuoted;
      end = QuotedEnd(text, k);
    } else if (c == '\\') {
      kind = PieceKind::kQuoted;
      end = k + 1 < text.size() ? k + 2 : k + 1;
    } else if (c == ')' || c == ']') {
      if (nesting > 0) --nesting;
    }
    if (!visit(kind, k, end, nesting)) return;
    if (kind == PieceKind::kByte && (c == '(' || c == '[')) ++nesting;
    k = end;
  }
}

}  // namespace css
