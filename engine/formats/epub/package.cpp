/*
 * Finds the package document of an EPUB and turns its spine into an ordered list of files that can
 * be shown. ReadArchivePackage does the first half in memory on an open archive, while LoadPackage
 * unpacks everything, locates the package in the folder, reads the spine and sorts out the paths
 * that leave the folder. Both follow the container through ContainerRootfile and
 * ResolveArchiveReference, and fall back to an ".opf" file when that leads nowhere. The getters
 * report what the last LoadPackage left in the members, so it has to run before them.
 */
#include "engine/formats/epub/package.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "engine/formats/zip/zep_zip_job.h"
#include "foundation/file_functions.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"
#include "platform/html/html_text.h"
#include "platform/win/utf8.h"
#include "platform/xml/dom.h"

namespace {

bool ReadFileBytes(const std::wstring& path, std::string* bytes) {
  std::ifstream in(ToNarrow(path), std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Whether an entry comes before the other in a recursive listing of the unpacked tree,
// which sorts each folder's names ignoring case.
bool ListedBefore(const std::wstring& a, const std::wstring& b) {
  // Paths are compared one folder name at a time, because "/" would otherwise take part in the
  // sorting. As whole strings "a b/x" comes before "a/x", since a space sorts below a slash; by
  // names "a" comes before "a b", so "a/x" is first.
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const size_t ia = std::min(a.find(L'/', i), a.size());
    const size_t jb = std::min(b.find(L'/', j), b.size());
    const std::wstring x = a.substr(i, ia - i);
    const std::wstring y = b.substr(j, jb - j);
    const std::wstring lx = html::AsciiLower(x);
    const std::wstring ly = html::AsciiLower(y);
    if (lx != ly) return lx < ly;
    // Names that differ only in case are ordered by their exact spelling, so the choice does not
    // depend on the order of the entries.
    if (x != y) return x < y;
    i = ia + 1;
    j = jb + 1;
  }
  return i < j;
}

}  // namespace

// The whole string has to match, so a type with parameters after it gives 0. Kind 4 does not come
// from here: ShownSpineFile assigns it to pictures.
int CSpineFile::KindFromMediaType(const std::wstring& mediaType) {
  const std::wstring lower = html::AsciiLower(mediaType);
  if (lower == L"application/xhtml+xml") return 1;
  if (lower == L"application/x-dtbook+xml") return 2;
  if (lower == L"image/svg+xml") return 3;
  return 0;
}

std::wstring CSpineFile::PathFromHref(const std::wstring& href) {
  // Hrefs are URLs: a chapter stored as "chapter one.xhtml" is named "chapter%20one.xhtml".
  const std::wstring unescaped = UnescapeUrl(href);
  return SlashesToBackslashes(unescaped.empty() ? href : unescaped);
}

void PreparePackageDocument(xml::DOMDocument& document) {
  document.setResolveExternals(false);
  document.setAsync(false);
  document.setValidateOnParse(false);
  document.setProperty(L"SelectionLanguage", L"XPath");
  document.setProperty(L"SelectionNamespaces", L"xmlns:opf='" + std::wstring(kOpfNamespace) + L"'");
}

std::wstring ContainerRootfile(const std::string& containerBytes) {
  xml::DOMDocument container;
  container.setProperty(L"SelectionLanguage", L"XPath");
  container.setProperty(L"SelectionNamespaces", L"xmlns:c='urn:oasis:names:tc:opendocument:xmlns:container'");
  if (!container.loadBytes(containerBytes)) return {};
  // The parentheses make [1] pick the first match of the whole union; without them it would apply
  // within each parent. Root files with a missing or empty path are passed over.
  const xml::Node rootfile = container.selectSingleNode(
      L"(/c:container/c:rootfiles/c:rootfile[@full-path!=''] | /container/rootfiles/rootfile[@full-path!=''])[1]");
  return rootfile ? rootfile.getAttribute(L"full-path") : std::wstring();
}

// From the folder "OEBPS/text", "../toc.ncx#part2" leads to "OEBPS/toc.ncx": the parts are OEBPS
// and text, ".." removes text, and toc.ncx is added.
std::wstring ResolveArchiveReference(const std::wstring& baseFolder, const std::wstring& reference) {
  if (reference.empty() || !GetUrlScheme(reference).empty()) return {};
  // The query and fragment are cut off before unescaping, so that an escaped "%23" in a file name
  // becomes a "#" of the name and does not end it.
  const std::wstring unescaped = UnescapeUrl(reference.substr(0, reference.find_first_of(L"?#")));
  std::vector<std::wstring> parts;
  auto add = [&parts](const std::wstring& text) {
    size_t start = 0;
    while (start <= text.size()) {
      const size_t slash = std::min(text.find(L'/', start), text.size());
      const std::wstring part = text.substr(start, slash - start);
      if (part == L"..") {
        // There is nothing left to climb out of, so the whole reference is refused instead of
        // being clamped to the root.
        if (parts.empty()) return false;
        parts.pop_back();
      } else if (!part.empty() && part != L".")
        parts.push_back(part);
      start = slash + 1;
    }
    return true;
  };
  // A leading slash means the archive's root, so the base folder is left out. A reference that
  // resolves to no name at all, such as "." at the root, also gives an empty result.
  if (unescaped.empty() || (unescaped[0] != L'/' && !add(baseFolder)) || !add(unescaped) || parts.empty()) return {};
  std::wstring name;
  for (const std::wstring& part : parts) name += (name.empty() ? L"" : L"/") + part;
  return name;
}

bool ReadArchiveEntry(ZipHandle archive, const std::wstring& entryName, std::string* bytes) {
  // More than a package or navigation document ever holds; a larger claim is refused.
  constexpr std::uint64_t kLimit = 64u << 20;
  int index = -1;
  ZipEntry entry;
  // The exact name is tried first, so that where two entries differ only in case the one asked for
  // wins. The index stays -1 when neither search finds anything.
  if (FindZipEntry(archive, entryName.c_str(), false, &index, &entry) != kZipOk || index == -1)
    FindZipEntry(archive, entryName.c_str(), true, &index, &entry);
  bool read = false;
  // The entry is unpacked into an anonymous file in memory, which gives the unzipper a descriptor
  // without leaving anything on disk. The limit is 64 << 20, or 67,108,864 bytes.
  const int fd = index == -1 || entry.uncompressedSize > kLimit ? -1 : ::memfd_create("tg_epub_entry", MFD_CLOEXEC);
  if (fd >= 0 && UnzipItem(archive, index, ZipFd(fd), 0, kZipFromDescriptor) == kZipOk) {
    // The size is measured again after unpacking, since the one tested above is only what the
    // archive declares. Reading at offset 0 is needed because the seek leaves the file position at
    // the end, and a short read counts as failure.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size >= 0 && static_cast<std::uint64_t>(size) <= kLimit) {
      bytes->assign(static_cast<size_t>(size), '\0');
      read = ::pread(fd, bytes->data(), bytes->size(), 0) == size;
    }
  }
  if (fd >= 0) ::close(fd);
  return read;
}

