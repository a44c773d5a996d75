// The framework's point, size and rectangle: the plain structs with the operations the
// program uses.
#pragma once

#include <algorithm>

#include "platform/win/win.h"

namespace gdi {

// Adds operations but no data, so copying one into a plain win::POINT loses nothing.
class CPoint : public win::POINT {
 public:
  CPoint() = default;
  CPoint(int x0, int y0) : win::POINT{x0, y0} {}
  CPoint(const win::POINT& p) : win::POINT(p) {}  // NOLINT: converts as the framework does
  void Offset(int dx, int dy) { x += dx, y += dy; }
  bool operator==(const win::POINT& o) const { return x == o.x && y == o.y; }
  // Defined through == so that the two can never disagree.
  bool operator!=(const win::POINT& o) const { return !(*this == o); }
  CPoint operator+(const win::POINT& o) const { return CPoint(x + o.x, y + o.y); }
  CPoint operator-(const win::POINT& o) const { return CPoint(x - o.x, y - o.y); }
};

// Follows the same pattern as CPoint, with implicit conversion from the plain struct.
class CSize : public win::SIZE {
 public:
  CSize() = default;
  CSize(int cx0, int cy0) : win::SIZE{cx0, cy0} {}
  CSize(const win::SIZE& s) : win::SIZE(s) {}  // NOLINT
  bool operator==(const win::SIZE& o) const { return cx == o.cx && cy == o.cy; }
  bool operator!=(const win::SIZE& o) const { return !(*this == o); }
};

// Right and bottom lie outside the rectangle, as everywhere in GDI.
class CRect : public win::RECT {
 public:
  CRect() = default;
  CRect(int l, int t, int r, int b) : win::RECT{l, t, r, b} {}
  CRect(const win::RECT& r) : win::RECT(r) {}  // NOLINT
  CRect(const win::POINT& topLeft, const win::SIZE& size)
      : win::RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}

  // No + 1 is needed: left 10 and right 30 cover columns 10 to 29, which is 20. Reversed edges
  // give a negative width.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // Division rounds towards zero, so edges 0 and 3 give 1, while -3 and 0 give -1.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  // Stricter than empty: a rectangle with all edges at 5 is empty but not null.
  bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // Neighbours that share an edge never both contain a point. A rectangle with reversed edges
  // contains none; call NormalizeRect first.
  bool PtInRect(const win::POINT& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

  void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  // Both sides move, so the width grows by twice dx: 10 to 20 inflated by 3 becomes 7 to 23.
  void InflateRect(int dx, int dy) { left -= dx, top -= dy, right += dx, bottom += dy; }
  void InflateRect(int l, int t, int r, int b) { left -= l, top -= t, right += r, bottom += b; }
  // Nothing stops the edges from crossing: a width of 4 deflated by 3 becomes -2.
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
  void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
  void OffsetRect(const win::POINT& p) { OffsetRect(p.x, p.y); }
  void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
  void NormalizeRect() {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
  }
  // False, and an empty rectangle, when the two do not overlap.
  bool IntersectRect(const win::RECT& a, const win::RECT& b) {
    // All four values are computed before SetRect stores them, so a or b may be this rectangle.
    // Spans 0 to 10 and 10 to 20 only touch, which counts as no overlap.
    SetRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
    if (IsRectEmpty()) {
      SetRectEmpty();
      return false;
    }
    return true;
  }
  bool UnionRect(const win::RECT& a, const win::RECT& b) {
    // An empty rectangle is left out, so its position cannot stretch the result. The copies also
    // allow a or b to be this rectangle.
    CRect ra(a), rb(b);
    if (ra.IsRectEmpty())
      *this = rb;
    else if (rb.IsRectEmpty())
      *this = ra;
    else
      SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom));
    return !IsRectEmpty();
  }
  bool operator==(const win::RECT& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const win::RECT& o) const { return !(*this == o); }
  // Allows passing a CRect where a RECT pointer is expected; a function that writes through it
  // changes this object.
  operator win::RECT*() { return this; }
  operator const win::RECT*() const { return this; }
};

}  // namespace gdi
