/*
 * Follows the clipboard through a zero-sized child window and keeps its content as one stream per
 * format. Create makes the window, which joins the chain of clipboard viewers on WM_CREATE. Each
 * WM_DRAWCLIPBOARD then lists the offered formats, reads the wanted ones and tells the parent,
 * which can fetch the Unicode text with GetContentStream. Destroying the window leaves the chain
 * and drops the streams.
 */
#include "engine/formats/text/clipboard_handler.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

#include "engine/formats/text/clipboard_handler_clipboard.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"
#include "platform/encoding/convert.h"
#include "platform/win/utf8.h"
#include "platform/xml/memory_stream.h"

namespace {

constexpr const wchar_t* kClassName = L"TGClipboardHandler";

// Registered once per process, however many handlers are created.
void RegisterHandlerClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    win::WNDCLASSW windowClass;
    windowClass.lpszClassName = kClassName;
    windowClass.lpfnWndProc = [](win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
      // The handler's pointer is stored before it is looked up below, so WM_CREATE itself already
      // reaches WindowProc. Messages that come earlier find no handler and get the default
      // treatment.
      if (message == win::WM_CREATE) {
        const auto* create = reinterpret_cast<const win::CREATESTRUCTW*>(lParam);
        win::SetWindowLongPtrW(hwnd, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(create->lpCreateParams));
      }
      auto* handler = reinterpret_cast<CClipboardHandler*>(win::GetWindowLongPtrW(hwnd, win::GWLP_USERDATA));
      return handler ? handler->WindowProc(hwnd, message, wParam, lParam)
                     : win::DefWindowProcW(hwnd, message, wParam, lParam);
    };
    win::RegisterClassW(&windowClass);
  });
}

// A size of 0 still gives a stream, an empty one, so a null stream means the format was not read.
CClipboardHandler::Stream MakeStream(const void* bytes, size_t size) {
  auto stream = std::make_shared<xml::MemoryStream>();
  if (size > 0) stream->Write(bytes, size);
  stream->Seek(0);
  return stream;
}

std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Copies the bytes rather than casting the pointer, which needs no alignment of the block; an odd
// last byte is dropped, so 5 bytes give 2 units.
std::u16string Utf16Block(const std::vector<unsigned char>& block) {
  std::u16string units(block.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), block.data(), units.size() * 2);
  return units;
}

}  // namespace

// A null clipboard selects the default one. The wanted names must be in lower case and spelled as
// UpdateOfferedFormats and ReadFormat spell them, or a format is passed over.
CClipboardHandler::CClipboardHandler(ClipboardSystem* clipboard)
    : m_clipboard(clipboard ? clipboard : &DefaultClipboardSystem()),
      m_wanted{"html format", "rich text format", "unicode text", "ansi text", "oem text"} {}

CClipboardHandler::~CClipboardHandler() {
  // The window may already be gone, for instance with its parent. Destroying it here runs
  // WM_DESTROY while the handler still exists.
  if (m_hwnd && win::IsWindow(m_hwnd)) win::DestroyWindow(m_hwnd);
}

bool CClipboardHandler::Create(win::HWND parent, win::UINT_PTR id) {
  RegisterHandlerClass();
  m_hwnd = win::CreateWindowExW(0, kClassName, L"", win::WS_CHILD, 0, 0, 0, 0, parent, id, this);
  return m_hwnd != nullptr;
}