// The entry name is set only on success, and the bytes are meaningful only then: a failed read may
// already have changed them.
bool ReadArchivePackage(ZipHandle archive, std::wstring* entryName, std::string* bytes) {
  std::string container;
  if (ReadArchiveEntry(archive, CEpubPackage::kContainerEntry, &container)) {
    const std::wstring name = ResolveArchiveReference(L"", ContainerRootfile(container));
    if (!name.empty() && ReadArchiveEntry(archive, name, bytes)) {
      *entryName = name;
      return true;
    }
  }
  // A container that is missing, broken or names nothing readable: the package
  // document that the search of an unpacked tree would find first.
  ZipEntry summary;
  std::wstring found;
  // Asking for item -1 fills in a summary whose index is the number of entries. One pass keeps the
  // earliest ".opf" by ListedBefore, so nothing needs sorting.
  if (GetZipItem(archive, -1, &summary) == kZipOk)
    for (int i = 0; i < summary.index; ++i) {
      ZipEntry entry;
      if (GetZipItem(archive, i, &entry) == kZipOk && !(entry.attributes & kZipAttrDirectory) &&
          html::AsciiLower(GetFileExtension(entry.name)) == L"opf" &&
          (found.empty() || ListedBefore(entry.name, found)))
        found = entry.name;
    }
  if (found.empty() || !ReadArchiveEntry(archive, found, bytes)) return false;
  *entryName = found;
  return true;
}

