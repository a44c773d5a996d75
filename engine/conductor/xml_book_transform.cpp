/*
 * Turns an XML book into an HTML page by XSLT, choosing between the stylesheet the book names and
 * the program's own, and finds the book file of a package. FindStylesheetPIs lists what the
 * document asks for, the instructions are taken out of the working document, TransformWithBookXsl
 * is tried where a text/xsl sheet is named, and TransformWithBuiltIn steps in when that answers 1.
 * The page then gets its base address, links and styles in its head and is written to a memory
 * stream, or also to a temporary file. The steps hand over through an optional page that is set
 * when a transform answers 0. SetOwnStylesheets decides which own sheets are used, so it has to
 * run before a conversion that should use them.
 */
#include "engine/conductor/xml_book_transform.h"

#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwctype>
#include <filesystem>

#include "engine/synch/format_xml_document.h"
#include "engine/synch/xml_reader_base.h"
#include "engine/view/css_utility.h"
#include "engine/view/dtbook_fixup.h"
#include "foundation/file_functions.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"
#include "foundation/xml_utils.h"
#include "platform/shell/folders.h"
#include "platform/xml/xslt.h"

namespace {

constexpr wchar_t kXsltNamespace[] = L"http://www.w3.org/1999/XSL/Transform";
constexpr wchar_t kBaseStyle[] = L"base { display: inline; visibility: visible; }\n";

// Works character by character, so the length and the indices stay those of the original.
// PseudoAttribute relies on this to find a place in the lowered text and cut it from the other
// one.
std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

// To be called before a document is loaded: external entities are left alone, and a load ends
// before it returns, so its result can be tested at once.
void Configure(xml::DOMDocument& document) {
  document.setResolveExternals(false);
  document.setAsync(false);
  document.setValidateOnParse(false);
}

// Sheets a book's stylesheet imports or includes are read when it is compiled, before any
// read limit of the transform applies: every one of them, at any depth, must lie inside
// the book's folder, or the book's sheet is not used.
bool PulledSheetsStayInside(const xml::DOMDocument& sheet, const std::wstring& sheetPath, const std::wstring& folder,
                            int depth = 0) {
  // The book's sheet is depth 0, so sixteen levels of imports below it pass and a seventeenth is
  // refused. The limit also ends the recursion when two sheets import each other, and such a pair
  // is refused.
  if (depth > 16) return false;
  const size_t slash = sheetPath.find_last_of(L'/');
  const std::wstring sheetFolder = slash == std::wstring::npos ? std::wstring() : sheetPath.substr(0, slash + 1);
  const xml::NodeList pulls = sheet.selectNodes(
      L"//*[namespace-uri()='http://www.w3.org/1999/XSL/Transform' and (local-name()='import' or "
      L"local-name()='include')]");
  for (const xml::Node& pull : pulls) {
    std::wstring href = pull.getAttribute(L"href");
    // A file URL becomes a path and is tested like one. An address with another scheme, or no
    // address, refuses the whole sheet instead of just leaving this import out.
    if (href.rfind(L"file:", 0) == 0)
      href = FileUrlToPath(href);
    else if (href.find(L"://") != std::wstring::npos || href.empty())
      return false;
    const std::wstring path = href.front() == L'/' ? href : sheetFolder + href;
    std::optional<xml::DOMDocument> pulled;
    // The folder test comes before the load, so a sheet outside is not even opened. The recursion
    // passes the pulled sheet's own path, because its relative hrefs count from its own folder.
    if (!PathInsideFolder(path, folder) || LoadXmlFile(path, pulled) != 0 ||
        !PulledSheetsStayInside(*pulled, path, folder, depth + 1))
      return false;
  }
  return true;
}

// Deletes a file of ours when it goes out of scope.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::wstring path) : path_(std::move(path)) {}
  ~TemporaryFile() { Remove(); }
  // Not copyable: of two owners, the first to go would delete the file under the other.
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  void Remove() {
    if (!path_.empty()) ::unlink(ToNarrow(path_).c_str());
    // Clearing the path makes a second Remove, or the destructor after an early Remove, do
    // nothing.
    path_.clear();
  }

 private:
  std::wstring path_;
};

