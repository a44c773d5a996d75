#pragma once
// Path and URL helpers over wide text. Paths use the platform separator "/"; book-
// internal references keep "/" too. None of these touches the file system.

#include <string>

inline constexpr wchar_t kPathSeparator = L'/';

// Every "/" as the platform separator (on this platform the text is unchanged).
std::wstring SlashesToBackslashes(std::wstring text);
// Without its last character when that is the separator.
std::wstring RemoveTrailingBackslash(std::wstring text);
// The text before the last of the separators. A root keeps its separator ("/a" gives
// "/", "C:\a" with "\" gives "C:\"); a text without a separator gives the separator.
std::wstring GetPathBeforeLastSeparator(const std::wstring& text, const std::wstring& separators);
std::wstring GetFolderPath(const std::wstring& path);
// The part after the last separator; empty when there is none after the first
// character, or the path ends with one.
std::wstring GetFileName(const std::wstring& path);
// The file name without its extension; empty for a name without an extension.
std::wstring GetFileNameWithoutExtension(const std::wstring& path);
// After the last "."; empty when there is none after the first character or the text
// ends with ".".
std::wstring GetFileExtension(const std::wstring& path);
// Before the first ":"; empty when there is none or it is the first character.
std::wstring GetUrlScheme(const std::wstring& text);
// With the separator appended unless it ends with one; an empty text stays empty.
std::wstring AppendBackslash(std::wstring text);
// Resolves "..", "." and plain references against a folder.
std::wstring ResolveRelativePathEx(std::wstring base, std::wstring relative, wchar_t separator);
std::wstring ResolveRelativePath(const std::wstring& base, const std::wstring& relative);
// The path a reference names from a folder: an absolute path as it stands, a file:
// address as its path, any other address empty (it names no file), anything else
// resolved against the folder.
std::wstring ReferencePath(const std::wstring& folder, const std::wstring& reference);
// file:///home/a/b.html?x#y gives /home/a/b.html.
std::wstring FileUrlToPath(const std::wstring& url);
// %XX escapes decoded as UTF-8 up to the first "?" or "#"; what follows stays escaped.
// Empty for an empty text or a result too long to be a path.
std::wstring UnescapeUrl(const std::wstring& text);
