/*
 * Checks the drawing layer by painting on small canvases and reading single pixels, colour counts
 * and bounding boxes back. The tests go from colours and lines through shapes, paths, regions and
 * clipping to saved state, bitmaps, the framework classes and images. Many of them pin down edges:
 * which pixel is the last one painted, and what a stale handle or a used-up state returns. Objects
 * follow one pattern throughout: select, keep the old object, draw, select the old one back,
 * delete.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_test_support.h"
#include "platform/gdi/image_list.h"
#include "temp_folder.h"

using namespace gdi;
using gdi_test::Canvas;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 128, 0);

// Selects a pen and a brush for the scope of a test and deletes them afterwards.
class Tools {
 public:
  // Takes over the pen and brush, so callers can create them right in the call. Declare it after
  // the Canvas: locals are destroyed in reverse order, and the destructor still needs the DC.
  Tools(HDC dc, HPEN pen, HBRUSH brush) : m_dc(dc), m_pen(pen), m_brush(brush) {
    m_oldPen = SelectObject(dc, pen);
    m_oldBrush = SelectObject(dc, brush);
  }
  ~Tools() {
    // The old objects go back first, because an object deleted while selected lives on until it is
    // deselected.
    SelectObject(m_dc, m_oldPen);
    SelectObject(m_dc, m_oldBrush);
    DeleteObject(m_pen);
    DeleteObject(m_brush);
  }

 private:
  HDC m_dc;
  HPEN m_pen, m_oldPen;
  HBRUSH m_brush, m_oldBrush;
};

TEST(GdiColor, ColorrefKeepsRedInTheLowByte) {
  EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);
  EXPECT_EQ(GetRValue(0x00563412), 0x12);
  EXPECT_EQ(GetGValue(0x00563412), 0x34);
  EXPECT_EQ(GetBValue(0x00563412), 0x56);
  Canvas canvas(4, 4);
  SetPixel(canvas.dc(), 1, 1, RGB(10, 20, 30));
  EXPECT_EQ(canvas.At(1, 1), RGB(10, 20, 30));
  // A point outside the 4 by 4 canvas reads as CLR_INVALID, so it cannot be mistaken for a colour.
  EXPECT_EQ(canvas.At(5, 5), CLR_INVALID);
}

struct LineCase {
  POINT from, to;
};

class GdiLine : public testing::TestWithParam<LineCase> {};

TEST_P(GdiLine, DrawsTheStartButNotTheEndPixel) {
  Canvas canvas(40, 40);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ old = SelectObject(canvas.dc(), ToObject(pen));
  LineCase c = GetParam();
  MoveToEx(canvas.dc(), c.from.x, c.from.y, nullptr);
  LineTo(canvas.dc(), c.to.x, c.to.y);
  EXPECT_EQ(canvas.At(c.from.x, c.from.y), kRed);
  EXPECT_EQ(canvas.At(c.to.x, c.to.y), kWhite);
  // A line has one pixel per step along its longer axis, and the end pixel is left out. From
  // (30,3) to (10,13) the distances are 20 and 10, so 20 pixels are red.
  int length = std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y));
  EXPECT_EQ(canvas.Count({0, 0, 40, 40}, kRed), length) << canvas.Dump({0, 0, 40, 40});
  SelectObject(canvas.dc(), old);
  DeleteObject(pen);
}

// Both directions of each axis are here because the pixel left out must follow the drawing
// direction, not the larger coordinate. The last case has a slope other than 0, 45 or 90 degrees.
INSTANTIATE_TEST_SUITE_P(Directions, GdiLine,
                         testing::Values(LineCase{{5, 5}, {25, 5}}, LineCase{{25, 8}, {5, 8}},
                                         LineCase{{7, 2}, {7, 30}}, LineCase{{9, 30}, {9, 2}},
                                         LineCase{{2, 2}, {20, 20}}, LineCase{{30, 3}, {10, 13}}));

TEST(GdiLine, MoveAndLineTrackTheCurrentPosition) {
  Canvas canvas(20, 20);
  POINT previous;
  MoveToEx(canvas.dc(), 3, 4, nullptr);
  LineTo(canvas.dc(), 10, 4);
  // LineTo moves the current position to its end point, even though it does not paint that pixel.
  MoveToEx(canvas.dc(), 0, 0, &previous);
  EXPECT_EQ(previous.x, 10);
  EXPECT_EQ(previous.y, 4);
}

TEST(GdiLine, NullPenDrawsNothing) {
  Canvas canvas(20, 20);
  HGDIOBJ old = SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
  MoveToEx(canvas.dc(), 1, 1, nullptr);
  LineTo(canvas.dc(), 15, 15);
  EXPECT_EQ(canvas.Inked({0, 0, 20, 20}), 0);
  SelectObject(canvas.dc(), old);
}

TEST(GdiShapes, RectangleLeavesOutTheRightAndBottomEdges) {
  Canvas canvas(30, 30);
  Tools tools(canvas.dc(), CreatePen(PS_SOLID, 1, kRed), CreateSolidBrush(kBlue));
  // The limits 15 and 12 are exclusive: the border lies on columns 5 and 14 and rows 5 and 11, and
  // the brush fills columns 6 to 13 and rows 6 to 10.
  Rectangle(canvas.dc(), 5, 5, 15, 12);
  EXPECT_EQ(canvas.InkBox().left, 5);
  EXPECT_EQ(canvas.InkBox().right, 15);
  EXPECT_EQ(canvas.InkBox().bottom, 12);
  EXPECT_EQ(canvas.At(5, 5), kRed);
  EXPECT_EQ(canvas.At(14, 11), kRed);
  EXPECT_EQ(canvas.At(15, 8), kWhite);
  EXPECT_EQ(canvas.At(8, 12), kWhite);
  EXPECT_EQ(canvas.At(6, 6), kBlue);
  EXPECT_EQ(canvas.At(13, 10), kBlue);
}

TEST(GdiShapes, RectangleWithTheNullPenFillsOnePixelLess) {
  Canvas canvas(30, 30);
  HGDIOBJ oldPen = SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
  HBRUSH brush = CreateSolidBrush(kBlue);
  HBRUSH oldBrush = SelectObject(canvas.dc(), brush);
  Rectangle(canvas.dc(), 5, 5, 15, 12);
  // Without a border the fill covers columns 5 to 13 and rows 5 to 10, so the exclusive box ends
  // at 14 and 11. With a pen the same call reaches 15 and 12.
  RECT box = canvas.InkBox();
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.top, 5);
  EXPECT_EQ(box.right, 14);
  EXPECT_EQ(box.bottom, 11);
  SelectObject(canvas.dc(), oldPen);
  SelectObject(canvas.dc(), oldBrush);
  DeleteObject(brush);
}

TEST(GdiShapes, FillRectCoversLeftToRightMinusOne) {
  Canvas canvas(20, 20);
  HBRUSH brush = CreateSolidBrush(kGreen);
  RECT r{2, 3, 12, 9};
  FillRect(canvas.dc(), &r, brush);
  RECT box = canvas.InkBox();
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.top, 3);
  EXPECT_EQ(box.right, 12);
  EXPECT_EQ(box.bottom, 9);
  // (12 - 2) * (9 - 3) = 60 pixels. The count also proves that the box has no holes.
  EXPECT_EQ(canvas.Count(r, kGreen), 60);
  DeleteObject(brush);
}

TEST(GdiShapes, RoundRectCutsItsCornersAndKeepsItsEdges) {
  Canvas canvas(60, 40);
  Tools tools(canvas.dc(), CreatePen(PS_SOLID, 1, kRed), CreateSolidBrush(kBlue));
  // The corner ellipses are 14 wide and high, a radius of 7, so the four outermost pixels stay
  // white while the middle of each side keeps its border. The last column is 49 and the last row
  // 29.
  RoundRect(canvas.dc(), 0, 0, 50, 30, 14, 14);
  EXPECT_EQ(canvas.At(0, 0), kWhite);
  EXPECT_EQ(canvas.At(49, 0), kWhite);
  EXPECT_EQ(canvas.At(0, 29), kWhite);
  EXPECT_EQ(canvas.At(49, 29), kWhite);
  EXPECT_EQ(canvas.At(25, 0), kRed);
  EXPECT_EQ(canvas.At(25, 29), kRed);
  EXPECT_EQ(canvas.At(0, 15), kRed);
  EXPECT_EQ(canvas.At(49, 15), kRed);
  EXPECT_EQ(canvas.At(25, 15), kBlue);
  EXPECT_EQ(canvas.At(50, 15), kWhite);
  EXPECT_EQ(canvas.At(25, 30), kWhite);
}

TEST(GdiShapes, EllipseStaysInsideItsBox) {
  Canvas canvas(40, 40);
  Tools tools(canvas.dc(), CreatePen(PS_SOLID, 1, kRed), CreateSolidBrush(kBlue));
  Ellipse(canvas.dc(), 10, 10, 30, 30);
  // Checks limits rather than exact pixels, so the curve may be rasterised in more than one way as
  // long as it stays in the box and leaves the box corners empty.
  RECT box = canvas.InkBox();
  EXPECT_GE(box.left, 10);
  EXPECT_GE(box.top, 10);
  EXPECT_LE(box.right, 30);
  EXPECT_LE(box.bottom, 30);
  EXPECT_EQ(canvas.At(20, 20), kBlue);
  EXPECT_EQ(canvas.At(10, 10), kWhite);
  EXPECT_EQ(canvas.At(29, 29), kWhite);
}

TEST(GdiShapes, PolygonFillsAndOutlines) {
  Canvas canvas(40, 40);
  Tools tools(canvas.dc(), CreatePen(PS_SOLID, 1, kRed), CreateSolidBrush(kBlue));
  // A right triangle above the diagonal x = y: (25,10) lies inside and (8,25) outside. The third
  // point is not repeated at the end, as Polygon joins the last point to the first.
  POINT points[] = {{5, 5}, {30, 5}, {30, 30}};
  Polygon(canvas.dc(), points, 3);
  EXPECT_EQ(canvas.At(25, 10), kBlue);
  EXPECT_EQ(canvas.At(8, 25), kWhite);
  EXPECT_EQ(canvas.At(15, 5), kRed);
}

TEST(GdiPaths, PolyDrawWithBezierBuildsAFilledPath) {
  Canvas canvas(50, 50);
  Tools tools(canvas.dc(), CreatePen(PS_SOLID, 1, kRed), CreateSolidBrush(kBlue));
  // One Bezier takes three points: two controls and an end. Halfway along, its height is (40 + 3*5
  // + 3*5 + 40) / 8 = 13.75, so (25,25) is inside the figure and (6,6), near the first control
  // point, is not. PT_CLOSEFIGURE is a flag added to the last point's type.
  POINT points[] = {{5, 40}, {5, 5}, {45, 5}, {45, 40}, {25, 40}};
  BYTE types[] = {PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO, PT_LINETO | PT_CLOSEFIGURE};
  ASSERT_TRUE(BeginPath(canvas.dc()));
  ASSERT_TRUE(PolyDraw(canvas.dc(), points, types, 5));
  ASSERT_TRUE(EndPath(canvas.dc()));
  EXPECT_EQ(canvas.Inked({0, 0, 50, 50}), 0) << "a path draws nothing until it is filled";
  ASSERT_TRUE(FillPath(canvas.dc()));
  EXPECT_EQ(canvas.At(25, 25), kBlue);
  EXPECT_EQ(canvas.At(6, 6), kWhite) << "the curve bends inside the control points";
  EXPECT_EQ(canvas.Count({0, 0, 50, 50}, kRed), 0) << "FillPath does not outline";
  EXPECT_FALSE(FillPath(canvas.dc())) << "a path is used up once filled";
}

TEST(GdiPaths, PolyDrawRefusesAnIncompleteBezier) {
  Canvas canvas(20, 20);
  POINT points[] = {{1, 1}, {5, 5}, {9, 1}};
  // Only two of the three points a curve needs. The call has to fail as a whole and draw nothing.
  BYTE types[] = {PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO};
  EXPECT_FALSE(PolyDraw(canvas.dc(), points, types, 3));
  EXPECT_EQ(canvas.Inked({0, 0, 20, 20}), 0);
}

TEST(GdiPaths, ArcToOverTheTopFillsTheUpperCap) {
  Canvas canvas(40, 40);
  Tools tools(canvas.dc(), CreatePen(PS_NULL, 0, 0), CreateSolidBrush(kBlue));
  // The arc runs from the left point (0,20) to the right point (40,20). Clockwise on screen leads
  // over the top; the other direction would fill the lower half instead.
  SetArcDirection(canvas.dc(), AD_CLOCKWISE);
  BeginPath(canvas.dc());
  MoveToEx(canvas.dc(), 0, 20, nullptr);
  ArcTo(canvas.dc(), 0, 0, 41, 41, 0, 20, 40, 20);
  // Joins the two arc ends with a straight line along row 20, which is the lower edge of the cap.
  CloseFigure(canvas.dc());
  EndPath(canvas.dc());
  FillPath(canvas.dc());
  EXPECT_EQ(canvas.At(20, 5), kBlue);
  EXPECT_EQ(canvas.At(20, 30), kWhite);
  EXPECT_EQ(canvas.At(1, 1), kWhite);
}

TEST(GdiRegions, RoundRectRegionHitTests) {
  HRGN region = CreateRoundRectRgn(0, 0, 101, 51, 14, 14);
  // The region ends one pixel before the limits it was given: 101 by 51 covers columns 0 to 99 and
  // rows 0 to 49. The corner circle has radius 7 around (7,7), so (3,3), about 5.7 away, is inside
  // and (1,1), about 8.5 away, is not.
  struct {
    int x, y;
    bool inside;
  } cases[] = {{0, 0, false},   {50, 0, true},   {99, 25, true}, {100, 25, false}, {50, 49, true},
               {50, 50, false}, {99, 49, false}, {3, 3, true},   {1, 1, false}};
  for (auto& c : cases) EXPECT_EQ(PtInRegion(region, c.x, c.y) != 0, c.inside) << c.x << "," << c.y;
  RECT box;
  EXPECT_EQ(GetRgnBox(region, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 100);
  EXPECT_EQ(box.bottom, 50);
  DeleteObject(region);
}

TEST(GdiRegions, CombineModes) {
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN b = CreateRectRgn(5, 0, 15, 10);
  // CombineRgn writes into an existing region, so the target needs a valid handle first, even an
  // empty one.
  HRGN out = CreateRectRgn(0, 0, 0, 0);
  // The probes at x = 2, 7 and 12 lie in a only, in both and in b only. OR merges the two into one
  // rectangle from 0 to 15, hence SIMPLEREGION, while XOR leaves two separate pieces, hence
  // COMPLEXREGION. RGN_COPY takes a and ignores b.
  struct {
    int mode;
    int kind;
    bool at2, at7, at12;
  } cases[] = {{RGN_AND, SIMPLEREGION, false, true, false},
               {RGN_OR, SIMPLEREGION, true, true, true},
               {RGN_XOR, COMPLEXREGION, true, false, true},
               {RGN_DIFF, SIMPLEREGION, true, false, false},
               {RGN_COPY, SIMPLEREGION, true, true, false}};
  for (auto& c : cases) {
    EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.kind) << c.mode;
    EXPECT_EQ(PtInRegion(out, 2, 5) != 0, c.at2) << c.mode;
    EXPECT_EQ(PtInRegion(out, 7, 5) != 0, c.at7) << c.mode;
    EXPECT_EQ(PtInRegion(out, 12, 5) != 0, c.at12) << c.mode;
  }
  EXPECT_EQ(CombineRgn(out, a, nullptr, RGN_AND), ERROR);
  for (HRGN r : {a, b, out}) DeleteObject(r);
}

TEST(GdiClip, ExcludedRectanglesStayUnpainted) {
  Canvas canvas(30, 30);
  HBRUSH brush = CreateSolidBrush(kBlue);
  // A hole in the middle cannot be described by one rectangle, so the result is COMPLEXREGION.
  EXPECT_EQ(ExcludeClipRect(canvas.dc(), 10, 10, 20, 20), COMPLEXREGION);
  RECT all{0, 0, 30, 30};
  FillRect(canvas.dc(), &all, brush);
  EXPECT_EQ(canvas.At(9, 9), kBlue);
  EXPECT_EQ(canvas.At(10, 10), CLR_INVALID) << "a clipped pixel reads as invalid";
  // A null region removes the clip. Only then can the pixels of the hole be read, and they are
  // still white: 19 is the last excluded column and row, 20 is painted again.
  SelectClipRgn(canvas.dc(), nullptr);
  EXPECT_EQ(canvas.At(10, 10), kWhite);
  EXPECT_EQ(canvas.At(19, 19), kWhite);
  EXPECT_EQ(canvas.At(20, 20), kBlue);
  RECT box;
  IntersectClipRect(canvas.dc(), 5, 6, 25, 26);
  EXPECT_EQ(GetClipBox(canvas.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.bottom, 26);
  DeleteObject(brush);
}

TEST(GdiState, RestoreDCBringsBackObjectsColoursAndClip) {
  Canvas canvas(20, 20);
  HDC dc = canvas.dc();
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  HPEN blue = CreatePen(PS_SOLID, 1, kBlue);
  HPEN original = SelectObject(dc, red);
  SetTextColor(dc, kRed);
  SetBkMode(dc, TRANSPARENT);
  // Returns the level of the saved state, counted from 1. The second SaveDC below makes level 2.
  int saved = SaveDC(dc);
  EXPECT_EQ(saved, 1);
  SelectObject(dc, blue);
  SetTextColor(dc, kBlue);
  SetBkMode(dc, OPAQUE);
  ExcludeClipRect(dc, 0, 0, 5, 5);
  SaveDC(dc);
  // A negative number counts back from the newest save: -2 goes past level 2 to level 1 and drops
  // both. That is why RestoreDC(dc, 1) fails afterwards.
  EXPECT_TRUE(RestoreDC(dc, -2));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), ToObject(red));
  EXPECT_EQ(GetTextColor(dc), kRed);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  RECT box;
  // SIMPLEREGION shows that the excluded 5 by 5 corner is gone too; with it the clip would be
  // complex.
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_FALSE(RestoreDC(dc, 1)) << "the state was used up";
  SelectObject(dc, original);
  DeleteObject(red);
  DeleteObject(blue);
}

TEST(GdiState, AnObjectDeletedWhileSelectedLivesUntilDeselected) {
  Canvas canvas(20, 20);
  HDC dc = canvas.dc();
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HPEN old = SelectObject(dc, pen);
  // Deletion reports success at once, but the pen goes away only when it is deselected. A selected
  // bitmap behaves differently: its deletion is refused, as the bitmap test checks.
  EXPECT_TRUE(DeleteObject(pen));
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 10, 0);
  EXPECT_EQ(canvas.At(5, 0), kRed) << "the DC still draws with it";
  SelectObject(dc, old);
  EXPECT_EQ(GetObjectType(ToObject(pen)), 0u) << "gone once deselected";
  EXPECT_FALSE(DeleteObject(pen));
}

TEST(GdiState, StaleAndForeignHandlesAreRefused) {
  HBRUSH brush = CreateSolidBrush(kRed);
  DeleteObject(brush);
  Canvas canvas(4, 4);
  // A dead handle gives the failure value of each call, which depends on its return type: null, 0,
  // CLR_INVALID or FALSE.
  EXPECT_EQ(SelectObject(canvas.dc(), brush), nullptr);
  RECT r{0, 0, 4, 4};
  EXPECT_EQ(FillRect(canvas.dc(), &r, brush), 0);
  HDC gone = CreateCompatibleDC(nullptr);
  DeleteDC(gone);
  EXPECT_EQ(SetTextColor(gone, 0), CLR_INVALID);
  EXPECT_FALSE(LineTo(gone, 1, 1));
}

TEST(GdiBitmaps, MemoryDCDrawsAndCopiesWithBitBlt) {
  Canvas canvas(30, 30);
  HDC memory = CreateCompatibleDC(canvas.dc());
  HBITMAP bitmap = CreateCompatibleBitmap(canvas.dc(), 10, 10);
  HBITMAP old = SelectObject(memory, bitmap);
  // A new memory DC already has a bitmap selected. It has to be selected back before the test's
  // own bitmap can be deleted.
  ASSERT_NE(old, nullptr);
  HBRUSH brush = CreateSolidBrush(kGreen);
  RECT r{0, 0, 10, 5};
  FillRect(memory, &r, brush);
  EXPECT_FALSE(DeleteObject(bitmap)) << "a selected bitmap stays";
  // Bitmap pixel (0,0) lands on (12,12). The green rows 0 to 4 become canvas rows 12 to 16, so
  // (15,18) shows the unpainted black part, and column 22 is the first one past the copy.
  ASSERT_TRUE(BitBlt(canvas.dc(), 12, 12, 10, 10, memory, 0, 0, SRCCOPY));
  EXPECT_EQ(canvas.At(12, 12), kGreen);
  EXPECT_EQ(canvas.At(21, 16), kGreen);
  EXPECT_EQ(canvas.At(15, 18), RGB(0, 0, 0)) << "a new bitmap is black";
  EXPECT_EQ(canvas.At(22, 12), kWhite);
  BITMAP info;
  ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 10);
  SelectObject(memory, old);
  EXPECT_TRUE(DeleteObject(bitmap));
  DeleteObject(brush);
  DeleteDC(memory);
}

TEST(GdiFramework, CDCSelectionGivesBackFrameworkObjects) {
  Canvas canvas(20, 20);
  CDC* dc = CDC::FromHandle(canvas.dc());
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(CDC::FromHandle(canvas.dc()), dc);
  CPen pen(PS_SOLID, 1, kRed);
  CBrush brush(kBlue);
  CPen* oldPen = dc->SelectObject(&pen);
  CBrush* oldBrush = dc->SelectObject(&brush);
  ASSERT_NE(oldPen, nullptr);
  // Selecting the old pen hands back the address of the test's own CPen, not a second wrapper
  // around the same handle. The pen is then selected again for the drawing below.
  EXPECT_EQ(dc->SelectObject(oldPen), &pen);
  dc->SelectObject(&pen);
  dc->Rectangle(CRect(2, 2, 10, 10));
  EXPECT_EQ(dc->GetPixel(2, 2), kRed);
  EXPECT_EQ(dc->GetPixel(5, 5), kBlue);
  dc->FillSolidRect(12, 12, 3, 3, kGreen);
  EXPECT_EQ(dc->GetPixel(14, 14), kGreen);
  // FillSolidRect leaves its colour behind as the DC's background colour, which later drawing on
  // the same DC will see.
  EXPECT_EQ(dc->GetBkColor(), kGreen);
  // The old objects go back before pen and brush leave scope, so the DC does not keep objects
  // whose wrappers are gone.
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
}

TEST(GdiFramework, RegionObjectsAndRects) {
  CRgn a, b;
  a.CreateRoundRectRgn(0, 0, 21, 21, 8, 8);
  b.CreateRectRgn(10, 10, 30, 30);
  CRgn both;
  both.CreateRectRgn(0, 0, 0, 0);
  // The overlap covers 10 to 19 on both axes, and there the lower right corner of a is rounded
  // off.
  EXPECT_EQ(both.CombineRgn(&a, &b, RGN_AND), COMPLEXREGION) << "the rounded corner cuts the overlap";
  EXPECT_TRUE(both.PtInRegion(15, 15));
  EXPECT_FALSE(both.PtInRegion(5, 5));
  CRect r(0, 0, 10, 10);
  r.InflateRect(2, 2);
  EXPECT_EQ(r, CRect(-2, -2, 12, 12));
  EXPECT_TRUE(r.PtInRect(CPoint(11, 11)));
  // Right and bottom are exclusive: after the inflation 11 is the last column inside and 12 is
  // outside.
  EXPECT_FALSE(r.PtInRect(CPoint(12, 11)));
  CRect i;
  // The rectangles only touch at x = 5, which the first one leaves out, so there is no common
  // area.
  EXPECT_FALSE(i.IntersectRect(CRect(0, 0, 5, 5), CRect(5, 0, 9, 5)));
}

TEST(GdiImages, IconsDrawScaledAndImageListsCutStrips) {
  Canvas canvas(40, 20);
  HDC memory = CreateCompatibleDC(nullptr);
  CBitmap strip;
  ASSERT_TRUE(strip.CreateCompatibleBitmap(nullptr, 16, 8));
  CDC* m = CDC::FromHandle(memory);
  m->SelectObject(&strip);
  // Two 8 by 8 cells side by side: the left one all red, the right one in the mask colour with a
  // blue square at (2,2) of that cell.
  m->FillSolidRect(0, 0, 8, 8, kRed);
  m->FillSolidRect(8, 0, 8, 8, RGB(255, 0, 255));
  m->FillSolidRect(10, 2, 4, 4, kBlue);
  // The strip is still selected at this point, so the memory DC goes away before the image list
  // reads the strip.
  DeleteDC(memory);

  CImageList list;
  ASSERT_TRUE(list.Create(8, 8, ILC_COLOR32 | ILC_MASK, 2, 2));
  // Returns the index of the first image added, not the count. The strip is 16 wide, so cells of 8
  // give two images, and index 2 below is already out of range.
  EXPECT_EQ(list.Add(&strip, RGB(255, 0, 255)), 0);
  EXPECT_EQ(list.GetImageCount(), 2);
  CDC* dc = CDC::FromHandle(canvas.dc());
  EXPECT_TRUE(list.Draw(dc, 0, POINT{0, 0}, ILD_NORMAL));
  EXPECT_TRUE(list.Draw(dc, 1, POINT{10, 0}, ILD_TRANSPARENT));
  EXPECT_FALSE(list.Draw(dc, 2, POINT{0, 0}, ILD_NORMAL));
  EXPECT_EQ(canvas.At(3, 3), kRed);
  EXPECT_EQ(canvas.At(10, 0), kWhite) << "the mask colour is transparent";
  // Image 1 is drawn at x = 10, so its blue square covers columns 12 to 15 and rows 2 to 5.
  EXPECT_EQ(canvas.At(13, 3), kBlue);

  HICON icon = list.ExtractIcon(0);
  ASSERT_NE(icon, nullptr);
  // The 8 by 8 image is stretched to 16 by 16 from x = 20, so (35,15) is its last pixel and
  // (36,16) is just outside.
  EXPECT_TRUE(DrawIconEx(canvas.dc(), 20, 0, icon, 16, 16, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(canvas.At(35, 15), kRed);
  EXPECT_EQ(canvas.At(36, 16), kWhite);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
}

TEST(GdiImages, MissingOrBrokenFilesGiveNoImage) {
  EXPECT_EQ(LoadImageFile(L"/nonexistent/\u0444\u0430\u0439\u043b.png"), nullptr);
  EXPECT_EQ(LoadIconFile(L"/nonexistent/a.svg", 16, 16), nullptr);
  EXPECT_EQ(LoadIconResource(987654, 16, 16), nullptr);
}

TEST(GdiImages, LoadsPngAndSvgFromANonLatinFolder) {
  tgtest::TempFolder temp;
  // The Cyrillic folder name is built as a narrow string for the file calls and later turned into
  // a wide one for the loaders, so both forms have to name the same folder.
  std::string folder = temp.Path().string() + "/\u041a\u0430\u0440\u0442\u0438\u043d\u043a\u0438";
  std::filesystem::create_directory(folder);
  QImage png(6, 4, QImage::Format_ARGB32);
  png.fill(QColor(0, 128, 0));
  ASSERT_TRUE(png.save(QString::fromStdString(folder + "/green.png")));
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is loaded.
  std::ofstream(folder + "/blue.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                                         "<rect x='0' y='0' width='10' height='10' fill='#0000ff'/></svg>";
  std::wstring wideFolder = QString::fromStdString(folder).toStdWString();

  CBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadImageFile(wideFolder + L"/green.png"));
  BITMAP info;
  bitmap.GetBitmap(&info);
  EXPECT_EQ(info.bmWidth, 6);
  EXPECT_EQ(info.bmHeight, 4);

  HICON icon = LoadIconFile(wideFolder + L"/blue.svg", 24, 24);
  ASSERT_NE(icon, nullptr);
  // The drawing is 10 by 10, but the icon has the size that was asked for.
  EXPECT_EQ(GetIconSize(icon).cx, 24);
  Canvas canvas(30, 30);
  // A width and height of 0 draw the icon at its own size, so it covers pixels 0 to 23 and (25,25)
  // stays white.
  DrawIconEx(canvas.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(canvas.At(12, 12), kBlue);
  EXPECT_EQ(canvas.At(25, 25), kWhite);
  DestroyIcon(icon);

  // Ties the number to a file; the call below then finds the image by number alone and loads it at
  // a size of its own.
  RegisterImageResource(356, wideFolder + L"/blue.svg");
  HICON resource = LoadIconResource(356, 16, 16);
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(GetIconSize(resource).cy, 16);
  DestroyIcon(resource);
}

}  // namespace
