// Skinned dialogs, the message box, the resizable dialog and the picture control, shown
// for real and driven with the mouse and keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "foundation/global_settings.h"
#include "platform/win/qt/gui_loop.h"
#include "qt_window_support.h"
#include "ui/widgets/dialog_skin.h"
#include "ui/widgets/graphical_dialog.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/modal_focus.h"
#include "ui/widgets/paint_palette.h"
#include "ui/widgets/picture_ctrl.h"
#include "ui/widgets/resize_dialog.h"

using namespace mfc;

namespace {

constexpr gdi::COLORREF kBgLight = 0xEDE4E4;
constexpr gdi::COLORREF kTitleBand = 0xD6AB9A;

// QImage keeps red above blue and a COLORREF the other way round, so the channels are taken apart
// and packed again to be comparable with the constants above.
gdi::COLORREF At(const QImage& image, int x, int y) {
  return gdi::RGB(qRed(image.pixel(x, y)), qGreen(image.pixel(x, y)), qBlue(image.pixel(x, y)));
}

using tgtest::SpinUntil;

// Built without a dialog template, so its size is given in code. It also opens the protected close
// button and painter to the tests.
class ShownDialog : public CGraphicalDialog {
 public:
  ShownDialog() : CGraphicalDialog(0, nullptr) { SetInitialSize(300, 160); }
  CDefaultToolbarButton& CloseButton() { return m_closeButton; }
  CGraphicalDialogPainter& Painter() { return m_painter; }

 protected:
  BOOL OnInitDialog() override {
    // The text is set before the base class initialises, so that it is already there when the skin
    // is set up; a test reads it back from the painter.
    SetWindowText(L"Überschrift");
    CGraphicalDialog::OnInitDialog();
    m_closeButton.ShowWindow(SW_SHOW);
    return TRUE;
  }
};

class Dialogs : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A suite can be set up more than once in a process, for instance when the tests are repeated,
    // but the GUI loop and the palette are process-wide and must be prepared only once.
    static bool built = false;
    if (built) return;
    built = true;
    win::qt::InstallGuiLoop();
    GetGraphicalPaintPalette().AddSystemColors();
    GetGraphicalPaintPalette().Subscribe();
  }
  // Runs the dialog modally and acts on it once it is up.
  template <class D>
  INT_PTR Run(D& dialog, std::function<void()> act) {
    // DoModal blocks, so the action is queued first and runs inside the modal loop. The captured
    // references stay valid because this function does not return before the loop ends. The action
    // has to close the dialog, directly or by input, or DoModal keeps waiting; its result is
    // passed on to the caller.
    QTimer::singleShot(0, [&] {
      ASSERT_TRUE(SpinUntil([&] { return dialog.GetWidget() && dialog.GetWidget()->isVisible(); }));
      act();
    });
    return dialog.DoModal();
  }
};

