// The main window's panes in a small frame: a toolbar pane and its buttons above, a side
// panel with its tab window and a book pane beside it, split by the painted splitters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "foundation/global_settings.h"
#include "foundation/message_router.h"
#include "foundation/reg_app_msg.h"
#include "platform/mfc/controls.h"
#include "platform/win/qt/gui_loop.h"
#include "qt_window_support.h"
#include "ui/widgets/child_view.h"
#include "ui/widgets/paint_palette.h"
#include "ui/widgets/tab_wnd.h"
#include "ui/widgets/toolbar_pane.h"

using namespace mfc;

namespace {

constexpr COLORREF kBand = 0xD6AB9A;   // toolbar_background (bgMedium)
constexpr COLORREF kOuter = 0x9D5C47;  // MtoDShadowOuter
constexpr COLORREF kInner = 0x783D2E;  // MtoDShadowInner
constexpr COLORREF kDark = 0xBF7F63;   // bgDark
constexpr COLORREF kGradient = 0xE0CABE;

// Brings a Qt pixel into COLORREF byte order so it can be compared with the constants. Qt's own
// packed value has red and blue the other way round; red 0x9A, green 0xAB, blue 0xD6 becomes
// 0xD6AB9A, which is kBand.
COLORREF At(const QImage& image, int x, int y) {
  QColor c = image.pixelColor(x, y);
  return gdi::RGB(c.red(), c.green(), c.blue());
}

// grab() renders the widget and its children afresh on each call, so a picture taken earlier does
// not follow later changes. Coordinates in the image start at the widget's own top left corner,
// not the frame's.
QImage Shot(CWnd& wnd) { return wnd.GetWidget()->grab().toImage(); }

using tgtest::SpinUntil;

void SetUiSetting(const wchar_t* group, const CSetting& setting) {
  CGlobalSettings::Instance().SetSetting(nullptr, group, setting, kChangeBySetting);
}

// Records the tab control's notifications as the tab window receives them.
class RecordingTabWnd : public CGraphicalTabWnd {
 public:
  // Grows for as long as the window lives; a test clears it right before the action whose
  // notifications it wants to compare.
  std::vector<UINT> codes;

 protected:
  BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override {
    auto* header = reinterpret_cast<NMHDR*>(l);
    // Notifications from other children are left out by the id check. The code is stored before
    // the base class handles it, so the list keeps the order of arrival.
    if (header && header->idFrom == kTabCtrlId) codes.push_back(header->code);
    return CGraphicalTabWnd::OnNotify(w, l, result);
  }
};

// A side panel whose client area is filled by one tab window with two pages. The base
// CSidePanelPane interface hands out that tab window through GetTabWnd, and each page holds one
// edit, so the focus tests have a tab stop on either page.
class SidePane : public CChildView, public CSidePanelPane {
 public:
  RecordingTabWnd tabs;
  CGraphicalTabWnd* GetTabWnd() override { return &tabs; }
  // Held by pointer so that an edit keeps its address when the vector grows. edits[i] sits on the
  // page of tab i, because both are added in the same pass of the loop.
  std::vector<std::unique_ptr<CEdit>> edits;

 protected:
  BOOL OnCreateClient(CREATESTRUCTW*) override {
    tabs.Create(nullptr, L"", WS_VISIBLE, RECT{0, 0, 200, 300}, this, 1);
    tabs.SetTabItemSize(80, 30);
    tabs.SetPageOffsets(-40, -40, 0, 0);
    // The threshold of the collapse test: a column of 80 closes the panel, one of 160 opens it
    // again.
    tabs.SetMinWidth(100);
    for (const wchar_t* title : {L"Inhalt", L"Lesezeichen"}) {
      auto* item = new CTabItem(&tabs, new CPropertyPage(), new CGraphicalTabItem(title));
      tabs.AppendTabItem(item);
      auto edit = std::make_unique<CEdit>();
      // A WS_CHILD window needs a parent window that already exists, so the item's page must have
      // its window by this point; that is why the tab window is created first and the edit last.
      edit->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{10, 10, 120, 30}, item->GetPage(), 100);
      edits.push_back(std::move(edit));
    }
    tabs.InsertTabs();
    return TRUE;
  }
  void OnSize(UINT type, int cx, int cy) override {
    CChildView::OnSize(type, cx, cy);
    // A size message can come before the tab window has been created, hence the check. Afterwards
    // the tab window always covers the whole pane, so the pane's width is also the tab window's
    // width.
    if (tabs.GetSafeHwnd()) tabs.MoveWindow(0, 0, cx, cy);
  }
};

