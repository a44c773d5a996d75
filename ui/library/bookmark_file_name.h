#pragma once
// Where a book's bookmarks live. The readable name keeps only A-Z, a-z, 0-9, space, "_"
// and "-" of the identifier, so different identifiers can give one name ("urn:x" and
// "urnx", every non-Latin identifier): whenever the readable name is not the identifier
// itself, a hash of the whole identifier follows it, so two books never share a file.

#include <string>

// The identifier reduced to the kept characters, trimmed, at most 256 characters;
// "no_name" when nothing is left; empty for an empty identifier.
std::wstring MakeSafeFileName(const std::wstring& uid);
// The file name without ".xml": the safe name alone when it equals the identifier and
// is short, else the safe name (cut short), "_" and 16 hexadecimal digits of the
// identifier's hash. Never more than kMaxBookmarkStem characters, so the file, its
// notes and the names the writers give their temporary and set-aside copies stay within
// a file name's 255 bytes.
constexpr size_t kMaxBookmarkStem = 220;
std::wstring BookmarkFileStem(const std::wstring& uid);
// The folder, "/", the stem and ".xml"; empty for an empty identifier (see
// BookmarkFilePathAt). A file under an older name (the readable name alone, or with the
// hash but not yet cut short) is still used when it belongs to this book (its stored uid
// is this identifier) and the new one does not exist yet.
std::wstring BookmarkFilePath(const std::wstring& folder, const std::wstring& uid);
// The file name of a recorded note for the book: stem, "_", note number, ".wav".
std::wstring AudioNoteFileName(const std::wstring& uid, int number);

// Books that their identifier does not tell apart (a web page is known by its title or
// file name, and some books have no identifier) are told apart by their path as well:
// the safe name of the identifier ("no_name" for none), "_" and a hash of both.
std::wstring BookmarkFileStemAt(const std::wstring& uid, const std::wstring& bookPath);
std::wstring BookmarkFilePathAt(const std::wstring& folder, const std::wstring& uid, const std::wstring& bookPath);
