#include "engine/synch/xml_reader_base.h"

#include "engine/synch/text_encoding.h"
#include "engine/synch/text_encoding_library.h"
#include "foundation/text_functions.h"
#include "platform/encoding/code_pages.h"
#include "platform/encoding/convert.h"
#include "platform/encoding/detect.h"
#include "platform/html/document.h"
#include "platform/win/utf8.h"
#include "platform/xml/memory_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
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

// The file's bytes with two zero bytes after them (see LoadHtmlIntoDocument); none for a
// file that cannot be read or is empty.
std::optional<std::string> ReadWholeFile(const std::wstring& path) {
  const int fd = ::open(win::Utf8FromWide(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < INT32_MAX) {
    try {
      bytes.emplace(static_cast<std::size_t>(st.st_size) + 2, '\0');
    } catch (const std::bad_alloc&) {
    }
    std::size_t done = 0;
    while (bytes && done + 2 < bytes->size()) {
      const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - 2 - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (bytes && done > 0) {
      bytes->resize(done + 2);
    } else {
      bytes.reset();
    }
  }
  ::close(fd);
  return bytes;
}

std::wstring Utf16Text(const std::string& bytes, bool bigEndian) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]), b = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  }
  return encoding::Utf16ToWide(units);
}

// Text in a narrow code page; a code page that cannot be served reads as this platform's
// narrow text.
std::wstring NarrowText(std::string_view bytes, uint32_t codePage) {
  auto text = encoding::BytesToWide(bytes.data(), bytes.size(), codePage);
  if (!text) text = encoding::BytesToWide(bytes.data(), bytes.size(), encoding::kAnsiCodePage);
  return text ? *std::move(text) : std::wstring();
}

// Writes the text into a new HTML document; 0 with the document handed out, else 1 and
// nothing handed out. close() takes a U+FEFF off the front of what was written; unless
// `dropMark`, one is written first, so that a U+FEFF the text starts with stays text.
int WriteHtml(const std::wstring& text, std::shared_ptr<html::Document>* document, bool dropMark = false) {
  if (text.empty()) return 1;
  auto html = html::Document::Create();
  html::Result written = dropMark ? html::kOk : html->write(L"\xFEFF");
  if (written == html::kOk) written = html->write(text);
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
  const std::string_view page = std::string_view(*bytes).substr(0, bytes->size() - 2);

  // Well-formed UTF-8 reads as UTF-8 whichever way the encoding is found, so it needs
  // neither the library's statistics over megabytes nor a conversion: it is parsed as read.
  if (encoding::ReadsAsUtf8(page.data(), page.size())) {
    // A page that is only a byte-order mark has no text.
    if (page == "\xEF\xBB\xBF") return 1;
    bytes->resize(page.size());
    auto html = html::Document::Create();
    html->LoadFromUtf8(*std::move(bytes));
    *document = std::move(html);
    return 0;
  }

  uint32_t codePage = encoding::kAnsiCodePage;
  // The library is shown the bytes with the two zero bytes a wide reader would find after them.
  if (AskTextEncodingLibraryIsUtf8(bytes->data(), static_cast<uint32_t>(bytes->size()), &codePage))
    return WriteHtml(NarrowText(page, codePage), document);
  // The same decoding as the shown page's (html::Document::LoadFromFile), so a book's
  // information and its page never disagree.
  return WriteHtml(encoding::DecodeDetected(page.data(), page.size(), {.html = true}), document);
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
  if (IsUtf16Text(raw, bytes.size(), &littleEndian)) return WriteHtml(Utf16Text(bytes, !littleEndian), document, true);
  // Narrow text here is UTF-8, so output in a legacy code page has to be recognised.
  uint32_t codePage = encoding::kUtf8;
  if (!IsUtf8Text(raw, bytes.size())) {
    const auto found = encoding::DetectCodePages(raw, bytes.size(), {.html = true});
    if (!found.empty()) codePage = found.front().codePage;
  }
  return WriteHtml(NarrowText(bytes, codePage), document);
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
