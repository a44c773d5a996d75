// The style sheet parser: statements, rule sets, selectors and simple selectors.

#include <algorithm>

#include "engine/view/css_scan.h"
#include "engine/view/css_utility.h"
#include "foundation/text_functions.h"

namespace {

using css::PieceKind;

std::wstring Widen(std::string_view text) { return ToWide(std::string(text)); }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && css::IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && css::IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Skips white space, control bytes and comments; the position of the next graphic byte.
size_t SkipToStatement(std::string_view text, size_t pos) {
  // Loops because comments and white space can alternate. An unclosed comment runs to the end of
  // the text, and the returned size then ends the caller's loop.
  while (pos < text.size()) {
    if (text[pos] == '/' && pos + 1 < text.size() && text[pos + 1] == '*') {
      pos = css::CommentEnd(text, pos);
    } else if (!css::IsGraphic(text[pos])) {
      ++pos;
    } else {
      break;
    }
  }
  return pos;
}

// ExtractStatement and ParseStatements both ask this, so they agree on where a statement ends and
// how it is parsed. An «@» followed by white space counts as the start of a rule set.
bool IsAtRuleStart(std::string_view text) { return text.size() > 1 && text[0] == '@' && css::IsGraphic(text[1]); }

struct StatementExtent {
  size_t length = 0;  // 0: the text ends inside the statement
  bool broken = false;
};

// The extent of the statement at the start of `text`. An at-rule ends at a ";" outside any
// block or with its block; a rule set with its block. A "}" that closes no block ends a
// broken statement, which is dropped so that the sheet after it stays readable.
StatementExtent ExtractStatement(std::string_view text) {
  bool atRule = IsAtRuleStart(text);
  int depth = 0;
  StatementExtent extent;
  css::WalkCss(text, [&](PieceKind kind, size_t begin, size_t end, int) {
    // Braces and semicolons in comments, strings and escapes are not structure: the «;» in
    // «@import "a;b.css";» does not end the rule.
    if (kind != PieceKind::kByte) return true;
    char c = text[begin];
    if (c == ';' && atRule && depth == 0) {
      extent.length = end;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      // «depth» still counts the block being closed. In «a{b}» it is 1 at the «}», which gives
      // length 4; in «@media x{a{b}}» the inner «}» sees 2 and the walk goes on. At depth 0 no
      // block is open and the statement is broken.
      if (depth <= 1) extent = {end, depth == 0};
      --depth;
    }
    return extent.length == 0;
  });
  return extent;
}

// Lists at-rules whose block holds statements. The others are kept as source text: in
// «@keyframes», for instance, «from» would otherwise be taken for an element selector. Case is
// folded, so «@MEDIA» counts too.
bool IsGroupKeyword(const std::string& keyword) {
  static const char* const kGroups[] = {"@media", "@supports",  "@document", "@-moz-document",
                                        "@layer", "@container", "@scope",    "@starting-style"};
  std::string lower = keyword;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::any_of(std::begin(kGroups), std::end(kGroups), [&](const char* g) { return lower == g; });
}

// The first "{" outside comments and strings, or npos.
size_t FindBlockStart(std::string_view text) {
  size_t found = std::string_view::npos;
  css::WalkCss(text, [&](PieceKind kind, size_t begin, size_t, int) {
    if (kind == PieceKind::kByte && text[begin] == '{') found = begin;
    return found == std::string_view::npos;
  });
  return found;
}

std::unique_ptr<CCSSStatementBase> ParseAtRule(std::string_view text) {
  auto rule = std::make_unique<CCSSAtRule>();
  // Starts after the «@». The keyword ends at white space or at a byte that opens something else,
  // so «@media(width)» still gives «@media».
  size_t keywordEnd = 1;
  while (keywordEnd < text.size() && css::IsGraphic(text[keywordEnd]) &&
         std::string_view("{;(\"'/").find(text[keywordEnd]) == std::string_view::npos)
    ++keywordEnd;
  std::string keyword(text.substr(0, keywordEnd));
  rule->SetKeyword(Widen(keyword));
  rule->SetSourceText(Widen(text));
  size_t block = FindBlockStart(text);
  // A group keyword without a block, as in «@layer a, b;», stays source text. The closing brace
  // must be the last byte, because the length below counts on it.
  if (IsGroupKeyword(keyword) && block != std::string_view::npos && text.back() == '}') {
    rule->SetPrelude(Widen(text.substr(keywordEnd, block - keywordEnd)));
    // Takes what lies between the outer braces: in «@media x{a{}}» the block starts at 8 and the
    // size is 13, so 3 bytes from 9 on give «a{}». Nested groups are parsed by the same recursion.
    rule->SetGroup(CCSSUtility::ParseStatements(text.substr(block + 1, text.size() - block - 2)));
  }
  return rule;
}

// The values serve as indexes into the five texts of ParseSimpleSelector, so the array must grow
// with this list.
enum class Part { kName, kId, kClass, kPseudo, kAttribute };

// Walks the text once and adds each byte to the part that is current. «h1.a.b#c[x]:hover» gives
// the name «h1», the class «.a.b», the id «c», the attribute «[x]» and the pseudo «hover». The
// order between the parts is not kept.
std::unique_ptr<CSSRuleTokenBase> ParseSimpleSelector(std::string_view text) {
  text = Trim(text);
  std::string parts[5];
  std::unique_ptr<CSSRuleTokenElementBase> token;
  Part current = Part::kName;
  // A selector that starts with a class, id or attribute has an implied «*» and becomes a
  // wildcard. One that starts with «:» becomes an element with an empty name, so «:hover» is
  // written back without a star.
  if (!text.empty() && std::string_view("*.#[").find(text.front()) != std::string_view::npos) {
    token = std::make_unique<CSSRuleTokenWildcard>();
    if (text.front() == '*') text.remove_prefix(1);
  } else {
    token = std::make_unique<CSSRuleTokenElement>();
  }
  Part beforeAttribute = current;
  auto& pseudo = parts[static_cast<int>(Part::kPseudo)];
  css::WalkCss(text, [&](PieceKind kind, size_t begin, size_t end, int nesting) {
    if (kind == PieceKind::kComment) return true;
    std::string_view piece = text.substr(begin, end - begin);
    char c = piece.front();
    if (current == Part::kAttribute) {
      parts[static_cast<int>(Part::kAttribute)] += piece;
      // WalkCss lowers the depth before it reports a closing bracket, so the outermost «]» arrives
      // with 0. The part before the bracket then resumes: in «a:hover[x]:focus» the second colon
      // is again read inside the pseudo.
      if (kind == PieceKind::kByte && c == ']' && nesting == 0) current = beforeAttribute;
      return true;
    }
    // Inside parentheses a dot or colon starts no new part, so «:not(.a)» stays whole as the
    // pseudo «not(.a)».
    if (kind != PieceKind::kByte || nesting > 0) {
      parts[static_cast<int>(current)] += piece;
      return true;
    }
    switch (c) {
      case '[':
        beforeAttribute = current;
        current = Part::kAttribute;
        parts[static_cast<int>(Part::kAttribute)] += c;
        break;
      case '#': current = Part::kId; break;
      case '.':
        current = Part::kClass;
        parts[static_cast<int>(Part::kClass)] += c;
        break;
      case ':':
        // A second colon stays in the text: «::selection» and «a:hover:focus» come back
        // as they were written.
        if (current == Part::kPseudo || !pseudo.empty()) pseudo += c;
        current = Part::kPseudo;
        break;
      default: parts[static_cast<int>(current)] += c;
    }
    return true;
  });
  token->SetElementName(Widen(parts[static_cast<int>(Part::kName)]));
  token->SetId(Widen(parts[static_cast<int>(Part::kId)]));
  token->SetClass(Widen(parts[static_cast<int>(Part::kClass)]));
  token->SetPseudo(Widen(pseudo));
  token->SetAttribute(Widen(parts[static_cast<int>(Part::kAttribute)]));
  return token;
}

// Simple selectors separated by white space.
void ParseDescendantChain(std::string_view text, CSSSelector& selector) {
  // Without the trim, the white space around «>» in «ul > li» would produce extra pieces.
  text = Trim(text);
  size_t pieceStart = 0;
  bool content = false;
  bool first = true;
  auto addPiece = [&](std::string_view piece) {
    if (!first) selector.AddToken(std::make_unique<CSSRuleTokenBase>(CSSRuleTokenBase::kDescendant));
    first = false;
    selector.AddToken(ParseSimpleSelector(piece));
  };
  css::WalkCss(text, [&](PieceKind kind, size_t begin, size_t, int nesting) {
    bool space = kind == PieceKind::kByte && nesting == 0 && css::IsSpace(text[begin]);
    // Only the first white space after content ends a piece. In «div  p» the second space finds no
    // content and is skipped; it stays at the front of the next piece, where ParseSimpleSelector
    // trims it.
    if (space && content) {
      addPiece(text.substr(pieceStart, begin - pieceStart));
      pieceStart = begin;
      content = false;
    } else if (!space) {
      content = true;
    }
    return true;
  });
  // The last piece has no white space after it. This also runs for an empty text, so a chain
  // always yields at least one token.
  addPiece(text.substr(pieceStart));
}

// Splits at the bytes of `separators` that stand outside comments, strings, parentheses
// and brackets; `onSplit` receives each separator.
template <typename OnPiece, typename OnSplit>
void SplitCss(std::string_view text, std::string_view separators, OnPiece&& onPiece, OnSplit&& onSplit) {
  size_t start = 0;
  css::WalkCss(text, [&](PieceKind kind, size_t begin, size_t, int nesting) {
    if (kind == PieceKind::kByte && nesting == 0 && separators.find(text[begin]) != std::string_view::npos) {
      onPiece(text.substr(start, begin - start));
      onSplit(text[begin]);
      start = begin + 1;
    }
    return true;
  });
  // The remainder is always delivered, so n separators give n + 1 pieces and an empty text gives
  // one empty piece.
  onPiece(text.substr(start));
}

// Splits at the strong combinators first and leaves white space to ParseDescendantChain: «ul > li
// a» becomes «ul», child, «li», descendant, «a».
std::unique_ptr<CSSSelector> ParseSelector(std::string_view text) {
  auto selector = std::make_unique<CSSSelector>();
  SplitCss(
      text, "+>", [&](std::string_view piece) { ParseDescendantChain(piece, *selector); },
      [&](char separator) {
        selector->AddToken(std::make_unique<CSSRuleTokenBase>(separator == '>' ? CSSRuleTokenBase::kChild
                                                                               : CSSRuleTokenBase::kAdjacentSibling));
      });
  return selector;
}

std::unique_ptr<CCSSRuleSet> ParseRuleSet(std::string_view text) {
  auto ruleSet = std::make_unique<CCSSRuleSet>();
  size_t block = FindBlockStart(text);
  std::string_view selectors = text;
  // Without a block the whole text is the selector list. The conversion patterns rely on this,
  // since «h1, h2» may stand there without braces.
  if (block != std::string_view::npos) {
    ruleSet->SetDeclarations(Widen(text.substr(block)));
    selectors = text.substr(0, block);
  }
  SplitCss(
      selectors, ",", [&](std::string_view piece) { ruleSet->AddSelector(ParseSelector(piece)); }, [](char) {});
  return ruleSet;
}

}  // namespace

