#pragma once
// The clipboard as a source of books: a hidden window in the clipboard's viewer chain
// that, at every change, records which formats are offered and copies the text forms
// into memory streams, so that the conductor can open the clipboard as a text book at
// any moment.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/win.h"

namespace xml {
class MemoryStream;
}
class ClipboardSystem;

class CClipboardHandler {
 public:
  using Stream = std::shared_ptr<xml::MemoryStream>;
  static constexpr win::UINT_PTR kControlId = 1234;

  // Null: the process clipboard.
  explicit CClipboardHandler(ClipboardSystem* clipboard = nullptr);
  ~CClipboardHandler();
  CClipboardHandler(const CClipboardHandler&) = delete;
  CClipboardHandler& operator=(const CClipboardHandler&) = delete;

  // The hidden child window of the parent, on the calling thread; joins the viewer
  // chain and reads the current content at once.
  bool Create(win::HWND parent, win::UINT_PTR id = kControlId);
  win::HWND GetSafeHwnd() const { return m_hwnd; }

  // Whether the last change offered a format of this name ("unicode text", ...).
  bool IsFormatAvailable(const std::string& name) const;
  bool IsWantedFormat(const std::string& name) const { return IsFormatAvailable(name); }
  // 1 without an out pointer; else the Unicode text stream (null when there is none)
  // and 0. The stream is shared: the caller seeks it to its start before reading.
  int GetContentStream(Stream* out) const;
  // Whether the clipboard offers text, without a handler.
  static bool IsClipboardTextAvailable(ClipboardSystem* clipboard = nullptr);

  const std::vector<std::pair<std::string, win::UINT>>& GetOfferedFormats() const { return m_offered; }
  const std::vector<std::string>& GetWantedFormats() const { return m_wanted; }
  Stream GetAnsiTextStream() const { return m_ansiText; }
  Stream GetHtmlStream() const { return m_html; }
  Stream GetRtfStream() const { return m_rtf; }
  win::HWND GetNextViewer() const { return m_nextViewer; }

  int UpdateOfferedFormats();
  int ReadContent();

  // The procedure of the handler's window.
  win::LRESULT WindowProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

 private:
  void OnDrawClipboard(win::WPARAM wParam, win::LPARAM lParam);
  void OnChangeChain(win::HWND leaving, win::HWND next);
  void ReadFormat(const std::string& name, const std::vector<unsigned char>& block);
  void ReleaseStreams();

  ClipboardSystem* m_clipboard;
  win::HWND m_hwnd = nullptr;
  std::vector<std::pair<std::string, win::UINT>> m_offered;
  std::vector<std::string> m_wanted;
  Stream m_unicodeText;
  Stream m_ansiText;
  Stream m_html;
  Stream m_rtf;
  win::HWND m_parent = nullptr;
  win::HWND m_nextViewer = nullptr;
};

// The document of an HTML clip: the offsets StartHTML and EndHTML of its header; false
// when the header lacks them or they lie outside the block.
bool ParseHtmlClipHeader(const std::vector<unsigned char>& block, size_t& start, size_t& end);
