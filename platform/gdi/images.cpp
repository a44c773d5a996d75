/*
 * Loads images from files, turns them into bitmap and icon handles, and copies or draws them
 * through a DC's painter. Bitmaps go into the shared object table, while icons have their own set
 * and lock here, so an icon is freed with DestroyIcon and not DeleteObject. Resource ids map to
 * file paths, and the resource loaders look up the path and then use the file loaders. Pixels are
 * stored as premultiplied 32-bit ARGB, whatever the source format.
 */
#include <QFile>
#include <QImageReader>
#include <QSvgRenderer>

#include <map>
#include <mutex>
#include <set>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

// Allocated once and never destroyed, like the set below, so that icons released by static objects
// at exit still find both.
std::mutex& IconMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::set<const IconObject*>& Icons() {
  static auto* icons = new std::set<const IconObject*>;
  return *icons;
}
// Searches by pointer value without reading the icon, so a stale handle can be tested too.
bool IsLiveIcon(const IconObject* icon) {
  std::lock_guard lock(IconMutex());
  return icon && Icons().count(icon);
}

std::map<int, std::wstring>& Resources() {
  static std::map<int, std::wstring> resources;
  return resources;
}

QImage ReadImage(const std::wstring& path, int width, int height) {
  QString name = QString::fromStdWString(path);
  if (name.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    QSvgRenderer renderer(name);
    if (!renderer.isValid()) return QImage();
    // The requested size counts only if both dimensions are positive: 32 by 0 falls back to the
    // default size of the SVG. Other formats ignore the request here and keep their stored size.
    QSize size = width > 0 && height > 0 ? QSize(width, height) : renderer.defaultSize();
    if (size.isEmpty()) return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
  }
  QImageReader reader(name);
  QImage image = reader.read();
  if (image.isNull()) return QImage();
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Returns the image unchanged when it is null, a dimension is not positive or the size already
// fits, which avoids a needless resampling.
QImage Scaled(const QImage& image, int width, int height) {
  if (image.isNull() || width <= 0 || height <= 0 || image.size() == QSize(width, height)) return image;
  return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

HBITMAP CreateBitmapFromImage(const QImage& image) {
  if (image.isNull()) return nullptr;
  auto* bitmap = new BitmapObject;
  bitmap->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  RegisterObject(bitmap);
  return bitmap;
}

HICON CreateIconFromImage(const QImage& image) {
  if (image.isNull()) return nullptr;
  auto* icon = new IconObject;
  icon->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  std::lock_guard lock(IconMutex());
  Icons().insert(icon);
  return icon;
}

// The DC is ignored because bitmaps here share one pixel format, leaving nothing to match.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return nullptr;  // too large to allocate
  // A new QImage has uninitialised pixels.
  image.fill(Qt::black);
  return CreateBitmapFromImage(image);
}

BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int xSource, int ySource,
                int widthSource, int heightSource, DWORD rop) {
  if (!LiveDC(destination)) return FALSE;
  QPainter* painter = PreparePainter(destination);
  if (!painter) return FALSE;
  QRect target(x, y, width, height);
  // These two operations need no source, so they are handled before the source DC is checked and
  // work with a null one.
  if (rop == BLACKNESS || rop == WHITENESS) {
    painter->fillRect(target, rop == BLACKNESS ? Qt::black : Qt::white);
    return TRUE;
  }
  if (rop != SRCCOPY || !LiveDC(source)) return FALSE;
  QImage* image = TargetImage(source);
  if (!image) return FALSE;
  // Source mode overwrites the target pixels, alpha included, where the usual mode would blend
  // them. The usual mode is put back afterwards because the painter is shared with later drawing.
  painter->setCompositionMode(QPainter::CompositionMode_Source);
  painter->drawImage(target, *image, QRect(xSource, ySource, widthSource, heightSource));
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  return TRUE;
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int xSource, int ySource, DWORD rop) {
  return StretchBlt(destination, x, y, width, height, source, xSource, ySource, width, height, rop);
}

HBITMAP LoadImageFile(const std::wstring& path, int width, int height) {
  return CreateBitmapFromImage(ReadImage(path, width, height));
}

HICON LoadIconFile(const std::wstring& path, int width, int height) {
  // An SVG was already rendered at the requested size, so Scaled affects just the other formats.
  return CreateIconFromImage(Scaled(ReadImage(path, width, height), width, height));
}

HICON CreateIconFromBitmap(HBITMAP bitmap) { return Live(bitmap) ? CreateIconFromImage(bitmap->image) : nullptr; }

BOOL DestroyIcon(HICON icon) {
  std::lock_guard lock(IconMutex());
  // Erasing is both the check and the removal, under one lock: if two threads destroy the same
  // icon, one succeeds and the other gets FALSE.
  if (!icon || !Icons().erase(icon)) return FALSE;
  Destroy(icon);
  return TRUE;
}

SIZE GetIconSize(HICON icon) {
  if (!IsLiveIcon(icon)) return SIZE{};
  return SIZE{icon->image.width(), icon->image.height()};
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH flickerFreeBrush, UINT) {
  if (!LiveDC(dc) || !IsLiveIcon(icon)) return FALSE;
  QPainter* painter = PreparePainter(dc);
  if (!painter) return FALSE;
  // Each dimension falls back to the icon's own separately, so a width of 32 with height 0 keeps
  // the icon's height.
  if (width <= 0) width = icon->image.width();
  if (height <= 0) height = icon->image.height();
  QRect target(x, y, width, height);
  // Filled before the icon is drawn, so the brush colour shows through its transparent pixels.
  if (Live(flickerFreeBrush) && !flickerFreeBrush->hollow) painter->fillRect(target, ToQColor(flickerFreeBrush->color));
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter->drawImage(target, icon->image);
  return TRUE;
}

void RegisterImageResource(int id, const std::wstring& path) { Resources()[id] = path; }

std::wstring ImageResourcePath(int id) {
  // Uses find because operator[] would add an empty entry for an unknown id.
  auto found = Resources().find(id);
  return found == Resources().end() ? std::wstring() : found->second;
}

HICON LoadIconResource(int id, int width, int height) {
  std::wstring path = ImageResourcePath(id);
  return path.empty() ? nullptr : LoadIconFile(path, width, height);
}

HBITMAP LoadBitmapResource(int id) {
  std::wstring path = ImageResourcePath(id);
  return path.empty() ? nullptr : LoadImageFile(path);
}

}  // namespace gdi
