/*
 * Finds the charset a page or XML file names near its start without a real parser. The scan goes
 * from one "<" to the next, jumps over comments, and hands the text of XML declarations and meta
 * tags to ValueAfter. The first value found ends the search.
 */
#include "platform/encoding/declared_charset.h"

#include <algorithm>
#include <string_view>

namespace encoding {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The value after `name` (then "=" and optional quotes) inside one tag's text.
std::string ValueAfter(std::string_view tag, std::string_view name) {
  for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    size_t i = at + name.size();
    while (i < tag.size() && IsSpace(tag[i])) ++i;
    // A name without "=" is passed over and the next one tried, as in a tag whose earlier text
    // merely contains the word.
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && (IsSpace(tag[i]) || tag[i] == '"' || tag[i] == '\'')) ++i;
    size_t end = i;
    while (end < tag.size() && !IsSpace(tag[end]) && tag[end] != '"' && tag[end] != '\'' && tag[end] != ';' &&
           tag[end] != '>' && tag[end] != '/')
      ++end;
    if (end > i) return std::string(tag.substr(i, end - i));
  }
  return {};
}

}  // namespace

std::string FindDeclaredCharset(const void* bytes, size_t length) {
  if (!bytes) return {};
  std::string text(static_cast<const char*>(bytes), std::min(length, kDeclarationScanBytes));
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  const std::string_view all = text;
  for (size_t open = all.find('<'); open != std::string_view::npos; open = all.find('<', open + 1)) {
    const std::string_view rest = all.substr(open);
    if (rest.rfind("<!--", 0) == 0) {
      const size_t close = all.find("-->", open + 4);
      if (close == std::string_view::npos) break;
      // Stops on the comment's ">", so the next search starts right after it.
      open = close + 2;
      continue;
    }
    // Without a ">" the tag runs to the end of the scanned bytes and is still examined once.
    const size_t end = rest.find('>');
    const std::string_view tag = rest.substr(0, end);
    // The character after the name is checked so that "<?xml-stylesheet" does not count.
    if (tag.rfind("<?xml", 0) == 0 && (tag.size() == 5 || IsSpace(tag[5]))) {
      if (std::string value = ValueAfter(tag, "encoding"); !value.empty()) return value;
    } else if (tag.rfind("<meta", 0) == 0 && tag.size() > 5 && IsSpace(tag[5])) {
      if (std::string value = ValueAfter(tag, "charset"); !value.empty()) return value;
    }
    if (end == std::string_view::npos) break;
  }
  return {};
}

}  // namespace encoding
