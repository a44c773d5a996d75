// Which books a folder, a disc or a player's memory card holds.

#include <algorithm>

#include "engine/formats/book_finder.h"
#include "engine/formats/daisy/text.h"
#include "engine/synch/xml_reader_base.h"
#include "foundation/file_functions.h"
#include "foundation/path_functions.h"
#include "platform/html/document.h"
#include "platform/html/node.h"
#include "platform/xml/dom.h"

namespace {

std::vector<std::wstring> Listed(const std::wstring& folder, const wchar_t* extension) {
  std::vector<std::wstring> names;
  ListFilesWithExtension(folder, extension, names);
  return names;
}

std::wstring FirstNamed(const std::wstring& folder, const wchar_t* extension, const wchar_t* lowerName) {
  // Only the listed name is lower-cased, so lowerName must already be lower case. The result keeps
  // the spelling on disk, ready for joining to the folder.
  for (const auto& name : Listed(folder, extension))
    if (CBookFinder::ToLowerCopy(name) == lowerName) return name;
  return {};
}

void Append(std::vector<std::wstring>& to, const std::vector<std::wstring>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Declared ahead because this function and FindBooksAt call each other.
std::list<std::wstring> DeviceBooksAt(CBookFinder& finder, const std::wstring& root, int depth);

// A card's titles may hold device folders of their own; a medium is outside input, so
// the walk stops at a depth no real card reaches.
constexpr int kMaxDeviceDepth = 4;

// The sources are tried in order of authority and the first that yields a book ends the search. A
// folder with "ncc.html" thus gives one book, and its content pages are not listed as books of
// their own.
std::list<std::wstring> FindBooksAt(CBookFinder& finder, const std::wstring& folder, int depth) {
  if (std::wstring ncc = finder.FindNccFile(folder); !ncc.empty()) return {ncc};
  if (std::wstring package = finder.FindPackageFile(folder); !package.empty()) return {package};
  std::list<std::wstring> texts;
  if (auto named = finder.FindBooksInFolder(folder, texts); !named.empty()) return named;
  // The depth grows by one for each device folder entered. From FindBooks, title folders are
  // visited at depths 1 to 4, and one at depth 4 is not searched for further device folders.
  if (depth < kMaxDeviceDepth)
    if (auto device = DeviceBooksAt(finder, folder, depth + 1); !device.empty()) return device;
  std::vector<std::wstring> loose = finder.FindHtmlFiles(folder);
  Append(loose, finder.FindTextFiles(folder));
  Append(loose, finder.FindXmlFiles(folder));
  Append(loose, finder.FindEpubFiles(folder));
  return {loose.begin(), loose.end()};
}

// Each result is built from the root down with "/", so nested finds stay relative to the caller's
// root: "$VRDTB/B/ncc.html" found inside title A becomes "$VRDTB/A/$VRDTB/B/ncc.html".
std::list<std::wstring> DeviceBooksAt(CBookFinder& finder, const std::wstring& root, int depth) {
  std::list<std::wstring> found;
  std::vector<std::wstring> folders;
  ListSubfolders(root, folders);
  for (const auto& name : folders) {
    // These names are compared exactly, case included.
    if (name != L"$VRDTB" && name != L"$VROtherBooks") continue;
    const std::wstring device = AppendBackslash(AppendBackslash(root) + name);
    std::vector<std::wstring> titles;
    ListSubfolders(device, titles);
    for (const auto& title : titles)
      for (const auto& book : FindBooksAt(finder, device + title, depth))
        found.push_back(name + L"/" + title + L"/" + book);
  }
  return found;
}

}  // namespace

std::wstring CBookFinder::FindNccFile(const std::wstring& folder) {
  // When both spellings exist, "ncc.html" wins over "ncc.htm".
  const std::wstring html = FirstNamed(folder, L"html", L"ncc.html");
  return html.empty() ? FirstNamed(folder, L"htm", L"ncc.htm") : html;
}

std::wstring CBookFinder::FindPackageFile(const std::wstring& folder) {
  const auto names = Listed(folder, L"opf");
  // With several packages in one folder, the first listed is taken and the others are ignored.
  return names.empty() ? std::wstring() : names.front();
}

std::vector<std::wstring> CBookFinder::FindHtmlFiles(const std::wstring& folder) {
  std::vector<std::wstring> names = Listed(folder, L"html");
  Append(names, Listed(folder, L"htm"));
  return names;
}

std::vector<std::wstring> CBookFinder::FindTextFiles(const std::wstring& folder) { return Listed(folder, L"txt"); }
std::vector<std::wstring> CBookFinder::FindXmlFiles(const std::wstring& folder) { return Listed(folder, L"xml"); }
std::vector<std::wstring> CBookFinder::FindEpubFiles(const std::wstring& folder) { return Listed(folder, L"epub"); }

std::list<std::wstring> CBookFinder::FindBooks(std::wstring folder) { return FindBooksAt(*this, folder, 0); }

std::list<std::wstring> CBookFinder::FindBooksInFolder(const std::wstring& folder, std::list<std::wstring>& linkTexts) {
  static const struct {
    const wchar_t* extension;
    const wchar_t* name;
    bool cleanUp;
    const wchar_t* element;
    // The cleanUp rows match element and attribute names in either case and may fall back to the
    // HTML parser; the distribution list has to be well-formed XML with the exact names.
    const wchar_t* attribute;
  } kIndexes[] = {
      {L"html", L"discinfo.html", true, L"a", L"href"},
      {L"htm", L"discinfo.htm", true, L"a", L"href"},
      {L"xml", L"distinfo.xml", false, L"book", L"pkgRef"},
  };
  for (const auto& index : kIndexes) {
    const std::wstring name = FirstNamed(folder, index.extension, index.name);
    if (name.empty()) continue;
    std::list<std::wstring> paths;
    CollectLinkTargets(AppendBackslash(folder) + name, paths, linkTexts, index.cleanUp, index.element, index.attribute);
    MakePathsRelative(folder, paths);
    // The first index present settles the result even if it names no usable book. FindBooksAt then
    // sees an empty list and goes on to device folders and loose files.
    return paths;
  }
  return {};
}

// Gives 0 once the index has been read, even with no links in it, and 1 for an empty path or an
// unreadable index. The paths start afresh, while the texts add to what the caller already has.
int CBookFinder::CollectLinkTargets(const std::wstring& indexPath, std::list<std::wstring>& paths,
                                    std::list<std::wstring>& texts, bool cleanUp, const std::wstring& element,
                                    const std::wstring& attribute) {
  paths.clear();
  if (indexPath.empty()) return 1;
  const std::wstring folder = GetFolderPath(indexPath);
  auto take = [&](const std::wstring& text, const std::wstring& value) {
    // The text is kept even when its target is dropped below, so the two lists can differ in
    // length and must not be paired by position.
    if (!text.empty()) texts.push_back(text);
    if (value.empty()) return;
    const std::wstring unescaped = UnescapeUrl(value);
    // Falling back to the raw value keeps target non-empty, which the look at its first character
    // relies on.
    const std::wstring target = unescaped.empty() ? value : unescaped;
    // A medium names only its own books: a link leading off it (a scheme, an absolute
    // path, ".." above its folder) would list the computer's files as the medium's.
    const size_t colon = target.find(L':');
    if (target[0] == L'/' || (colon != std::wstring::npos && target.find(L'/') > colon)) return;
    const std::wstring resolved = ResolveRelativePath(folder, target);
    // The check needs the resolved path, where ".." steps have taken effect.
    if (PathInsideFolder(resolved, folder)) paths.push_back(resolved);
  };
  xml::DOMDocument document;
  document.setResolveExternals(false);
  document.setAsync(false);
  document.setValidateOnParse(false);
  CXMLReaderBase reader;
  if (document.load(indexPath) && document.parseError().errorCode == 0) {
    // HTML pages name their anchors and attributes in either case.
    auto named = [&](const std::wstring& written, const std::wstring& wanted) {
      return written == wanted || (cleanUp && ToLowerCopy(written) == wanted);
    };
    // Visits the tree in document order without recursion, so a deeply nested page cannot exhaust
    // the stack.
    for (xml::Node node = document.documentElement(); node;) {
      if (node.nodeType() == xml::NODE_ELEMENT && named(node.nodeName(), element)) {
        const xml::NamedNodeMap attributes = node.attributes();
        for (long i = 0; i < attributes.length(); ++i)
          if (named(attributes.item(i).nodeName(), attribute)) {
            take(node.text(), attributes.item(i).nodeValue());
            // One link per element, even if an HTML page writes both "HREF" and "href".
            break;
          }
      }
      xml::Node next = node.firstChild();
      // From a leaf, climbs until some ancestor has a next sibling. Reaching the document node
      // clears node, which ends both loops.
      while (!next && node) {
        next = node.nextSibling();
        if (!next) node = node.parentNode();
        if (node && node.nodeType() == xml::NODE_DOCUMENT) node = {};
      }
      node = next;
    }
    return 0;
  }
  // Disc pages are often HTML that is not well-formed XML: read as HTML instead.
  std::shared_ptr<html::Document> page;
  if (!cleanUp || reader.LoadHtmlIntoDocument(indexPath, &page) != 0 || !page) return 1;
  for (html::Element* anchor : page->getElementsByTagName(element))
    if (const auto value = anchor->getAttribute(attribute)) take(anchor->innerText(), *value);
  return 0;
}

void CBookFinder::MakePathsRelative(const std::wstring& folder, std::list<std::wstring>& paths) {
  // Only a path inside the folder becomes relative: one whose text merely contains the
  // folder's somewhere else is another place. No result starts with a separator, so
  // that joining it to the folder stays inside the folder.
  const std::wstring prefix = AppendBackslash(folder);
  // The size test is strict, so a path equal to the folder stays whole instead of becoming empty.
  // The comparison respects case, and a path that does not match is left as it was.
  for (auto& path : paths)
    if (!prefix.empty() && path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
      path.erase(0, prefix.size());
}

// Looks only inside the device folders, so books lying directly in the root are not reported,
// unlike with FindBooks.
std::list<std::wstring> CBookFinder::FindDeviceBooks(const std::wstring& root) { return DeviceBooksAt(*this, root, 0); }
