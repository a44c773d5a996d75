/*
 * Loads, saves, transforms and queries XML documents. The functions that produce a document or
 * stream clear the out-parameter first and fill it only on success, so a caller that gets 1 holds
 * nothing. Loading with a time limit goes through CZEPXMLHelperReadystateChangeHandler, which the
 * document notifies and the caller waits on. WriteXmlAsHtmlFile joins loading,
 * GetXmlDeclaredEncoding and SaveXmlToStream into one job.
 */
#include "foundation/xml_utils.h"

#include "foundation/file_functions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cwctype>

#include "foundation/text_functions.h"
#include "platform/shell/folders.h"
#include "platform/xml/xslt.h"

namespace {

// Shared by every document made here, and called before loading so that the options apply to it.
void Configure(xml::DOMDocument& document, bool async) {
  document.setResolveExternals(false);
  document.setAsync(async);
  document.setValidateOnParse(false);
}

// Attribute and element names come from our code, but only a plain name is ever
// put into an expression.
bool IsPlainName(const std::wstring& name) {
  if (name.empty()) return false;
  for (wchar_t c : name) {
    // The colon lets prefixed names through; quotes, brackets, slashes and spaces, which could
    // change the meaning of an XPath expression, are refused.
    if (!(std::iswalnum(static_cast<wint_t>(c)) || c == L'_' || c == L'-' || c == L'.' || c == L':')) return false;
  }
  return true;
}

}  // namespace

void CZEPXMLHelperReadystateChangeHandler::SetDocument(const xml::DOMDocument& document) {
  std::lock_guard lock(m_mutex);
  // Held weakly: the document's callback owns this handler, so a strong reference back would keep
  // both alive for ever.
  m_document = document.state();
}

bool CZEPXMLHelperReadystateChangeHandler::HasParseError() const {
  std::lock_guard lock(m_mutex);
  return m_parseError;
}

void CZEPXMLHelperReadystateChangeHandler::Invoke() {
  std::shared_ptr<xml::DocumentState> state;
  {
    std::lock_guard lock(m_mutex);
    state = m_document.lock();
  }
  // The document was destroyed before its notification came through.
  if (!state) return;
  xml::DOMDocument document(state);
  if (document.readyState() != xml::DOMDocument::COMPLETED) return;
  bool failed = document.parseError().errorCode != 0;
  // Taken again only now, so the document is never called with the lock held. The parse result is
  // stored before the signal, and a woken waiter therefore reads the final value.
  std::lock_guard lock(m_mutex);
  m_parseError = failed;
  m_signalled = true;
  m_signal.notify_all();
}

bool CZEPXMLHelperReadystateChangeHandler::Wait(int milliseconds) {
  std::unique_lock lock(m_mutex);
  // The predicate covers a completion that came before the wait began, as well as spurious
  // wake-ups; false means the time ran out.
  return m_signal.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_signalled; });
}

int LoadXmlFileAsync(const std::wstring& path, std::optional<xml::DOMDocument>& out, int timeoutMs) {
  out.reset();
  if (path.empty()) return 1;
  xml::DOMDocument document;
  Configure(document, true);
  auto sink = std::make_shared<CZEPXMLHelperReadystateChangeHandler>();
  sink->SetDocument(document);
  // Connected before load() so that no completion is missed; the captured pointer keeps the
  // handler alive while the document may call it.
  document.setOnReadyStateChange([sink] { sink->Invoke(); });
  bool began = document.load(path);
  // A load that did not begin is not waited for.
  bool completed = began && sink->Wait(timeoutMs);
  // Disconnected on success and failure alike, so a document handed out no longer calls the
  // handler.
  document.setOnReadyStateChange(nullptr);
  if (!completed || sink->HasParseError() || !document.documentElement()) return 1;
  out = document;
  return 0;
}

int LoadXmlFile(const std::wstring& path, std::optional<xml::DOMDocument>& out) {
  out.reset();
  if (path.empty()) return 1;
  xml::DOMDocument document;
  Configure(document, false);
  if (!document.load(path)) return 1;
  out = document;
  return 0;
}

int LoadXmlFromSource(xml::MemoryStream* source, std::optional<xml::DOMDocument>& out) {
  out.reset();
  if (!source) return 1;
  xml::DOMDocument document;
  Configure(document, false);
  if (!document.load(*source)) return 1;
  out = document;
  return 0;
}

