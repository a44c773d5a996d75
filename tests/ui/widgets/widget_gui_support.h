// Shared by the GUI tests of the skinned controls: the application's window layer, the
// palette, a parent window that records what its children tell it, and pixel helpers.
#pragma once

#include <QImage>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/wnd.h"
#include "test_wait.h"

namespace widgets_test {

// The GUI loop and the paint palette, once per program.
void PrepareWindowLayer();
bool SpinUntil(const std::function<bool()>& condition, int ms = tgtest::kEventWaitMs);
// The widget's picture as COLORREF values.
gdi::COLORREF PixelAt(const QImage& image, int x, int y);
// An icon of one colour, made from an SVG file under a non-ASCII folder.
gdi::HICON SolidIcon(gdi::COLORREF color, int size);

class RecordingParent : public mfc::CWnd {
 public:
  struct Note {
    win::UINT message;
    int id;
    win::UINT code;
    win::WPARAM wParam;
    win::LPARAM lParam;
  };
  std::vector<Note> notes;
  // Private messages to record besides WM_COMMAND and WM_HSCROLL.
  std::vector<win::UINT> watched;
  bool Make();
  int Count(win::UINT message, win::UINT code = 0xFFFFFFFF, int id = -1) const;

 protected:
  mfc::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
};

}  // namespace widgets_test
