/*
 * Turns a book's identifier into the names of its bookmark file and its audio notes. The cleaned
 * name is used alone when cleaning changed nothing and it is short; otherwise HashedStem appends a
 * hash, which keeps books apart whose cleaned names agree. BookmarkFilePath also looks for files
 * under older names and accepts one only after FileBelongsTo has compared the stored identifier.
 * The variants ending in At hash the book's path as well and do no such search.
 */
#include "ui/library/bookmark_file_name.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "foundation/text_functions.h"
#include "platform/xml/dom.h"
#include "ui/library/xml_store.h"

namespace {

bool IsKept(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L' ' || c == L'_' ||
         c == L'-';
}

std::wstring HashText(const std::wstring& text) {
  uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a over the UTF-8 bytes
  for (unsigned char byte : ToNarrow(text)) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  // Room for sixteen digits and the terminator; the zero padding gives small hashes the full
  // sixteen too.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return ToWide(hex);
}

std::wstring JoinFolder(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty() || folder.back() == L'/') return folder + name;
  return folder + L"/" + name;
}

// The readable part cut so that, with the hash, the stem keeps its bound.
std::wstring HashedStem(std::wstring readable, const std::wstring& hashed) {
  const std::wstring hash = HashText(hashed);
  // 220 less 16 digits and the underscore leaves 203 characters.
  const size_t room = kMaxBookmarkStem - hash.size() - 1;
  if (readable.size() > room) readable.resize(room);
  TrimRight(readable);
  return readable + L"_" + hash;
}

// A file that cannot be read, or has no uid, is not the book's, so BookmarkFilePath passes it
// over.
bool FileBelongsTo(const std::wstring& path, const std::wstring& uid) {
  xml::DOMDocument document;
  ConfigureStoreDocument(document);
  if (!document.load(path)) return false;
  xml::Node root = document.documentElement();
  xml::Node stored = root ? root.selectSingleNode(L"uid") : xml::Node();
  return stored && stored.text() == uid;
}

}  // namespace

std::wstring MakeSafeFileName(const std::wstring& uid) {
  if (uid.empty()) return {};
  std::wstring name;
  for (wchar_t c : uid)
    if (IsKept(c)) name += c;
  TrimLeft(name);
  TrimRight(name);
  if (name.size() > 256) name.resize(256);
  return name.empty() ? L"no_name" : name;
}

std::wstring BookmarkFileStem(const std::wstring& uid) {
  if (uid.empty()) return {};
  const std::wstring safe = MakeSafeFileName(uid);
  if (safe == uid && safe.size() <= kMaxBookmarkStem) return safe;
  return HashedStem(safe, uid);
}

std::wstring BookmarkFileStemAt(const std::wstring& uid, const std::wstring& bookPath) {
  // The line break keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would
  // hash alike.
  return HashedStem(uid.empty() ? L"no_name" : MakeSafeFileName(uid), uid + L"\n" + bookPath);
}

std::wstring BookmarkFilePathAt(const std::wstring& folder, const std::wstring& uid, const std::wstring& bookPath) {
  return JoinFolder(folder, BookmarkFileStemAt(uid, bookPath) + L".xml");
}

std::wstring BookmarkFilePath(const std::wstring& folder, const std::wstring& uid) {
  if (uid.empty()) return {};
  const std::wstring path = JoinFolder(folder, BookmarkFileStem(uid) + L".xml");
  std::error_code ignored;
  // The new name wins without a look inside the file; a failed lookup counts as absent.
  if (std::filesystem::exists(ToNarrow(path), ignored)) return path;
  // The names files had before: the readable name alone, and the readable name with the
  // hash before names were kept short.
  const std::wstring safe = MakeSafeFileName(uid);
  for (const std::wstring& legacy :
       {JoinFolder(folder, safe + L".xml"), JoinFolder(folder, safe + L"_" + HashText(uid) + L".xml")})
    if (legacy != path && std::filesystem::exists(ToNarrow(legacy), ignored) && FileBelongsTo(legacy, uid))
      return legacy;
  return path;
}

std::wstring AudioNoteFileName(const std::wstring& uid, int number) {
  return BookmarkFileStem(uid) + L"_" + std::to_wstring(number) + L".wav";
}
