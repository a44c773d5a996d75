/*
 * Works out a book's format from its lower-cased name, and opens the file only when the extension
 * is ".opf" or ".xml". DetectBookFormat splits the path first, then asks IsNimasPackage or
 * HasDtbookRoot, which each parse the file anew and keep nothing afterwards. For a NIMAS package
 * the search runs from the manifest's href to a file on disk, matched without regard to case,
 * because the href arrives lower-cased. A file that fails to parse counts as not matching, so no
 * error reaches the caller.
 */
#include "engine/formats/book_finder.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/formats/text/book_text.h"
#include "foundation/file_functions.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"
#include "platform/win/utf8.h"
#include "platform/xml/dom.h"

namespace {

const std::wstring kDtbookNamespace = L"http://www.daisy.org/z3986/2005/dtbook/";

// Names on removable media and in manifests differ in case in any script, not only in
// ASCII (the C locale's towlower knows no other).
std::wstring WideLower(std::wstring text) { return LowerCaseText(std::move(text)); }

bool LoadForTest(xml::DOMDocument& document, const std::wstring& path) {
  // Loading must finish before parseError is read. External DTDs are left alone and validation is
  // off, so a well-formed book that breaks its DTD is still recognised.
  document.setAsync(false);
  document.setResolveExternals(false);
  document.setValidateOnParse(false);
  return document.load(path) && document.parseError().errorCode == 0;
}

bool IsRegularFile(const std::filesystem::path& path) {
  // With an error code a missing or unreadable path gives false; the overload without one would
  // throw.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The entry of the folder whose name equals the name when both are lower-cased. Book
// files come from media whose file systems ignore case, and their manifests do too.
std::wstring FindNameIgnoringCase(const std::filesystem::path& folder, const std::wstring& name) {
  std::error_code error;
  const std::wstring wanted = WideLower(name);
  // A folder that cannot be opened ends the loop at once. Stepping uses increment(error) because
  // ++ throws when reading the folder fails midway.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::wstring entry = win::WideFromPath(it->path().filename());
    if (WideLower(entry) == wanted) return entry;
  }
  return {};
}

// The existing file that a relative href names, matched component by component without
// regard to case; the path relative to the folder as named on disk, or empty.
std::wstring ResolveExistingIgnoringCase(const std::wstring& folder, const std::wstring& href) {
  std::filesystem::path current = folder.empty() ? std::filesystem::path(".") : win::PathFromWide(folder);
  std::wstring relative;
  size_t start = 0;
  // The last component sets start one past the end, which stops the loop. With "Text/Book.XML" on
  // disk, "text/./book.xml" skips the "." and gives "Text/Book.XML".
  while (start <= href.size()) {
    const size_t slash = href.find(L'/', start);
    const std::wstring part = href.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
    start = slash == std::wstring::npos ? href.size() + 1 : slash + 1;
    // Dropping empty parts makes a leading or doubled slash harmless to the joining below.
    if (part.empty() || part == L".") continue;
    std::error_code error;
    // The spelling as given is tried first, so the folder is listed only when that name does not
    // exist.
    const std::wstring found = part == L".." || std::filesystem::exists(current / win::PathFromWide(part), error)
                                   ? part
                                   : FindNameIgnoringCase(current, part);
    if (found.empty()) return {};
    current /= win::PathFromWide(found);
    relative += (relative.empty() ? L"" : L"/") + found;
  }
  // An href that names a folder gets this far too, and gives empty.
  return IsRegularFile(current) ? relative : std::wstring();
}

}  // namespace

void CBookFinder::SplitPath(const std::wstring& path, std::wstring* folder, std::wstring* stem,
                            std::wstring* extension) {
  const size_t separator = path.rfind(kPathSeparator);
  // A path that ends in a separator has no file name: the folder output is then empty and the
  // whole path is treated as the name.
  const bool hasFileName = separator != std::wstring::npos && separator + 1 < path.size();
  if (folder) *folder = hasFileName ? path.substr(0, separator + 1) : std::wstring();
  const std::wstring name = hasFileName ? path.substr(separator + 1) : path;
  if (extension) extension->clear();
  if (!stem && !extension) return;
  std::wstring base = name;
  const size_t dot = name.rfind(L'.');
  // "book." has no extension and keeps its dot in the stem, but "a.b." splits into "a.b" and ".".
  const bool onlyDotIsLast = dot != std::wstring::npos && dot + 1 == name.size() && name.find(L'.') == dot;
  if (extension && dot != std::wstring::npos && !onlyDotIsLast) {
    *extension = WideLower(name.substr(dot));
    base = name.substr(0, dot);
  }
  if (stem) *stem = WideLower(base);
}