// Answers 0 with the page in out, or 1 with out empty when the sheet does not compile, the
// transform fails or the result has no root element.
int RunStylesheet(const xml::DOMDocument& stylesheet, const xml::DOMDocument& input, const std::wstring& readFolder,
                  const xml::Variables& parameters, std::optional<xml::DOMDocument>& out) {
  out.reset();
  xml::XSLTemplate compiled;
  if (!compiled.setStylesheet(stylesheet.node())) return 1;
  xml::XSLProcessor processor = compiled.createProcessor();
  processor.setInput(input.node());
  for (const auto& [name, value] : parameters) processor.addParameter(name, value);
  // Has to precede transform: it limits what the running sheet may read to readFolder. Imports
  // were already read at compile time, which is why PulledSheetsStayInside looks at them
  // beforehand.
  processor.restrictReadingTo(readFolder);
  xml::DOMDocument page;
  Configure(page);
  if (!processor.transform(page) || !page.documentElement()) return 1;
  out = page;
  return 0;
}

// The page's head, made when it is missing.
xml::Node FindOrMakeHead(xml::DOMDocument& page, xml::Node root) {
  // Matched by local name, so a head is found whether or not the page uses a namespace. A new one
  // takes the root's namespace and goes before the first child, ahead of the body.
  xml::Node head = root.selectSingleNode(L"./node()[local-name()='head']");
  if (head) return head;
  head = page.createNode(xml::NODE_ELEMENT, L"head", root.namespaceURI());
  xml::Node first = root.firstChild();
  return first ? root.insertBefore(head, first) : root.appendChild(head);
}

// Gives a null node when the document has no top-level element named html in lower case; the
// callers answer 1 then.
xml::Node PageRoot(const xml::DOMDocument& page) { return page.selectSingleNode(L"node()[local-name()='html']"); }

xml::Node MakeElement(xml::DOMDocument& page, const xml::Node& root, const std::wstring& name) {
  return page.createNode(xml::NODE_ELEMENT, name, root.namespaceURI());
}

// The value of a pseudo-attribute of an instruction's data, found in the lower-cased
// data but taken with its own case: hrefs name files, and file names keep their case.
std::wstring PseudoAttribute(const std::wstring& data, const std::wstring& lower, const std::wstring& name) {
  for (size_t hit = lower.find(name); hit != std::wstring::npos; hit = lower.find(name, hit + 1)) {
    // Blanks around the equals sign are allowed. For type="text/css" href="Main.CSS" and the name
    // href, the hit is at 16, the opening quote at 21 and the closing one at 30, so 8 characters
    // from 22 are taken: Main.CSS.
    size_t i = lower.find(L'=', hit + name.size());
    if (i == std::wstring::npos) return {};
    ++i;
    while (i < lower.size() && (lower[i] == L' ' || lower[i] == L'\t')) ++i;
    // Without a quote after the equals sign this hit is no attribute, and the search goes on at
    // the next occurrence of the name.
    if (i >= lower.size() || (lower[i] != L'"' && lower[i] != L'\'')) continue;
    // The value ends at the same kind of quote that opened it, so the other kind may occur inside.
    size_t close = lower.find(lower[i], i + 1);
    if (close == std::wstring::npos) return {};
    return data.substr(i + 1, close - i - 1);
  }
  return {};
}

// The sheet of last resort, for when no own addresses are set. It copies the book element whole
// into the body, without turning its elements into HTML ones, and takes the base address from the
// parameter that TransformWithBuiltIn passes.
const wchar_t* const kBuiltInXsl =
    L"<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    L"<xsl:output method=\"xml\" version=\"1.0\" />"
    L"<xsl:param name=\"base\"/>"
    L"<xsl:template match=\"/\">"
    L"<html><head><title></title><base href=\"{$base}\"/></head>"
    L"<body><xsl:copy-of select=\"//node()[local-name()='book']\"/></body></html>"
    L"</xsl:template>"
    L"</xsl:stylesheet>";

}  // namespace

// Until this is called the four addresses may be empty, and empty ones mean the small sheet in
// kBuiltInXsl, no default style and no conversion of the book's CSS. The program path serves as a
// prefix: ResolveResourceAddress looks at the ending alone.
void CXmlBookTransform::SetOwnStylesheets() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::wstring base = L"res://" + ToWide(error ? std::string("tomeglider") : program.string());
  m_xhtmlXslUrl = base + L"/XSLT/409";
  m_dtbookXslUrl = base + L"/XSLT/131";
  m_cssConversionUrl = base + L"/XML/132";
  m_defaultCssUrl = base + L"/XML/133";
}