TEST_F(Dialogs, SkinnedDialogPaintsRoundedFrameTitleBandAndCloseButton) {
  ShownDialog dialog;
  Run(dialog, [&] {
    QImage shot = dialog.GetWidget()->grab().toImage();
    EXPECT_EQ(At(shot, 150, 15), kTitleBand);
    EXPECT_EQ(At(shot, 150, 100), kBgLight);
    // The rounded corner leaves the top-left pixel out of the body's colour.
    EXPECT_NE(At(shot, 0, 0), kBgLight);
    EXPECT_NE(At(shot, 0, 0), kTitleBand);
    CRect button;
    dialog.CloseButton().GetWindowRect(&button);
    dialog.ScreenToClient(&button);
    // In client coordinates the button is the square from (275, 7) to (293, 25), so 18 pixels wide
    // and 7 away from the top and right edges.
    EXPECT_EQ(button, CRect(300 - 25, 7, 300 - 7, 25));
    EXPECT_TRUE(dialog.CloseButton().IsWindowVisible());
    EXPECT_FALSE(dialog.CloseButton().GetStyle() & WS_TABSTOP);
    EXPECT_EQ(dialog.CloseButton().GetWindowText(), L"Close");
    EXPECT_EQ(dialog.CloseButton().GetDlgCtrlID(), 1051);
    // On the title band's colour, the cross of its icon in the middle; the mouse over it
    // outlines it.
    EXPECT_EQ(At(shot, 300 - 25 + 1, 8), kTitleBand);
    EXPECT_NE(At(shot, 300 - 25 + 9, 7 + 9), kTitleBand);
    // The same pixel on the button's left edge is read again under the mouse: band colour now,
    // different once the hover outline is drawn.
    EXPECT_EQ(At(shot, 300 - 25, 7 + 9), kTitleBand);
    QTest::mouseMove(dialog.CloseButton().GetWidget(), QPoint(9, 9));
    ASSERT_TRUE(SpinUntil([&] { return dialog.CloseButton().IsHover(); }));
    shot = dialog.GetWidget()->grab().toImage();
    EXPECT_NE(At(shot, 300 - 25, 7 + 9), kTitleBand);
    EXPECT_EQ(At(shot, 300 - 25 + 2, 7 + 4), kTitleBand) << "outlined, not filled";
    EXPECT_EQ(dialog.Painter().GetTitle(), L"Überschrift");
    EXPECT_FALSE(dialog.GetStyle() & WS_CAPTION);
    // Programmatic resizing keeps the button 7 pixels from the top and right.
    dialog.SetWindowPos(nullptr, 0, 0, 360, 200, SWP_NOMOVE | SWP_NOZORDER);
    dialog.CloseButton().GetWindowRect(&button);
    dialog.ScreenToClient(&button);
    EXPECT_EQ(button.left, 360 - 25);
    EXPECT_EQ(button.top, 7);
    dialog.EndDialog(IDOK);
  });
}

TEST_F(Dialogs, EscapeEnterAndTheCloseButtonEndTheDialog) {
  struct Case {
    const char* name;
    std::function<void(ShownDialog&)> act;
    INT_PTR expected;
  } cases[] = {
      {"escape", [](ShownDialog& d) { QTest::keyClick(d.GetWidget(), Qt::Key_Escape); }, IDCANCEL},
      {"enter", [](ShownDialog& d) { QTest::keyClick(d.GetWidget(), Qt::Key_Return); }, IDOK},
      {"close button", [](ShownDialog& d) { QTest::mouseClick(d.CloseButton().GetWidget(), Qt::LeftButton); },
       IDCANCEL},
  };
  // Each case needs a dialog of its own, since its action ends the modal loop. Run returns what
  // DoModal gave, so the expected value is the id the dialog ended with.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShownDialog dialog;
    EXPECT_EQ(Run(dialog, [&] { c.act(dialog); }), c.expected);
  }
}

TEST_F(Dialogs, DraggingTheSurfaceMovesTheDialog) {
  ShownDialog dialog;
  Run(dialog, [&] {
    CRect before;
    dialog.GetWindowRect(&before);
    QWidget* w = dialog.GetWidget();
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(100, 15));
    QTest::mouseMove(w, QPoint(130, 35));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(130, 35));
    CRect after;
    dialog.GetWindowRect(&after);
    // The mouse went from (100, 15) to (130, 35), and the window has to follow by the same 30 and
    // 20 pixels without changing its size.
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, 20);
    EXPECT_EQ(after.Width(), before.Width());
    dialog.EndDialog(IDOK);
  });
}

// The message box on screen: found through the focus its first button has.
CGraphicalMessageBox* OpenBox() {
  // The box is created inside ShowGraphicalMessageBox, so the test has no pointer to it. The
  // search goes through the visible top-level widgets, maps each to its CWnd and keeps the one of
  // the right class. The result stays null if none turns up while spinning, so callers check it.
  CGraphicalMessageBox* box = nullptr;
  SpinUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      if (auto* found = dynamic_cast<CGraphicalMessageBox*>(CWnd::FromHandle(win::qt::HwndOf(top)))) box = found;
    }
    return box != nullptr;
  });
  return box;
}

