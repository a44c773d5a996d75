/*
 * Cuts, joins and converts paths and addresses as plain text, mostly by looking for a separator,
 * dot or colon. ReferencePath is where the parts meet: it tests for an absolute path, takes the
 * scheme with GetUrlScheme, and passes on to FileUrlToPath or ResolveRelativePath. An empty result
 * is the usual sign that the part asked for is not there.
 */
#include "foundation/path_functions.h"

#include <climits>
#include <cwctype>

#include "foundation/text_functions.h"

std::wstring SlashesToBackslashes(std::wstring text) {
  for (auto& c : text) {
    if (c == L'/') c = kPathSeparator;
  }
  return text;
}

std::wstring RemoveTrailingBackslash(std::wstring text) {
  if (!text.empty() && text.back() == kPathSeparator) text.pop_back();
  return text;
}

std::wstring GetPathBeforeLastSeparator(const std::wstring& text, const std::wstring& separators) {
  if (separators.empty()) return {};
  size_t last = text.find_last_of(separators);
  // For "/a/b" last is 2 and "/a" is left; for "/a" last is 0 and nothing is left, so the next
  // step puts the separator back.
  std::wstring result = (last != std::wstring::npos && last > 0) ? text.substr(0, last) : std::wstring();
  // A root keeps its separator: nothing left, or a drive name.
  if (result.empty() || (result.size() < 3 && result.back() == L':')) result += separators[0];
  return result;
}

std::wstring GetFolderPath(const std::wstring& path) {
  return GetPathBeforeLastSeparator(path, std::wstring(1, kPathSeparator));
}

std::wstring GetFileName(const std::wstring& path) {
  size_t last = path.rfind(kPathSeparator);
  if (last == std::wstring::npos || last == 0 || last + 1 == path.size()) return {};
  return path.substr(last + 1);
}

std::wstring GetFileNameWithoutExtension(const std::wstring& path) {
  std::wstring name = path;
  size_t last = path.rfind(kPathSeparator);
  if (last != std::wstring::npos && last > 0 && last + 1 < path.size()) name = path.substr(last + 1);
  size_t dot = name.rfind(L'.');
  // The last dot counts, so "a.tar.gz" gives "a.tar"; in ".profile" the dot comes first and the
  // result is empty.
  if (dot == std::wstring::npos || dot == 0 || dot + 1 == name.size()) return {};
  return name.substr(0, dot);
}

std::wstring GetFileExtension(const std::wstring& path) {
  size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || dot == 0 || dot + 1 == path.size()) return {};
  return path.substr(dot + 1);
}

std::wstring GetUrlScheme(const std::wstring& text) {
  size_t colon = text.find(L':');
  if (colon == std::wstring::npos || colon == 0) return {};
  return text.substr(0, colon);
}

std::wstring AppendBackslash(std::wstring text) {
  // Without the test for empty, no path at all would turn into "/", the root.
  if (!text.empty() && text.back() != kPathSeparator) text += kPathSeparator;
  return text;
}

std::wstring ResolveRelativePathEx(std::wstring base, std::wstring relative, wchar_t separator) {
  const std::wstring separators(1, separator);
  // Each ".." takes one folder off the base and, with its separator, three characters off the
  // reference: "/a/b" with "../x" becomes "/a" and "x", then "/a/x". A final ".." has two
  // characters left, hence the min. A base already at the root stays there.
  while (relative.compare(0, 2, L"..") == 0) {
    base = GetPathBeforeLastSeparator(base, separators);
    relative.erase(0, std::min<size_t>(3, relative.size()));
  }
  while (!relative.empty() && relative[0] == L'.') relative.erase(0, 1);
  // One separator must join the two: it is added when neither side has one and dropped from the
  // reference when both have.
  bool baseEnds = !base.empty() && base.back() == separator;
  if (relative.empty() || relative[0] != separator) {
    if (!baseEnds) relative.insert(relative.begin(), separator);
  } else if (baseEnds) {
    relative.erase(0, 1);
  }
  return base + relative;
}

std::wstring ResolveRelativePath(const std::wstring& base, const std::wstring& relative) {
  return ResolveRelativePathEx(base, relative, kPathSeparator);
}

std::wstring ReferencePath(const std::wstring& folder, const std::wstring& reference) {
  if (reference.empty()) return {};
  if (reference[0] == kPathSeparator) return reference;
  std::wstring scheme = GetUrlScheme(reference);
  if (scheme.empty()) return ResolveRelativePath(folder, reference);
  // ASCII letters are folded by hand, so "FILE:" matches whatever the locale.
  for (wchar_t& c : scheme)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return scheme == L"file" ? FileUrlToPath(reference) : std::wstring();
}

// Percent escapes stay as they are. UnescapeUrl belongs after this call, not before: it would turn
// %23 into "#", and the path would be cut there.
std::wstring FileUrlToPath(const std::wstring& url) {
  std::wstring text = url;
  std::wstring scheme = GetUrlScheme(text);
  if (!scheme.empty()) text.erase(0, scheme.size() + 1);
  // Paths here are absolute from "/": any run of leading slashes becomes one.
  size_t slashes = text.find_first_not_of(L'/');
  if (slashes == std::wstring::npos) {
    if (!text.empty()) text = L"/";
  } else if (slashes > 1) {
    text.erase(0, slashes - 1);
  }
  size_t cut = text.find_first_of(L"?#");
  if (cut != std::wstring::npos) text.erase(cut);
  text = SlashesToBackslashes(text);
  const wchar_t* blanks = L" \f\n\r\t\v";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::wstring::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::wstring UnescapeUrl(const std::wstring& text) {
  if (text.empty()) return {};
  size_t extra = text.find_first_of(L"?#");
  std::wstring head = text.substr(0, extra);
  // Collected as bytes because one character may take several escapes: %C3%A9 gives two bytes that
  // convert to one character together.
  std::string bytes;
  for (size_t i = 0; i < head.size(); ++i) {
    // Both digits must lie inside the head; a "%" without two hex digits after it is copied as it
    // stands.
    if (head[i] == L'%' && i + 2 < head.size() && std::iswxdigit(static_cast<wint_t>(head[i + 1])) &&
        std::iswxdigit(static_cast<wint_t>(head[i + 2]))) {
      bytes.push_back(static_cast<char>(std::stoi(ToNarrow(head.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      bytes += ToNarrow(head.substr(i, 1));
    }
  }
  std::wstring result = ToWide(bytes);
  if (extra != std::wstring::npos) result += text.substr(extra);
  if (result.size() >= PATH_MAX) return {};
  return result;
}
