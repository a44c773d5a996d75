// The play-control bar on a pane: what its buttons route, how the page box follows the
// book, the ends of the book, the page box's typing, and the bar's shape.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>

#include <functional>
#include <string>
#include <vector>

#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "platform/win/qt/gui_loop.h"
#include "ui/bookpane/play_control_bar.h"
#include "ui/widgets/paint_palette.h"

namespace {

// One message as the Recorder received it. The texts list and id are filled for
// ZEP_DO_BRIOWRAPPER_NAVIGATENAVLIST and stay empty for the other messages.
struct Routed {
  unsigned int message;
  win::WPARAM wParam;
  win::LPARAM lParam;
  std::wstring list, id;
};

// Listens on the router for the commands the bar may send and keeps them in order of arrival. It
// subscribes with direct delivery, and the tests rely on that: they read routed straight after the
// call that sends, without running the event loop.
class Recorder : public CMessageTarget {
 public:
  std::vector<Routed> routed;
  MessageSubscriptions GetSubscriptions() override {
    MessageSubscriptions subscriptions;
    for (unsigned int m :
         {ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV, ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT, ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_PAGE,
          ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_PAGE, ZEP_GUI_ZOOM, ZEP_GUI_PLAYPAUSE, ZEP_DO_BRIOWRAPPER_NAVIGATENAVLIST})
      subscriptions.push_back({m, DELIVERY_DIRECT});
    return subscriptions;
  }
  int OnRoutedMessage(unsigned int message, win::WPARAM wParam, win::LPARAM lParam) override {
    Routed r{message, wParam, lParam, L"", L""};
    // For this message both parameters are pointers to wide strings, not numbers. The texts are
    // copied during delivery, so the test can compare them later whatever the sender does with its
    // buffers.
    if (message == ZEP_DO_BRIOWRAPPER_NAVIGATENAVLIST) {
      r.list = reinterpret_cast<const wchar_t*>(wParam);
      r.id = reinterpret_cast<const wchar_t*>(lParam);
    }
    routed.push_back(r);
    return 0;
  }
};

// The book side as the bar sees it, set by hand. Playing changes only when a test assigns it,
// never through a click, which lets a test see what the button shows before the wrapper has
// reacted.
class FakeWrapper : public CPlayControlWrapper {
 public:
  bool playing = false;
  std::vector<CNavListEntry> pages;
  bool IsConductorPlaying() override { return playing; }
  std::vector<CNavListEntry> FindNavList(const std::wstring& name) override {
    // Only the list named "pagenum" has entries; a request for another list gets an empty one, as
    // from a book without it.
    return name == L"pagenum" ? pages : std::vector<CNavListEntry>();
  }
};

class Pane : public mfc::CWnd {};

class PlayControls : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    win::qt::InstallGuiLoop();
    GetGraphicalPaintPalette().AddSystemColors();
    GetGraphicalPaintPalette().Subscribe();
    RegisterBookPaneImages(QString(TG_BINARY_DIR "/share/icons").toStdWString());
  }
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a pane that
    // has no window.
    ASSERT_TRUE(pane.CreateEx(0, L"BookPaneTest", L"Buch", win::WS_POPUP | win::WS_VISIBLE, win::RECT{0, 0, 600, 400},
                              nullptr, 0));
    bar.CreateZoomButtons();
    bar.CreatePlayControlButtons();
    bar.CreatePageBox();
    bar.ApplyPlacements();
    // Added after the bar is built, so messages sent during its creation would not be counted by a
    // test.
    CMessageRouter::GetRouter().AddTarget(&recorder);
  }
  // The router outlives the fixture while the recorder is a member of it, so it has to be taken
  // out before the fixture is destroyed.
  void TearDown() override { CMessageRouter::GetRouter().RemoveTarget(&recorder); }
  // Sends the pane what a button sends its parent when clicked: the id in the low word,
  // BN_CLICKED, which is 0, in the high word, and the button's handle in lParam.
  void Click(win::UINT id) {
    pane.SendMessage(win::WM_COMMAND, id,
                     reinterpret_cast<win::LPARAM>(pane.GetDlgItem(static_cast<int>(id))->GetSafeHwnd()));
  }
  bool Enabled(win::UINT id) { return pane.GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }
  // Hands a notice with two texts to the bar directly, past the router, so the result does not
  // depend on which messages the bar is subscribed to.
  void Notice(unsigned int message, const wchar_t* list, const wchar_t* id) {
    bar.OnRoutedMessage(message, reinterpret_cast<win::WPARAM>(list), reinterpret_cast<win::LPARAM>(id));
  }

  Pane pane;
  FakeWrapper wrapper;
  // The bar gets the addresses of pane and wrapper, so both must be declared before it: members
  // are built in this order and destroyed in reverse.
  CPlayControlBar bar{&pane, &wrapper};
  Recorder recorder;
};