// Gives the file path behind an address: file URLs are converted, plain paths pass unchanged, and
// res addresses are looked up by their ending. One ending in /XSLT/409 becomes /XSLT/409.xsl in
// the common data folder; an unknown res address gives an empty path.
std::wstring CXmlBookTransform::ResolveResourceAddress(const std::wstring& address) {
  if (address.rfind(L"file://", 0) == 0) return FileUrlToPath(address);
  if (address.rfind(L"res://", 0) != 0) return address;
  struct Resource {
    const wchar_t* kind;
    const wchar_t* number;
    const wchar_t* file;
  };
  static const Resource kResources[] = {
      {L"/XSLT/", L"131", L"/XSLT/131.xsl"},
      {L"/XSLT/", L"409", L"/XSLT/409.xsl"},
      {L"/XML/", L"132", L"/css_conversion.xml"},
      {L"/XML/", L"133", L"/css_default.xml"},
  };
  for (const auto& resource : kResources) {
    std::wstring tail = std::wstring(resource.kind) + resource.number;
    if (address.size() > tail.size() && address.compare(address.size() - tail.size(), tail.size(), tail) == 0)
      return shell::GetCommonDataFolder() + resource.file;
  }
  return {};
}

// Lists the stylesheet instructions at the top level of the document, in document order. In each
// triple, first is the resolved file, second the href as written and third the type in lower case.
// Instructions without an href, or of a type other than text/css and text/xsl, are left out.
std::vector<CStringTriple> CXmlBookTransform::FindStylesheetPIs(const xml::DOMDocument& document,
                                                                const std::wstring& documentPath) {
  std::vector<CStringTriple> found;
  for (const xml::Node& child : document.childNodes()) {
    if (child.nodeType() != xml::NODE_PROCESSING_INSTRUCTION || child.nodeName() != L"xml-stylesheet") continue;
    const std::wstring data = child.nodeValue();
    const std::wstring lower = Lower(data);
    std::wstring type = Lower(PseudoAttribute(data, lower, L"type"));
    std::wstring href = PseudoAttribute(data, lower, L"href");
    if (href.empty() || (type != L"text/css" && type != L"text/xsl")) continue;
    std::wstring path = documentPath;
    if (path.rfind(L"file://", 0) == 0) path = FileUrlToPath(path);
    // An address of another kind names no file: it is kept as written, and refused.
    std::wstring file = ReferencePath(GetFolderPath(path), href);
    found.push_back({file.empty() ? href : std::move(file), href, type});
  }
  return found;
}

std::wstring CXmlBookTransform::FindFirstStylesheetPI(const xml::DOMDocument& document,
                                                      const std::wstring& documentPath, std::wstring& href,
                                                      std::wstring& type) {
  auto all = FindStylesheetPIs(document, documentPath);
  href.clear();
  type.clear();
  if (all.empty()) return {};
  href = all.front().second;
  type = all.front().third;
  return all.front().first;
}

// Removes the first stylesheet instruction or all of them, whatever their type, so it also takes
// those FindStylesheetPIs leaves out. The answer is that of the last removal tried, and 0 when
// there was nothing to remove.
int CXmlBookTransform::RemoveStylesheetPIs(xml::DOMDocument* document, bool all) {
  if (!document) return 1;
  // Collected first: removing while walking the live list would skip neighbours.
  std::vector<xml::Node> instructions;
  for (const xml::Node& child : document->childNodes()) {
    if (child.nodeType() == xml::NODE_PROCESSING_INSTRUCTION && child.nodeName() == L"xml-stylesheet")
      instructions.push_back(child);
  }
  int result = 0;
  for (const xml::Node& instruction : instructions) {
    result = document->removeChild(instruction) ? 0 : 1;
    if (!all) break;
  }
  return result;
}

// Reads the first output element directly under the root, recognised by namespace so that its
// prefix does not matter. An empty answer means either no such element or one without a method.
std::wstring CXmlBookTransform::GetXslOutput(const xml::DOMDocument& stylesheet, std::wstring& version) {
  version.clear();
  xml::Node root = stylesheet.documentElement();
  if (!root) return {};
  for (const xml::Node& child : root.childNodes()) {
    if (child.nodeType() != xml::NODE_ELEMENT || child.namespaceURI() != kXsltNamespace ||
        child.baseName() != L"output")
      continue;
    version = child.getAttribute(L"version");
    return child.getAttribute(L"method");
  }
  return {};
}