class BookPane : public CChildView {
 public:
  CEdit text;
  // With a single tab stop the first and the last control are the same, so Tab enters and leaves
  // the pane at this edit from either direction.
  HWND GetFirstControl() override { return text.GetSafeHwnd(); }
  HWND GetLastControl() override { return text.GetSafeHwnd(); }

 protected:
  BOOL OnCreateClient(CREATESTRUCTW*) override {
    return text.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{20, 40, 300, 70}, this, 100);
  }
};

// Two nested splitters. The outer one stacks the toolbar above a plain child view, and the inner
// one divides that view into the side panel and the book pane. The objects are members, so they
// stay valid for as long as the frame object the tests work on.
class MainFrame : public CFrameWnd {
 public:
  CGraphicalToolBarSplitter rows;
  CToolBarFrm toolbar;
  CChildView lower;
  CGraphicalSplitter columns;
  SidePane side;
  BookPane book;

 protected:
  BOOL OnCreateClient(CREATESTRUCTW*) override {
    rows.CreateStatic(this, 2, 1);
    rows.SetBarColorName(L"toolbar_background");
    // A splitter has its bars painted by the pane named here; without one they come out green, as
    // the background test shows. The half bar width set next tells the pane how much of the bar is
    // its share.
    rows.SetFirstDrawer(&toolbar);
    toolbar.m_halfBarWidth = rows.m_cySplitterGap / 2;
    // Ideal and minimum height are both 37, so a layout does not squeeze the toolbar row.
    rows.SetRowInfo(0, 37, 37);
    rows.CreateView(0, 0, &toolbar, SIZE{0, 37});
    rows.CreateView(1, 0, &lower, SIZE{0, 0});
    // The inner splitter becomes a child of the lower view, so that view must have been created in
    // its row before this call.
    columns.CreateStatic(&lower, 1, 2);
    columns.SetBarColorName(L"bgDark");
    columns.CreateView(0, 0, &side, SIZE{200, 0});
    columns.CreateView(0, 1, &book, SIZE{0, 0});
    columns.SetFirstDrawer(&side);
    side.m_halfBarWidth = columns.m_cxSplitterGap / 2;
    // Gives the tab window the splitter whose column it has to change: closing the panel narrows
    // the column to the 30 pixel strip, and opening it widens the column again.
    side.tabs.SetSplitter(&columns);
    // Last, because subscribing replays the stored settings to the listener and the windows those
    // settings act on should exist by then. The list type is spelled out since the five pointers
    // have different types and would not deduce a common one.
    for (CSettingsAccess* listener : std::initializer_list<CSettingsAccess*>{&rows, &columns, &lower, &side, &book})
      listener->Subscribe();
    return TRUE;
  }
};

// Catches what the toolbar routes.
class RouteRecorder : public CMessageTarget {
 public:
  // One entry per routed message in order of arrival, with a readable detail for the find and
  // volume messages and an empty one for the others.
  std::vector<std::pair<unsigned, std::wstring>> seen;
  LRESULT mutedAnswer = 0;
  MessageSubscriptions GetSubscriptions() override {
    MessageSubscriptions s;
    for (const char* name :
         {"zep.gui.openbook", "zep.gui.bookshelf", "zep.do.briowrapper.find", "zep.on.briowrapper.mastervolume"})
      s.emplace_back(RegisterAppMessage(name), DELIVERY_DIRECT);
    return s;
  }
  int OnRoutedMessage(unsigned message, WPARAM w, LPARAM l) override {
    std::wstring detail;
    // The text is passed as a pointer in w and copied at once, so the entry does not depend on the
    // sender's buffer. A nonzero l marks the search started with Shift and adds "<"; a plain one
    // adds ">".
    if (message == RegisterAppMessage("zep.do.briowrapper.find"))
      detail = std::wstring(reinterpret_cast<const wchar_t*>(w)) + (l ? L"<" : L">");
    if (message == RegisterAppMessage("zep.on.briowrapper.mastervolume")) detail = std::to_wstring(w);
    seen.emplace_back(message, detail);
    return 0;
  }
};