TEST_F(PlayControls, ButtonsRouteTheirCommandsInTabOrderWithNames) {
  struct Case {
    win::UINT id;
    unsigned int message;
    win::WPARAM wParam;
    win::LPARAM lParam;
    const wchar_t* name;
  };
  // The rows stand in the expected tab order. Zoom out and reset both send ZEP_GUI_ZOOM with
  // wParam 0 and differ only in lParam, 0 against 100, so all three values are compared.
  const Case cases[] = {
      {CPlayControlBar::kZoomOut, ZEP_GUI_ZOOM, 0, 0, L"Zoom out"},
      {CPlayControlBar::kZoomIn, ZEP_GUI_ZOOM, 1, 0, L"Zoom in"},
      {CPlayControlBar::kZoomReset, ZEP_GUI_ZOOM, 0, 100, L"Reset zoom"},
      {CPlayControlBar::kPrevPage, ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_PAGE, 0, 0, L"Previous Page"},
      {CPlayControlBar::kPrevSync, ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV, 0, 0, L"Previous sync"},
      {CPlayControlBar::kPlay, ZEP_GUI_PLAYPAUSE, 0, 0, L"Play"},
      {CPlayControlBar::kNextSync, ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT, 0, 0, L"Next sync"},
      {CPlayControlBar::kNextPage, ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_PAGE, 0, 0, L"Next Page"},
  };
  // The walk starts at the control the bar names as its first and moves on once per case, so a
  // button that is missing, added or out of place shows up as a wrong id.
  mfc::CWnd* control = mfc::CWnd::FromHandle(bar.GetFirstControl());
  for (const Case& c : cases) {
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(static_cast<win::UINT>(control->GetDlgCtrlID()), c.id) << "tab order";
    EXPECT_EQ(control->GetWindowText(), c.name);
    recorder.routed.clear();
    Click(c.id);
    ASSERT_EQ(recorder.routed.size(), 1u) << c.id;
    EXPECT_EQ(recorder.routed[0].message, c.message);
    EXPECT_EQ(recorder.routed[0].wParam, c.wParam);
    EXPECT_EQ(recorder.routed[0].lParam, c.lParam);
    // FALSE searches forwards. After the eighth button, control is the one behind kNextPage, which
    // the check below the loop compares with the bar's last control.
    control = pane.GetNextDlgTabItem(control, win::FALSE);
  }
  EXPECT_EQ(control->GetSafeHwnd(), bar.GetLastControl()) << "the page box is last";
}

TEST_F(PlayControls, PlayButtonShowsTheComingStateAtOnceAndFollowsTheNotices) {
  CPlayButton* play = bar.GetPlayButton();
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->GetFace(), CPlayButton::kPlayFace);
  Click(CPlayControlBar::kPlay);
  EXPECT_EQ(play->GetFace(), CPlayButton::kPauseFace);
  // The fake does not start playing by itself, so the test sets the state the first click would
  // have brought about.
  wrapper.playing = true;
  Click(CPlayControlBar::kPlay);
  EXPECT_EQ(play->GetFace(), CPlayButton::kPlayFace) << "before the wrapper's pause notice";
  bar.OnRoutedMessage(ZEP_ON_BRIOWRAPPER_PLAY, 0, 0);
  EXPECT_EQ(play->GetFace(), CPlayButton::kPauseFace);
  // The fake still reports playing here, so the change back to the play face comes from the notice
  // and not from asking the wrapper.
  bar.OnRoutedMessage(ZEP_ON_BRIOWRAPPER_PAUSE, 0, 0);
  EXPECT_EQ(play->GetFace(), CPlayButton::kPlayFace);
}

