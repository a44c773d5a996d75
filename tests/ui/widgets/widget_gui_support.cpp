/*
 * Prepares the window layer once for GUI tests and gives them icons, pixel values and a parent
 * window to check controls against. Colours travel as COLORREF, so the colour an icon was made
 * with can be compared directly with a pixel read back. The parent stores matching messages in its
 * notes as they arrive, and tests count them afterwards.
 */
#include "ui/widgets/widget_gui_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <cwchar>

#include "platform/win/qt/gui_loop.h"
#include "qt_window_support.h"
#include "temp_folder.h"
#include "ui/widgets/graphical_button.h"
#include "ui/widgets/paint_palette.h"

namespace widgets_test {

void PrepareWindowLayer() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!win::qt::IsGuiLoopInstalled()) win::qt::InstallGuiLoop();
  GetGraphicalPaintPalette().AddSystemColors();
  GetGraphicalPaintPalette().Subscribe();
}

bool SpinUntil(const std::function<bool()>& condition, int ms) { return tgtest::SpinUntil(condition, ms); }

gdi::COLORREF PixelAt(const QImage& image, int x, int y) {
  QColor c = image.pixelColor(x, y);
  return static_cast<gdi::COLORREF>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

gdi::HICON SolidIcon(gdi::COLORREF color, int size) {
  // The icon is read whole when loaded, so its file lives only as long as the load.
  tgtest::TempFolder folder("tg_ikonen_\u00e4\u00f6_");
  QString path = QString::fromStdString(folder.Path().string()) + QString("/icon_%1.svg").arg(color, 6, 16, QChar('0'));
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) {
    // SVG wants red first while COLORREF keeps it in the low byte, so the bytes are taken from the
    // bottom up: 0x302010 becomes #102030.
    QString rgb = QString("#%1%2%3")
                      .arg(color & 0xFF, 2, 16, QChar('0'))
                      .arg((color >> 8) & 0xFF, 2, 16, QChar('0'))
                      .arg((color >> 16) & 0xFF, 2, 16, QChar('0'));
    file.write(QString("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%1'><rect width='%1' height='%1' "
                       "fill='%2'/></svg>")
                   .arg(size)
                   .arg(rgb)
                   .toUtf8());
  }
  // Closing flushes the buffered text, which must reach the file before the loader opens it by
  // path.
  file.close();
  return gdi::LoadIconFile(path.toStdWString(), size, size);
}

bool RecordingParent::Make() {
  return CreateEx(win::WS_EX_CONTROLPARENT, L"TgWidgetTestParent", L"parent",
                  win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, win::RECT{0, 0, 400, 300}, nullptr, 0);
}

int RecordingParent::Count(win::UINT message, win::UINT code, int id) const {
  return static_cast<int>(std::count_if(notes.begin(), notes.end(), [&](const Note& n) {
    // An all-ones code or a negative id matches everything, so Count(message) alone counts each
    // note of that message.
    return n.message == message && (code == 0xFFFFFFFF || n.code == code) && (id < 0 || n.id == id);
  }));
}

mfc::LRESULT RecordingParent::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  if (message == win::WM_COMMAND || message == win::WM_HSCROLL ||
      std::find(watched.begin(), watched.end(), message) != watched.end()) {
    // For WM_COMMAND the low word is the control id and the high word the notification code:
    // 0x00020005 gives id 5, code 2. For WM_HSCROLL id holds the scroll request instead.
    notes.push_back({message, mfc::LOWORD(wParam), static_cast<win::UINT>(mfc::HIWORD(wParam)), wParam, lParam});
  }
  if (message == win::WM_NOTIFY) {
    auto* header = reinterpret_cast<mfc::NMHDR*>(lParam);
    // The tooltip text of a child is asked of its tooltip part, found by run-time type.
    if (header->code == mfc::TTN_NEEDTEXTW) {
      if (auto* tip = dynamic_cast<CTooltip*>(mfc::CWnd::FromHandle(header->hwndFrom))) {
        auto* info = reinterpret_cast<mfc::NMTTDISPINFOW*>(lParam);
        std::wcsncpy(info->szText, tip->GetText().c_str(), 79);
      }
      return 0;
    }
  }
  // Recorded messages still go on to the base class, so recording does not change how they are
  // handled.
  return CWnd::WindowProc(message, wParam, lParam);
}

}  // namespace widgets_test