// Builds a real 800 by 400 frame for each test and records what it routes. Loop, palette and the
// top colour setting are made once per process, while frame and recorder are new each time.
// Several tests compare exact message counts, which holds only while building the frame routes
// none of the four recorded messages.
class Panes : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The lambda runs on the first call only, also when googletest repeats the suite in one
    // process.
    static bool once = [] {
      qt::InstallGuiLoop();
      GetGraphicalPaintPalette().AddSystemColors();
      GetGraphicalPaintPalette().Subscribe();
      // The rows checked in the background test depend on this value: with 1 the band takes rows 0
      // and 1, and the two shadows follow.
      SetUiSetting(L"UIColors", CSetting(L"linesOfTopColor", 1));
      return true;
    }();
    (void)once;
  }
  void SetUp() override {
    CMessageRouter::GetRouter().AddTarget(&routes);
    ASSERT_TRUE(frame.Create(nullptr, L"Tomeglider", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 800, 400}));
    // Showing and activating a window can finish later, in the event loop. Key and focus tests
    // need an active window, so the setup waits for both states before it lays out the panes.
    ASSERT_TRUE(SpinUntil([&] { return frame.GetWidget()->isVisible(); }));
    frame.GetWidget()->activateWindow();
    ASSERT_TRUE(SpinUntil([&] { return frame.GetWidget()->isActiveWindow(); }));
    frame.RecalcLayout();
  }
  void TearDown() override {
    // The router is shared by the process and the recorder dies with the fixture, so it is removed
    // first; nothing routed while the frame is destroyed is recorded.
    CMessageRouter::GetRouter().RemoveTarget(&routes);
    frame.DestroyWindow();
  }
  int Width(CWnd& w) {
    RECT r;
    w.GetClientRect(&r);
    return r.right - r.left;
  }
  MainFrame frame;
  RouteRecorder routes;
};

TEST_F(Panes, PaneBackgroundAndItsShareOfTheBarCarryTheBandAcross) {
  QImage book = Shot(frame.book);
  struct Row {
    int y;
    COLORREF color;
  };
  // linesOfTopColor 1: band rows 0-1, shadows on rows 2 and 3, dark from row 4.
  for (Row row : {Row{0, kBand}, Row{1, kBand}, Row{2, kOuter}, Row{3, kInner}, Row{4, kDark}, Row{100, kDark}})
    EXPECT_EQ(At(book, 50, row.y), row.color) << "row " << row.y;

  auto bars = frame.columns.GetBarRects();
  ASSERT_EQ(bars.size(), 1u);
  QImage split = Shot(frame.columns);
  // Three pixels into the bar lies within its left half, the share that the side panel paints.
  int x = bars[0].left + 3;
  for (Row row : {Row{0, kBand}, Row{2, kOuter}, Row{3, kInner}, Row{100, kDark}})
    EXPECT_EQ(At(split, x, row.y), row.color) << "bar row " << row.y;

  // A splitter nobody draws for shows its bars green.
  frame.columns.SetFirstDrawer(nullptr);
  split = Shot(frame.columns);
  EXPECT_EQ(At(split, x, 100), gdi::RGB(0, 255, 0));
}

TEST_F(Panes, DraggingTheColumnBarResizesThePanesUpToTheBookPaneMinimum) {
  QWidget* w = frame.columns.GetWidget();
  auto bars = frame.columns.GetBarRects();
  int y = 150;
  // The bar starts at 200 and is gripped 2 pixels in, so moving from 202 to 252 shifts it by 50:
  // the side panel grows from 200 to 250, and the book pane gets what is left after the 10 pixel
  // bar.
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(bars[0].left + 2, y));
  QTest::mouseMove(w, QPoint(252, y));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(252, y));
  EXPECT_EQ(Width(frame.side), 250);
  EXPECT_EQ(Width(frame.book), 800 - 250 - 10);
  // The click put the focus into the side panel: its open panel's page.
  EXPECT_EQ(CWnd::GetFocus(), frame.side.tabs.GetTabItem(0)->GetPage());

  // Read again because the bar now starts at 250; a press at the old place would miss it. Dragged
  // from 252 to 700, the side panel would take 698 and leave 92 for the book pane, so the minimum
  // cuts the move short.
  bars = frame.columns.GetBarRects();
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(bars[0].left + 2, y));
  QTest::mouseMove(w, QPoint(700, y));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(700, y));
  EXPECT_EQ(Width(frame.book), CGraphicalSplitter::kBookPaneMinWidth);

  // The toolbar row's bar never follows the mouse.
  int before = Width(frame.toolbar);
  QWidget* r = frame.rows.GetWidget();
  // The toolbar covers rows 0 to 36, which makes 37 the first row of the bar beneath it.
  QTest::mousePress(r, Qt::LeftButton, {}, QPoint(300, 37));
  QTest::mouseMove(r, QPoint(300, 120));
  QTest::mouseRelease(r, Qt::LeftButton, {}, QPoint(300, 120));
  RECT t;
  frame.toolbar.GetClientRect(&t);
  EXPECT_EQ(t.bottom, 37);
  EXPECT_EQ(Width(frame.toolbar), before);
}

