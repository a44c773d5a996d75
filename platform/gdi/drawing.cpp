/*
 * Draws lines, arcs, shapes and recorded paths on a DC with its selected pen and brush. The calls
 * share the DC's current position, its arc direction and fill mode, and the path it may be
 * building. While a path is being built, lines, curves and closed figures are added to it instead
 * of being painted; otherwise they go to the painter from PreparePainter. Segments pass through
 * Segment, open curves through StrokeCurve and closed figures through DrawShape. A path needs
 * BeginPath, then EndPath, before a fill or stroke call, which consumes it.
 */
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

// A missing pen counts as the null pen, so callers may read the pen's fields once this is true.
bool HasPen(const DeviceContext* dc) { return dc->state.pen && dc->state.pen->style != PS_NULL; }
bool HasBrush(const DeviceContext* dc) { return dc->state.brush && !dc->state.brush->hollow; }

QPen MakeQPen(const DeviceContext* dc) {
  if (!HasPen(dc)) return QPen(Qt::NoPen);
  const PenObject* pen = dc->state.pen;
  QPen qpen(ToQColor(pen->color), pen->width);
  qpen.setJoinStyle(Qt::MiterJoin);
  // Round caps fill the joints between the separately drawn segments of a wide polyline.
  qpen.setCapStyle(pen->width > 1 ? Qt::RoundCap : Qt::FlatCap);
  if (pen->style == PS_DASH) qpen.setStyle(Qt::DashLine);
  if (pen->style == PS_DOT) qpen.setStyle(Qt::DotLine);
  return qpen;
}

QBrush MakeQBrush(const DeviceContext* dc) {
  return HasBrush(dc) ? QBrush(ToQColor(dc->state.brush->color)) : QBrush(Qt::NoBrush);
}

// A one-pixel line as GDI draws it: every pixel from the start, the end pixel left out.
void ThinLine(QPainter* painter, const PenObject* pen, QPoint from, QPoint to) {
  QColor color = ToQColor(pen->color);
  // Bresenham's walk. From (0,0) to (3,1), dx is 3, dy is -1 and error starts at 2; the pixels are
  // (0,0), (1,0) and (2,1), and the loop stops on reaching (3,1). Equal end points draw nothing.
  int dx = std::abs(to.x() - from.x());
  int dy = -std::abs(to.y() - from.y());
  int sx = from.x() < to.x() ? 1 : -1;
  int sy = from.y() < to.y() ? 1 : -1;
  int error = dx + dy;
  int x = from.x();
  int y = from.y();
  for (int step = 0; !(x == to.x() && y == to.y()); ++step) {
    // A dot pen paints every other pixel; a dash pen paints 18 pixels and skips 6. The count
    // restarts with each segment.
    bool on = pen->style == PS_DOT ? step % 2 == 0 : pen->style == PS_DASH ? step % 24 < 18 : true;
    if (on) painter->fillRect(QRect(x, y, 1, 1), color);
    // Both tests use this one value, taken before error changes, so a single step can move in x
    // and y together and make a diagonal.
    int doubled = 2 * error;
    if (doubled >= dy) {
      error += dy;
      x += sx;
    }
    if (doubled <= dx) {
      error += dx;
      y += sy;
    }
  }
}

// Draws a segment with the DC's pen, or adds it to the path being built.
void Segment(DeviceContext* dc, QPoint to) {
  QPoint from(dc->state.position.x, dc->state.position.y);
  // The position moves before any early return, so a null pen or a missing painter still leaves
  // the next segment starting at the right place.
  dc->state.position = POINT{to.x(), to.y()};
  if (dc->buildingPath) {
    dc->path.lineTo(to);
    return;
  }
  if (!HasPen(dc)) return;
  QPainter* painter = PreparePainter(dc);
  if (!painter) return;
  // Widths of 0 and 1 are plotted by hand to keep the end pixel out; wider lines are left to Qt.
  if (dc->state.pen->width <= 1) {
    ThinLine(painter, dc->state.pen, from, to);
  } else {
    painter->setPen(MakeQPen(dc));
    painter->drawLine(from, to);
  }
}

// Corners may come in any order. The size is one less than the distance because the outline runs
// along the last covered pixel: 10 to 20 gives an x of 10 and a width of 9, ending at 19. Equal
// edges give 0, not -1.
QRectF ShapeRect(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  return QRectF(left, top, std::max(right - left - 1, 0), std::max(bottom - top - 1, 0));
}

