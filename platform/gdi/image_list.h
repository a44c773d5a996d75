// The framework's image list: equal-sized images kept in order, drawn by index.
#pragma once

#include <memory>
#include <vector>

#include "platform/gdi/dc.h"

namespace gdi {

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

class CImageList {
 public:
  CImageList() = default;
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;
  ~CImageList();

  bool Create(int width, int height, UINT flags, int initial, int grow);
  bool DeleteImageList();
  bool IsCreated() const { return m_created; }
  // The index of the added image, or -1.
  int Add(HICON icon);
  // Cuts the bitmap into images of the list's width; pixels of the mask colour become
  // transparent. The index of the first added image, or -1.
  int Add(CBitmap* bitmap, COLORREF mask);
  int GetImageCount() const { return static_cast<int>(m_icons.size()); }
  bool GetImageSize(SIZE* size) const;
  bool Draw(CDC* dc, int index, POINT at, UINT style);
  // A copy of the image as an icon the caller destroys.
  HICON ExtractIcon(int index) const;

 private:
  bool m_created = false;
  int m_width = 0;
  int m_height = 0;
  std::vector<HICON> m_icons;
};

}  // namespace gdi
