#pragma once
// UTF-8 is this platform's narrow text; the DOM's own text is wide.

#include <string>
#include <string_view>

namespace xml {

// Invalid sequences become U+FFFD, as the platform's converters do.
std::wstring WideFromUtf8(std::string_view text);
// Code points that UTF-8 cannot carry (lone surrogates, values past U+10FFFF) become '?'.
std::string Utf8FromWide(std::wstring_view text);

}  // namespace xml
