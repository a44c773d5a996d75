/*
 * Turns window regions, cursor ids, standard icon ids and encoded pictures into Qt masks, cursor
 * shapes and gdi handles. Region and cursor calls start from the window's widget and give 0 or
 * null when there is none. The widget itself holds the mask and the cursor, which are read back
 * from it on request; icons alone are remembered here, in a table that lasts as long as the
 * program.
 */
#include "platform/mfc/window_look.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QIcon>
#include <QImageReader>
#include <QStyle>
#include <QWidget>

#include <map>

#include "platform/gdi/qt_bridge.h"
#include "platform/win/qt/gui_loop.h"

namespace mfc {

namespace {

// The handle is the id itself in pointer form, 32644 becoming 0x7F84, so it must never be
// dereferenced and there is nothing to free.
HCURSOR CursorHandle(int id) { return reinterpret_cast<HCURSOR>(static_cast<std::intptr_t>(id)); }
int CursorId(HCURSOR cursor) { return static_cast<int>(reinterpret_cast<std::intptr_t>(cursor)); }

Qt::CursorShape ShapeOf(int id) {
  switch (id) {
    case IDC_SIZENWSE: return Qt::SizeFDiagCursor;
    case IDC_SIZEWE: return Qt::SizeHorCursor;
    case IDC_SIZENS: return Qt::SizeVerCursor;
    default: return Qt::ArrowCursor;
  }
}

int IdOf(Qt::CursorShape shape) {
  switch (shape) {
    case Qt::SizeFDiagCursor: return IDC_SIZENWSE;
    case Qt::SizeHorCursor: return IDC_SIZEWE;
    case Qt::SizeVerCursor: return IDC_SIZENS;
    default: return IDC_ARROW;
  }
}

}  // namespace

int SetWindowRgn(win::HWND hwnd, gdi::HRGN region, win::BOOL redraw) {
  QWidget* widget = win::qt::WidgetOf(hwnd);
  if (!widget) {
    // Ownership passes even when no widget can take the region, so the caller must not use or
    // delete the handle after either outcome.
    if (region) gdi::DeleteObject(region);
    return 0;
  }
  if (region) {
    QRegion shape = gdi::RegionOf(region);
    gdi::DeleteObject(region);
    widget->setMask(shape);
  } else {
    widget->clearMask();
  }
  if (redraw) widget->update();
  return 1;
}

int GetWindowRgn(win::HWND hwnd, gdi::HRGN region) {
  QWidget* widget = win::qt::WidgetOf(hwnd);
  if (!widget || !region || widget->mask().isEmpty()) return 0;
  gdi::HRGN copy = gdi::CreateRegion(widget->mask());
  int kind = gdi::CombineRgn(region, copy, nullptr, gdi::RGN_COPY);
  gdi::DeleteObject(copy);
  return kind;
}

HCURSOR LoadCursor(win::HINSTANCE module, int id) {
  if (module) return nullptr;
  switch (id) {
    case IDC_ARROW:
    case IDC_SIZENWSE:
    case IDC_SIZEWE:
    case IDC_SIZENS: return CursorHandle(id);
    default: return nullptr;
  }
}

HCURSOR GetCursor(win::HWND hwnd) {
  QWidget* widget = win::qt::WidgetOf(hwnd);
  return widget ? CursorHandle(IdOf(widget->cursor().shape())) : nullptr;
}

HCURSOR SetCursor(win::HWND hwnd, HCURSOR cursor) {
  QWidget* widget = win::qt::WidgetOf(hwnd);
  if (!widget) return nullptr;
  HCURSOR previous = GetCursor(hwnd);
  // A null cursor changes nothing; the call then only reports the one shown.
  if (cursor) widget->setCursor(ShapeOf(CursorId(cursor)));
  return previous;
}

gdi::HICON LoadIcon(win::HINSTANCE module, int id) {
  if (module || !qApp) return nullptr;
  // Callers share one handle per id, and destroying it would leave a dead handle in this table. An
  // icon that came out empty is stored as null and not tried again.
  static std::map<int, gdi::HICON> loaded;
  if (auto found = loaded.find(id); found != loaded.end()) return found->second;
  QStyle::StandardPixmap pixmap;
  switch (id) {
    case IDI_HAND: pixmap = QStyle::SP_MessageBoxCritical; break;
    case IDI_QUESTION: pixmap = QStyle::SP_MessageBoxQuestion; break;
    case IDI_EXCLAMATION: pixmap = QStyle::SP_MessageBoxWarning; break;
    case IDI_ASTERISK: pixmap = QStyle::SP_MessageBoxInformation; break;
    default: return nullptr;
  }
  QImage image = QApplication::style()->standardIcon(pixmap).pixmap(32, 32).toImage();
  gdi::HICON icon = image.isNull() ? nullptr : gdi::CreateIconFromImage(image);
  loaded[id] = icon;
  return icon;
}

gdi::HBITMAP LoadImageFromBytes(const std::string& bytes) {
  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // The buffer reads data by pointer, so data has to outlive the reader. Empty or unreadable bytes
  // end as a null image.
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  QImage image = reader.read();
  return image.isNull() ? nullptr : gdi::CreateBitmapFromImage(image);
}

}  // namespace mfc
