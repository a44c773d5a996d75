#include "engine/synch/xml_reader_base.h"

#include "engine/synch/text_encoding.h"
#include "engine/synch/text_encoding_code_pages.h"
#include "engine/synch/text_encoding_library.h"
#include "foundation/text_functions.h"
#include "platform/encoding/code_pages.h"
#include "platform/encoding/convert.h"
#include "platform/encoding/detect.h"
#include "platform/html/document.h"
#include "platform/xml/memory_stream.h"
#include "platform/win/utf8.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

std::atomic<DocumentCleaner> g_cleaner{nullptr};

// The temporary file a clean-up writes into: made by mkstemp, so the name is ours alone,
// and removed when the load is done, whether it succeeded or not.
class CleanUpFile {
 public:
  CleanUpFile() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    std::string pattern = (folder / "TDYXXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    ::close(fd);
    path_ = pattern;
  }
  ~CleanUpFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  CleanUpFile(const CleanUpFile&) = delete;
  CleanUpFile& operator=(const CleanUpFile&) = delete;

  std::wstring Path() const { return win::WideFromUtf8(path_); }

 private:
  std::string path_;
};

std::optional<std::string> ReadWholeFile(const std::wstring& path) {
  std::vector<unsigned char> bytes;
  uint32_t size = 0;
  if (CMLangCodePages::ReadFileStart(path, &bytes, &size) != 0) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

std::wstring Utf16Text(const std::string& bytes, bool bigEndian) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]), b = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  }
  return encoding::Utf16ToWide(units);
}

// Text in a narrow code page, with a byte-order mark in front as the HTML document expects;
// a code page that cannot be served reads as this platform's narrow text.
std::wstring NarrowText(const std::string& bytes, uint32_t codePage) {
  auto text = encoding::BytesToWide(bytes.data(), bytes.size(), codePage);
  if (!text) text = encoding::BytesToWide(bytes.data(), bytes.size(), encoding::kAnsiCodePage);
  if (!text || text->empty()) return {};
  return L'\xFEFF' + *text;
}

// Writes the text into a new HTML document; 0 with the document handed out, else 1 and
// nothing handed out.
int WriteHtml(const std::wstring& text, std::shared_ptr<html::Document>* document) {
  if (text.empty()) return 1;
  auto html = html::Document::Create();
  const html::Result written = html->write(text);
  html->close();
  if (written != html::kOk) return static_cast<int>(written);
  *document = std::move(html);
  return 0;
}

}  // namespace

void SetDocumentCleaner(DocumentCleaner cleaner) { g_cleaner = cleaner; }

CXMLReaderBase::~CXMLReaderBase() { ReleaseTextEncodingLibrary(); }

int CXMLReaderBase::LoadDocument(xml::DOMDocument& document, const std::wstring& path) {
  return LoadWithCleanUp(document, path, CleanUpKind::Xml);
}

int CXMLReaderBase::LoadHtmlDocument(xml::DOMDocument& document, const std::wstring& path) {
  return LoadWithCleanUp(document, path, CleanUpKind::HtmlToXml);
}

int CXMLReaderBase::Load(xml::DOMDocument& document, const std::wstring& path) { return LoadDocument(document, path); }

int CXMLReaderBase::LoadXhtmlDocument(xml::DOMDocument& document, const std::wstring& path) {
  return LoadWithCleanUp(document, path, CleanUpKind::HtmlToXhtml);
}

int CXMLReaderBase::LoadWithCleanUp(xml::DOMDocument& document, const std::wstring& path, CleanUpKind kind) {
  if (path.empty()) return 1;
  if (document.load(path)) return 0;

  const DocumentCleaner cleaner = g_cleaner.load();
  if (!cleaner) return 1;
  CleanUpFile cleaned;
  const std::wstring cleanedPath = cleaned.Path();
  // The book's own file is never the clean-up's output.
  if (cleanedPath.empty() || cleanedPath == path) return 1;
  if (const int rc = cleaner(kind, path, cleanedPath); rc != 0) return rc;
  return document.load(cleanedPath) ? 0 : 1;
}