int CXmlBookTransform::InsertXslOutput(xml::DOMDocument& stylesheet, const std::wstring& method,
                                       const std::wstring& version) {
  xml::Node root = stylesheet.documentElement();
  if (!root) return 1;
  // Made in the XSLT namespace here, so the stylesheet needs no reload to read it as such.
  xml::Node output = stylesheet.createNode(xml::NODE_ELEMENT, L"xsl:output", kXsltNamespace);
  if (!output) return 1;
  if (!method.empty()) output.setAttribute(L"method", method);
  if (!method.empty() && !version.empty()) output.setAttribute(L"version", version);
  xml::Node first = root.firstChild();
  return (first ? root.insertBefore(output, first) : root.appendChild(output)) ? 0 : 1;
}

int CXmlBookTransform::CreateBuiltInXsl(std::optional<xml::DOMDocument>& out) {
  out.reset();
  xml::DOMDocument document;
  Configure(document);
  if (!document.loadXML(kBuiltInXsl)) return 1;
  out = document;
  return 0;
}

// Points relative addresses in the page at the folder. An existing base element is overwritten, so
// a page does not end up with two.
int CXmlBookTransform::SetBaseHref(xml::DOMDocument* page, const std::wstring& folder) {
  if (!page) return 1;
  xml::Node root = PageRoot(*page);
  if (!root) return 1;
  xml::Node head = FindOrMakeHead(*page, root);
  if (!head) return 1;
  xml::Node base = head.selectSingleNode(L"./node()[local-name()='base']");
  const bool fresh = !base;
  if (fresh) base = MakeElement(*page, root, L"base");
  // The folder is a URL here: a "#" or "?" in its name would end the path the page's
  // pictures resolve against, and a "%" would start an escape.
  std::wstring href;
  // Done in one pass, so that the percent signs it adds are not escaped again: a folder named
  // 50%#1 becomes 50%25%231.
  for (wchar_t c : AppendBackslash(folder)) {
    if (c == L'%')
      href += L"%25";
    else if (c == L'#')
      href += L"%23";
    else if (c == L'?')
      href += L"%3F";
    else
      href += c;
  }
  if (!base.setAttribute(L"href", href)) return 1;
  if (fresh && !head.appendChild(base)) return 1;
  return 0;
}

int CXmlBookTransform::AddStylesheetLink(xml::DOMDocument* page, const std::wstring& href, const std::wstring& type,
                                         const std::wstring& rel) {
  if (!page) return 1;
  xml::Node root = PageRoot(*page);
  if (!root) return 1;
  xml::Node head = FindOrMakeHead(*page, root);
  xml::Node link = MakeElement(*page, root, L"link");
  if (!head || !link) return 1;
  if (!rel.empty()) link.setAttribute(L"rel", rel);
  if (!type.empty()) link.setAttribute(L"type", type);
  if (!href.empty()) link.setAttribute(L"href", href);
  return head.appendChild(link) ? 0 : 1;
}

// Appends to the end of the head, so styles added later win over earlier ones of equal weight.
// Answers 1 for empty css or a page without an html root.
int CXmlBookTransform::InsertStyleElement(xml::DOMDocument* page, const std::wstring& css, bool hideInCdata) {
  if (!page || css.empty()) return 1;
  xml::Node root = PageRoot(*page);
  if (!root) return 1;
  xml::Node head = FindOrMakeHead(*page, root);
  xml::Node style = MakeElement(*page, root, L"style");
  if (!head || !style) return 1;
  style.setAttribute(L"type", L"text/css");
  if (hideInCdata) {
    // Read alike as HTML (the comment marks hide the CDATA markers) and as XML.
    style.appendChild(page->createTextNode(L"/*"));
    // Read as XML, the three pieces join into an empty comment, the rules and another empty
    // comment, so the rules stay intact.
    style.appendChild(page->createCDATASection(L"*/" + css + L"/*"));
    style.appendChild(page->createTextNode(L"*/"));
  } else {
    // A plain text node is written with ampersands and less-than signs escaped, which HTML does
    // not undo inside a style element. This branch therefore suits css without them, such as
    // kBaseStyle.
    style.appendChild(page->createTextNode(css));
  }
  return head.appendChild(style) ? 0 : 1;
}