TEST_F(PlayControls, PageBoxFollowsThePositionAndDisablesThePageButtonsAtTheEnds) {
  // No pages: box and both page buttons off, the focus moved on.
  pane.GetDlgItem(CPlayControlBar::kNextPage)->SetFocus();
  bar.FillPageBox();
  EXPECT_FALSE(Enabled(CPlayControlBar::kPageBox));
  EXPECT_FALSE(Enabled(CPlayControlBar::kPrevPage));
  EXPECT_FALSE(Enabled(CPlayControlBar::kNextPage));
  EXPECT_NE(mfc::CWnd::GetFocus(), pane.GetDlgItem(CPlayControlBar::kNextPage));

  wrapper.pages = {{L"i", L"p1"}, {L"1", L"p2"}, {L"2", L"p3"}, {L"10", L"p4"}};
  bar.FillPageBox();
  EXPECT_TRUE(Enabled(CPlayControlBar::kPageBox));
  EXPECT_EQ(bar.GetPageBox()->GetCount(), 4);
  // Sorted as text the labels would run 1, 10, 2, i and put "i" at index 3; in book order "10"
  // stays there.
  EXPECT_EQ(bar.GetPageBox()->GetLBText(3), L"10") << "book order, not sorted";
  struct Case {
    const wchar_t* list;
    const wchar_t* id;
    int selected;
    bool prev, next;
  };
  // The rows build on each other. p1 and p4 are the first and last of four pages and each turns
  // off one button. p9 is no page of this book and "headings" is another list, so both leave index
  // 3 and its buttons as p4 set them, even though p1 is a valid page id.
  const Case cases[] = {
      {L"pagenum", L"p1", 0, false, true}, {L"pagenum", L"p3", 2, true, true},   {L"pagenum", L"p4", 3, true, false},
      {L"pagenum", L"p9", 3, true, false}, {L"headings", L"p1", 3, true, false},
  };
  for (const Case& c : cases) {
    Notice(ZEP_ON_BRIOWRAPPER_NAVIGATENAVLIST, c.list, c.id);
    EXPECT_EQ(bar.GetPageBox()->GetCurSel(), c.selected) << c.id;
    EXPECT_EQ(Enabled(CPlayControlBar::kPrevPage), c.prev) << c.id;
    EXPECT_EQ(Enabled(CPlayControlBar::kNextPage), c.next) << c.id;
  }
  EXPECT_TRUE(recorder.routed.empty()) << "following the position does not navigate";

  // Choosing a page routes its id.
  bar.GetPageBox()->SetCurSel(1);
  // Setting the selection from code sends no CBN_SELCHANGE, so the choice is carried out by this
  // call. Index 1 has the label "1" and the id "p2", and it is the id that must be routed.
  bar.GoToSelectedPage();
  ASSERT_EQ(recorder.routed.size(), 1u);
  EXPECT_EQ(recorder.routed[0].list, L"pagenum");
  EXPECT_EQ(recorder.routed[0].id, L"p2");
}

// A new book empties the box at once; its pages are put in once the book's lists are
// due, with the page the reading reached meanwhile chosen.
TEST_F(PlayControls, PageBoxWaitsForTheBooksListsAndShowsThePageReachedMeanwhile) {
  wrapper.pages = {{L"1", L"p1"}, {L"2", L"p2"}};
  bar.FillPageBox();
  // The wrapper offers the new pages before ForgetPages runs, so the count of 0 shows that the box
  // does not fetch them yet.
  wrapper.pages = {{L"i", L"q1"}, {L"ii", L"q2"}, {L"iii", L"q3"}};
  bar.ForgetPages();
  EXPECT_EQ(bar.GetPageBox()->GetCount(), 0);
  EXPECT_TRUE(bar.GetPageIds().empty());
  // The position arrives while the box has no entries to select. It must be remembered: once the
  // lists are due, q2 is found at index 1 of 3, a middle page, which leaves both page buttons on.
  Notice(ZEP_ON_BRIOWRAPPER_NAVIGATENAVLIST, L"pagenum", L"q2");
  EXPECT_EQ(bar.GetPageBox()->GetCount(), 0);
  bar.OnRoutedMessage(ZEP_ON_BRIOWRAPPER_BOOKLISTSDUE, 0, 0);
  EXPECT_EQ(bar.GetPageBox()->GetCount(), 3);
  EXPECT_EQ(bar.GetPageBox()->GetCurSel(), 1);
  EXPECT_TRUE(Enabled(CPlayControlBar::kPrevPage));
  EXPECT_TRUE(Enabled(CPlayControlBar::kNextPage));
  EXPECT_TRUE(recorder.routed.empty()) << "following the position does not navigate";
}

TEST_F(PlayControls, BookLimitsDisableTheSyncButtonOfThatEnd) {
  struct Case {
    win::WPARAM end;
    win::UINT id;
  };
  // wParam names the end reached: 1 is the end of the book and concerns the next button, 0 is its
  // start and concerns the previous one.
  for (const Case& c : {Case{1, CPlayControlBar::kNextSync}, Case{0, CPlayControlBar::kPrevSync}}) {
    // The button gets the focus first, because disabling a focused control must hand the focus on,
    // or the keyboard would be left on a control that takes no input.
    pane.GetDlgItem(static_cast<int>(c.id))->SetFocus();
    bar.OnRoutedMessage(ZEP_ON_BRIOWRAPPER_BOOKLIMIT, c.end, 0);
    EXPECT_FALSE(Enabled(c.id));
    EXPECT_NE(mfc::CWnd::GetFocus(), pane.GetDlgItem(static_cast<int>(c.id)));
    bar.OnRoutedMessage(ZEP_ON_BRIOWRAPPER_LEAVEBOOKLIMIT, c.end, 0);
    EXPECT_TRUE(Enabled(c.id));
  }
}