CEpubPackage::CEpubPackage(std::wstring publicationPath) : m_publicationPath(std::move(publicationPath)) {}

// A handle passed in stays open and remains the caller's; only one opened here, when none was
// given, is closed again. The name is matched ignoring case.
bool CEpubPackage::HasEntry(const std::wstring& entryName, ZipHandle archive) {
  ZipHandle own = nullptr;
  if (!archive) {
    own = OpenZipHandle(m_publicationPath.c_str(), 0, kZipFromFileName);
    if (!own) return false;
    archive = own;
  }
  int index = -1;
  ZipEntry entry;
  const int result = FindZipEntry(archive, entryName.c_str(), true, &index, &entry);
  if (own) CloseZipHandle(own);
  return result == kZipOk && index != -1;
}

int CEpubPackage::CheckContainer() {
  ZipHandle archive = OpenZipHandle(m_publicationPath.c_str(), 0, kZipFromFileName);
  if (!archive) return -1;
  const int result = HasEntry(kContainerEntry, archive) ? 0 : -2;
  CloseZipHandle(archive);
  return result;
}

std::vector<std::wstring> CEpubPackage::Unpack(const std::wstring& archivePath, const std::wstring& folder) {
  std::vector<std::wstring> files;
  CZEPZIPJob job;
  if (job.Run(archivePath, folder, true) == 0) ListFilesRecursive(folder, files, false);
  // Recorded after each run, successful or not, so that a caller holding an empty list can tell a
  // refusal for size from another failure.
  m_tooLarge = job.RefusedForSize();
  return files;
}

std::wstring CEpubPackage::PackageFromContainer(const std::wstring& folder,
                                                const std::vector<std::wstring>& files) const {
  const std::wstring root = AppendBackslash(folder);
  const std::wstring containerName = html::AsciiLower(kContainerEntry);
  for (const std::wstring& file : files) {
    // The length test comes first because substr throws when the start lies past the end. The
    // first file that matches the container's name settles the matter, even if it turns out
    // unreadable.
    if (file.size() <= root.size() || html::AsciiLower(file.substr(root.size())) != containerName) continue;
    std::string bytes;
    if (!ReadFileBytes(file, &bytes)) return {};
    const std::wstring entry = ResolveArchiveReference(L"", ContainerRootfile(bytes));
    if (entry.empty()) return {};
    const std::wstring path = root + SlashesToBackslashes(entry);
    // The named path must be among the unpacked files, in exactly that spelling. If it is not, the
    // empty result sends LoadPackage to its search for an ".opf" file.
    return std::find(files.begin(), files.end(), path) != files.end() ? path : std::wstring();
  }
  return {};
}

int CEpubPackage::LoadPackage(const std::wstring& folder) {
  m_spineFiles.clear();
  m_refusedFiles.clear();
  // A failed unpacking needs no test of its own: the list is empty, no package is found, and the
  // result is 1.
  const std::vector<std::wstring> files = Unpack(m_publicationPath, folder);
  m_packagePath = PackageFromContainer(folder, files);
  for (const std::wstring& file : files) {
    if (!m_packagePath.empty()) break;
    if (html::AsciiLower(GetFileExtension(file)) == L"opf") m_packagePath = file;
  }
  if (m_packagePath.empty()) return 1;
  const std::wstring packageFolder = AppendBackslash(GetFolderPath(m_packagePath));
  for (CSpineFile& spineFile : ReadSpine(m_packagePath)) {
    // An href may climb out of the publication with ".." or name a place of its own;
    // such a document is not part of the book and is never read.
    if (PathInsideFolder(spineFile.path, folder)) {
      m_spineFiles.push_back(std::move(spineFile));
    } else {
      // The package's folder is taken off again, so "../../x.xhtml" is reported as the package
      // wrote it. A path that does not start with that folder is reported whole.
      std::wstring named = spineFile.path.substr(
          spineFile.path.compare(0, packageFolder.size(), packageFolder) == 0 ? packageFolder.size() : 0);
      if (std::find(m_refusedFiles.begin(), m_refusedFiles.end(), named) == m_refusedFiles.end())
        m_refusedFiles.push_back(std::move(named));
    }
  }
  // The refused names are kept even when no document is left, so the caller can still report them
  // after a failure.
  return m_spineFiles.empty() ? 1 : 0;
}

