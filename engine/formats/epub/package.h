#pragma once
// An EPUB publication turned into files on disk and a reading order: the container test,
// the unpacking of the whole archive into a folder, the package document (the first root
// file the container names; the first ".opf" file of the unpacked tree only when the
// container names none that exists) and its spine. The package elements are matched by
// their namespace, whatever prefix the document gives them.

#include <string>
#include <vector>

#include "engine/formats/zip/archive.h"

namespace xml {
class DOMDocument;
class Node;
}  // namespace xml

struct CSpineFile {
  // 1 XHTML content document, 2 DTBook document, 3 SVG page, 4 picture page (a bitmap
  // the manifest gives no content document in place of), 0 any other media type.
  int kind = 0;
  std::wstring path;
  // A picture page's name, spoken where the picture stands: the manifest item's title,
  // else its file name made readable.
  std::wstring title;

  static int KindFromMediaType(const std::wstring& mediaType);
  // The href, its %XX escapes decoded, as a path below the package's folder.
  static std::wstring PathFromHref(const std::wstring& href);
};

inline constexpr const wchar_t* kOpfNamespace = L"http://www.idpf.org/2007/opf";

// Sets a document up for the package queries: XPath, with "opf" bound to the package
// namespace. Queries name both forms ("/opf:package | /package") so that an old
// package without the namespace is still read.
void PreparePackageDocument(xml::DOMDocument& document);

// The full path of the first root file that a container document names; empty when the
// document does not parse or names none.
std::wstring ContainerRootfile(const std::string& containerBytes);

// The entry name a reference inside the archive leads to from the folder of another
// entry ("" for the root): "%XX" escapes decoded, "." and ".." resolved. Empty when the
// reference climbs out of the archive or has a scheme.
std::wstring ResolveArchiveReference(const std::wstring& baseFolder, const std::wstring& reference);

// Reads one entry of an open archive into memory, by name (ignoring case when no entry
// has the exact name); false when it is missing or cannot be read.
bool ReadArchiveEntry(ZipHandle archive, const std::wstring& entryName, std::string* bytes);

// The package document of a publication read straight from the open archive, without
// unpacking anything else: its entry name and bytes. False when the archive holds no
// package document.
bool ReadArchivePackage(ZipHandle archive, std::wstring* entryName, std::string* bytes);

class CEpubPackage {
 public:
  static constexpr const wchar_t* kContainerEntry = L"META-INF/container.xml";
  static constexpr const wchar_t* kTempOpfName = L"brennixFolioforgeTempOpf.opf";

  explicit CEpubPackage(std::wstring publicationPath);

  // 0 for a ZIP archive with a container entry (any case), -1 for a file that is not a
  // ZIP archive, -2 when the container entry is missing.
  int CheckContainer();
  // Unpacks into the folder (which the caller made and removes) and reads the spine;
  // 0 when it holds at least one XHTML or DTBook document.
  int LoadPackage(const std::wstring& folder);
  std::wstring GetOpfPath() const { return m_packagePath; }
  std::vector<CSpineFile> GetSpineFiles() const { return m_spineFiles; }
  // The spine's documents that lie outside the publication, as the package names them.
  const std::vector<std::wstring>& GetRefusedFiles() const { return m_refusedFiles; }
  // Whether the publication was not unpacked because it unpacks to more than is allowed.
  bool IsTooLarge() const { return m_tooLarge; }

  bool HasEntry(const std::wstring& entryName, ZipHandle archive);
  std::vector<std::wstring> Unpack(const std::wstring& archivePath, const std::wstring& folder);
  std::vector<CSpineFile> ReadSpine(const std::wstring& packagePath);
  CSpineFile ReadSpineItem(const xml::DOMDocument& package, const xml::Node& itemref);

 private:
  // The package the container of the unpacked tree names, when it exists there.
  std::wstring PackageFromContainer(const std::wstring& folder, const std::vector<std::wstring>& files) const;

  std::wstring m_publicationPath;
  std::vector<CSpineFile> m_spineFiles;
  std::vector<std::wstring> m_refusedFiles;
  bool m_tooLarge = false;
  std::wstring m_packagePath;
};

// Writes a copy of an XML file without its default-namespace declarations, so that
// queries match the elements by their bare names; prefixed declarations stay. Always 1.
int StripDefaultNamespace(const std::wstring& source, const std::wstring& target);
