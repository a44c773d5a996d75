// Painted trackbars: wedge, bar, thumb, caption and focus frame where they are drawn, the
// volume slider's slope, and the trackbar's keys and messages kept.
#include <gtest/gtest.h>

#include <QTest>

#include <cmath>

#include "ui/widgets/graphical_slider.h"
#include "ui/widgets/widget_gui_support.h"

using namespace widgets_test;
using gdi::COLORREF;

namespace {

constexpr COLORREF kOuter = 0x9D5C47;  // MtoDShadowOuter
constexpr COLORREF kBgMedium = 0xD6AB9A;
constexpr COLORREF kBgLight = 0xEDE4E4;
constexpr COLORREF kBgDark = 0xBF7F63;
constexpr COLORREF kText = 0xFAFAFA;
constexpr COLORREF kShadow = 0x828282;

class Sliders : public testing::Test {
 protected:
  // The window layer is prepared before the first window is made, and the wait for activation is
  // needed because a slider can take the keyboard focus only in an active window.
  void SetUp() override {
    PrepareWindowLayer();
    ASSERT_TRUE(parent.Make());
    ASSERT_TRUE(QTest::qWaitForWindowActive(parent.GetWidget()));
  }
  QImage Shot(mfc::CWnd& wnd) { return wnd.GetWidget()->grab().toImage(); }
  static constexpr win::DWORD kStyle = win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP;
  RecordingParent parent;
};

TEST_F(Sliders, VolumeSlopeFollowsTheSizeAndLiftsTheThumb) {
  CGraphicalSlider volume;
  ASSERT_TRUE(volume.Create(kStyle, win::RECT{0, 0, 100, 30}, &parent, 5));
  EXPECT_FLOAT_EQ(volume.GetSlope(), static_cast<float>(std::tanh(0.1)));
  // Worked through for a slider 100 wide with slope tanh(0.1), about 0.0997. At left 0 and bottom
  // 30 the top is 17; at left 50 the slope lifts it by about 5 to 12, at left 80 by about 8 to 9.
  // From bottom 40 to 100 the top stays at 20, its lower limit.
  struct Case {
    int left, bottom, top;
  } cases[] = {{0, 30, 17}, {0, 40, 20}, {0, 100, 20}, {50, 30, 12}, {80, 30, 9}};
  for (const auto& c : cases) EXPECT_EQ(volume.ThumbTop(c.left, c.bottom), c.top) << c.left << "," << c.bottom;
  volume.MoveWindow(0, 0, 200, 50);
  EXPECT_FLOAT_EQ(volume.GetSlope(), static_cast<float>(std::tanh(20.0 / 200.0)));
}

TEST_F(Sliders, VolumePaintsWedgeCaptionThumbAndFocusFrame) {
  CGraphicalSlider volume;
  ASSERT_TRUE(volume.Create(kStyle, win::RECT{10, 10, 210, 50}, &parent, 5));
  volume.SetCaption(L"Lautst\u00e4rke Lautst\u00e4rke Lautst\u00e4rke Lautst\u00e4rke Lautst\u00e4rke");
  volume.SetRange(0, 100);
  // The lowest position puts the thumb at the left end, clear of the pixels checked near the
  // wedge's high right end.
  volume.SetPos(0);
  QImage shot = Shot(volume);
  const int w = 200, h = 40;
  EXPECT_EQ(PixelAt(shot, w - 17, h - 12), kBgLight) << "inside the wedge near its high end";
  EXPECT_EQ(PixelAt(shot, 30, h - 10), kOuter) << "the wedge's bottom edge";
  EXPECT_EQ(PixelAt(shot, w - 17, 8), kBgMedium) << "above the wedge";
  int caption = 0, beyond = 0;
  // Counts text and shadow pixels in rows 0 to 19. The caption repeats its word to give plenty of
  // ink, and the second loop makes sure none of the text colour shows from row 21 down.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < w; ++x) {
      COLORREF c = PixelAt(shot, x, y);
      bool ink = c == kText || c == kShadow;
      if (x < 200) caption += ink;
    }
  for (int y = 21; y < h; ++y)
    for (int x = 0; x < w; ++x) beyond += PixelAt(shot, x, y) == kText;
  EXPECT_GT(caption, 20) << "caption with its shadow";
  EXPECT_EQ(beyond, 0) << "the caption is cut at y = 20";
  win::RECT thumb = volume.ThumbRect();
  // The middle of the thumb; the sample lies 3 pixels to its right, so it falls in the right half
  // and not on the dividing column.
  int m = thumb.left + (thumb.right - thumb.left) / 2;
  EXPECT_EQ(PixelAt(shot, m + 3, thumb.bottom - 8), kBgDark) << "the thumb's right half";
  EXPECT_EQ(PixelAt(shot, 20, 2), kBgMedium) << "no focus frame without the focus";