std::wstring CBookFinder::ToLowerCopy(const std::wstring& text) {
  std::wstring lower = text;
  for (wchar_t& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return lower;
}

std::wstring CBookFinder::DetectBookFormat(std::wstring path) {
  std::wstring stem;
  std::wstring extension;
  SplitPath(path, nullptr, &stem, &extension);
  const bool isHtml = extension == L".htm" || extension == L".html";
  if (extension == L".epub") return L"epub";
  if (extension == L".chm") return L"chm";
  if (extension == L".txt") return L"text";
  // The whole name has to match here; other ".dinf" files fall through to the empty result.
  if (stem + extension == L"distinfo.dinf") return L"distinfo";
  // The two special page names must be tested before the general HTML case, which would otherwise
  // claim them.
  if (isHtml && stem == L"ncc") return L"daisy202";
  if (isHtml && stem == L"discinfo") return L"discinfo";
  if (isHtml) return L"html";
  if (extension == L".opf") {
    std::wstring content;
    // Any other ".opf" counts as "niso2002", even one that cannot be parsed. The content path is
    // only needed by the call and is dropped.
    return IsNimasPackage(path, content) ? L"nimas" : L"niso2002";
  }
  if (extension == L".xml" && HasDtbookRoot(path)) return L"dtbook";
  return {};
}

bool CBookFinder::HasDtbookRoot(const std::wstring& path) {
  xml::DOMDocument document;
  if (!LoadForTest(document, path)) return false;
  // XPath 1.0 gives unprefixed names no namespace, so a prefix has to be bound here. It need not
  // be the one the book uses; a root without the namespace does not match.
  document.setProperty(L"SelectionNamespaces", L"xmlns:a='" + kDtbookNamespace + L"'");
  return static_cast<bool>(document.selectSingleNode(L"/a:dtbook"));
}

bool CBookFinder::IsNimasPackage(const std::wstring& path, std::wstring& contentPath) {
  contentPath.clear();
  xml::DOMDocument package;
  if (!LoadForTest(package, path)) return false;
  const xml::Node format = package.selectSingleNode(L".//dc-metadata/dc:Format");
  const std::wstring text = format ? format.text() : std::wstring();
  // The trailing space is part of the test and case matters: "NIMAS 1.1" passes, while "NIMAS"
  // alone, with five characters, does not.
  if (text.size() < 6 || text.compare(0, 6, L"NIMAS ") != 0) return false;
  const std::wstring folder = GetFolderPath(path);
  const std::wstring name = FindDtbookContentFile(package, folder);
  if (name.empty()) return false;
  contentPath = AppendBackslash(folder) + name;
  return true;
}

std::wstring CBookFinder::FindDtbookContentFile(const xml::DOMDocument& package, const std::wstring& folder) {
  std::wstring href;
  // Types run from the most specific to the empty one, which accepts any item. The first type that
  // yields an href ends the search, even if its file turns out not to exist.
  for (const wchar_t* mediaType :
       {L"application/x-dtbook+xml", L"text/xml", L"application/dtbook+html", L"text/html", L""}) {
    href = FindManifestHref(package, mediaType);
    if (!href.empty()) break;
  }
  if (!href.empty()) {
    const std::wstring found = ResolveExistingIgnoringCase(folder, href);
    if (!found.empty()) return found;
  }
  // When the manifest gives no usable file, the first ".xml" file listed in the folder stands in
  // for it, without a look at its content.
  std::vector<std::wstring> names;
  ListFilesWithExtension(folder, L"xml", names);
  for (const std::wstring& name : names)
    if (IsRegularFile(win::PathFromWide(AppendBackslash(folder) + name))) return name;
  return {};
}

std::wstring CBookFinder::FindManifestHref(const xml::DOMDocument& package, const std::wstring& mediaType) {
  std::wstring query = L"./package/manifest/item";
  xml::Variables variables;
  if (!mediaType.empty()) {
    // The type is passed as a variable, so quotes in it cannot change the query.
    query += L"[@media-type=$type]";
    variables[L"type"] = mediaType;
  }
  query += L"/@href";
  for (const xml::Node& node : package.selectNodes(query, variables)) {
    const std::wstring href = WideLower(node.text());
    const size_t dot = href.rfind(L'.');
    // Items with another extension are passed over, not treated as failure. An href with a
    // fragment, such as "book.xml#p1", does not match since everything after the last dot is
    // compared.
    if (dot != std::wstring::npos && href.compare(dot + 1, std::wstring::npos, L"xml") == 0) return href;
  }
  return {};
}
