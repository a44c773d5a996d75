/*
 * Gathers an EPUB's title, author, date and key, and keeps reading positions tied to the
 * publication file instead of the temporary page. ReadBookInfo reads the unpacked package when a
 * package path is set, and the archive otherwise; both ways end in ReadPackageInfo, which gets a
 * loader that resolves an href on disk or inside the archive. Prepare supplies the two paths that
 * the later choices depend on. GetPosition and GoToPosition are a pair: one swaps the page's path
 * for the publication's, the other swaps it back.
 */
#include "engine/formats/epub/format_epub.h"

#include <exception>
#include <optional>

#include "engine/formats/epub/package.h"
#include "engine/synch/xml_reader_base.h"
#include "engine/view/html_viewer.h"
#include "foundation/path_functions.h"
#include "platform/html/html_text.h"
#include "platform/xml/dom.h"

namespace {

// The text of the first node that one of the queries finds, tried in order.
std::wstring FirstText(const xml::DOMDocument& document, std::initializer_list<const wchar_t*> queries,
                       const xml::Variables& variables = {}) {
  // A query that finds a node ends the search even when the node's text is empty, so the order of
  // the queries decides which spelling wins.
  for (const wchar_t* query : queries)
    if (const xml::Node node = document.selectSingleNode(query, variables)) return node.text();
  return {};
}

// Metadata queries match names as written ("dc:Title" of any binding, "package" in the
// default namespace); the prefixes bound here also find a package whose elements carry
// a prefix of their own ("opf:package") or whose metadata use another one.
void PrepareMetadataDocument(xml::DOMDocument& document) {
  document.setResolveExternals(false);
  document.setAsync(false);
  document.setValidateOnParse(false);
  document.setProperty(L"SelectionNamespaces", L"xmlns:tgopf='" + std::wstring(kOpfNamespace) +
                                                   L"' xmlns:tgdc='http://purl.org/dc/elements/1.1/'");
}

}  // namespace

CFormatEpub::CFormatEpub() = default;
CFormatEpub::~CFormatEpub() = default;

void CFormatEpub::GetNodeText(const xml::Node& node, std::wstring& text) const {
  const xml::Node child = node.selectSingleNode(L"./text");
  if (child) text = child.text();
}

// A deep search takes the first such attribute in document order on the node itself or anything
// below it. The name is pasted into the query, so it must be a plain attribute name. A missing
// attribute and an empty one both give an empty string.
std::wstring CFormatEpub::GetAttribute(const xml::Node& node, const std::wstring& name, bool deep, bool lower) const {
  const xml::Node attribute = node.selectSingleNode((deep ? L".//@" : L"@") + name);
  if (!attribute) return {};
  const std::wstring value = attribute.nodeTypedValue();
  return lower ? html::AsciiLower(value) : value;
}

void CFormatEpub::ReadPackageInfo(xml::DOMDocument& document, const HrefLoader& load, CBookInfo& info) {
  if (const xml::Node package = document.selectSingleNode(L"(.//package | .//tgopf:package)[1]")) {
    // The id goes in as a query variable, so quotes inside it cannot break the expression. When no
    // identifier matches, the key stays empty and ReadBookInfo makes one.
    const xml::Variables uid{{L"uid", GetAttribute(package, L"unique-identifier", false, false)}};
    info.key = FirstText(
        document, {L".//dc:identifier[@id=$uid]", L".//dc:Identifier[@id=$uid]", L".//tgdc:identifier[@id=$uid]"}, uid);
  }
  info.date = FirstText(document, {L"//dc:date", L"//dc:Date", L"//tgdc:date"});
  info.title.text = FirstText(document, {L"//dc:title", L"//dc:Title", L"//tgdc:title"});
  info.author.text = FirstText(document, {L"//dc:creator", L"//dc:Creator", L"//tgdc:creator"});
  std::wstring ncxHref;
  if (const xml::Node ncx =
          document.selectSingleNode(L"(//manifest/item[@id='ncx'] | //tgopf:manifest/tgopf:item[@id='ncx'])[1]"))
    ncxHref = GetAttribute(ncx, L"href", false, false);

  // The navigation file is loaded into the same document object and takes the package's place
  // there. Everything wanted from the package, the href included, must therefore be read before
  // this call. Values already found are kept.
  if ((info.title.text.empty() || info.author.text.empty()) && !ncxHref.empty() && load(ncxHref, document)) {
    if (info.title.text.empty())
      if (const xml::Node title = document.selectSingleNode(L"//docTitle")) GetNodeText(title, info.title.text);
    if (info.author.text.empty())
      if (const xml::Node author = document.selectSingleNode(L"//docAuthor")) GetNodeText(author, info.author.text);
  }
}