int CXmlBookTransform::InsertDefaultStyleSheet(xml::DOMDocument* page) const {
  if (!page || m_defaultCssUrl.empty()) return 1;
  xml::DOMDocument definition;
  Configure(definition);
  if (!definition.load(ResolveResourceAddress(m_defaultCssUrl))) return 1;
  xml::Node root = definition.documentElement();
  if (!root) return 1;
  for (const xml::Node& child : root.childNodes()) {
    // The css is the first CDATA section with content directly under the definition's root;
    // anything else there is passed over.
    if (child.nodeType() != xml::NODE_CDATA_SECTION || child.nodeValue().empty()) continue;
    return InsertStyleElement(page, child.nodeValue(), true);
  }
  return 1;
}

// Answers 1 with page empty on any refusal or failure, which the callers take as the sign to use
// TransformWithBuiltIn. The sheet's place and that of its imports are checked before it is
// compiled.
int CXmlBookTransform::TransformWithBookXsl(const xml::DOMDocument& document, const CStringTriple& instruction,
                                            const std::wstring& bookFolder, std::optional<xml::DOMDocument>& page) {
  page.reset();
  if (!PathInsideFolder(instruction.first, bookFolder)) return 1;
  std::optional<xml::DOMDocument> stylesheet;
  if (LoadXmlFile(instruction.first, stylesheet) != 0) return 1;
  if (!PulledSheetsStayInside(*stylesheet, instruction.first, bookFolder)) return 1;
  std::wstring version;
  std::wstring method = GetXslOutput(*stylesheet, version);
  // A sheet that names no output method is given xml and accepted. One that names another method,
  // such as text, is refused, since its result would not be a page.
  if (method.empty() && InsertXslOutput(*stylesheet, L"xml", L"1.0") == 0) method = L"xml";
  if (method != L"xml" && method != L"html") return 1;
  if (RunStylesheet(*stylesheet, document, bookFolder, {}, page) != 0) return 1;
  // The sheet ran, but its result counts as a page only with an html root; the reset keeps the
  // caller from taking up a half-right result.
  if (Lower(page->documentElement().nodeName()) != L"html") {
    page.reset();
    return 1;
  }
  return 0;
}

// Runs one of the program's own sheets. With byVersion the book's version attribute chooses:
// 2005-3 begins with 2005 and takes m_dtbookXslUrl, while 1.1.0 takes m_xhtmlXslUrl. Without
// byVersion it is m_dtbookXslUrl.
int CXmlBookTransform::TransformWithBuiltIn(const xml::DOMDocument& document, const std::wstring& documentFolder,
                                            bool byVersion, std::optional<xml::DOMDocument>& page) const {
  page.reset();
  std::optional<xml::DOMDocument> stylesheet;
  xml::Variables parameters;
  // One address set is enough to leave the small sheet aside. The base parameter belongs to that
  // sheet; pages from the others get their base from SetBaseHref in the callers.
  if (m_xhtmlXslUrl.empty() && m_dtbookXslUrl.empty()) {
    if (CreateBuiltInXsl(stylesheet) != 0) return 1;
    parameters[L"base"] = AppendBackslash(documentFolder);
  } else {
    std::wstring url = m_dtbookXslUrl;
    if (byVersion) {
      std::wstring version = GetAttributeValue(document.documentElement(), L"version", false, false);
      if (version.size() < 4 || version.compare(0, 4, L"2005") != 0) url = m_xhtmlXslUrl;
    }
    if (LoadXmlFileAsync(ResolveResourceAddress(url), stylesheet) != 0) return 1;
  }
  return RunStylesheet(*stylesheet, document, documentFolder, parameters, page);
}

int CXmlBookTransform::FinishPage(const xml::DOMDocument& page, std::shared_ptr<xml::MemoryStream>& out) {
  static const unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
  std::wstring encoding;
  GetXmlDeclaredEncoding(&page, encoding);
  return encoding == L"utf-8" ? SaveXmlToStream(&page, out, kBom, sizeof kBom) : SaveXmlToStream(&page, out);
}