int SaveXmlToStream(const xml::DOMDocument* document, std::shared_ptr<xml::MemoryStream>& out, const void* prefix,
                    size_t prefixLength) {
  out.reset();
  if (!document) return 1;
  auto stream = std::make_shared<xml::MemoryStream>();
  if (prefix && prefixLength > 0) stream->Write(prefix, prefixLength);
  if (!document->save(*stream)) return 1;
  // Back to the start, so the receiver reads from the first byte, prefix included.
  stream->Seek(0);
  out = stream;
  return 0;
}

int TransformXml(const xml::DOMDocument* stylesheet, const xml::DOMDocument* input,
                 std::optional<xml::DOMDocument>& out) {
  out.reset();
  if (!stylesheet || !input) return 1;
  xml::XSLTemplate compiled;
  if (!compiled.setStylesheet(stylesheet->node())) return 1;
  xml::XSLProcessor processor = compiled.createProcessor();
  processor.setInput(input->node());
  xml::DOMDocument result;
  Configure(result, false);
  result.setProperty(L"SelectionLanguage", L"XPath");
  if (!processor.transform(result)) return 1;
  out = result;
  return 0;
}

std::wstring GetNodeText(const xml::Node& node) { return node ? node.text() : std::wstring(); }

std::wstring GetAttributeValue(const xml::Node& node, const std::wstring& name, bool deep, bool lower) {
  if (!node || !IsPlainName(name)) return {};
  // With deep, ".//@name" also searches the descendants and takes the first match; otherwise only
  // the node's own attribute counts.
  xml::Node attribute = node.selectSingleNode((deep ? L".//@" : L"@") + name);
  std::wstring value = attribute ? attribute.nodeTypedValue() : std::wstring();
  if (lower) {
    for (auto& c : value) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  }
  return value;
}

// Returns 1 only without a document or without child nodes; a document that declares no encoding
// gives 0 and an empty string.
int GetXmlDeclaredEncoding(const xml::DOMDocument* document, std::wstring& encoding) {
  encoding.clear();
  if (!document || !document->hasChildNodes()) return 1;
  for (const xml::Node& child : document->childNodes()) {
    if (child.nodeType() != xml::NODE_PROCESSING_INSTRUCTION || child.nodeName() != L"xml") continue;
    std::wstring data = child.nodeValue();
    // The result is therefore lower case, as the comparison with "utf-8" in WriteXmlAsHtmlFile
    // needs.
    for (auto& c : data) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    for (size_t at = data.find(L"encoding"); at != std::wstring::npos; at = data.find(L"encoding", at + 1)) {
      size_t i = data.find(L'=', at + 8);
      if (i == std::wstring::npos) break;
      ++i;
      while (i < data.size() && (data[i] == L' ' || data[i] == L'\t')) ++i;
      if (i >= data.size() || (data[i] != L'\'' && data[i] != L'"')) continue;
      // The value ends at the same kind of quote that opened it. In `version="1.0"
      // encoding="utf-8"` the quotes stand at 23 and 29, which leaves the 5 characters from 24.
      size_t close = data.find(data[i], i + 1);
      if (close == std::wstring::npos) continue;
      encoding = data.substr(i + 1, close - i - 1);
      return 0;
    }
    break;
  }
  return 0;
}

int RemoveEmptyElements(const xml::DOMDocument* document, const std::wstring& elementName) {
  if (!document || !IsPlainName(elementName)) return 1;
  int result = 0;
  // Attributes are not child nodes, so an element that has attributes but no content is removed
  // too, while one holding only text or a comment stays.
  for (const xml::Node& node : document->selectNodes(L"//" + elementName + L"[not(child::node())]")) {
    xml::Node parent = node.parentNode();
    // A failed removal is remembered, but the remaining elements are still handled.
    if (!parent || !parent.removeChild(node)) result = 1;
  }
  return result;
}

int WriteXmlAsHtmlFile(std::wstring& path) {
  xml::DOMDocument document;
  Configure(document, false);
  if (!document.load(path)) return 1;
  std::wstring encoding;
  GetXmlDeclaredEncoding(&document, encoding);
  // For any other encoding 0 is returned with the path unchanged, so success does not mean that a
  // copy was made.
  if (encoding != L"utf-8") return 0;
  static const unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
  std::shared_ptr<xml::MemoryStream> stream;
  if (SaveXmlToStream(&document, stream, kBom, sizeof kBom) != 0) return 1;

  // Book folders may be read-only media: the copy goes to the temporary folder.
  const auto& bytes = stream->Bytes();
  std::wstring copy =
      WriteNewTemporaryFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "tg", ".html");
  // The caller's path is replaced only once the copy exists.
  if (copy.empty()) return 1;
  path = std::move(copy);
  return 0;
}
