// Skinned buttons: the states they paint, the clicks their parent hears (mouse, Space,
// Enter, auto-repeat), tooltips, and the toolbar kinds that follow the settings.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolTip>

#include "foundation/global_settings.h"
#include "ui/widgets/paint_palette.h"
#include "ui/widgets/toolbar_button.h"
#include "ui/widgets/widget_gui_support.h"

using namespace widgets_test;
using gdi::COLORREF;

namespace {

// A COLORREF keeps red in its lowest byte, so 0x9D5C47 is red 0x47, green 0x5C and blue 0x9D, and
// pure red is 0x0000FF.
constexpr COLORREF kOuter = 0x9D5C47;      // MtoDShadowOuter
constexpr COLORREF kTitleBand = 0xD6AB9A;  // bgDialogTitle
constexpr COLORREF kBgLight = 0xEDE4E4;
constexpr COLORREF kBand = 0xE0CABE;  // playCtrl_gradientColor
constexpr COLORREF kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
constexpr int kId = 77;

// Each test gets a fresh recording parent, shown and active, because keyboard focus needs an
// active window. The parent is a fixture member and the buttons are locals of the test bodies, so
// a button is destroyed before the parent it reports to.
class Buttons : public testing::Test {
 protected:
  void SetUp() override {
    PrepareWindowLayer();
    ASSERT_TRUE(parent.Make());
    ASSERT_TRUE(QTest::qWaitForWindowActive(parent.GetWidget()));
  }
  // The settings live in a process-wide object that outlasts the test. IcoPos goes back to (1, 1)
  // because the pixel checks of the other tests count from there.
  void TearDown() override {
    CGlobalSettings::Instance().SetSetting(nullptr, L"ToolBarButton", CSetting(L"IcoPos", win::POINT{1, 1}),
                                           kChangeBySetting);
  }
  // The skinned dialogs' close button: title band background, rounded frames over nothing.
  void MakeCloseButton(CDefaultToolbarButton& button, int x = 10) {
    // Set 8 fills the resting button with the title band colour, and set 9 takes over for hover.
    // The button is 40 by 30 pixels, with kId as the control id that the parent's WM_COMMAND
    // counts look for.
    button.SetColorSets(8, 9, 9);
    ASSERT_TRUE(button.Create(L"Close", win::RECT{x, 10, x + 40, 40}, &parent, kId));
  }
  // Renders the widget itself instead of copying the screen, so windows lying on top do not matter
  // and pixel (0, 0) is the button's own corner.
  QImage Shot(mfc::CWnd& wnd) { return wnd.GetWidget()->grab().toImage(); }
  RecordingParent parent;
};

TEST_F(Buttons, ColourSetsFollowTheTable) {
  struct Case {
    int index;
    const wchar_t* fill;  // none: the set is empty
  } cases[] = {{0, L"bgMedium"}, {2, L"bgMedium"},      {3, L"NULL"},  {11, L"NULL"}, {4, L"bgLight"},
               {10, L"bgLight"}, {8, L"bgDialogTitle"}, {12, nullptr}, {40, nullptr}};
  for (const auto& c : cases) {
    // The sets are compared by pointer: a set has to hand out the palette's own objects, not pens
    // and brushes of equal colour. Indices 12 and 40 stand for those without a set, which give
    // null members.
    CButtonColorSet set = GetButtonColorSet(c.index);
    if (!c.fill) {
      EXPECT_EQ(set.outerPen, nullptr) << c.index;
      EXPECT_EQ(set.fillBrush, nullptr) << c.index;
      continue;
    }
    EXPECT_EQ(set.outerPen, GetPalettePen(L"MtoDShadowOuter")) << c.index;
    EXPECT_EQ(set.innerPen, GetPalettePen(L"MtoDShadowInner")) << c.index;
    EXPECT_EQ(set.fillBrush, GetPaletteBrush(c.fill)) << c.index;
    EXPECT_EQ(set.fillPen, GetPalettePen(c.fill)) << c.index;
  }
}

TEST_F(Buttons, EachStatePaintsWhereItShould) {
  CDefaultToolbarButton button(SolidIcon(kRed, 10));
  MakeCloseButton(button);
  button.SetDisabledIcon(SolidIcon(kGreen, 10));
  button.Subscribe();  // icon at (1, 1), pressed offset (2, 2)

  QImage normal = Shot(button);
  EXPECT_EQ(PixelAt(normal, 20, 0), kTitleBand) << "no frame without hover or focus";
  EXPECT_EQ(PixelAt(normal, 30, 20), kTitleBand);
  EXPECT_EQ(PixelAt(normal, 1, 1), kRed);
  // The 10 pixel icon at (1, 1) covers 1 to 10 in both directions, so (11, 11) is the first
  // background pixel past its corner.
  EXPECT_EQ(PixelAt(normal, 11, 11), kTitleBand);

  QTest::mouseMove(button.GetWidget(), QPoint(30, 20));
  ASSERT_TRUE(button.IsHover());
  QImage hot = Shot(button);
  EXPECT_EQ(PixelAt(hot, 20, 0), kOuter) << "the rounded hover frame";
  EXPECT_EQ(PixelAt(hot, 0, 15), kOuter);
  EXPECT_EQ(PixelAt(hot, 0, 0), kTitleBand) << "outside the rounded corner";
  EXPECT_EQ(PixelAt(hot, 30, 20), kTitleBand) << "set 9 fills nothing";
  // The Leave event is sent by hand, so the hover ends without the pointer having to travel out of
  // the widget.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(button.GetWidget(), &leave);
  EXPECT_FALSE(button.IsHover());
  EXPECT_EQ(PixelAt(Shot(button), 20, 0), kTitleBand) << "leaving removes the frame";

  QTest::mousePress(button.GetWidget(), Qt::LeftButton, {}, QPoint(30, 20));
  QImage pressed = Shot(button);
  // At rest the icon covers 1 to 10; moved by (2, 2) it covers 3 to 12. So (12, 12) is red only
  // when pressed, and (2, 8), red at rest, shows the background again.
  EXPECT_EQ(PixelAt(pressed, 3, 3), kRed);
  EXPECT_EQ(PixelAt(pressed, 12, 12), kRed) << "the icon moved by the pressed offset";
  EXPECT_EQ(PixelAt(pressed, 2, 8), kTitleBand);
  QTest::mouseRelease(button.GetWidget(), Qt::LeftButton, {}, QPoint(30, 20));
  EXPECT_EQ(parent.Count(win::WM_COMMAND, mfc::BN_CLICKED, kId), 1);
  // The lParam of a WM_COMMAND from a control is that control's window handle, which lets a parent
  // tell apart senders that share an id.
  EXPECT_EQ(parent.notes.back().lParam, reinterpret_cast<win::LPARAM>(button.GetSafeHwnd()));

  // Ends any hover the mouse left behind, so that the frame found next can only come from the
  // focus.
  QEvent leave2(QEvent::Leave);
  QCoreApplication::sendEvent(button.GetWidget(), &leave2);
  button.SetFocus();
  ASSERT_TRUE(SpinUntil([&] { return button.IsFocused(); }));
  EXPECT_EQ(PixelAt(Shot(button), 20, 0), kOuter) << "the focus frame";

  // The button still had its focus frame a moment ago, so the missing frame below shows that the
  // disabled state wins over the focus.
  button.EnableWindow(win::FALSE);
  QImage disabled = Shot(button);
  EXPECT_EQ(PixelAt(disabled, 1, 1), kGreen) << "the disabled icon alone";
  EXPECT_EQ(PixelAt(disabled, 20, 0), kTitleBand) << "no frames while disabled";
}

TEST_F(Buttons, SpaceEnterAndClicksTellTheParent) {
  CDefaultToolbarButton button(SolidIcon(kBlue, 8));
  MakeCloseButton(button);
  button.Subscribe();
  button.SetFocus();
  ASSERT_TRUE(SpinUntil([&] { return button.GetWidget()->hasFocus(); }));

  // Press and release are sent apart so that the state in between can be looked at. The blue icon
  // covers 1 to 8 at rest and 3 to 10 when pressed, so (9, 9) is blue only on the pressed face.
  QTest::keyPress(button.GetWidget(), Qt::Key_Space);
  EXPECT_TRUE(button.IsPressed());
  EXPECT_EQ(PixelAt(Shot(button), 9, 9), kBlue) << "space shows the pressed face";
  QTest::keyRelease(button.GetWidget(), Qt::Key_Space);
  EXPECT_FALSE(button.IsPressed());
  EXPECT_EQ(parent.Count(win::WM_COMMAND, mfc::BN_CLICKED, kId), 1);
  QTest::keyClick(button.GetWidget(), Qt::Key_Return);
  EXPECT_EQ(parent.Count(win::WM_COMMAND, mfc::BN_CLICKED, kId), 2);
  QTest::mouseClick(button.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(parent.Count(win::WM_COMMAND, mfc::BN_CLICKED, kId), 3);
  EXPECT_EQ(button.GetRepeatCount(), 0) << "space and plain clicks never repeat";
}

TEST_F(Buttons, HeldButtonRepeatsItsClickUntilReleasedOrDisabled) {
  CDefaultToolbarButton button;
  MakeCloseButton(button);
  // The first argument is the timer id, the same one the WM_TIMER messages below carry. Sending
  // the ticks by hand makes the number of repeats exact instead of dependent on the clock.
  button.SetAutoRepeat(5091, 500, 100);
  auto clicks = [&] { return parent.Count(win::WM_COMMAND, mfc::BN_CLICKED, kId); };

  QTest::mousePress(button.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicks(), 1) << "the press clicks at once";
  EXPECT_EQ(button.GetRepeatCount(), 1);
  // The press itself was click 1, so the loop starts at 2 and three ticks bring the total to 4.
  for (int tick = 2; tick <= 4; ++tick) {
    button.SendMessage(win::WM_TIMER, 5091);
    EXPECT_EQ(clicks(), tick);
    EXPECT_EQ(button.GetRepeatCount(), tick);
  }
  QTest::mouseRelease(button.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicks(), 4) << "the release is no extra click";
  EXPECT_EQ(button.GetRepeatCount(), 0);
  // A WM_TIMER can already be queued when its timer is stopped, so the button has to ignore a tick
  // that arrives while nothing is held.
  button.SendMessage(win::WM_TIMER, 5091);
  EXPECT_EQ(clicks(), 4) << "a late tick after the release does nothing";

  // With a real, short timer: disabling stops the repeats at once.
  button.SetAutoRepeat(5092, 20, 10);
  QTest::mousePress(button.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  // A count of 3 is the press and at least two real ticks, which proves that the timer was running
  // before the button is disabled.
  ASSERT_TRUE(SpinUntil([&] { return button.GetRepeatCount() >= 3; }));
  button.EnableWindow(win::FALSE);
  EXPECT_EQ(button.GetRepeatCount(), 0);
  // The total still includes the four clicks of the first half, so it is sampled here and compared
  // with itself after the wait. 80 ms would leave room for several repeats at an interval of 10.
  int after = clicks();
  QTest::qWait(80);
  EXPECT_EQ(clicks(), after);
  QTest::mouseRelease(button.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
}

TEST_F(Buttons, TooltipTextComesFromTheTooltipPartAndNamesTheButton) {
  CDefaultToolbarButton button;
  button.SetTooltipText(L"Lauter \u00fcber alles");
  button.AddEntry(CTooltipEntry{2, L"Up", false});
  // The window text is empty on purpose: the accessible name can then only come from the tooltip
  // text. The single entry counted below is the one added for part 2, so the text set on its own
  // is not listed as an entry.
  ASSERT_TRUE(button.Create(L"", win::RECT{10, 10, 40, 40}, &parent, kId));
  EXPECT_EQ(button.GetEntries().size(), 1u);
  EXPECT_EQ(button.GetWidget()->accessibleName().toStdWString(), L"Lauter \u00fcber alles");
  // Delivers the help request directly, which avoids waiting for the tooltip delay of a resting
  // mouse.
  QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button.GetWidget()->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(button.GetWidget(), &help);
  EXPECT_EQ(QToolTip::text().toStdWString(), L"Lauter \u00fcber alles");
  QToolTip::hideText();
}

TEST_F(Buttons, IconPositionSettingMovesEveryToolbarButtonAtOnce) {
  CDefaultToolbarButton first(SolidIcon(kRed, 6)), second(SolidIcon(kRed, 6));
  MakeCloseButton(first, 10);
  MakeCloseButton(second, 60);
  first.Subscribe();
  second.Subscribe();
  // One change of the setting has to reach both subscribed buttons. The 6 pixel icon moves from 1
  // to 6 over to x 20 to 25 and y 15 to 20, so (21, 16) turns red and (2, 2) falls back to the
  // background.
  CGlobalSettings::Instance().SetSetting(nullptr, L"ToolBarButton", CSetting(L"IcoPos", win::POINT{20, 15}),
                                         kChangeBySetting);
  for (auto* b : {&first, &second}) {
    QImage shot = Shot(*b);
    EXPECT_EQ(PixelAt(shot, 21, 16), kRed);
    EXPECT_EQ(PixelAt(shot, 2, 2), kTitleBand);
  }
}

TEST_F(Buttons, ToggleSwapsIconsAndZoomShowsItsPercentage) {
  gdi::HICON on = SolidIcon(kRed, 6), off = SolidIcon(kGreen, 6);
  CToolbarToggleButton mute(on);
  mute.SetIcons(on, off);
  MakeCloseButton(mute);
  mute.Subscribe();
  EXPECT_EQ(PixelAt(Shot(mute), 2, 2), kRed);
  mute.ShowSecondIcon();
  EXPECT_EQ(PixelAt(Shot(mute), 2, 2), kGreen);
  mute.ShowFirstIcon();
  EXPECT_EQ(mute.GetIcon(), on);

  // The text stops at three digits: 999 is shown as it is, while 1000 and 25000 both give 999%.
  struct Case {
    int factor;
    const wchar_t* text;
  } cases[] = {{100, L"100%"}, {999, L"999%"}, {1000, L"999%"}, {25000, L"999%"}, {5, L"5%"}};
  for (const auto& c : cases) EXPECT_EQ(CZoomResetToolbarButton::ZoomText(c.factor), c.text);

  CZoomResetToolbarButton zoom;
  EXPECT_EQ(zoom.GetSettingGroups(), (std::vector<std::wstring>{L"Zoom", L"ToolBarButton"}));
  zoom.SetColorSets(4, 3, 3);
  ASSERT_TRUE(zoom.Create(L"Zoom", win::RECT{100, 10, 160, 50}, &parent, kId));
  zoom.Subscribe();
  CGlobalSettings::Instance().SetSetting(nullptr, L"Zoom", CSetting(L"zoomFactor", 150), kChangeBySetting);
  EXPECT_EQ(zoom.GetZoomFactor(), 150);
  QImage shot = Shot(zoom);
  // Counts the pixels that differ from the background instead of comparing letter shapes, so the
  // check does not depend on how the font is rendered.
  int ink = 0;
  for (int y = 12; y < 35; ++y)
    for (int x = 5; x < 55; ++x) ink += PixelAt(shot, x, y) != kBgLight;
  EXPECT_GT(ink, 10) << "the percentage is drawn below the top";
  for (int x = 0; x < 60; ++x) EXPECT_EQ(PixelAt(shot, x, 3), kBgLight) << "nothing in the top 7 pixels";
  CGlobalSettings::Instance().Unregister(&zoom);
}

TEST_F(Buttons, PlayButtonSwapsStatesAndNeverMovesItsIcon) {
  gdi::HICON play = SolidIcon(kRed, 10), pause = SolidIcon(kBlue, 10);
  CPlayButton button(play, pause);
  button.SetColorSets(4, 3, 3);
  ASSERT_TRUE(button.Create(L"Play", win::RECT{10, 10, 50, 50}, &parent, kId));
  button.Subscribe();
  CGlobalSettings::Instance().SetSetting(nullptr, L"ToolBarButton", CSetting(L"PressOffset", win::POINT{6, 6}),
                                         kChangeBySetting);
  // The return value tells whether the face changed. A new button already shows play, so asking
  // for play again gives false, as does the second call for pause.
  EXPECT_FALSE(button.ShowPlay());
  EXPECT_EQ(button.GetFace(), CPlayButton::kPlayFace);
  EXPECT_TRUE(button.ShowPause());
  EXPECT_EQ(button.GetFace(), CPlayButton::kPauseFace);
  EXPECT_EQ(button.GetIcon(), pause);
  EXPECT_FALSE(button.ShowPause());

  button.SetBandTop(20);
  QImage shot = Shot(button);
  EXPECT_EQ(PixelAt(shot, 2, 2), kBlue);
  EXPECT_EQ(PixelAt(shot, 20, 35), kBand) << "the lower cap in the band's colour";
  EXPECT_EQ(PixelAt(shot, 30, 15), kBgLight) << "the upper cap in the set's fill";
  // With an offset of (6, 6) a moved icon would cover 7 to 16. Pixel (9, 9) lies in both the
  // resting and the moved icon, and (14, 14) only in the moved one, so together they show that
  // neither is painted while pressed.
  QTest::mousePress(button.GetWidget(), Qt::LeftButton, {}, QPoint(30, 30));
  QImage pressed = Shot(button);
  EXPECT_NE(PixelAt(pressed, 9, 9), kBlue) << "pressed shows the face, not the icon moved";
  EXPECT_NE(PixelAt(pressed, 14, 14), kBlue);
  QTest::mouseRelease(button.GetWidget(), Qt::LeftButton, {}, QPoint(30, 30));
  // TearDown resets only IcoPos, so this test puts PressOffset back itself; the pressed faces
  // checked in the other tests rely on (2, 2).
  CGlobalSettings::Instance().SetSetting(nullptr, L"ToolBarButton", CSetting(L"PressOffset", win::POINT{2, 2}),
                                         kChangeBySetting);
}

}  // namespace
