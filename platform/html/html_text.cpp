/*
 * Compares and converts text by ASCII rules, independent of the locale, and gathers an element's
 * text with its white space collapsed.
 */
#include "platform/html/html_text.h"

#include "platform/html/node.h"

namespace html {

// Only A to Z change; a letter such as U+00C4 stays as it is.
std::wstring AsciiLower(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return out;
}

std::wstring AsciiUpper(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return out;
}

bool AsciiEqualNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
    if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y - L'A' + L'a');
    if (x != y) return false;
  }
  return true;
}

// The result is a view into the argument, so it must not outlive that text.
std::wstring_view Trim(std::wstring_view text) {
  while (!text.empty() && IsHtmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsHtmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

static void AppendCollapsed(const Node& node, std::wstring& out) {
  for (const auto& child : node.childNodes()) {
    if (child->nodeType() == NodeType::Text) {
      const NodeText& data = child->Data();
      for (std::size_t i = 0; i < data.size(); ++i) {
        const wchar_t c = data[i];
        if (IsHtmlSpace(c)) {
          // out is shared by the whole recursion, so runs collapse across node borders: "a "
          // followed by " b" in another element gives "a b". Leading space is dropped because out
          // is still empty.
          if (!out.empty() && out.back() != L' ') out += L' ';
        } else {
          out += c;
        }
      }
    } else if (child->nodeType() == NodeType::Element) {
      AppendCollapsed(*child, out);
    }
  }
}

std::wstring CollapsedText(const Element& element) {
  std::wstring out;
  AppendCollapsed(element, out);
  // At most one trailing space is left to trim; the copy is needed as Trim's view points into the
  // local string.
  return std::wstring(Trim(out));
}

}  // namespace html