TEST_F(Dialogs, MessageBoxLaysOutItsButtonsAndReturnsThePressedOne) {
  // The rows cover the mapping of styles to buttons. MB_ABORTRETRYIGNORE shows a lone OK button,
  // retry appears under IDOK, and the close button gives IDCANCEL even where no cancel button is
  // shown.
  struct Case {
    UINT style;
    std::wstring text;
    int press;  // the button clicked; 0: the close button
    int width;  // 0: not checked
    std::vector<int> shown;
    int expected;
  } cases[] = {
      {MB_YESNOCANCEL, L"Kurz", IDNO, 375, {IDYES, IDNO, IDCANCEL}, IDNO},
      {MB_OK, L"Wort", IDOK, 220, {IDOK}, IDOK},
      {MB_ABORTRETRYIGNORE, L"Drei", IDOK, 0, {IDOK}, IDOK},
      {MB_RETRYCANCEL | MB_ICONWARNING, L"Zeile\nzweite Zeile\n", IDCANCEL, 0, {IDOK, IDCANCEL}, IDCANCEL},
      {MB_YESNO | MB_ICONINFORMATION, L"Frage", IDYES, 0, {IDYES, IDNO}, IDYES},
      {MB_OK, L"Schließen", 0, 0, {IDOK}, IDCANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style);
    bool heardPost = false;
    // Queued before the call below, which blocks until the box is closed; the click at the end of
    // this action is what lets it return.
    QTimer::singleShot(0, [&] {
      CGraphicalMessageBox* box = OpenBox();
      ASSERT_NE(box, nullptr);
      EXPECT_TRUE(IsKeyboardHookModal());
      // Posted messages keep flowing while the box waits.
      win::PostThreadMessageW(win::GetCurrentThreadId(), WM_NULL, 0, 0);
      QTimer::singleShot(0, [&] { heardPost = true; });
      ASSERT_TRUE(SpinUntil([&] { return heardPost; }));
      CRect client;
      box->GetClientRect(&client);
      if (c.width) {
        EXPECT_EQ(client.Width(), c.width);
      }
      // All four buttons exist in every box, and the style only decides which are visible, so the
      // hidden ones are checked as well.
      for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
        bool expectShown = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
        EXPECT_EQ(box->GetDlgItem(id)->IsWindowVisible() != FALSE, expectShown) << "button " << id;
      }
      // Of the styles in the table only MB_YESNOCANCEL, value 3, has both low bits set:
      // MB_RETRYCANCEL is 5 and leaves 1, MB_YESNO is 4 and leaves 0. The icon flags lie in higher
      // bits.
      if ((c.style & 3) == 3) {
        CRect yes, no;
        box->GetDlgItem(IDYES)->GetWindowRect(&yes);
        box->GetDlgItem(IDNO)->GetWindowRect(&no);
        EXPECT_EQ(no.left - yes.right, 25);
      }
      CWnd* target = c.press ? box->GetDlgItem(c.press) : box->GetDlgItem(dialog_skin::kCloseButtonId);
      QTest::mouseClick(target->GetWidget(), Qt::LeftButton);
    });
    EXPECT_EQ(ShowGraphicalMessageBox(nullptr, c.text, L"Hinweis", c.style), c.expected);
    EXPECT_TRUE(heardPost);
    // The keyboard hook's modal state was on while the box was open and has to be off again after
    // it, whichever button closed it.
    EXPECT_FALSE(IsKeyboardHookModal());
  }
}

class Resizable : public CGraphicalResizeDialog {
 public:
  CDefaultToolbarButton& CloseButton() { return m_closeButton; }
};

