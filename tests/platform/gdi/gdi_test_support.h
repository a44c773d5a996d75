// A white canvas with a DC over it, for tests that draw and read pixels back.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"

namespace gdi_test {

class Canvas {
 public:
  Canvas(int width, int height, gdi::COLORREF background = 0xFFFFFF);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  gdi::HDC dc() const { return m_dc; }
  gdi::COLORREF At(int x, int y) const { return gdi::GetPixel(m_dc, x, y); }
  // How many pixels of the rectangle have the colour.
  int Count(const gdi::RECT& area, gdi::COLORREF color) const;
  // How many pixels are within `tolerance` of the colour in every channel: text is drawn
  // smoothed, and which of its pixels are fully covered depends on the face installed.
  int CountNear(const gdi::RECT& area, gdi::COLORREF color, int tolerance = 48) const;
  // How many pixels of the rectangle differ from the background.
  int Inked(const gdi::RECT& area) const;
  // The smallest rectangle holding every pixel that differs from the background.
  gdi::RECT InkBox() const;
  // The picture as text rows ('#' inked, '.' background), for failure messages.
  std::string Dump(const gdi::RECT& area) const;

 private:
  gdi::HDC m_dc;
  int m_width;
  int m_height;
  gdi::COLORREF m_background;
};

}  // namespace gdi_test