TEST_F(Panes, TabMovesFromTheToolbarIntoTheNextPane) {
  HWND first = frame.toolbar.GetFirstControl();
  HWND last = frame.toolbar.GetLastControl();
  ASSERT_TRUE(first && last);
  EXPECT_EQ(first, frame.toolbar.GetDlgItem(CToolBarFrm::kOpen)->GetSafeHwnd());
  EXPECT_EQ(last, frame.toolbar.GetDlgItem(CToolBarFrm::kHelp)->GetSafeHwnd());
  CWnd::FromHandle(last)->SetFocus();
  // The key is sent to the Qt widget, so Qt's own focus has to have arrived there before Tab is
  // pressed.
  ASSERT_TRUE(SpinUntil([&] { return QApplication::focusWidget() == CWnd::FromHandle(last)->GetWidget(); }));
  QTest::keyClick(CWnd::FromHandle(last)->GetWidget(), Qt::Key_Tab);
  HWND now = win::GetFocus();
  ASSERT_NE(now, nullptr);
  EXPECT_FALSE(win::IsChild(frame.toolbar.GetSafeHwnd(), now)) << "the focus left the toolbar pane";
  // Either lower pane is accepted; what matters is that Tab does not wrap round inside the
  // toolbar.
  EXPECT_TRUE(win::IsChild(frame.side.GetSafeHwnd(), now) || win::IsChild(frame.book.GetSafeHwnd(), now));
}

