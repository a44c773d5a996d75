// Small text helpers of the HTML layer.
#pragma once

#include <string>
#include <string_view>

namespace html {

class Element;

std::wstring AsciiLower(std::wstring_view text);
std::wstring AsciiUpper(std::wstring_view text);
bool AsciiEqualNoCase(std::wstring_view a, std::wstring_view b);
std::wstring_view Trim(std::wstring_view text);
// Inline: the text index asks it of every character of a page.
inline bool IsHtmlSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }

// The text of an element that is not in its document's tree, with white space collapsed.
std::wstring CollapsedText(const Element& element);

}  // namespace html