// Outline and fill of a closed figure with the DC's pen and brush.
BOOL DrawShape(HDC dc, const QPainterPath& path) {
  if (!LiveDC(dc)) return FALSE;
  // Recording needs neither painter nor pen: the pen and brush that count are those selected when
  // the path is rendered.
  if (dc->buildingPath) {
    dc->path.addPath(path);
    return TRUE;
  }
  QPainter* painter = PreparePainter(dc);
  if (!painter) return FALSE;
  painter->setPen(MakeQPen(dc));
  painter->setBrush(MakeQBrush(dc));
  painter->drawPath(path);
  return TRUE;
}

// An open curve drawn with the DC's pen, or added to the path being built: joined to the
// figure there when it starts at the current position, as a figure of its own otherwise.
BOOL StrokeCurve(HDC dc, const QPainterPath& curve, bool continuesFigure) {
  // The DC is not checked here, so callers must have passed it through LiveDC.
  if (dc->buildingPath) {
    if (continuesFigure)
      dc->path.connectPath(curve);
    else
      dc->path.addPath(curve);
    return TRUE;
  }
  // With no pen there is nothing to draw, which counts as success.
  if (!HasPen(dc)) return TRUE;
  QPainter* painter = PreparePainter(dc);
  if (!painter) return FALSE;
  painter->setPen(MakeQPen(dc));
  // drawPath also fills, so without this an open curve could be filled with a brush set earlier.
  painter->setBrush(Qt::NoBrush);
  painter->drawPath(curve);
  return TRUE;
}

// Degrees from -180 to 180, with 0 to the right of the centre. Screen y grows downwards, so it is
// negated to make a point straight above the centre 90.
double PointAngle(const QRectF& box, int x, int y) {
  QPointF centre = box.center();
  return qRadiansToDegrees(std::atan2(-(y - centre.y()), x - centre.x()));
}

// The arc of the ellipse in the box from the ray through the start point to the ray
// through the end point, in the DC's arc direction.
struct ArcSpan {
  QRectF box;
  double start;
  double sweep;
};

ArcSpan MakeArc(const DeviceContext* dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                int yEnd) {
  ArcSpan arc{ShapeRect(left, top, right, bottom), 0, 0};
  arc.start = PointAngle(arc.box, xStart, yStart);
  double end = PointAngle(arc.box, xEnd, yEnd);
  // Qt counts angles counter-clockwise as seen on the screen, as GDI's default direction.
  double sweep = end - arc.start;
  // A start of 90 and an end of 0 differ by -90: clockwise keeps it, counter-clockwise makes it
  // 270. Equal angles differ by 0 and become a full turn of 360 in either direction, not an empty
  // arc.
  if (dc->state.arcDirection == AD_CLOCKWISE) {
    while (sweep >= 0) sweep -= 360;
  } else {
    while (sweep <= 0) sweep += 360;
  }
  arc.sweep = sweep;
  return arc;
}

}  // namespace

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  if (!LiveDC(dc)) return FALSE;
  // The old position must be handed out before the next line overwrites it.
  if (previous) *previous = dc->state.position;
  dc->state.position = POINT{x, y};
  if (dc->buildingPath) dc->path.moveTo(x, y);
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  if (!LiveDC(dc)) return FALSE;
  Segment(dc, QPoint(x, y));
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  if (!LiveDC(dc) || !points || count < 2) return FALSE;
  // Segment advances the current position, but a polyline must leave it as it was, so it is put
  // back after the last segment.
  POINT saved = dc->state.position;
  MoveToEx(dc, points[0].x, points[0].y, nullptr);
  for (int i = 1; i < count; ++i) Segment(dc, QPoint(points[i].x, points[i].y));
  dc->state.position = saved;
  return TRUE;
}

BOOL PolyBezierTo(HDC dc, const POINT* points, DWORD count) {
  if (!LiveDC(dc) || !points || count % 3 != 0) return FALSE;
  QPainterPath curve(QPointF(dc->state.position.x, dc->state.position.y));
  // Each group of three is two control points and an end point, and that end point starts the next
  // curve.
  for (DWORD i = 0; i < count; i += 3) {
    curve.cubicTo(QPointF(points[i].x, points[i].y), QPointF(points[i + 1].x, points[i + 1].y),
                  QPointF(points[i + 2].x, points[i + 2].y));
  }
  dc->state.position = points[count - 1];
  return StrokeCurve(dc, curve, true);
}