void CFormatEpub::ReadOpenPackageInfo(CBookInfo& info) {
  CXMLReaderBase* reader = GetReader();
  if (!reader) return;
  xml::DOMDocument document;
  PrepareMetadataDocument(document);
  if (reader->LoadDocument(document, m_opfPath) != 0) return;
  const std::wstring folder = GetFolderPath(m_opfPath);
  ReadPackageInfo(
      document,
      [&](const std::wstring& href, xml::DOMDocument& target) {
        // Should unescaping give nothing, the href is used as written. LoadDocument reports
        // success as 0, which is turned into the true that the loader promises.
        const std::wstring unescaped = UnescapeUrl(href);
        return reader->LoadDocument(target, ResolveRelativePath(folder, unescaped.empty() ? href : unescaped)) == 0;
      },
      info);
}

void CFormatEpub::ReadArchiveInfo(const std::wstring& archivePath, CBookInfo& info) {
  CEpubPackage publication(archivePath);
  ZipHandle archive = OpenZipHandle(archivePath.c_str(), 0, kZipFromFileName);
  if (!archive) return;
  std::wstring packageEntry;
  std::string bytes;
  xml::DOMDocument document;
  PrepareMetadataDocument(document);
  // ReadArchivePackage can manage without a container by searching for an ".opf" entry, but this
  // check comes first: an archive with no container entry adds no information here and is listed
  // by its file name.
  if (publication.HasEntry(CEpubPackage::kContainerEntry, archive) &&
      ReadArchivePackage(archive, &packageEntry, &bytes) && document.loadBytes(bytes)) {
    // For "OEBPS/content.opf" the folder is "OEBPS", so the href "toc.ncx" leads to
    // "OEBPS/toc.ncx". A package at the root has no slash and gives an empty folder.
    const size_t slash = packageEntry.rfind(L'/');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : packageEntry.substr(0, slash);
    ReadPackageInfo(
        document,
        [&](const std::wstring& href, xml::DOMDocument& target) {
          const std::wstring entry = ResolveArchiveReference(folder, href);
          std::string ncx;
          return !entry.empty() && ReadArchiveEntry(archive, entry, &ncx) && target.loadBytes(ncx);
        },
        info);
  }
  CloseZipHandle(archive);
}

// The result points to this object's own list, which the next call clears and refills; a caller
// that needs it longer must copy it.
CFormatBase::BookInfoList* CFormatEpub::ReadBookInfo(std::wstring path) {
  CBookInfo info;
  info.path = path;
  // Whatever goes wrong reading it, the book is still listed by its file name.
  try {
    if (!m_opfPath.empty())
      ReadOpenPackageInfo(info);
    else
      ReadArchiveInfo(path, info);
  } catch (const std::exception&) {
  }

  info.formatName = L"epub";
  if (info.key.empty()) {
    info.key = info.title.text;
    // An open book is named after its publication, since the path passed in may be that of the
    // joined page. An untitled "My Book.epub" gets the key "my book". Only such substitute keys
    // are lowered; an identifier from the package keeps its case.
    if (info.key.empty())
      info.key = GetFileNameWithoutExtension(m_opfPath.empty() || m_publicationPath.empty() ? path : m_publicationPath);
    info.key = html::AsciiLower(info.key);
  }
  info.identifier = info.key;
  m_bookInfo.clear();
  m_bookInfo.push_back(std::move(info));
  return &m_bookInfo;
}

CFormatBase::BookInfoList* CFormatEpub::GetBookInfo() {
  // Cleared first, so that without a document the caller gets an empty list and not the previous
  // book's entry.
  m_bookInfo.clear();
  if (GetDocumentPath().empty()) return &m_bookInfo;
  return ReadBookInfo(GetDocumentPath());
}

std::wstring CFormatEpub::GetSearchDocumentPath() const {
  CHtmlViewer* viewer = GetViewer();
  return viewer ? viewer->GetUrl() : std::wstring();
}

std::wstring CFormatEpub::GetPosition() {
  std::wstring position = CFormatHTML::GetPosition();
  // The last "#" is the divider, so one inside a folder name stays part of the path. With the
  // publication "/books/a.epub", "/tmp/x/tg_epub_book.html#120" becomes "/books/a.epub#120".
  const size_t hash = position.rfind(L'#');
  if (m_publicationPath.empty() || hash == std::wstring::npos) return position;
  return m_publicationPath + position.substr(hash);
}

int CFormatEpub::GoToPosition(std::wstring position) {
  const size_t hash = position.rfind(L'#');
  // Only a position naming this publication, ASCII case ignored, is turned back to the page's
  // path. Any other goes to the HTML book unchanged.
  if (!m_publicationPath.empty() && hash != std::wstring::npos &&
      html::AsciiLower(position.substr(0, hash)) == html::AsciiLower(m_publicationPath))
    position = GetDocumentPath() + position.substr(hash);
  return CFormatHTML::GoToPosition(std::move(position));
}

void CFormatEpub::Prepare(const CFormatSurroundings& surroundings) {
  // Both paths are set before the base class prepares, so an override of this class that runs
  // meanwhile already sees the new publication.
  SetOpfPath(surroundings.packagePath);
  SetPublicationPath(surroundings.bookPath);
  CFormatHTML::Prepare(surroundings);
}
