/*
 * Draws the dialog, resizable dialog and toolbar painters onto small canvases and checks single
 * pixels, ink counts and the brushes handed to child controls. The windows come from a fake window
 * list that also records invalidations, so a test can see which window was asked to repaint.
 * Colours reach the painters through one process-wide palette that listens to the global settings,
 * so a changed setting lasts into later tests until it is put back. A painter is set up first and
 * drawn afterwards, because the checks read the canvas as the latest draw left it.
 */
#include <gtest/gtest.h>

#include "foundation/global_settings.h"
#include "platform/gdi/gdi_test_support.h"
#include "platform/mfc/wnd.h"
#include "ui/widgets/dialog_painter.h"
#include "ui/widgets/paint_palette.h"
#include "ui/widgets/toolbar_painter.h"
#include "ui/widgets/widgets_test_support.h"

using namespace gdi;
using gdi_test::Canvas;

namespace {

// COLORREF keeps blue in the high byte and red in the low one: 0x9D5C47 is red 0x47, green 0x5C,
// blue 0x9D.
constexpr COLORREF kOuter = 0x9D5C47;  // MtoDShadowOuter
constexpr COLORREF kInner = 0x783D2E;  // MtoDShadowInner
constexpr COLORREF kBgLight = 0xEDE4E4;
constexpr COLORREF kTitleBand = 0xD6AB9A;  // bgDialogTitle
constexpr COLORREF kBgMedium = 0xD6AB9A;
constexpr COLORREF kSeparator = 0x808080;
constexpr COLORREF kTitleText = 0xFAFAFA;
constexpr COLORREF kTitleShadow = 0x828282;

class Painters : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // googletest calls this again for each round of a repeated run, while the palette lives as
    // long as the process; the flag keeps it from being subscribed a second time.
    static bool built = false;
    if (built) return;
    built = true;
    GetGraphicalPaintPalette().AddSystemColors();
    GetGraphicalPaintPalette().Subscribe();
  }
  void TearDown() override {
    // The settings object is shared by the whole process, so the system colours one test switches
    // on are switched off after every test; otherwise the fixed colour constants would no longer
    // match.
    CGlobalSettings::Instance().SetSetting(nullptr, L"PaintPalette", CSetting(L"useSystemColors", false),
                                           kChangeBySetting);
  }
  widgets_test::FakeWindows windows;
};

TEST_F(Painters, DialogFrameTitleBandAndLines) {
  Canvas canvas(240, 120);
  win::HWND dialog = windows.Create(L"#32770", nullptr, {0, 0, 240, 120});
  CGraphicalDialogPainter painter;
  painter.SetTitleHeight(30);
  painter.SetTitle(L"HH");
  ASSERT_TRUE(painter.Draw(CDC::FromHandle(canvas.dc()), dialog));

  EXPECT_EQ(canvas.At(0, 0), 0xFFFFFFu) << "the rounded corner is left alone";
  EXPECT_EQ(canvas.At(239, 119), 0xFFFFFFu);
  EXPECT_EQ(canvas.At(120, 0), kOuter);
  EXPECT_EQ(canvas.At(120, 119), kOuter);
  EXPECT_EQ(canvas.At(0, 60), kOuter);
  EXPECT_EQ(canvas.At(120, 1), kInner);
  EXPECT_EQ(canvas.At(120, 2), kInner) << "the title band's outline, innermost pen";
  EXPECT_EQ(canvas.At(200, 15), kTitleBand);
  EXPECT_EQ(canvas.At(120, 28), kInner);
  EXPECT_EQ(canvas.At(120, 29), kInner);
  EXPECT_EQ(canvas.At(120, 30), kOuter);
  EXPECT_EQ(canvas.At(2, 30), kInner) << "the lines start at rc.left + 1";
  EXPECT_EQ(canvas.At(236, 30), kOuter);
  EXPECT_EQ(canvas.At(120, 60), kBgLight);

  // The title: text at (8, 8) over its shadow at (9, 9), inside the band.
  RECT title{8, 8, 80, 30};
  EXPECT_GT(canvas.CountNear(title, kTitleText), 0);
  EXPECT_GT(canvas.CountNear(title, kTitleShadow), 0);
  // Both strips end where the text begins, at x = 8 and y = 8, so title ink in either one means
  // the text has moved left or up.
  EXPECT_EQ(canvas.Count({0, 0, 8, 30}, kTitleText), 0);
  EXPECT_EQ(canvas.Count({0, 0, 240, 8}, kTitleText), 0);
}

