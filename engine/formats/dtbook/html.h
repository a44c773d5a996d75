#pragma once
// A DTBook (or any XML) text as an HTML document for searching, where no stylesheet turns
// it into XHTML: its elements keep their names, ids and text inside an HTML body.

#include <memory>
#include <string>

namespace html {
class Document;
}
class CXMLReaderBase;

// The document as the user sees it: through the reader's stylesheet when that gives any
// text, else the XML's own elements in an HTML body. Null when the file does not load.
std::shared_ptr<html::Document> LoadXmlTextAsHtml(CXMLReaderBase& reader, const std::wstring& path);
