/*
 * Implements GDI regions and DC clipping on top of QRegion. The creation functions work out a
 * shape and pass it to CreateRegion, while the combining and query functions check their handles
 * with Live and then work on the QRegion inside. The clip functions share dc->state.clip, which is
 * optional: unset means the DC's whole bounds. Combining and clip calls return the kind found by
 * RegionKind, apart from ERROR for failures and the fixed SIMPLEREGION of a clip reset.
 */
#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

// Horizontal inset of a corner ellipse (radii rx, ry) on the pixel row whose centre lies
// dy below the ellipse's centre line.
int CornerInset(double rx, double ry, double dy) {
  // Zero radii mean square corners, and leaving here also keeps dy / ry from dividing by zero.
  if (rx <= 0 || ry <= 0 || dy <= 0) return 0;
  // The cap keeps the square root's argument from going negative. With both radii 4 and dy 3.5, t
  // is 0.875 and the inset is 4 - 1.94, rounded to 2.
  double t = std::min(dy / ry, 1.0);
  return static_cast<int>(std::lround(rx - rx * std::sqrt(1.0 - t * t)));
}

// Makes an unset clip explicit, since cutting from it needs a region to start with. The reference
// points into the DC's state, so callers edit the clip in place.
QRegion& ClipOrBounds(DeviceContext* dc) {
  if (!dc->state.clip) dc->state.clip = QRegion(dc->bounds);
  return *dc->state.clip;
}

}  // namespace

int RegionKind(const QRegion& region) {
  if (region.isEmpty()) return NULLREGION;
  return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Builds the shape from one-pixel rows, each shortened at both ends by CornerInset; width and
// height are the full axes of the corner ellipses, not their radii.
QRegion RoundRectRegion(int left, int top, int right, int bottom, int width, int height) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // Axes no longer than the sides keep opposite corners from overlapping.
  width = std::min(std::abs(width), right - left);
  height = std::min(std::abs(height), bottom - top);
  double rx = width / 2.0;
  double ry = height / 2.0;
  QRegion region;
  for (int y = top; y < bottom; ++y) {
    double centre = y + 0.5;
    double dy = 0;
    if (centre < top + ry) dy = top + ry - centre;
    if (centre > bottom - ry) dy = centre - (bottom - ry);
    int inset = CornerInset(rx, ry, dy);
    // A row whose insets meet adds nothing: an ellipse 2 wide and 20 high has an inset of 1 on its
    // first row.
    if (right - inset > left + inset) region += QRect(left + inset, y, right - left - 2 * inset, 1);
  }
  return region;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  return CreateRegion(QRegion(left, top, right - left, bottom - top));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
  // GDI's rounded region ends one pixel short of the right and bottom given.
  return CreateRegion(RoundRectRegion(left, top, right - 1, bottom - 1, width, height));
}

// An ellipse is a rounded rectangle whose corner axes equal its sides.
HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  return CreateRegion(RoundRectRegion(left, top, right, bottom, right - left, bottom - top));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  if (!points || count < 3) return nullptr;
  QPolygon polygon;
  for (int i = 0; i < count; ++i) polygon << QPoint(points[i].x, points[i].y);
  return CreateRegion(QRegion(polygon, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}

int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
  if (!Live(destination) || !Live(source1)) return ERROR;
  if (mode != RGN_COPY && !Live(source2)) return ERROR;
  const QRegion& a = source1->region;
  QRegion result;
  switch (mode) {
    case RGN_AND: result = a & source2->region; break;
    case RGN_OR: result = a | source2->region; break;
    case RGN_XOR: result = a ^ source2->region; break;
    case RGN_DIFF: result = a - source2->region; break;
    case RGN_COPY: result = a; break;
    default: return ERROR;
  }
  // Assigned only once the result is complete, so destination may also be a source, and an unknown
  // mode leaves it untouched.
  destination->region = result;
  return RegionKind(result);
}

BOOL PtInRegion(HRGN region, int x, int y) { return Live(region) && region->region.contains(QPoint(x, y)); }

BOOL RectInRegion(HRGN region, const RECT* rect) {
  return Live(region) && rect && region->region.intersects(ToQRect(*rect));
}

BOOL EqualRgn(HRGN a, HRGN b) { return Live(a) && Live(b) && a->region == b->region; }

int GetRgnBox(HRGN region, RECT* box) {
  if (!Live(region) || !box) return ERROR;
  *box = region->region.isEmpty() ? RECT{} : FromQRect(region->region.boundingRect());
  return RegionKind(region->region);
}

int OffsetRgn(HRGN region, int dx, int dy) {
  if (!Live(region)) return ERROR;
  region->region.translate(dx, dy);
  return RegionKind(region->region);
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
  if (!LiveDC(dc) || !Live(region) || !Live(brush)) return FALSE;
  QPainter* painter = PreparePainter(dc);
  if (!painter) return FALSE;
  if (brush->hollow) return TRUE;
  for (const QRect& rect : region->region) painter->fillRect(rect, ToQColor(brush->color));
  return TRUE;
}

int SelectClipRgn(HDC dc, HRGN region) {
  if (!LiveDC(dc)) return ERROR;
  if (!region) {
    dc->state.clip.reset();
    return SIMPLEREGION;
  }
  if (!Live(region)) return ERROR;
  // The DC keeps its own copy, cut to its bounds, so later changes to the region do not move the
  // clip.
  dc->state.clip = region->region & QRegion(dc->bounds);
  return RegionKind(*dc->state.clip);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  if (!LiveDC(dc)) return ERROR;
  QRegion& clip = ClipOrBounds(dc);
  // Corners may come in either order. Cutting the middle out of an unclipped DC gives
  // COMPLEXREGION; cutting off its left half leaves SIMPLEREGION.
  clip -= ToQRect(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
  return RegionKind(clip);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  if (!LiveDC(dc)) return ERROR;
  QRegion& clip = ClipOrBounds(dc);
  // Without overlap the clip becomes empty but stays set, which differs from an unset clip.
  clip &= ToQRect(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
  return RegionKind(clip);
}

int GetClipBox(HDC dc, RECT* box) {
  if (!LiveDC(dc) || !box) return ERROR;
  QRegion visible = dc->state.clip ? *dc->state.clip : QRegion(dc->bounds);
  *box = visible.isEmpty() ? RECT{} : FromQRect(visible.boundingRect());
  return RegionKind(visible);
}

}  // namespace gdi