TEST_F(Painters, SystemColoursDropTheShadow) {
  // Has to come before the draw: the palette hears of the change through its subscription, and the
  // painter takes its colours from the palette while drawing.
  CGlobalSettings::Instance().SetSetting(nullptr, L"PaintPalette", CSetting(L"useSystemColors", true),
                                         kChangeBySetting);
  // Green instead of the default white, so a pixel the painter never touched cannot pass for the
  // system face colour.
  Canvas canvas(240, 120, RGB(0, 255, 0));
  win::HWND dialog = windows.Create(L"#32770", nullptr, {0, 0, 240, 120});
  CGraphicalDialogPainter painter;
  painter.SetTitleHeight(30);
  painter.SetTitle(L"HH");
  painter.Draw(CDC::FromHandle(canvas.dc()), dialog);
  EXPECT_EQ(canvas.Count({8, 8, 80, 30}, kTitleShadow), 0);
  EXPECT_EQ(canvas.At(120, 60), GetSysColor(COLOR_3DFACE));
}

TEST_F(Painters, LongTitleIsCutWithAnEllipsis) {
  // The shortened copy shows "..." at its end: dots are small square blobs, so the ink of
  // the title's right end is sparse compared with a clipped run of capitals.
  Canvas cut(160, 60);
  Canvas wide(600, 60);
  win::HWND small = windows.Create(L"#32770", nullptr, {0, 0, 160, 60});
  win::HWND large = windows.Create(L"#32770", nullptr, {0, 0, 600, 60});
  CGraphicalDialogPainter painter;
  painter.SetTitleHeight(30);
  painter.SetTitle(L"HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH");
  painter.Draw(CDC::FromHandle(cut.dc()), small);
  // The same painter draws both windows, small one first. Had the first draw shortened the stored
  // title, the wide window would show the cut text too and the comparison would fail.
  painter.Draw(CDC::FromHandle(wide.dc()), large);
  RECT tail{130, 8, 157, 20};
  EXPECT_LT(cut.CountNear(tail, kTitleText), wide.CountNear(tail, kTitleText));
  EXPECT_EQ(painter.GetTitle(), L"HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH") << "the stored title is not shortened";
}

TEST_F(Painters, ResizeGripRidges) {
  Canvas canvas(200, 100);
  win::HWND dialog = windows.Create(L"#32770", nullptr, {0, 0, 200, 100});
  CGraphicalResizeDialogPainter painter;
  painter.SetTitleHeight(30);
  painter.Draw(CDC::FromHandle(canvas.dc()), dialog);
  // The grip is measured from the bottom right corner, so the checks are offsets from it: r - 6, b
  // - 20 is the pixel (194, 80).
  int r = 200, b = 100;
  EXPECT_EQ(canvas.At(r - 6, b - 21), kBgMedium);
  EXPECT_EQ(canvas.At(r - 6, b - 20), kOuter);
  EXPECT_EQ(canvas.At(r - 6, b - 19), kOuter);
  EXPECT_EQ(canvas.At(r - 21, b - 6), kBgMedium);
  EXPECT_EQ(canvas.At(r - 22, b - 5), kBgLight) << "each segment leaves out its end point";
  EXPECT_EQ(canvas.At(r - 6, b - 9), kBgMedium);
  EXPECT_EQ(canvas.At(r - 6, b - 7), kOuter);
  EXPECT_EQ(canvas.At(r - 8, b - 5), kBgLight);
}

