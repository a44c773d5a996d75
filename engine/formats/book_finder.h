#pragma once
// Tells what kind of book a path names, by its name and, for package and XML files, by
// looking into the file. Stateless: callers make one on the stack for each use.

#include <list>
#include <string>
#include <vector>

namespace xml {
class DOMDocument;
}

class CBookFinder {
 public:
  CBookFinder() = default;
  ~CBookFinder() = default;

  // "daisy202", "niso2002", "nimas", "dtbook", "epub", "html", "text", "distinfo",
  // "discinfo", "chm", or empty for anything else. Never fails.
  std::wstring DetectBookFormat(std::wstring path);

  // Folder (up to and including the last separator), stem (lower case) and extension
  // (from the last dot, lower case); null outputs are skipped. Without an extension
  // output the stem keeps the extension.
  static void SplitPath(const std::wstring& path, std::wstring* folder, std::wstring* stem, std::wstring* extension);
  // Only A to Z change.
  static std::wstring ToLowerCopy(const std::wstring& text);

  // Whether the XML file's root is the DTBook element in the DTBook namespace.
  bool HasDtbookRoot(const std::wstring& path);
  // Whether the package declares itself NIMAS and its DTBook content document exists;
  // contentPath then receives that document's full path, else it is emptied.
  bool IsNimasPackage(const std::wstring& path, std::wstring& contentPath);
  // The DTBook content document of a package, relative to the folder, as the file is
  // named on disk; empty when none exists.
  std::wstring FindDtbookContentFile(const xml::DOMDocument& package, const std::wstring& folder);
  // The lower-cased href of the first manifest item of the media type (any item for an
  // empty type) whose extension is "xml"; empty when none.
  std::wstring FindManifestHref(const xml::DOMDocument& package, const std::wstring& mediaType);

  // Discovery: the books a folder holds, as paths relative to it, in the order found.
  std::list<std::wstring> FindBooks(std::wstring folder);
  // The books that the folder's disc-information page or distribution list names; the
  // texts of the index's links are appended to linkTexts.
  std::list<std::wstring> FindBooksInFolder(const std::wstring& folder, std::list<std::wstring>& linkTexts);
  // The books in the device folders of a player's memory card.
  std::list<std::wstring> FindDeviceBooks(const std::wstring& root);
  std::wstring FindNccFile(const std::wstring& folder);
  std::wstring FindPackageFile(const std::wstring& folder);
  std::vector<std::wstring> FindHtmlFiles(const std::wstring& folder);
  std::vector<std::wstring> FindTextFiles(const std::wstring& folder);
  std::vector<std::wstring> FindXmlFiles(const std::wstring& folder);
  std::vector<std::wstring> FindEpubFiles(const std::wstring& folder);
  int CollectLinkTargets(const std::wstring& indexPath, std::list<std::wstring>& paths, std::list<std::wstring>& texts,
                         bool cleanUp, const std::wstring& element, const std::wstring& attribute);
  static void MakePathsRelative(const std::wstring& folder, std::list<std::wstring>& paths);
};
