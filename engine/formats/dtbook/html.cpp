/*
 * Gives a search a document with text in it even when the stylesheet conversion fails or comes out
 * empty. The conversion is tried first; after that the XML is loaded, its elements are written
 * recursively into one string of plain tags, and that string is parsed into a new HTML document.
 */
#include "engine/formats/dtbook/html.h"

#include "engine/formats/daisy3/text.h"

#include "engine/synch/xml_reader_base.h"
#include "platform/html/document.h"
#include "platform/html/txt_range.h"
#include "platform/xml/dom.h"

namespace {

// Names without prefixes, no namespace declarations: the HTML parser would otherwise keep
// "xmlns" attributes and prefixed names it cannot place.
void AppendAsHtml(const xml::Node& node, std::wstring& out) {
  // Writes the children of node, not node itself, so the root element's own tag is left out.
  // Comments and processing instructions are dropped.
  for (xml::Node child = node.firstChild(); child; child = child.nextSibling()) {
    switch (child.nodeType()) {
      case xml::NODE_ELEMENT: {
        const std::wstring name = child.baseName();
        out += L"<" + name;
        const xml::NamedNodeMap attributes = child.attributes();
        for (long i = 0; i < attributes.length(); ++i) {
          const xml::Node attribute = attributes.item(i);
          // The full name is compared, so lang is kept but xml:lang is not.
          const std::wstring attributeName = attribute.nodeName();
          if (attributeName == L"id" || attributeName == L"class" || attributeName == L"lang")
            out += L" " + attributeName + L"=\"" + EscapeMarkupText(attribute.nodeValue(), true) + L"\"";
        }
        out += L">";
        AppendAsHtml(child, out);
        out += L"</" + name + L">";
        break;
      }
      case xml::NODE_TEXT:
      case xml::NODE_CDATA_SECTION: out += EscapeMarkupText(child.nodeValue(), false); break;
      default: break;
    }
  }
}

}  // namespace

std::shared_ptr<html::Document> LoadXmlTextAsHtml(CXMLReaderBase& reader, const std::wstring& path) {
  std::shared_ptr<html::Document> document;
  if (reader.LoadXmlAsHtmlDocument(path, &document) == 0 && document && !document->createTextRange().text().empty())
    return document;
  xml::DOMDocument source;
  source.setResolveExternals(false);
  source.setAsync(false);
  source.setValidateOnParse(false);
  // Blanks between elements must survive, or words in neighbouring elements would run together and
  // a search for the phrase would miss them.
  source.setPreserveWhiteSpace(true);
  if (reader.LoadDocument(source, path) != 0 || !source.documentElement()) return nullptr;
  std::wstring text = L"<html><head></head><body>";
  AppendAsHtml(source.documentElement(), text);
  text += L"</body></html>";
  document = html::Document::Create();
  document->write(text);
  document->close();
  return document;
}
