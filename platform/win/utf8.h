#pragma once
// Wide text and UTF-8, the platform's narrow text, and file-system paths built from either.
// The standard library converts between wide strings and paths through the C locale and
// throws on any non-ASCII character (or on bytes that are not UTF-8), so every wide path
// reaches the file system through these instead.

#include <filesystem>
#include <string>
#include <string_view>

namespace win {

// Invalid sequences (stray, truncated or overlong bytes, encoded surrogates) become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
// Code points UTF-8 cannot carry (lone surrogates, values past U+10FFFF) become U+FFFD,
// except U+DC80..U+DCFF: those are the bytes of a file name that is not UTF-8
// (platform/win/file_name.h) and become those bytes again.
std::string Utf8FromWide(std::wstring_view text);
// The same, appended to `out`.
void AppendUtf8FromWide(std::string& out, std::wstring_view text);
bool IsValidUtf8(std::string_view bytes);

// A path whose bytes are the UTF-8 form of the wide text; never throws on conversion.
std::filesystem::path PathFromWide(std::wstring_view path);
// The wide form of a path's bytes, kept as WideFromFileName keeps them.
std::wstring WideFromPath(const std::filesystem::path& path);

}  // namespace win