std::vector<std::unique_ptr<CCSSStatementBase>> CCSSUtility::ParseStatements(std::string_view text) {
  std::vector<std::unique_ptr<CCSSStatementBase>> statements;
  size_t pos = 0;
  while ((pos = SkipToStatement(text, pos)) < text.size()) {
    std::string_view rest = text.substr(pos);
    auto extent = ExtractStatement(rest);
    // A statement that the text cuts off is dropped with everything after it.
    if (extent.length == 0) break;
    std::string_view statement = rest.substr(0, extent.length);
    // Must come before the «continue», or a broken statement would be read again forever.
    pos += extent.length;
    if (extent.broken || statement == "}") continue;
    if (IsAtRuleStart(statement))
      statements.push_back(ParseAtRule(statement));
    else
      statements.push_back(ParseRuleSet(statement));
  }
  return statements;
}

// Commas are not split here; a list needs ParseRuleSetText. The tokens keep wide strings of their
// own, so none refers to the narrow text after the return.
std::unique_ptr<CSSSelector> CCSSUtility::ParseSelectorText(const std::wstring& text) {
  return ParseSelector(ToNarrow(text));
}

std::unique_ptr<CCSSRuleSet> CCSSUtility::ParseRuleSetText(const std::wstring& text) {
  return ParseRuleSet(ToNarrow(text));
}