int CXMLReaderBase::ReadDocumentEvents(const std::wstring& path, xml::EventHandler& handler) {
  if (path.empty()) return 1;
  return xml::ReadFileEvents(path, handler) ? 0 : 1;
}

int CXMLReaderBase::LoadHtmlIntoDocument(const std::wstring& path, std::shared_ptr<html::Document>* document) {
  if (!document || path.empty()) return 1;
  document->reset();
  auto bytes = ReadWholeFile(path);
  if (!bytes) return 1;

  uint32_t codePage = encoding::kAnsiCodePage;
  // The library is shown the bytes with the two zero bytes a wide reader would find after them.
  std::string terminated = *bytes;
  terminated.append(2, '\0');
  std::wstring text;
  if (AskTextEncodingLibraryIsUtf8(terminated.data(), static_cast<uint32_t>(terminated.size()), &codePage)) {
    text = NarrowText(*bytes, codePage);
  } else {
    // The same decoding as the shown page's (html::Document::LoadFromFile), so a book's
    // information and its page never disagree.
    text = encoding::DecodeDetected(bytes->data(), bytes->size(), {.html = true});
    if (!text.empty()) text.insert(text.begin(), L'\xFEFF');
  }
  return WriteHtml(text, document);
}

int CXMLReaderBase::TransformIntoHtmlDocument(const std::wstring& path, std::shared_ptr<html::Document>* document) {
  if (!document || path.empty()) return 1;
  document->reset();
  xml::DOMDocument source;
  source.setResolveExternals(false);
  source.setAsync(false);
  source.setValidateOnParse(false);
  if (!source.load(path)) return 1;

  // The book's own stylesheet instructions would compete with ours.
  for (bool removed = true; removed;) {
    removed = false;
    for (const xml::Node& child : source.childNodes()) {
      if (child.nodeType() == xml::NODE_PROCESSING_INSTRUCTION && child.nodeName() == L"xml-stylesheet") {
        source.removeChild(child);
        removed = true;
        break;
      }
    }
  }

  if (!stylesheet_) {
    *document = html::Document::Create();
    return 0;
  }
  xml::MemoryStream output;
  if (!source.node().transformNodeToObject(stylesheet_->node(), output)) return 1;
  output.Seek(0);
  const std::string bytes = output.Remaining();
  if (bytes.empty()) return 1;

  const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
  bool littleEndian = false;
  std::wstring text;
  if (IsUtf16Text(raw, bytes.size(), &littleEndian)) {
    text = Utf16Text(bytes, !littleEndian);
  } else {
    // Narrow text here is UTF-8, so output in a legacy code page has to be recognised.
    uint32_t codePage = encoding::kUtf8;
    if (!IsUtf8Text(raw, bytes.size())) {
      const auto found = encoding::DetectCodePages(raw, bytes.size(), {.html = true});
      if (!found.empty()) codePage = found.front().codePage;
    }
    text = NarrowText(bytes, codePage);
  }
  return WriteHtml(text, document);
}

std::wstring CXMLReaderBase::GetTagAttribute(const std::wstring& path, const std::wstring& tag,
                                             const std::wstring& attribute) {
  if (path.empty()) return {};
  return GetTagAttributeFromFile(path, tag, attribute);
}

std::wstring CXMLReaderBase::GetTagAttribute(const std::wstring& path, const std::wstring& tag,
                                             const std::wstring& attribute, const std::wstring& conditionAttribute,
                                             const std::wstring& conditionValue) {
  if (path.empty()) return {};
  return GetTagAttributeFromFile(path, tag, attribute, conditionAttribute, conditionValue, L"");
}

int CXMLReaderBase::SetStylesheet(const xml::DOMDocument* stylesheet) {
  stylesheet_.reset();
  if (!stylesheet) return 1;
  stylesheet_ = *stylesheet;
  return 0;
}