TEST_F(Dialogs, ResizableDialogGrowsByItsEdgesButNeverBelowItsFirstSize) {
  Resizable dialog;
  Run(dialog, [&] {
    CRect start;
    dialog.GetClientRect(&start);
    const int w = start.Width(), h = start.Height();
    // The modes are 1 for the right edge, 2 for the bottom edge, 3 for the corner and 0 for no
    // resizing. The outermost corner pixel counts as right edge; the corner mode is met a little
    // further in, at 6 pixels from both sides.
    struct Zone {
      int x, y, mode;
    } zones[] = {{w - 1, h - 1, 1}, {w - 4, 50, 1},      {50, h - 2, 2},
                 {w - 6, h - 6, 3}, {w - 30, h - 30, 0}, {50, 15, 0}};
    for (const auto& z : zones) EXPECT_EQ(dialog.HitTest(z.x, z.y), z.mode) << z.x << "," << z.y;

    QWidget* widget = dialog.GetWidget();
    auto drag = [&](QPoint from, QPoint to) {
      QTest::mousePress(widget, Qt::LeftButton, {}, from);
      QTest::mouseMove(widget, to);
      QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
    };
    drag(QPoint(w - 2, 60), QPoint(w - 80, 60));  // narrower than at first: refused
    CRect now;
    dialog.GetClientRect(&now);
    EXPECT_EQ(now.Width(), w);
    // The pointer travels from w - 2 to w + 40, which is 42 pixels, and then from h - 2 to h + 30,
    // which is 32. The refused drag before must not have left anything behind, or these sums would
    // be off.
    drag(QPoint(w - 2, 60), QPoint(w + 40, 60));
    drag(QPoint(60, h - 2), QPoint(60, h + 30));
    dialog.GetClientRect(&now);
    EXPECT_EQ(now.Width(), w + 42);
    EXPECT_EQ(now.Height(), h + 32);
    CRect button;
    dialog.CloseButton().GetWindowRect(&button);
    dialog.ScreenToClient(&button);
    EXPECT_EQ(button.left, now.Width() - 25);
    // The grip is painted in the new corner.
    QImage shot = widget->grab().toImage();
    EXPECT_NE(At(shot, now.Width() - 13, now.Height() - 13), kBgLight);
    dialog.EndDialog(IDOK);
  });
}

TEST_F(Dialogs, PictureControlSqueezesItsPictureAndDrawsOutlineAndShadow) {
  QTemporaryDir dir;
  // The folder name has letters outside ASCII, so the path must survive the conversion to a wide
  // string and back to the file system.
  const QString folder = dir.path() + "/Bilder_ÄÖÜ";
  QDir().mkpath(folder);
  QImage red(60, 40, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  ASSERT_TRUE(red.save(folder + "/rot.png"));

  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, L"TgPictureParent", L"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100}, nullptr, 0));
  CPictureCtrl picture;
  // The control is 30 by 20 pixels, half the picture's size each way, so the picture has to be
  // shrunk to fit.
  ASSERT_TRUE(picture.CreateEx(0, L"static", L"", WS_CHILD | WS_VISIBLE, RECT{10, 10, 40, 30}, &parent, 0));
  EXPECT_FALSE(picture.GetPicture().LoadFromFile((folder + "/fehlt.png").toStdWString()));
  ASSERT_TRUE(picture.GetPicture().LoadFromFile((folder + "/rot.png").toStdWString()));
  long hw = 0, hh = 0;
  picture.GetPicture().GetSize(hw, hh);
  // The size comes in hundredths of a millimetre, 2540 to the inch. 60 pixels at 96 per inch make
  // 1587.5; the integer division gives 1587, and the added 1 stands for rounding up to 1588.
  EXPECT_EQ(hw, 60 * 2540 / 96 + 1);  // rounded
  picture.SetShadow(0, 0, 2, 2);
  QImage shot = picture.GetWidget()->grab().toImage();
  const gdi::COLORREF shadow = CPictureCtrl::kShadowColor;
  // Column 29 and row 19 are the control's last and belong to the shadow, which pushes the outline
  // in to column 28 and row 18. The picture lies inside that.
  EXPECT_EQ(At(shot, 10, 8), gdi::RGB(255, 0, 0));
  EXPECT_EQ(At(shot, 29, 5), shadow);  // the last column, from y 3 down
  EXPECT_EQ(At(shot, 5, 19), shadow);  // the last row, from x 3 on
  EXPECT_EQ(At(shot, 28, 8), 0u);      // the outline's right column
  EXPECT_EQ(At(shot, 8, 18), 0u);      // and its bottom row
  EXPECT_EQ(At(shot, 0, 0), 0u);
  // Bytes that are no picture: true, but nothing held and nothing drawn.
  EXPECT_TRUE(picture.GetPicture().LoadFromStream("kein Bild"));
  // This picture had been loaded before, so the failed decoding must also have dropped the old
  // image.
  EXPECT_FALSE(picture.GetPicture().HasPicture());
  EXPECT_FALSE(picture.LoadResourceImage(4242));
  // Destroying the parent window takes the picture's child window with it while both C++ objects
  // are still alive.
  parent.DestroyWindow();
}

}  // namespace