namespace {

const wchar_t kManifestItems[] = L"/opf:package/opf:manifest/opf:item | /package/manifest/item";

CSpineFile SpineFileFromItem(const xml::Node& item) {
  CSpineFile file;
  file.path = CSpineFile::PathFromHref(item.getAttribute(L"href"));
  file.kind = CSpineFile::KindFromMediaType(item.getAttribute(L"media-type"));
  return file;
}

// SVG is not in this list because it has a kind of its own and is shown directly, without becoming
// a picture page.
bool IsPicture(const xml::Node& item) {
  const std::wstring type = html::AsciiLower(item.getAttribute(L"media-type"));
  return type == L"image/jpeg" || type == L"image/png" || type == L"image/gif" || type == L"image/bmp" ||
         type == L"image/webp";
}

// What a picture page is called: its manifest title, else its file name without the
// extension, the underscores and escaped spaces that stand in for spaces read as spaces.
std::wstring PictureTitle(const xml::Node& item, const std::wstring& path) {
  if (std::wstring title = std::wstring(html::Trim(item.getAttribute(L"title"))); !title.empty()) return title;
  std::wstring name = path.substr(path.find_last_of(L"/\\") + 1);
  // Only the last extension goes, and a dot at the very start is kept so that the name does not
  // become empty: "images/front_cover.v2.jpg" becomes "front cover.v2".
  if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos && dot > 0) name.erase(dot);
  for (size_t at = 0; (at = name.find(L"%20", at)) != std::wstring::npos;) name.replace(at, 3, L" ");
  std::replace(name.begin(), name.end(), L'_', L' ');
  return std::wstring(html::Trim(name));
}

// The spine item as it can be shown: itself, else the first item of its manifest fallback
// chain that can be, else a picture page of the first picture met on the way.
CSpineFile ShownSpineFile(const xml::Node& item, const std::unordered_map<std::wstring, xml::Node>& manifest) {
  // A document further down the chain beats a picture nearer the start: for a PDF that falls back
  // to a PNG that falls back to XHTML, the XHTML is returned. Without the last step the PNG is
  // returned as kind 4, and with neither the result keeps kind 0, which ReadSpine drops.
  CSpineFile picture;
  std::vector<std::wstring> seen;
  xml::Node at = item;
  // A chain is outside input: it may loop or run on past any real book's.
  while (at && seen.size() < 16) {
    CSpineFile file = SpineFileFromItem(at);
    if (file.kind != 0 && !file.path.empty()) return file;
    if (picture.path.empty() && IsPicture(at) && !file.path.empty())
      picture = {4, file.path, PictureTitle(at, file.path)};
    seen.push_back(at.getAttribute(L"id"));
    const std::wstring next = at.getAttribute(L"fallback");
    const auto found = manifest.find(next);
    // The chain ends at an item without a fallback, at an id the manifest lacks, or at one already
    // visited.
    if (next.empty() || found == manifest.end() || std::find(seen.begin(), seen.end(), next) != seen.end()) break;
    at = found->second;
  }
  return picture;
}

}  // namespace