BOOL PolyDraw(HDC dc, const POINT* points, const BYTE* types, int count) {
  if (!LiveDC(dc) || !points || !types || count < 0) return FALSE;
  // Checked first: GDI draws nothing of a list it cannot read to the end.
  for (int i = 0; i < count; ++i) {
    BYTE kind = types[i] & ~PT_CLOSEFIGURE;
    if (kind != PT_MOVETO && kind != PT_LINETO && kind != PT_BEZIERTO) return FALSE;
    if (kind == PT_BEZIERTO) {
      // The bounds test comes first so that the types of the two following points are not read
      // past the end of the list.
      if (i + 2 >= count || (types[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO ||
          (types[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO)
        return FALSE;
      i += 2;
    }
  }
  // Until a PT_MOVETO comes, a closing flag leads back to where the DC stood on entry.
  POINT figureStart = dc->state.position;
  for (int i = 0; i < count; ++i) {
    BYTE kind = types[i] & ~PT_CLOSEFIGURE;
    int last = i;
    if (kind == PT_MOVETO) {
      MoveToEx(dc, points[i].x, points[i].y, nullptr);
      figureStart = points[i];
    } else if (kind == PT_LINETO) {
      Segment(dc, QPoint(points[i].x, points[i].y));
    } else {
      PolyBezierTo(dc, points + i, 3);
      // The closing flag of a Bezier counts on its third point. The loop's own increment then
      // steps past the group.
      last = i + 2;
      i += 2;
    }
    if (types[last] & PT_CLOSEFIGURE) {
      if (dc->buildingPath) {
        dc->path.closeSubpath();
        // closeSubpath changes the path alone, so the DC's position is set by hand; in the other
        // branch Segment does both.
        dc->state.position = figureStart;
      } else {
        Segment(dc, QPoint(figureStart.x, figureStart.y));
      }
    }
  }
  return TRUE;
}

int SetArcDirection(HDC dc, int direction) {
  // 0 is neither direction, so it tells a refusal from the previous direction returned on success.
  if (!LiveDC(dc) || (direction != AD_COUNTERCLOCKWISE && direction != AD_CLOCKWISE)) return 0;
  return std::exchange(dc->state.arcDirection, direction);
}

BOOL ArcTo(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  if (!LiveDC(dc)) return FALSE;
  ArcSpan arc = MakeArc(dc, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
  // Starting the curve at the current position makes arcTo add the straight line from there to the
  // start of the arc.
  QPainterPath curve(QPointF(dc->state.position.x, dc->state.position.y));
  curve.arcTo(arc.box, arc.start, arc.sweep);
  // The end arguments only give a direction from the centre, so the new position is read from the
  // curve itself and rounded to whole pixels.
  QPointF end = curve.currentPosition();
  dc->state.position = POINT{static_cast<LONG>(std::lround(end.x())), static_cast<LONG>(std::lround(end.y()))};
  return StrokeCurve(dc, curve, true);
}

BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  if (!LiveDC(dc)) return FALSE;
  ArcSpan arc = MakeArc(dc, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
  QPainterPath curve;
  // Without this move, arcTo would first draw a line from the empty path's origin. The DC's
  // current position is neither used nor changed.
  curve.arcMoveTo(arc.box, arc.start);
  curve.arcTo(arc.box, arc.start, arc.sweep);
  return StrokeCurve(dc, curve, false);
}

BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  // Checked here as well as in DrawShape because MakeArc reads the arc direction from the DC.
  if (!LiveDC(dc)) return FALSE;
  ArcSpan arc = MakeArc(dc, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
  QPainterPath figure;
  figure.arcMoveTo(arc.box, arc.start);
  figure.arcTo(arc.box, arc.start, arc.sweep);
  // Adds the straight edge from the end of the arc to its start.
  figure.closeSubpath();
  return DrawShape(dc, figure);
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  QPainterPath figure;
  figure.addRect(ShapeRect(left, top, right, bottom));
  return DrawShape(dc, figure);
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
  QPainterPath figure;
  // The corner size is the full width and height of the corner ellipse, while Qt takes radii: 10
  // becomes 5.
  figure.addRoundedRect(ShapeRect(left, top, right, bottom), std::abs(width) / 2.0, std::abs(height) / 2.0);
  return DrawShape(dc, figure);
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  QPainterPath figure;
  figure.addEllipse(ShapeRect(left, top, right, bottom));
  return DrawShape(dc, figure);
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  if (!LiveDC(dc) || !points || count < 2) return FALSE;
  QPolygon polygon;
  for (int i = 0; i < count; ++i) polygon << QPoint(points[i].x, points[i].y);
  QPainterPath figure;
  figure.addPolygon(polygon);
  // addPolygon leaves the figure open, so the edge from the last point to the first is added here.
  figure.closeSubpath();
  figure.setFillRule(dc->state.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  return DrawShape(dc, figure);
}

// Uses the brush passed in, not the selected one, and paints at once even while a path is being
// built.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!LiveDC(dc) || !rect || !Live(brush)) return 0;
  QPainter* painter = PreparePainter(dc);
  if (!painter) return 0;
  if (!brush->hollow) painter->fillRect(ToQRect(*rect), ToQColor(brush->color));
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!LiveDC(dc) || !rect || !Live(brush)) return 0;
  QPainter* painter = PreparePainter(dc);
  if (!painter) return 0;
  // A hollow brush or an empty rectangle paints nothing but still succeeds.
  if (brush->hollow || rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  QColor color = ToQColor(brush->color);
  int w = rect->right - rect->left;
  int h = rect->bottom - rect->top;
  // The frame lies inside the rectangle: for 0, 0, 10, 5 it fills rows 0 and 4 and columns 0 and
  // 9.
  painter->fillRect(QRect(rect->left, rect->top, w, 1), color);
  painter->fillRect(QRect(rect->left, rect->bottom - 1, w, 1), color);
  painter->fillRect(QRect(rect->left, rect->top, 1, h), color);
  painter->fillRect(QRect(rect->right - 1, rect->top, 1, h), color);
  return 1;
}

BOOL BeginPath(HDC dc) {
  if (!LiveDC(dc)) return FALSE;
  dc->buildingPath = true;
  dc->pathReady = false;
  dc->path = QPainterPath();
  // A new Qt path starts at (0,0), so it is moved to the DC's position for a line that follows
  // without a MoveToEx.
  dc->path.moveTo(dc->state.position.x, dc->state.position.y);
  return TRUE;
}

BOOL EndPath(HDC dc) {
  if (!LiveDC(dc) || !dc->buildingPath) return FALSE;
  dc->buildingPath = false;
  // The path is kept until it is rendered, aborted or replaced by another BeginPath.
  dc->pathReady = true;
  return TRUE;
}

BOOL CloseFigure(HDC dc) {
  if (!LiveDC(dc) || !dc->buildingPath) return FALSE;
  dc->path.closeSubpath();
  return TRUE;
}

BOOL AbortPath(HDC dc) {
  if (!LiveDC(dc)) return FALSE;
  dc->buildingPath = false;
  dc->pathReady = false;
  dc->path = QPainterPath();
  return TRUE;
}

namespace {

// Fills and/or strokes the finished path; the path is used up either way.
BOOL RenderPath(HDC dc, bool fill, bool stroke) {
  if (!LiveDC(dc) || !dc->pathReady) return FALSE;
  // The copy must come before AbortPath, which empties the DC's path.
  QPainterPath path = dc->path;
  AbortPath(dc);
  QPainter* painter = PreparePainter(dc);
  if (!painter) return FALSE;
  // The fill mode is the one in force now, not the one set when the path was begun.
  path.setFillRule(dc->state.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  if (fill) {
    // Filling closes every open figure.
    QPainterPath closed;
    // Curves are flattened to polygons for the fill alone. The stroke below uses the original
    // path, so open figures get no closing line.
    for (const QPolygonF& figure : path.toSubpathPolygons()) closed.addPolygon(figure);
    // A new path defaults to odd-even filling, so the rule has to be carried over.
    closed.setFillRule(path.fillRule());
    painter->setPen(Qt::NoPen);
    painter->setBrush(MakeQBrush(dc));
    painter->drawPath(closed);
  }
  // Stroked after the fill so that the outline stays on top.
  if (stroke) {
    painter->setPen(MakeQPen(dc));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
  }
  return TRUE;
}

}  // namespace

// Since each of these consumes the path, FillPath followed by StrokePath fails on the second call;
// StrokeAndFillPath does both.
BOOL FillPath(HDC dc) { return RenderPath(dc, true, false); }
BOOL StrokePath(HDC dc) { return RenderPath(dc, false, true); }
BOOL StrokeAndFillPath(HDC dc) { return RenderPath(dc, true, true); }

}  // namespace gdi
