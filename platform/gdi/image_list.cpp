/*
 * Keeps icons of one nominal size in a vector and draws them by index. Create has to succeed
 * before either Add accepts an image. The list owns the icons it makes from added images, and
 * DeleteImageList destroys them and makes Create possible again.
 */
#include "platform/gdi/image_list.h"

#include "platform/gdi/gdi_internal.h"

namespace gdi {

CImageList::~CImageList() { DeleteImageList(); }

bool CImageList::Create(int width, int height, UINT, int initial, int) {
  if (m_created || width <= 0 || height <= 0) return false;
  m_width = width;
  m_height = height;
  // A negative count converted to size_t would be huge and make reserve throw.
  m_icons.reserve(static_cast<std::size_t>(std::max(initial, 0)));
  m_created = true;
  return true;
}

bool CImageList::DeleteImageList() {
  if (!m_created) return false;
  for (HICON icon : m_icons) DestroyIcon(icon);
  m_icons.clear();
  m_created = false;
  return true;
}

int CImageList::Add(HICON icon) {
  QImage image = ImageOf(icon);
  if (!m_created || image.isNull()) return -1;
  if (image.size() != QSize(m_width, m_height))
    image = image.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  m_icons.push_back(CreateIconFromImage(image));
  return GetImageCount() - 1;
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
  QImage image = bitmap ? ImageOf(static_cast<HBITMAP>(*bitmap)) : QImage();
  if (!m_created || image.isNull() || image.width() < m_width) return -1;
  // Premultiplied pixels hold colours scaled by alpha, which would not match the mask colour.
  image = image.convertToFormat(QImage::Format_ARGB32);
  QRgb key = ToQColor(mask).rgb();
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // The key is opaque, so the pixel's alpha is forced to 255 for the comparison. Zero is fully
      // transparent.
      if ((line[x] | 0xFF000000u) == key) line[x] = 0;
    }
  }
  int first = GetImageCount();
  // With a list width of 16, a bitmap 40 wide gives images at x = 0 and 16; the last 8 columns are
  // dropped.
  for (int x = 0; x + m_width <= image.width(); x += m_width)
    m_icons.push_back(CreateIconFromImage(image.copy(x, 0, m_width, std::min(m_height, image.height()))));
  return first;
}

bool CImageList::GetImageSize(SIZE* size) const {
  if (!m_created || !size) return false;
  *size = SIZE{m_width, m_height};
  return true;
}

bool CImageList::Draw(CDC* dc, int index, POINT at, UINT) {
  if (!dc || index < 0 || index >= GetImageCount()) return false;
  return dc->DrawIconEx(at.x, at.y, m_icons[static_cast<std::size_t>(index)], m_width, m_height);
}

HICON CImageList::ExtractIcon(int index) const {
  if (index < 0 || index >= GetImageCount()) return nullptr;
  return CreateIconFromImage(ImageOf(m_icons[static_cast<std::size_t>(index)]));
}

}  // namespace gdi