std::vector<CSpineFile> CEpubPackage::ReadSpine(const std::wstring& packagePath) {
  std::vector<CSpineFile> files;
  xml::DOMDocument package;
  PreparePackageDocument(package);
  if (!package.load(packagePath)) return files;
  // One look-up table instead of a query per item: spines run to thousands of items.
  std::unordered_map<std::wstring, xml::Node> manifest;
  // When two items share an id, emplace keeps the first and ignores the later one.
  for (const xml::Node& item : package.selectNodes(kManifestItems)) manifest.emplace(item.getAttribute(L"id"), item);
  const std::wstring folder = AppendBackslash(GetFolderPath(packagePath));
  std::unordered_set<std::wstring> listed;
  for (const xml::Node& itemref : package.selectNodes(L"/opf:package/opf:spine/opf:itemref | /package/spine/itemref")) {
    const auto item = manifest.find(itemref.getAttribute(L"idref"));
    if (item == manifest.end()) continue;
    CSpineFile file = ShownSpineFile(item->second, manifest);
    if (file.path.empty() || file.kind == 0) continue;
    // An address that names no file is kept as written, to be refused as outside.
    if (file.path[0] != L'/' && GetUrlScheme(file.path).empty())
      file.path = folder + file.path;
    else if (std::wstring path = ReferencePath(folder, file.path); !path.empty())
      file.path = std::move(path);
    // A document listed again is read once: its second place would repeat its text.
    if (!listed.insert(file.path).second) continue;
    files.push_back(std::move(file));
  }
  return files;
}

// Unlike ReadSpine, this follows no fallback and leaves the path relative to the package's folder.
// The document must have been set up with PreparePackageDocument, as the query uses the "opf"
// prefix. The parentheses make the id test apply to both halves of the union.
CSpineFile CEpubPackage::ReadSpineItem(const xml::DOMDocument& package, const xml::Node& itemref) {
  const std::wstring query = L"(" + std::wstring(kManifestItems) + L")[@id=$idref]";
  const xml::Node item = package.selectSingleNode(query, {{L"idref", itemref.getAttribute(L"idref")}});
  return item ? SpineFileFromItem(item) : CSpineFile();
}

int StripDefaultNamespace(const std::wstring& source, const std::wstring& target) {
  std::ifstream in(ToNarrow(source), std::ios::binary);
  if (!in) return 1;
  // O_EXCL makes the call fail when the target exists, so an existing file is never overwritten.
  // The result is 1 then too, and tells the caller nothing about success.
  const int fd = ::open(ToNarrow(target).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out;
  out.reserve(data.size());
  size_t i = 0;
  while (i < data.size()) {
    if (data.compare(i, 5, "xmlns") != 0) {
      out.push_back(data[i++]);
      continue;
    }
    size_t equals = std::string::npos;
    size_t colon = std::string::npos;
    size_t quotes = 0;
    size_t close = std::string::npos;
    for (size_t j = i + 5; j < data.size(); ++j) {
      const char c = data[j];
      if (c == '=' && equals == std::string::npos)
        equals = j;
      else if (c == ':' && colon == std::string::npos)
        colon = j;
      else if (c == '"' || c == '\'') {
        if (++quotes == 2) {
          close = j;
          break;
        }
      }
    }
    // The first "=" and ":" decide. In xmlns="urn:a" the "=" is at offset 5 and the ":" at 10,
    // inside the value, so it is a default declaration; in xmlns:x="urn:a" the ":" comes first and
    // the declaration stays.
    const bool defaultDeclaration = equals != std::string::npos && (colon == std::string::npos || equals < colon);
    if (!defaultDeclaration) {
      // Copying the five letters and moving past them lets the main loop go on with the prefix as
      // ordinary text.
      out.append(data, i, 5);
      i += 5;
      continue;
    }
    if (close == std::string::npos) break;
    // Copying resumes after the closing quote. The spaces on both sides stay, which XML permits
    // inside a tag.
    i = close + 1;
  }
  size_t written = 0;
  while (written < out.size()) {
    // A write may take fewer bytes than offered, so the loop continues from where it stopped.
    const ssize_t n = ::write(fd, out.data() + written, out.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::close(fd);
  return 1;
}