int CXmlBookTransform::GetXhtmlStylesheet(std::optional<xml::DOMDocument>& out) const {
  if (m_xhtmlXslUrl.empty()) return CreateBuiltInXsl(out);
  return LoadXmlFileAsync(ResolveResourceAddress(m_xhtmlXslUrl), out);
}

// Passes on the holder's own error code when it has no document. A book sheet's page gets no base,
// link or style here; those go to pages of the built-in transform.
int CXmlBookTransform::TransformXmlBook(const CFormatXMLDocument& holder, std::shared_ptr<xml::MemoryStream>& out,
                                        const std::wstring& baseFolder) const {
  out.reset();
  xml::DOMDocument original;
  if (int result = holder.GetDocument(&original); result != 0) return result;
  // The instructions are removed from a copy: the book's own document stays as loaded.
  xml::DOMDocument document;
  Configure(document);
  if (!document.loadXML(original.xml())) return 1;
  const std::wstring documentPath = holder.GetPath();
  const std::wstring documentFolder = GetFolderPath(documentPath);
  // Tells whether the page still needs a base: the small built-in sheet has already written one,
  // made from the document's folder.
  const bool oursAddressed = !m_xhtmlXslUrl.empty() || !m_dtbookXslUrl.empty();

  std::vector<CStringTriple> instructions = FindStylesheetPIs(document, documentPath);
  std::optional<xml::DOMDocument> page;
  bool defaultStyle = false;
  bool bookStylesheet = false;
  // The first instruction alone decides. None gives the default style; text/css gives a link and
  // the base style; text/xsl gives the book's sheet, and if that fails, the built-in page without
  // the default style.
  if (instructions.empty()) {
    defaultStyle = true;
  } else {
    if (int result = RemoveStylesheetPIs(&document, false); result != 0) return result;
    if (instructions.front().third == L"text/xsl")
      bookStylesheet = TransformWithBookXsl(document, instructions.front(), documentFolder, page) == 0;
  }
  if (!bookStylesheet) {
    if (TransformWithBuiltIn(document, documentFolder, true, page) != 0) return 1;
    if (oursAddressed) SetBaseHref(&*page, baseFolder);
    if (defaultStyle) InsertDefaultStyleSheet(&*page);
    if (!instructions.empty() && instructions.front().third == L"text/css") {
      // The href goes in as the book wrote it, so the browser resolves it against the page's base.
      AddStylesheetLink(&*page, instructions.front().second, instructions.front().third, L"stylesheet");
      InsertStyleElement(&*page, kBaseStyle, false);
    }
  }
  RemoveEmptyElements(&*page, L"span");
  return FinishPage(*page, out);
}

// Returns the path of a new temporary file, which is not deleted here, or an empty string on
// failure. Unlike TransformXmlBook it works on a repaired copy of the file, considers all the
// instructions and puts the book's CSS into the page itself.
std::wstring CXmlBookTransform::ConvertDtbookToXhtml(std::shared_ptr<xml::MemoryStream>* out,
                                                     const std::wstring& dtbookPath) const {
  if (!out) return {};
  out->reset();
  std::wstring fixedPath;
  if (FixUpDtbookFile(dtbookPath, fixedPath) != 0) return {};
  // Covers the early return when loading fails; after a successful load the copy is removed at
  // once.
  TemporaryFile fixed(fixedPath);

  xml::DOMDocument document;
  Configure(document);
  CXMLReaderBase reader;
  if (reader.LoadDocument(document, fixedPath) != 0) return {};
  fixed.Remove();

  const std::wstring bookFolder = GetFolderPath(dtbookPath);
  // Resolved against the original path, not that of the repaired copy, because the hrefs count
  // from the book's folder.
  std::vector<CStringTriple> instructions = FindStylesheetPIs(document, dtbookPath);
  const bool removed = RemoveStylesheetPIs(&document, true) == 0;

  std::optional<xml::DOMDocument> page;
  bool bookStylesheet = false;
  // True when the file lies outside the book's folder; it also reports the file if a listener is
  // set, so it is asked just where the sheet would otherwise be used.
  const auto outside = [&](const CStringTriple& instruction) {
    if (PathInsideFolder(instruction.first, bookFolder)) return false;
    if (m_onOutside) m_onOutside(instruction.first);
    return true;
  };
  for (const auto& instruction : instructions) {
    // Sheets outside the folder are passed over, but the first one inside is the only one tried.
    // With one outside, then A and B inside, A is run; if A fails, the built-in sheet follows and
    // not B.
    if (instruction.third != L"text/xsl" || outside(instruction)) continue;
    bookStylesheet = removed && TransformWithBookXsl(document, instruction, bookFolder, page) == 0;
    break;
  }
  if (!bookStylesheet && TransformWithBuiltIn(document, bookFolder, false, page) != 0) return {};

  SetBaseHref(&*page, bookFolder);
  bool bookCss = false;
  CCSSUtility css;
  for (const auto& instruction : instructions) {
    if (instruction.third != L"text/css") continue;
    // Set before the file is tested: a book that names CSS gets no default style, even when its
    // own is refused or cannot be read.
    bookCss = true;
    if (outside(instruction) || m_cssConversionUrl.empty()) continue;
    if (css.LoadFile(instruction.first) != 0) continue;
    if (css.LoadConversionDefinition(ResolveResourceAddress(m_cssConversionUrl)) != 0) continue;
    if (!css.IsEmpty()) InsertStyleElement(&*page, css.GetText(), true);
  }
  if (!bookCss) InsertDefaultStyleSheet(&*page);
  if (!bookStylesheet) InsertStyleElement(&*page, kBaseStyle, false);
  RemoveEmptyElements(&*page, L"span");

  std::shared_ptr<xml::MemoryStream> stream;
  if (FinishPage(*page, stream) != 0) return {};
  *out = stream;
  // Empty when the page could not be written.
  const auto& bytes = stream->Bytes();
  return WriteNewTemporaryFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "FIX",
                               ".htm");
}