  volume.SetFocus();
  ASSERT_TRUE(SpinUntil([&] { return win::GetFocus() == volume.GetSafeHwnd(); }));
  QImage focused = Shot(volume);
  EXPECT_EQ(PixelAt(focused, 100, 0), kOuter) << "rounded focus frame";
  EXPECT_EQ(PixelAt(focused, 0, 20), kOuter);
}

TEST_F(Sliders, SpeedPaintsBarCentreMarkAndSigns) {
  CGraphicalSpeedSlider speed;
  ASSERT_TRUE(speed.Create(kStyle, win::RECT{0, 0, 135, 40}, &parent, 6));
  speed.SetRange(0, 20);
  // The highest position moves the thumb to the right, away from the centre mark and the bar pixel
  // checked below.
  speed.SetPos(20);
  QImage shot = Shot(speed);
  const int w = 135, h = 40;
  // For a width of 135 this is (135 - 35) / 2 + 20 = 70.
  EXPECT_EQ(PixelAt(shot, (w - 35) / 2 + 20, h - 10), kOuter) << "the centre mark";
  EXPECT_EQ(PixelAt(shot, 40, h - 10), kBgLight) << "inside the bar";
  EXPECT_EQ(PixelAt(shot, 8, h - 9), kText) << "minus";
  EXPECT_EQ(PixelAt(shot, 8, h - 8), kShadow) << "minus shadow";
  EXPECT_EQ(PixelAt(shot, w - 9, h - 13), kText) << "plus, vertical";
  EXPECT_EQ(PixelAt(shot, w - 5, h - 10), kText) << "plus, horizontal";
  EXPECT_EQ(PixelAt(shot, w - 4, h - 10), kBgMedium) << "a segment ends before its second point";
}

TEST_F(Sliders, KeysAndMessagesStayTheTrackbars) {
  CGraphicalSpeedSlider speed;
  ASSERT_TRUE(speed.Create(kStyle, win::RECT{0, 0, 135, 40}, &parent, 6));
  speed.SetRange(-10, 10);
  speed.SetPos(0);
  EXPECT_EQ(speed.SendMessage(mfc::TBM_GETRANGEMIN), -10);
  EXPECT_EQ(speed.GetPos(), 0);
  EXPECT_EQ(parent.Count(win::WM_HSCROLL), 0) << "the program's own moves are not told";
  speed.SetFocus();
  ASSERT_TRUE(SpinUntil([&] { return speed.GetWidget()->hasFocus(); }));
  // The rows build on each other and must stay in this order: from 0, Right gives 1, Left returns
  // to 0, End goes to 10 and Home to -10.
  struct Case {
    Qt::Key key;
    win::UINT code;
    int pos;
  } cases[] = {{Qt::Key_Right, mfc::TB_LINEDOWN, 1},
               {Qt::Key_Left, mfc::TB_LINEUP, 0},
               {Qt::Key_End, mfc::TB_BOTTOM, 10},
               {Qt::Key_Home, mfc::TB_TOP, -10}};
  for (const auto& c : cases) {
    // Cleared for each key, so the count of exactly 1 means one message per key press.
    parent.notes.clear();
    QTest::keyClick(speed.GetWidget(), c.key);
    EXPECT_EQ(speed.GetPos(), c.pos);
    // WM_HSCROLL: the code in the low word, the position in the high word.
    EXPECT_EQ(parent.Count(win::WM_HSCROLL, static_cast<win::UINT>(c.pos & 0xFFFF), static_cast<int>(c.code)), 1)
        << c.code;
    ASSERT_FALSE(parent.notes.empty());
    EXPECT_EQ(parent.notes.back().lParam, reinterpret_cast<win::LPARAM>(speed.GetSafeHwnd()));
  }
  NMCUSTOMDRAW tics;
  tics.dwDrawStage = CDDS_ITEMPREPAINT;
  // Tick marks are a part the slider does not paint itself, so the handler must hand them back to
  // the control.
  tics.dwItemSpec = TBCD_TICS;
  EXPECT_EQ(speed.OnCustomDraw(&tics), CDRF_DODEFAULT) << "other parts are the trackbar's";
}

}  // namespace
