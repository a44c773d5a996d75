#pragma once
// Helpers over the XML layer shared by the conductor, the prompt store and speech:
// loading into new documents, saving into memory streams, XSLT into a new document,
// node text and attributes, the declared encoding, and the HTML copy of an XML file.
// Results: 0 success, non-zero failure.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/xml/dom.h"
#include "platform/xml/memory_stream.h"

// Watches an asynchronously loading document and signals once it is complete.
class CZEPXMLHelperReadystateChangeHandler {
 public:
  void SetDocument(const xml::DOMDocument& document);
  bool HasParseError() const;
  // The ready-state check: on completion, notes a parse error and signals.
  void Invoke();
  // True when signalled within the time.
  bool Wait(int milliseconds);

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_signal;
  std::weak_ptr<xml::DocumentState> m_document;
  bool m_parseError = false;
  bool m_signalled = false;
};

constexpr int kXmlLoadTimeoutMs = 5000;

// Each leaves `out` empty on failure.
int LoadXmlFileAsync(const std::wstring& path, std::optional<xml::DOMDocument>& out, int timeoutMs = kXmlLoadTimeoutMs);
int LoadXmlFile(const std::wstring& path, std::optional<xml::DOMDocument>& out);
// Reads the stream from its position.
int LoadXmlFromSource(xml::MemoryStream* source, std::optional<xml::DOMDocument>& out);
// A new stream holding the prefix bytes and then the document, positioned at its start.
int SaveXmlToStream(const xml::DOMDocument* document, std::shared_ptr<xml::MemoryStream>& out,
                    const void* prefix = nullptr, size_t prefixLength = 0);
int TransformXml(const xml::DOMDocument* stylesheet, const xml::DOMDocument* input,
                 std::optional<xml::DOMDocument>& out);

std::wstring GetNodeText(const xml::Node& node);
// "@name" or, deep, ".//@name" from the node; lower-cased on request.
std::wstring GetAttributeValue(const xml::Node& node, const std::wstring& name, bool deep, bool lower);
// The encoding named in the XML declaration, lower-cased; empty when there is none.
int GetXmlDeclaredEncoding(const xml::DOMDocument* document, std::wstring& encoding);
int RemoveEmptyElements(const xml::DOMDocument* document, const std::wstring& elementName);
// For a file declared UTF-8: writes a copy with a byte-order mark as a new ".html" file
// in the temporary folder and points `path` at it. Other files keep their path.
int WriteXmlAsHtmlFile(std::wstring& path);