// Gives the href, as written, of the first manifest item of that media type whose extension is xml
// in either case; an empty media type accepts any item.
std::wstring CXmlBookTransform::FindManifestXml(const xml::DOMDocument& package, const std::wstring& mediaType) {
  xml::Variables variables;
  std::wstring expression = L"./package/manifest/item";
  if (!mediaType.empty()) {
    expression += L"[@media-type=$type]";
    // Passed as a variable, so a quote in the media type cannot break the expression.
    variables[L"type"] = mediaType;
  }
  for (const xml::Node& href : package.selectNodes(expression + L"/@href", variables)) {
    std::wstring value = href.nodeValue();
    if (Lower(GetFileExtension(value)) == L"xml") return value;
  }
  return {};
}

// Tries the media types in the order listed, the empty one last to accept any xml item. The answer
// is relative to the folder.
std::wstring CXmlBookTransform::FindDtbookFileInPackage(const xml::DOMDocument& package, const std::wstring& folder) {
  static const wchar_t* const kMediaTypes[] = {L"application/x-dtbook+xml", L"text/xml", L"application/dtbook+html",
                                               L"text/html", L""};
  std::wstring href;
  for (const wchar_t* type : kMediaTypes) {
    href = FindManifestXml(package, type);
    if (!href.empty()) break;
  }
  // The first href found has to exist on disk. If it does not, the remaining types are not tried,
  // and the first xml file listed in the folder is taken instead.
  if (!href.empty() && ::access(ToNarrow(AppendBackslash(folder) + href).c_str(), F_OK) == 0) return href;
  std::vector<std::wstring> files;
  ListFilesWithExtension(folder, L"xml", files);
  return files.empty() ? std::wstring() : files.front();
}

bool CXmlBookTransform::IsNimasPackage(const std::wstring& packagePath, std::wstring& dtbookPath) {
  dtbookPath.clear();
  xml::DOMDocument package;
  Configure(package);
  CXMLReaderBase reader;
  if (reader.LoadDocument(package, packagePath) != 0) return false;
  xml::Node format = package.selectSingleNode(L".//dc-metadata/dc:Format");
  // The blank is part of the test: NIMAS 1.0 passes, NIMAS1.0 does not.
  if (!format || format.text().compare(0, 6, L"NIMAS ") != 0) return false;
  const std::wstring folder = GetFolderPath(packagePath);
  std::wstring file = FindDtbookFileInPackage(package, folder);
  // The format alone is not enough: without a book file the answer is false, so dtbookPath is
  // filled exactly when the answer is true.
  if (file.empty()) return false;
  dtbookPath = AppendBackslash(folder) + file;
  return true;
}
