/*
 * Loads one DOM document through a reader it does not own and answers id lookups from two hash
 * maps, keyed by the id as written and by the id in lower case. Load empties the maps, has the
 * reader fill the document and builds them again; FindNodeById builds them only when that has not
 * happened. SetReader must come before Load.
 */
#include "engine/synch/format_xml_document.h"

#include "engine/synch/xml_reader_base.h"

#include <cwctype>
#include <vector>

namespace {

std::wstring FoldCase(std::wstring id) {
  for (wchar_t& c : id) c = static_cast<wchar_t>(std::towlower(c));
  return id;
}

}  // namespace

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
  {
    // The lock ends with this block: EnsureIdIndex below takes the same non-recursive mutex and
    // would deadlock if it were still held.
    std::lock_guard lock(idIndexLock_);
    idIndexBuilt_ = false;
    exactIds_.clear();
    foldedIds_.clear();
  }
  const int rc = reader_->LoadDocument(*document_, path);
  if (rc == 0) path_ = path;
  // Built here, on the loading thread, rather than at the first question, which the view's
  // thread may ask.
  if (rc == 0) EnsureIdIndex();
  return rc;
}

int CFormatXMLDocument::GetDocument(xml::DOMDocument* document) const {
  if (!document || !document_) return 1;
  *document = *document_;
  return 0;
}

std::wstring CFormatXMLDocument::GetElementTextById(const std::wstring& id, bool exact) const {
  const xml::Node node = FindNodeById(id, exact);
  return node ? node.text() : std::wstring();
}

xml::Node CFormatXMLDocument::FindNodeById(const std::wstring& id, bool exact) const {
  if (!document_) return {};
  EnsureIdIndex();
  std::lock_guard lock(idIndexLock_);
  const auto& ids = exact ? exactIds_ : foldedIds_;
  const auto found = ids.find(exact ? id : FoldCase(id));
  return found == ids.end() ? xml::Node() : found->second;
}

void CFormatXMLDocument::EnsureIdIndex() const {
  std::lock_guard lock(idIndexLock_);
  if (idIndexBuilt_ || !document_) return;
  idIndexBuilt_ = true;
  // In document order, so that the first of two nodes with one id is the one kept.
  std::vector<xml::Node> pending;
  // Pushed last to first so that they pop in order: children a, b, c go on as c, b, a, and a's own
  // children then land above b.
  for (xml::Node child = document_->lastChild(); child; child = child.previousSibling()) pending.push_back(child);
  while (!pending.empty()) {
    const xml::Node node = pending.back();
    pending.pop_back();
    if (node.nodeType() != xml::NODE_ELEMENT) continue;
    // An id attribute that is present but empty is indexed too; an element without one is not.
    if (const std::wstring id = node.getAttribute(L"id"); !id.empty() || node.getAttributeNode(L"id")) {
      // emplace keeps an entry that exists: after A1, a later a1 enters the exact map but not the
      // folded one.
      exactIds_.emplace(id, node);
      foldedIds_.emplace(FoldCase(id), node);
    }
    for (xml::Node child = node.lastChild(); child; child = child.previousSibling()) pending.push_back(child);
  }
}
