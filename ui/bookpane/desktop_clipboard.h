#pragma once
// The desktop's clipboard as the engine's clipboard source reads it: the window layer's
// clipboard, which the GUI layer binds to the desktop. The book pane makes it the source
// of the clipboard books before the engine starts.

#include "engine/formats/text/clipboard_handler_clipboard.h"

class CDesktopClipboard : public ClipboardSystem {
 public:
  bool Open(win::HWND owner) override;
  void Close() override;
  std::vector<win::UINT> EnumFormats() const override;
  std::string GetFormatName(win::UINT format) const override;
  bool IsFormatAvailable(win::UINT format) const override;
  std::optional<std::vector<unsigned char>> GetData(win::UINT format) const override;
  win::HWND SetViewer(win::HWND viewer) override;
  bool ChangeChain(win::HWND leaving, win::HWND next) override;
};

// The one the program uses, for the program's life.
CDesktopClipboard& DesktopClipboard();