win::LRESULT CClipboardHandler::WindowProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  switch (message) {
    case win::WM_CREATE:
      // Set here because Create's own assignment waits until this message has returned, and
      // opening the clipboard uses the handle.
      m_hwnd = hwnd;
      m_parent = reinterpret_cast<const win::CREATESTRUCTW*>(lParam)->hwndParent;
      m_nextViewer = m_clipboard->SetViewer(hwnd);
      return 0;
    case WM_DRAWCLIPBOARD: OnDrawClipboard(wParam, lParam); return 0;
    case WM_CHANGECBCHAIN:
      OnChangeChain(reinterpret_cast<win::HWND>(wParam), reinterpret_cast<win::HWND>(lParam));
      return 0;
    case win::WM_DESTROY:
      // Must come before the next viewer is cleared, since the chain needs it to close the gap
      // this window leaves.
      m_clipboard->ChangeChain(hwnd, m_nextViewer);
      m_nextViewer = nullptr;
      ReleaseStreams();
      // Messages that follow WM_DESTROY then go to the default procedure and no longer touch the
      // handler.
      win::SetWindowLongPtrW(hwnd, win::GWLP_USERDATA, 0);
      m_hwnd = nullptr;
      return 0;
    default: return win::DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void CClipboardHandler::OnDrawClipboard(win::WPARAM wParam, win::LPARAM lParam) {
  // The order matters: ReadContent walks the list made here, and the parent is told once the
  // streams are ready. The message is then passed on, or later viewers in the chain would miss the
  // change.
  UpdateOfferedFormats();
  ReadContent();
  if (m_parent && win::IsWindow(m_parent)) win::SendMessageW(m_parent, ZEP_CLIPBOARDHANDLER_CONTENTCHANGE, 0, 0);
  if (m_nextViewer) win::SendMessageW(m_nextViewer, WM_DRAWCLIPBOARD, wParam, lParam);
}

void CClipboardHandler::OnChangeChain(win::HWND leaving, win::HWND next) {
  // If the leaving window is the one after this, the link is moved past it; otherwise the notice
  // travels on to the viewer it concerns.
  if (leaving == m_nextViewer)
    m_nextViewer = next;
  else if (m_nextViewer)
    win::SendMessageW(m_nextViewer, WM_CHANGECBCHAIN, reinterpret_cast<win::WPARAM>(leaving),
                      reinterpret_cast<win::LPARAM>(next));
}

int CClipboardHandler::UpdateOfferedFormats() {
  // Emptied before opening, so a clipboard that can't be opened leaves no formats of earlier
  // content.
  m_offered.clear();
  if (!m_clipboard->Open(m_hwnd)) return 1;
  for (win::UINT format : m_clipboard->EnumFormats()) {
    std::string name;
    if (format == CF_TEXT)
      name = "ansi text";
    else if (format == CF_OEMTEXT)
      name = "oem text";
    else if (format == CF_UNICODETEXT)
      name = "unicode text";
    else if (format >= 0xC000)
      name = AsciiLower(m_clipboard->GetFormatName(format));
    if (!name.empty()) m_offered.emplace_back(name, format);
  }
  m_clipboard->Close();
  return 0;
}

int CClipboardHandler::ReadContent() {
  // Released before opening, so a failure leaves no streams rather than outdated ones.
  ReleaseStreams();
  if (!m_clipboard->Open(m_hwnd)) return 1;
  for (const auto& [name, format] : m_offered) {
    // Asked again because the clipboard was closed after the formats were listed and may have
    // changed since.
    if (std::find(m_wanted.begin(), m_wanted.end(), name) == m_wanted.end() || !m_clipboard->IsFormatAvailable(format))
      continue;
    if (const auto block = m_clipboard->GetData(format)) ReadFormat(name, *block);
  }
  m_clipboard->Close();
  return 0;
}

void CClipboardHandler::ReadFormat(const std::string& name, const std::vector<unsigned char>& block) {
  if (name == "html format") {
    size_t start = 0;
    size_t end = 0;
    // Only the part between the header's offsets is kept; a block with an unusable header leaves
    // the HTML stream null.
    if (ParseHtmlClipHeader(block, start, end)) m_html = MakeStream(block.data() + start, end - start);
  } else if (name == "rich text format") {
    m_rtf = MakeStream(block.data(), block.size());
  } else if (name == "unicode text") {
    // The clipboard's own Unicode text wins over one converted from its narrow text.
    m_unicodeText = MakeStream(block.data(), block.size());
    // Fills in narrow text as UTF-8 only while there is none; the clipboard's own narrow text, if
    // it comes later, replaces it.
    if (!m_ansiText) {
      const std::string narrow = win::Utf8FromWide(encoding::Utf16ToWide(Utf16Block(block)));
      if (!narrow.empty()) m_ansiText = MakeStream(narrow.data(), narrow.size());
    }
  } else if (name == "ansi text") {
    m_ansiText = MakeStream(block.data(), block.size());
    if (!m_unicodeText) {
      const std::string_view narrow(reinterpret_cast<const char*>(block.data()), block.size());
      const std::u16string units = encoding::WideToUtf16(win::WideFromUtf8(narrow));
      if (!units.empty()) m_unicodeText = MakeStream(units.data(), units.size() * sizeof(char16_t));
    }
  } else if (name == "oem text") {
    // This platform has one narrow code page: OEM text is already narrow text.
    if (!m_ansiText && !block.empty()) m_ansiText = MakeStream(block.data(), block.size());
  }
}

void CClipboardHandler::ReleaseStreams() {
  m_unicodeText.reset();
  m_ansiText.reset();
  m_html.reset();
  m_rtf.reset();
}

bool CClipboardHandler::IsFormatAvailable(const std::string& name) const {
  return std::any_of(m_offered.begin(), m_offered.end(), [&](const auto& offered) { return offered.first == name; });
}

// Returns 0 even when there is no Unicode text, so the caller must also test the stream for null.
// The stream is shared, including its read position.
int CClipboardHandler::GetContentStream(Stream* out) const {
  if (!out) return 1;
  *out = m_unicodeText;
  return 0;
}

bool CClipboardHandler::IsClipboardTextAvailable(ClipboardSystem* clipboard) {
  ClipboardSystem& system = clipboard ? *clipboard : DefaultClipboardSystem();
  if (!system.Open(nullptr)) return false;
  bool text = false;
  for (win::UINT format : system.EnumFormats())
    if (format == CF_TEXT || format == CF_UNICODETEXT) {
      text = true;
      break;
    }
  system.Close();
  return text;
}

// Finds the HTML range from the three header fields; start and end are written only on success.
// "StartHTML:0000000105" and "EndHTML:0000000200" give 105 and 200, the end being exclusive.
bool ParseHtmlClipHeader(const std::vector<unsigned char>& block, size_t& start, size_t& end) {
  // The header's offsets are ten-digit, zero-padded decimal numbers.
  constexpr size_t kDigits = 10;
  std::string buffer;
  bool version = false;
  bool haveStart = false;
  bool haveEnd = false;
  long startValue = 0;
  long endValue = 0;
  const auto number = [&](size_t colon) {
    return StringToLong(std::string(reinterpret_cast<const char*>(block.data()) + colon + 1, kDigits));
  };
  // A marker is met the moment its last byte arrives, so only the buffer's end is
  // compared, and the buffer keeps no more than the longest marker.
  const auto endsWith = [&](std::string_view marker) {
    return buffer.size() >= marker.size() && buffer.compare(buffer.size() - marker.size(), marker.size(), marker) == 0;
  };
  for (size_t i = 0; i < block.size() && !(version && haveStart && haveEnd); ++i) {
    buffer += static_cast<char>(block[i]);
    if (buffer.size() > 16) buffer.erase(0, buffer.size() - 16);
    if (endsWith("Version:")) {
      while (i + 1 < block.size() && block[i + 1] != '\r' && block[i + 1] != '\n') ++i;
      version = true;
      buffer.clear();
    } else if (endsWith("StartHTML:") && block.size() - i >= kDigits + 2) {
      startValue = number(i);
      haveStart = true;
      // With the colon at 22 the digits fill 23 to 32; i becomes 32 and the loop goes on at 33.
      i += kDigits;
      buffer.clear();
    } else if (endsWith("EndHTML:") && block.size() - i >= kDigits + 2) {
      endValue = number(i);
      haveEnd = true;
      i += kDigits;
      buffer.clear();
    }
  }
  // Negative values are ruled out before the cast to size_t. With start not above end, the length
  // ReadFormat computes can't wrap around.
  if (!(version && haveStart && haveEnd) || startValue < 0 || endValue < 0 || startValue > endValue ||
      static_cast<size_t>(endValue) > block.size())
    return false;
  start = static_cast<size_t>(startValue);
  end = static_cast<size_t>(endValue);
  return true;
}
