#pragma once
// The clipboard as the clipboard source sees it: formats by number, registered format
// names, data blocks, and the chain of viewer windows told of every change. The desktop's
// clipboard reaches the program through the process clipboard below, which the GUI layer
// fills when the desktop's content changes.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/win.h"

// Published message and format numbers.
constexpr win::UINT WM_DRAWCLIPBOARD = 0x0308;
constexpr win::UINT WM_CHANGECBCHAIN = 0x030D;
constexpr win::UINT CF_TEXT = 1;
constexpr win::UINT CF_OEMTEXT = 7;
constexpr win::UINT CF_UNICODETEXT = 13;

class ClipboardSystem {
 public:
  virtual ~ClipboardSystem() = default;

  // False while another owner holds it open.
  virtual bool Open(win::HWND owner) = 0;
  virtual void Close() = 0;
  // The offered formats in the clipboard's own order.
  virtual std::vector<win::UINT> EnumFormats() const = 0;
  // The registered name of a format; empty for the standard formats.
  virtual std::string GetFormatName(win::UINT format) const = 0;
  virtual bool IsFormatAvailable(win::UINT format) const = 0;
  // A format's data block; none when it is not offered.
  virtual std::optional<std::vector<unsigned char>> GetData(win::UINT format) const = 0;
  // Makes the window the first viewer and sends it WM_DRAWCLIPBOARD; the previous
  // first viewer, which the new one passes messages on to.
  virtual win::HWND SetViewer(win::HWND viewer) = 0;
  // Takes a viewer out of the chain: the chain's first window learns of it by
  // WM_CHANGECBCHAIN (wParam the leaving window, lParam the one after it).
  virtual bool ChangeChain(win::HWND leaving, win::HWND next) = 0;
};

class MemoryClipboard : public ClipboardSystem {
 public:
  using Content = std::vector<std::pair<win::UINT, std::vector<unsigned char>>>;

  // A number of 0xC000 or above for a name, the same for the same name.
  win::UINT RegisterFormat(const std::string& name);
  // Replaces what the clipboard offers and tells the viewer chain.
  void SetContent(Content content);

  bool Open(win::HWND owner) override;
  void Close() override;
  std::vector<win::UINT> EnumFormats() const override;
  std::string GetFormatName(win::UINT format) const override;
  bool IsFormatAvailable(win::UINT format) const override;
  std::optional<std::vector<unsigned char>> GetData(win::UINT format) const override;
  win::HWND SetViewer(win::HWND viewer) override;
  bool ChangeChain(win::HWND leaving, win::HWND next) override;

 private:
  mutable std::mutex m_mutex;
  Content m_content;
  std::map<std::string, win::UINT> m_registered;
  bool m_open = false;
  win::HWND m_openOwner = nullptr;
  win::HWND m_firstViewer = nullptr;
};

// The clipboard of this process.
MemoryClipboard& ProcessClipboard();

// What a clipboard handler made without a clipboard reads: the process clipboard until the
// program names the desktop's (not owned; null goes back to the process clipboard).
void SetDefaultClipboardSystem(ClipboardSystem* clipboard);
ClipboardSystem& DefaultClipboardSystem();
