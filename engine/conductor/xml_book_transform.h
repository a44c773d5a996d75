#pragma once
// XML books into XHTML pages for the text view: a DTBook file (repaired, transformed by
// the book's own XSLT or ours, styled) into a temporary ".htm" page, a DAISY 3 content
// document into a page in memory, and the DTBook file of a NIMAS package.
//
// A book's own stylesheet reads files with document() only inside the book's folder;
// our own stylesheets are addressed as "res://<module>/XSLT/<number>" and
// "res://<module>/XML/<number>" and read from the installed shared data folder.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/xml/dom.h"
#include "platform/xml/memory_stream.h"

class CFormatXMLDocument;

// An "xml-stylesheet" instruction: the href resolved against the document's folder, the
// href as written (lower-cased) and the type ("text/css" or "text/xsl").
struct CStringTriple {
  std::wstring first;
  std::wstring second;
  std::wstring third;
};

class CXmlBookTransform {
 public:
  void SetXhtmlXslUrl(const std::wstring& url) { m_xhtmlXslUrl = url; }
  void SetDtbookXslUrl(const std::wstring& url) { m_dtbookXslUrl = url; }
  void SetCssConversionUrl(const std::wstring& url) { m_cssConversionUrl = url; }
  void SetDefaultCssUrl(const std::wstring& url) { m_defaultCssUrl = url; }
  // Called with each style sheet a book names outside its folder, which is passed over.
  void SetOutsideReporter(std::function<void(const std::wstring&)> reporter) { m_onOutside = std::move(reporter); }
  const std::wstring& GetXhtmlXslUrl() const { return m_xhtmlXslUrl; }
  const std::wstring& GetDtbookXslUrl() const { return m_dtbookXslUrl; }
  const std::wstring& GetCssConversionUrl() const { return m_cssConversionUrl; }
  const std::wstring& GetDefaultCssUrl() const { return m_defaultCssUrl; }
  // Our own stylesheets and style definitions, addressed by the program file and the
  // resource's number; they are read from the installed data folder.
  void SetOwnStylesheets();
  // Whether the two turn a book into the same page.
  bool SameStylesheets(const CXmlBookTransform& other) const {
    return m_xhtmlXslUrl == other.m_xhtmlXslUrl && m_dtbookXslUrl == other.m_dtbookXslUrl &&
           m_cssConversionUrl == other.m_cssConversionUrl && m_defaultCssUrl == other.m_defaultCssUrl;
  }

  // The file an address stands for: a "res://" address of one of our resources gives its
  // installed file (empty for an unknown one); a file URL its path; anything else as it is.
  static std::wstring ResolveResourceAddress(const std::wstring& address);

  // The DTBook file as an XHTML page: the page's path (a new temporary file of ours that
  // the caller deletes when done; empty on failure) and, when `out` is not null, the same
  // bytes in a stream. With a null `out` nothing is converted.
  std::wstring ConvertDtbookToXhtml(std::shared_ptr<xml::MemoryStream>* out, const std::wstring& dtbookPath) const;

  // A DAISY 3 content document as a page in memory; 0 when `out` was filled, else
  // non-zero and `out` empty.
  int TransformXmlBook(const CFormatXMLDocument& holder, std::shared_ptr<xml::MemoryStream>& out,
                       const std::wstring& baseFolder) const;

  // The stylesheet a DAISY 3 book's reader turns content documents into XHTML with:
  // the XHTML resource when its address is set, else the built-in copy-through sheet.
  int GetXhtmlStylesheet(std::optional<xml::DOMDocument>& out) const;

  // Stylesheet instructions among the document's children. `documentPath` is the file
  // the document came from; hrefs resolve against its folder.
  static std::wstring FindFirstStylesheetPI(const xml::DOMDocument& document, const std::wstring& documentPath,
                                            std::wstring& href, std::wstring& type);
  static std::vector<CStringTriple> FindStylesheetPIs(const xml::DOMDocument& document,
                                                      const std::wstring& documentPath);
  // Removes the first (or every) "xml-stylesheet" instruction; 1 for a null document,
  // else 0.
  static int RemoveStylesheetPIs(xml::DOMDocument* document, bool all);

  // The output method of the stylesheet's xsl:output (and its version); empty when none.
  static std::wstring GetXslOutput(const xml::DOMDocument& stylesheet, std::wstring& version);
  static int InsertXslOutput(xml::DOMDocument& stylesheet, const std::wstring& method, const std::wstring& version);
  // The copy-through stylesheet: the book element into an html body. Its base address is
  // the top-level parameter "base", never part of the stylesheet's text.
  static int CreateBuiltInXsl(std::optional<xml::DOMDocument>& out);

  // Head edits of a page; 0 done, 1 for a null page or nothing to insert.
  static int SetBaseHref(xml::DOMDocument* page, const std::wstring& folder);
  static int AddStylesheetLink(xml::DOMDocument* page, const std::wstring& href, const std::wstring& type,
                               const std::wstring& rel);
  static int InsertStyleElement(xml::DOMDocument* page, const std::wstring& css, bool hideInCdata);
  int InsertDefaultStyleSheet(xml::DOMDocument* page) const;

  // NIMAS packages.
  static std::wstring FindManifestXml(const xml::DOMDocument& package, const std::wstring& mediaType);
  static std::wstring FindDtbookFileInPackage(const xml::DOMDocument& package, const std::wstring& folder);
  static bool IsNimasPackage(const std::wstring& packagePath, std::wstring& dtbookPath);

 private:
  // 0 and an html page when the book's stylesheet made one.
  static int TransformWithBookXsl(const xml::DOMDocument& document, const CStringTriple& instruction,
                                  const std::wstring& bookFolder, std::optional<xml::DOMDocument>& page);
  // Ours: by the root's version when `byVersion` (2005: the DTBook sheet, else the XHTML
  // one), else the DTBook sheet; the copy-through sheet when no address is set.
  int TransformWithBuiltIn(const xml::DOMDocument& document, const std::wstring& documentFolder, bool byVersion,
                           std::optional<xml::DOMDocument>& page) const;
  static int FinishPage(const xml::DOMDocument& page, std::shared_ptr<xml::MemoryStream>& out);

  std::wstring m_xhtmlXslUrl;
  std::wstring m_dtbookXslUrl;
  std::wstring m_cssConversionUrl;
  std::wstring m_defaultCssUrl;
  std::function<void(const std::wstring&)> m_onOutside;
};
