#include "engine/synch/format_xml_document.h"

#include "engine/synch/xml_reader_base.h"

#include <cwctype>

int CFormatXMLDocument::SetReader(CXMLReaderBase* reader) {
  reader_ = reader;
  return 0;
}

int CFormatXMLDocument::Load(const std::wstring& path) {
  if (!document_) {
    document_.emplace();
    document_->setResolveExternals(false);
    document_->setAsync(false);
    document_->setValidateOnParse(false);
    document_->setProperty(L"SelectionLanguage", L"XPath");
  }
  if (!reader_) return 1;
  const int rc = reader_->LoadDocument(*document_, path);
  if (rc == 0) path_ = path;
  return rc;
}

int CFormatXMLDocument::GetDocument(xml::DOMDocument* document) const {
  if (!document || !document_) return 1;
  *document = *document_;
  return 0;
}

std::wstring CFormatXMLDocument::GetElementTextById(const std::wstring& id, bool exact) const {
  if (!document_) return {};
  xml::Node node;
  // The id comes from the book, so it travels as a variable, never inside the expression.
  if (exact) {
    node = document_->selectSingleNode(L"//node()[@id=$id]", {{L"id", id}});
  } else {
    std::wstring lower = id, upper = id;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    node = document_->selectSingleNode(L"//node()[translate(@id, $upper, $lower)=$lower]",
                                       {{L"upper", upper}, {L"lower", lower}});
  }
  return node ? node.text() : std::wstring();
}