TEST_F(Panes, TabControlKeysSwitchTabsAskingThenTellingTheParent) {
  CGraphicalTabCtrl& tabs = frame.side.tabs.GetTabCtrl();
  tabs.SetFocus();
  ASSERT_TRUE(SpinUntil([&] { return QApplication::focusWidget() == tabs.GetWidget(); }));
  // Drops whatever arrived while the frame was built and the focus moved, leaving just the codes
  // caused by the key.
  frame.side.tabs.codes.clear();
  QTest::keyClick(tabs.GetWidget(), Qt::Key_Down);
  EXPECT_EQ(tabs.GetCurSel(), 1);
  // The order matters: the parent can refuse a change while it is being asked with
  // TCN_SELCHANGING, and hears TCN_SELCHANGE once the selection has moved.
  EXPECT_EQ(frame.side.tabs.codes, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
  EXPECT_TRUE(frame.side.tabs.GetTabItem(1)->GetPage()->IsWindowVisible());
  EXPECT_FALSE(frame.side.tabs.GetTabItem(0)->GetPage()->IsWindowVisible());
  // At the last tab Down changes nothing and tells nobody.
  frame.side.tabs.codes.clear();
  QTest::keyClick(tabs.GetWidget(), Qt::Key_Down);
  EXPECT_EQ(tabs.GetCurSel(), 1);
  EXPECT_TRUE(frame.side.tabs.codes.empty());
  QTest::keyClick(tabs.GetWidget(), Qt::Key_Home);
  EXPECT_EQ(tabs.GetCurSel(), 0);
}

TEST_F(Panes, SelectedTabBandFollowsTheSchemeAndDisappearsWithTheClosedPanel) {
  CGraphicalTabCtrl& tabs = frame.side.tabs.GetTabCtrl();
  RECT t;
  ASSERT_TRUE(tabs.GetItemRect(0, &t));
  // Sets the band's offset to a known value instead of waiting for it to change by itself. With 42
  // the checks look at t.top + 45, inside the band, and at t.top + 39, just above it.
  tabs.m_bandOffset = 42;
  QImage shot = Shot(tabs);
  EXPECT_EQ(At(shot, t.left + 4, t.top + 1 + 42 + 2), kGradient) << "the band below its offset";
  EXPECT_NE(At(shot, t.left + 4, t.top + 1 + 42 - 4), kGradient) << "nothing of it above";
  // The palette wins over the scheme's colours.
  CTabColorScheme scheme = tabs.GetSelectedTabColorScheme();
  scheme.textForeColor = gdi::RGB(1, 2, 3);
  frame.side.tabs.SetSelectedTabColorScheme(scheme);
  EXPECT_EQ(At(Shot(tabs), t.left + 4, t.top + 1 + 42 + 2), kGradient);

  // Clicking the selected tab of the open panel collapses it to the strip; no band then.
  QTest::mouseClick(tabs.GetWidget(), Qt::LeftButton, {}, QPoint(t.left + 10, t.top + 10));
  EXPECT_EQ(tabs.GetPanelState(), CGraphicalTabCtrl::kPanelClosed);
  EXPECT_EQ(Width(frame.side), 30);
  EXPECT_FALSE(frame.side.tabs.GetCloseButton().IsWindowVisible());
  shot = Shot(tabs);
  EXPECT_NE(At(shot, t.left + 4, t.top + 1 + 42 + 2), kGradient);
  // Clicking a tab of the closed panel opens it at the remembered width.
  ASSERT_TRUE(tabs.GetItemRect(1, &t));
  QTest::mouseClick(tabs.GetWidget(), Qt::LeftButton, {}, QPoint(t.left + 10, t.top + 10));
  EXPECT_EQ(tabs.GetPanelState(), CGraphicalTabCtrl::kPanelOpen);
  EXPECT_EQ(tabs.GetCurSel(), 1);
  EXPECT_EQ(Width(frame.side), 200);
  EXPECT_TRUE(frame.side.tabs.GetCloseButton().IsWindowVisible());
}

TEST_F(Panes, TabWindowCollapsesBelowItsMinimumTakingTheFocusOutOfThePage) {
  RecordingTabWnd& tabs = frame.side.tabs;
  EXPECT_EQ(tabs.GetTabItem(-1), nullptr);
  EXPECT_EQ(tabs.GetTabItem(tabs.GetTabItemCount()), nullptr);
  EXPECT_NE(tabs.GetTabItem(1), nullptr);

  // The focus on the last control of the selected page moves to the tab control.
  frame.side.edits[0]->SetFocus();
  ASSERT_EQ(win::GetFocus(), frame.side.edits[0]->GetSafeHwnd());
  // Ideal width 80, minimum 10. The splitter itself would allow 80, but the tab window's minimum
  // is 100, so it collapses. The new numbers count only once RecalcLayout has run.
  frame.columns.SetColumnInfo(0, 80, 10);
  frame.columns.RecalcLayout();
  EXPECT_EQ(tabs.GetTabCtrl().GetPanelState(), CGraphicalTabCtrl::kPanelClosed);
  EXPECT_EQ(Width(frame.side), 30);
  EXPECT_EQ(win::GetFocus(), tabs.GetTabCtrl().GetSafeHwnd());
  // Neither the 200 the panel was built with nor the 80 it was squeezed to is remembered: the
  // width kept is raised to the minimum.
  EXPECT_EQ(tabs.GetOpenWidth(), 100) << "reopens at the minimum width";
  tabs.ClosePanel();
  EXPECT_EQ(tabs.GetOpenWidth(), 100) << "closing twice keeps the remembered width";

  // Dragging the closed panel wider opens it at the larger of the two widths.
  frame.columns.SetColumnInfo(0, 160, 10);
  frame.columns.RecalcLayout();
  EXPECT_EQ(tabs.GetTabCtrl().GetPanelState(), CGraphicalTabCtrl::kPanelOpen);
  EXPECT_EQ(Width(frame.side), 160);
  EXPECT_TRUE(tabs.GetCloseButton().IsWindowVisible());

  // The close button collapses the panel and hides itself.
  QTest::mouseClick(tabs.GetCloseButton().GetWidget(), Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(tabs.GetTabCtrl().GetPanelState(), CGraphicalTabCtrl::kPanelClosed);
  EXPECT_FALSE(tabs.GetCloseButton().IsWindowVisible());

  // Opening on another tab selects it and focuses the page's first tab stop when asked.
  tabs.OpenPanel(1);
  EXPECT_EQ(tabs.GetTabCtrl().GetCurSel(), 1);
  EXPECT_TRUE(tabs.GetCloseButton().IsWindowVisible());
  // Page 1 is already selected here; the second argument asks for the focus, which goes to the
  // edit on that page.
  tabs.SelectPage(1, true);
  EXPECT_EQ(win::GetFocus(), frame.side.edits[1]->GetSafeHwnd());

  // With the focus outside the panel a collapse leaves it there.
  frame.book.text.SetFocus();
  frame.columns.SetColumnInfo(0, 60, 10);
  frame.columns.RecalcLayout();
  EXPECT_EQ(tabs.GetTabCtrl().GetPanelState(), CGraphicalTabCtrl::kPanelClosed);
  EXPECT_EQ(win::GetFocus(), frame.book.text.GetSafeHwnd());
}

TEST_F(Panes, ToolbarButtonsRouteAndKeepTheirPlacesFromBothEdges) {
  CWnd* open = frame.toolbar.GetDlgItem(CToolBarFrm::kOpen);
  QTest::mouseClick(open->GetWidget(), Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_EQ(routes.seen.size(), 1u);
  EXPECT_EQ(routes.seen[0].first, RegisterAppMessage("zep.gui.openbook"));

  frame.toolbar.GetFindBox().SetWindowText(L"Straße");
  frame.toolbar.GetFindBox().SetFocus();
  QTest::keyClick(frame.toolbar.GetFindBox().GetWidget(), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClick(frame.toolbar.GetFindBox().GetWidget(), Qt::Key_Return);
  // Waits until both searches have been routed after the click's message. Stopping here on a
  // timeout also keeps the next lines from reading past the end of the list.
  ASSERT_TRUE(SpinUntil([&] { return routes.seen.size() >= 3; }));
  EXPECT_EQ(routes.seen[1].second, L"Straße<");
  EXPECT_EQ(routes.seen[2].second, L"Straße>");

  // Turns a control's screen position into its parent's client coordinates, so the result does not
  // change when the frame itself moves on the screen.
  auto leftOf = [](CWnd* w) {
    RECT r;
    w->GetWindowRect(&r);
    POINT p{r.left, r.top};
    w->GetParent()->ScreenToClient(&p);
    return p.x;
  };
  // Open keeps its distance from the left edge, the other three from the right. In a pane 800 wide
  // the slider starts at 580, in one 1000 wide at 780, and 220 stays in both.
  for (int width : {800, 1000}) {
    frame.MoveWindow(0, 0, width, 400);
    int pane = Width(frame.toolbar);
    EXPECT_EQ(pane - leftOf(&frame.toolbar.GetVolumeSlider()), 220);
    EXPECT_EQ(pane - leftOf(&frame.toolbar.GetMuteButton()), 90);
    EXPECT_EQ(pane - leftOf(frame.toolbar.GetDlgItem(CToolBarFrm::kHelp)), 39);
    EXPECT_EQ(leftOf(open), 20);
  }
}

TEST_F(Panes, VolumeStepsAndMuteKeepTheSettingsInStep) {
  SetUiSetting(L"MasterVolume", CSetting(L"volume", 100));
  SetUiSetting(L"MasterVolume", CSetting(L"mute", false));
  unsigned step = RegisterAppMessage("zep.gui.stepmastervolume");
  // Stepping up from 100 leaves the position as it is, and an unchanged volume is not routed
  // either.
  frame.toolbar.SendMessage(step, 5);
  EXPECT_EQ(frame.toolbar.GetVolumeSlider().GetPos(), 100) << "never past the top";
  EXPECT_TRUE(routes.seen.empty());
  // WPARAM is unsigned, so the step travels as a huge number and the receiver has to read it back
  // as signed. From 100 it leads to 90 in the setting, the slider and the routed message.
  frame.toolbar.SendMessage(step, static_cast<WPARAM>(-10));
  EXPECT_EQ(CGlobalSettings::Instance().GetSetting(L"MasterVolume", L"volume").GetInt(), 90);
  ASSERT_EQ(routes.seen.size(), 1u);
  EXPECT_EQ(routes.seen[0].second, L"90");

  CWnd* mute = &frame.toolbar.GetMuteButton();
  mute->SetFocus();
  QTest::keyClick(mute->GetWidget(), Qt::Key_Space);
  EXPECT_TRUE(CGlobalSettings::Instance().GetSetting(L"MasterVolume", L"mute").GetBool());
  // The mute is still on here, yet a changed volume setting moves the slider all the same.
  SetUiSetting(L"MasterVolume", CSetting(L"volume", 40));
  EXPECT_EQ(frame.toolbar.GetVolumeSlider().GetPos(), 40);
}

TEST_F(Panes, TooltipsCarryTheHotkeyHints) {
  struct Case {
    UINT id;
    const wchar_t* text;
  };
  for (Case c : {Case{CToolBarFrm::kOpen, L"open (Ctrl+O)"}, Case{CToolBarFrm::kBookshelf, L"bookshelf (Ctrl+Shift+O)"},
                 Case{CToolBarFrm::kFind, L"find (Ctrl+F, Ctrl+F3)"}, Case{CToolBarFrm::kMute, L"mute (Alt+0)"},
                 Case{CToolBarFrm::kHelp, L"help (F1)"}}) {
    NMTTDISPINFOW info;
    // Builds by hand the request a tooltip control would send. With TTF_IDISHWND the id field
    // holds the button's window handle, so the pane has to find the command from the handle.
    info.hdr.hwndFrom = frame.toolbar.GetDlgItem(static_cast<int>(c.id))->GetSafeHwnd();
    info.hdr.idFrom = reinterpret_cast<UINT_PTR>(info.hdr.hwndFrom);
    info.hdr.code = TTN_NEEDTEXTW;
    info.uFlags = TTF_IDISHWND;
    // SendMessage returns after the pane has handled the request, so the text can be read from the
    // same structure straight away.
    frame.toolbar.SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(std::wstring(info.lpszText ? info.lpszText : L""), c.text);
  }
  EXPECT_EQ(FormatHotkeyModifiers(5), L"") << "Shift with Alt shows only the key";
}

// Hovering asks the pane, whose answer carries the hotkey hints; a button with a tooltip of
// its own would show that instead and the hints would never be seen.
TEST_F(Panes, HoveringAToolbarButtonShowsTheComposedHint) {
  struct Case {
    UINT id;
    const wchar_t* text;
  };
  for (Case c : {Case{CToolBarFrm::kOpen, L"open (Ctrl+O)"}, Case{CToolBarFrm::kMute, L"mute (Alt+0)"}}) {
    QWidget* widget = frame.toolbar.GetDlgItem(static_cast<int>(c.id))->GetWidget();
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->toolTip().isEmpty());
    // Sent directly, the help event spares the test the hover delay, and the tooltip text is there
    // as soon as sendEvent returns.
    QHelpEvent help(QEvent::ToolTip, QPoint(3, 3), widget->mapToGlobal(QPoint(3, 3)));
    QCoreApplication::sendEvent(widget, &help);
    EXPECT_EQ(QToolTip::text().toStdWString(), c.text);
    // The tooltip text is global; hiding it keeps the next round from reading the previous
    // button's hint.
    QToolTip::hideText();
  }
}

TEST_F(Panes, LabelTextIsTheNearestPrecedingStatic) {
  CWnd& page = *frame.side.tabs.GetTabItem(0)->GetPage();
  CStatic far, near;
  CButton button;
  far.Create(L"Weit", WS_CHILD, RECT{0, 0, 10, 10}, &page);
  near.Create(L"Nah", WS_CHILD, RECT{0, 0, 10, 10}, &page);
  CEdit edit;
  edit.Create(WS_CHILD, RECT{0, 0, 10, 10}, &page, 7);
  // The button goes into the book pane, where only an edit comes before it, so no static is found
  // and its label is empty. A static in another pane does not count.
  button.Create(L"x", WS_CHILD, RECT{0, 0, 10, 10}, &frame.book, 8);
  EXPECT_EQ(GetLabelText(edit.GetSafeHwnd()), L"Nah");
  EXPECT_EQ(GetLabelText(button.GetSafeHwnd()), L"");
  EXPECT_EQ(GetLabelText(nullptr), L"");
}

}  // namespace