TEST_F(Painters, DialogControlColours) {
  Canvas canvas(4, 4);
  CDC* dc = CDC::FromHandle(canvas.dc());
  CGraphicalDialogPainter painter;
  win::HWND button = windows.Create(L"button");
  win::HWND edit = windows.Create(L"Edit");
  HBRUSH bgLight = *GetPaletteBrush(L"bgLight");
  // An answer needs both a fitting kind and a fitting child. The last row covers an edit that asks
  // with the static kind, as read-only and disabled edits do; it gets no brush even though a
  // button asking the same way does.
  struct {
    win::HWND child;
    win::UINT kind;
    bool answered;
  } rows[] = {{button, mfc::CTLCOLOR_BTN, true},      {button, mfc::CTLCOLOR_DLG, true},
              {button, mfc::CTLCOLOR_STATIC, true},   {button, mfc::CTLCOLOR_EDIT, false},
              {button, mfc::CTLCOLOR_LISTBOX, false}, {edit, mfc::CTLCOLOR_STATIC, false}};
  for (auto& row : rows) {
    // One device context serves all rows and an answered call changes it, so mode and colour are
    // reset each round; a leftover TRANSPARENT would fail the next unanswered row.
    dc->SetBkMode(OPAQUE);
    dc->SetTextColor(0);
    HBRUSH brush = painter.CtlColor(dc, row.child, row.kind);
    EXPECT_EQ(brush, row.answered ? bgLight : nullptr) << row.kind;
    EXPECT_EQ(dc->GetBkMode(), row.answered ? TRANSPARENT : OPAQUE);
    EXPECT_EQ(dc->GetTextColor(), row.answered ? 0x72211Eu : 0u);
  }
}

TEST_F(Painters, DialogPaintersHaveNoWindowToInvalidate) {
  CGraphicalDialogPainter painter;
  EXPECT_FALSE(painter.InvalidateWindow(nullptr));
  EXPECT_TRUE(windows.invalidated.empty());
  painter.SetBackgroundColor(RGB(1, 2, 3));
  painter.SetOuterPenColor(RGB(1, 2, 3));
  EXPECT_EQ(painter.GetBackgroundBrush(), static_cast<HBRUSH>(*GetPaletteBrush(L"bgLight")))
      << "drawing reads the palette, not the private objects";
}

TEST_F(Painters, ToolbarBackgroundAndSeparators) {
  Canvas canvas(400, 40);
  win::HWND pane = windows.Create(L"TgToolbarPane", nullptr, {0, 0, 400, 40});
  CGraphicalPainter_Toolbar painter;
  painter.SetWindowHandle(pane);
  painter.Subscribe();
  windows.invalidated.clear();  // the subscription's replay repaints too
  ASSERT_TRUE(painter.Draw(CDC::FromHandle(canvas.dc()), pane));
  EXPECT_EQ(canvas.At(0, 0), kBgMedium);
  EXPECT_EQ(canvas.At(50, 20), kBgMedium);
  EXPECT_EQ(canvas.At(110, 2), kSeparator);
  EXPECT_EQ(canvas.At(110, 34), kSeparator);
  EXPECT_EQ(canvas.At(110, 35), kBgMedium) << "the line's end pixel";
  EXPECT_EQ(canvas.At(325, 20), kSeparator);

  // Moves the second line from x = 325 to x = 300 and shortens it to start at y = 5, which is why
  // the pixel at y = 4 is background below.
  CGlobalSettings::Instance().SetSetting(nullptr, L"ToolBar", CSetting(L"verticalLine2", win::RECT{300, 5, 300, 30}),
                                         kChangeBySetting);
  EXPECT_EQ(windows.invalidated, std::vector<win::HWND>{pane});
  // Draws over the first picture, so the old line at x = 325 vanishes only because the background
  // is filled again before the lines.
  painter.Draw(CDC::FromHandle(canvas.dc()), pane);
  EXPECT_EQ(canvas.At(325, 20), kBgMedium);
  EXPECT_EQ(canvas.At(300, 20), kSeparator);
  EXPECT_EQ(canvas.At(300, 4), kBgMedium);

  HBRUSH toolbarBrush = *GetPaletteBrush(L"toolbar_background");
  CDC* dc = CDC::FromHandle(canvas.dc());
  EXPECT_EQ(painter.CtlColor(dc, windows.Create(L"button"), mfc::CTLCOLOR_STATIC), toolbarBrush);
  EXPECT_EQ(painter.CtlColor(dc, windows.Create(L"edit"), mfc::CTLCOLOR_STATIC), nullptr);
  // Taken off the shared settings while the local painter still exists, and before the line is
  // restored, so the restoring change no longer reaches it.
  CGlobalSettings::Instance().Unregister(&painter);
  CGlobalSettings::Instance().SetSetting(nullptr, L"ToolBar", CSetting(L"verticalLine2", win::RECT{325, 2, 325, 35}),
                                         kChangeBySetting);
}

}  // namespace
