/*
 * Draws into a scratch DC and reads it back pixel by pixel, so tests can count, bound or print
 * what a drawing call left behind. The constructor fills the surface with the background colour,
 * and the ink queries compare pixels with that same stored colour, so anything drawn in it counts
 * as no ink. Areas leave out their right and bottom edges. main sets up Qt before the tests run.
 */
#include "platform/gdi/gdi_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <cstdlib>

namespace gdi_test {

Canvas::Canvas(int width, int height, gdi::COLORREF background)
    : m_dc(gdi::CreateScratchDC(width, height)), m_width(width), m_height(height), m_background(background) {
  gdi::HBRUSH brush = gdi::CreateSolidBrush(background);
  gdi::RECT all{0, 0, width, height};
  gdi::FillRect(m_dc, &all, brush);
  gdi::DeleteObject(brush);
}

Canvas::~Canvas() { gdi::DeleteDC(m_dc); }

int Canvas::Count(const gdi::RECT& area, gdi::COLORREF color) const {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) count += At(x, y) == color;
  return count;
}

static bool ColoursNear(gdi::COLORREF a, gdi::COLORREF b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

int Canvas::CountNear(const gdi::RECT& area, gdi::COLORREF color, int tolerance) const {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) count += ColoursNear(At(x, y), color, tolerance);
  return count;
}

int Canvas::Inked(const gdi::RECT& area) const {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) count += At(x, y) != m_background;
  return count;
}

gdi::RECT Canvas::InkBox() const {
  // The box starts inside out, so the first inked pixel sets all four edges: one pixel at (3, 5)
  // gives {3, 5, 4, 6}. Without ink, right stays 0 and the empty rectangle is returned.
  gdi::RECT box{m_width, m_height, 0, 0};
  for (int y = 0; y < m_height; ++y) {
    for (int x = 0; x < m_width; ++x) {
      if (At(x, y) == m_background) continue;
      box.left = std::min<int>(box.left, x);
      box.top = std::min<int>(box.top, y);
      box.right = std::max<int>(box.right, x + 1);
      box.bottom = std::max<int>(box.bottom, y + 1);
    }
  }
  return box.right > box.left ? box : gdi::RECT{};
}

std::string Canvas::Dump(const gdi::RECT& area) const {
  std::string out;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) out += At(x, y) == m_background ? '.' : '#';
    out += '\n';
  }
  return out;
}

}  // namespace gdi_test

// Fonts need a GUI application, windows a widget one; the offscreen platform needs no display.
int main(int argc, char** argv) {
  // The final 0 keeps a platform already set in the environment. The call must precede
  // QApplication, which reads the variable while it is constructed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