TEST_F(PlayControls, TypingKeepsOnlyTextThatBeginsALabelAndEnterNavigates) {
  // "1" begins three of these labels, so it is kept while typing, whereas "1x" begins none.
  wrapper.pages = {{L"1", L"p1"}, {L"2", L"p2"}, {L"10", L"p10"}, {L"11", L"p11"}};
  bar.FillPageBox();
  auto* combo = static_cast<QComboBox*>(bar.GetPageBox()->GetWidget());
  QLineEdit* edit = combo->lineEdit();
  ASSERT_NE(edit, nullptr);
  // What the box finds after "x" was typed behind "1".
  bar.GetPageBox()->SetWindowText(L"1x");
  // Start and end of the selection are both 2, which selects nothing and puts the caret behind the
  // "x", where it stands after typing.
  bar.GetPageBox()->SendMessage(mfc::CB_SETEDITSEL, 0, mfc::MAKELPARAM(2, 2));
  // Called by hand because the text was set from code and no key was pressed.
  bar.GetPageBox()->OnEditUpdate();
  EXPECT_EQ(bar.GetPageBox()->GetWindowText(), L"1");
  EXPECT_EQ(edit->cursorPosition(), 1) << "the caret stays at the end";
  win::MSG enter{bar.GetPageBox()->GetSafeHwnd(), win::WM_KEYDOWN, win::VK_RETURN, 0};
  recorder.routed.clear();
  // "1" is also the beginning of "10" and "11", but Enter has to take the label that matches
  // whole, index 0 with the id p1.
  bar.GetPageBox()->PreTranslateMessage(&enter);
  EXPECT_EQ(bar.GetPageBox()->GetCurSel(), 0);
  ASSERT_EQ(recorder.routed.size(), 1u);
  EXPECT_EQ(recorder.routed[0].id, L"p1");
  // Backspace is never undone; a text that begins no label sends nothing.
  win::MSG back{bar.GetPageBox()->GetSafeHwnd(), win::WM_KEYDOWN, win::VK_BACK, 0};
  bar.GetPageBox()->PreTranslateMessage(&back);
  EXPECT_FALSE(bar.GetPageBox()->IsAccepting());
  // No label begins with "7". Enter must then route nothing and leave the text for the user to
  // correct.
  bar.GetPageBox()->SetWindowText(L"7");
  recorder.routed.clear();
  bar.GetPageBox()->PreTranslateMessage(&enter);
  EXPECT_TRUE(recorder.routed.empty());
  EXPECT_EQ(bar.GetPageBox()->GetWindowText(), L"7");
}

TEST_F(PlayControls, ShapeSpansTheCentreAndItsBandFollowsTheGradientPosition) {
  CPlayControlShape shape;
  // The shape is placed around the middle of the width, 600 / 2 = 300. It is not symmetrical: it
  // reaches 128 to the left and 123 to the right, so x runs from 172 to 423.
  const CPolyPath full = PlayControlOutline(shape, 600);
  ASSERT_EQ(full.points.size(), 25u);
  // Both start values lie far outside the outline, so the first point replaces them.
  int left = 10000, right = -10000;
  for (const win::POINT& p : full.points) left = std::min<int>(left, p.x), right = std::max<int>(right, p.x);
  EXPECT_EQ(left, 300 - 128);
  EXPECT_EQ(right, 300 + 123);
  shape.playCtrlGradientPos = 30;
  const CPolyPath lower = PlayControlLowerOutline(shape, 600);
  ASSERT_EQ(lower.points.size(), 14u);
  // The band starts one pixel below the gradient position: 30 gives y = 31 at its first and last
  // point.
  EXPECT_EQ(lower.points.front().y, 31);
  EXPECT_EQ(lower.points.back().y, 31);
  // The band closes along the outline's right edge, not back across the middle.
  EXPECT_EQ(lower.points.front().x, 300 - 128);
  EXPECT_EQ(lower.points.back().x, 300 + 123);
  // GDI joins a point marked PT_CLOSEFIGURE to the start of its figure. Here that is the level
  // line at y = 31 from x = 423 back to 172.
  EXPECT_EQ(lower.types.back(), gdi::PT_LINETO | gdi::PT_CLOSEFIGURE);
}

}  // namespace
