#pragma once
// Names the file system gives (paths, program arguments) as wide text. A file name is any
// bytes: each byte that is not part of UTF-8 becomes the lone surrogate U+DC80 + (byte -
// 0x80), and Utf8FromWide turns exactly those surrogates back into their bytes, so every
// existing name survives the round trip through wide text and opens again. Text that is
// not a name keeps WideFromUtf8, where broken bytes read as U+FFFD.

#include <string>
#include <string_view>

namespace win {

std::wstring WideFromFileName(std::string_view bytes);

}  // namespace win
