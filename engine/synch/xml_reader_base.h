#pragma once
// The one object through which a book's files are loaded: XML into DOM documents (with a
// clean-up fallback for files the parser refuses), HTML into HTML documents (with encoding
// detection), XML through XSLT into HTML documents, and single attribute values read
// straight from markup files.

#include "platform/xml/dom.h"
#include "platform/xml/event_reader.h"

#include <memory>
#include <optional>
#include <string>

namespace html {
class Document;
}

// How a file the XML parser refused is cleaned before the second try.
enum class CleanUpKind { Xml, HtmlToXml, HtmlToXhtml };

// The clean-up service: reads `input`, writes the repaired document to `output` (a file
// the reader has created for it), 0 when it did. The view layer's HTML Tidy wrapper is
// installed here by that layer; with none installed, refused files stay refused.
using DocumentCleaner = int (*)(CleanUpKind kind, const std::wstring& input, const std::wstring& output);
void SetDocumentCleaner(DocumentCleaner cleaner);

class CXMLReaderBase {
 public:
  CXMLReaderBase() = default;
  // Also drops the process-wide text-encoding library binding; the next question binds it
  // again.
  virtual ~CXMLReaderBase();
  CXMLReaderBase(const CXMLReaderBase&) = delete;
  CXMLReaderBase& operator=(const CXMLReaderBase&) = delete;

  // Each loads the file into the caller's document: 0 loaded, 1 not. A file the parser
  // refuses is cleaned into a temporary "TDY" file, which is loaded and deleted.
  virtual int LoadDocument(xml::DOMDocument& document, const std::wstring& path);
  virtual int LoadHtmlDocument(xml::DOMDocument& document, const std::wstring& path);
  // Goes through LoadDocument, so a subclass's LoadDocument applies.
  virtual int Load(xml::DOMDocument& document, const std::wstring& path);
  virtual int LoadXhtmlDocument(xml::DOMDocument& document, const std::wstring& path);

  // Tells the handler the file's elements and text as a load would parse them, without
  // building a tree; 0 when the whole file was read. A file this refuses may still load
  // through LoadHtmlDocument, whose clean-up repairs what the parser refuses.
  virtual int ReadDocumentEvents(const std::wstring& path, xml::EventHandler& handler);

  // A new HTML document holding the file's text in its detected encoding; 0 when it was
  // written, else non-zero and `*document` left null.
  virtual int LoadHtmlIntoDocument(const std::wstring& path, std::shared_ptr<html::Document>* document);
  // The XML file, without its "xml-stylesheet" instructions, through the reader's
  // stylesheet into a new HTML document (which stays empty when there is no stylesheet);
  // 0 on success, else non-zero and `*document` left null.
  virtual int TransformIntoHtmlDocument(const std::wstring& path, std::shared_ptr<html::Document>* document);

  // An attribute of the first such tag in the file (optionally the first whose condition
  // attribute has the condition value), read without a DOM; empty when there is none.
  virtual std::wstring GetTagAttribute(const std::wstring& path, const std::wstring& tag,
                                       const std::wstring& attribute);
  virtual std::wstring GetTagAttribute(const std::wstring& path, const std::wstring& tag, const std::wstring& attribute,
                                       const std::wstring& conditionAttribute, const std::wstring& conditionValue);

  // The stylesheet TransformIntoHtmlDocument applies; 1 when none is given (the reader
  // then has none), else 0.
  int SetStylesheet(const xml::DOMDocument* stylesheet);

  // The names some callers know these operations by.
  int SetDocument(const xml::DOMDocument* stylesheet) { return SetStylesheet(stylesheet); }
  int LoadHtmlDocument(const std::wstring& path, std::shared_ptr<html::Document>* document) {
    return LoadHtmlIntoDocument(path, document);
  }
  int LoadXmlAsHtmlDocument(const std::wstring& path, std::shared_ptr<html::Document>* document) {
    return TransformIntoHtmlDocument(path, document);
  }
  std::wstring ReadElementValue(const std::wstring& path, const std::wstring& element,
                                const std::wstring& valueAttribute, const std::wstring& keyAttribute,
                                const std::wstring& keyValue) {
    return GetTagAttribute(path, element, valueAttribute, keyAttribute, keyValue);
  }

 private:
  int LoadWithCleanUp(xml::DOMDocument& document, const std::wstring& path, CleanUpKind kind);

  std::optional<xml::DOMDocument> stylesheet_;
};
