// The window framework over Qt: windows whose Qt events arrive as messages, controls that
// notify their parents through the runtime, dialogs with modal loops, menus and what a
// screen reader is told.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <cwchar>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image_list.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/mfc/app.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/dialog.h"
#include "platform/mfc/menu.h"
#include "platform/win/qt/gui_loop.h"
#include "qt_window_support.h"

using namespace mfc;

namespace {

// Made on first use and never deleted, so one QApplication serves all the tests. argc and argv are
// static because QApplication keeps referring to them for as long as it lives.
QApplication& App() {
  static int argc = 1;
  static char name[] = "platform_mfc_gui_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment is kept, which allows a run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* a = new QApplication(argc, argv);
    qt::InstallGuiLoop();
    return a;
  }();
  return *app;
}

using tgtest::SpinUntil;

// A top-level window that records what its children tell it.
class Parent : public CWnd {
 public:
  // One entry for each message told to the parent, in order of arrival. The code is the high word
  // of wParam for WM_COMMAND, the NMHDR code for WM_NOTIFY and the scroll code for WM_HSCROLL.
  struct Note {
    UINT message;
    int id;
    UINT code;
    HWND from;
  };
  std::vector<Note> notes;
  BOOL Make() {
    return CreateEx(WS_EX_CONTROLPARENT, L"TgTestParent", L"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                    RECT{0, 0, 400, 300}, nullptr, 0);
  }
  // Notification codes of different controls share numbers (LBN_SELCHANGE is CBN_SELCHANGE).
  int Count(UINT message, UINT code, int id = -1) const {
    // A negative id, which is the default, matches every control.
    return static_cast<int>(std::count_if(notes.begin(), notes.end(), [&](const Note& n) {
      return n.message == message && n.code == code && (id < 0 || n.id == id);
    }));
  }

 protected:
  BOOL OnCommand(WPARAM w, LPARAM l) override {
    // Noted before the base class handles it, so the notes stay in order even if handling it sends
    // a further message.
    notes.push_back({WM_COMMAND, LOWORD(w), static_cast<UINT>(HIWORD(w)), reinterpret_cast<HWND>(l)});
    return CWnd::OnCommand(w, l);
  }
  BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* r) override {
    auto* h = reinterpret_cast<NMHDR*>(l);
    // Requests for tooltip text are answered without a note, so they cannot disturb tests that
    // count WM_NOTIFY or look at the last note. The text goes into the buffer inside the
    // structure, so no string has to outlive the call.
    if (h->code == TTN_NEEDTEXTW) {
      wcscpy(reinterpret_cast<NMTTDISPINFOW*>(l)->szText, L"Lauter (Strg+Hoch)");
      return TRUE;
    }
    notes.push_back({WM_NOTIFY, static_cast<int>(h->idFrom), h->code, h->hwndFrom});
    // Only some notification codes come with an NMTREEVIEWW behind the NMHDR, so this cast has to
    // stay behind the check of the code.
    if (h->code == TVN_SELCHANGEDW) lastTreeParam = reinterpret_cast<NMTREEVIEWW*>(l)->itemNew.lParam;
    return CWnd::OnNotify(w, l, r);
  }
  void OnHScroll(UINT code, UINT pos, CWnd* bar) override {
    // A null bar is noted with id 0 and no sender.
    notes.push_back({WM_HSCROLL, bar ? bar->GetDlgCtrlID() : 0, code, bar ? bar->GetSafeHwnd() : nullptr});
    lastScrollPos = pos;
  }

  // The text colour and background mode are set on the device context passed in, while the
  // returned brush fills the background. On Windows a read-only edit asks with CTLCOLOR_STATIC
  // too, so the kind alone does not tell a label from an edit.
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) override {
    // Labels in blue text on green, as a skinned page answers; framework edits keep theirs.
    if (kind == CTLCOLOR_STATIC && !dynamic_cast<CEdit*>(wnd)) {
      // A COLORREF holds blue in its high byte and red in its low one, so 0xFF0000 is blue.
      gdi::SetTextColor(dc->GetSafeHdc(), 0xFF0000);
      gdi::SetBkMode(dc->GetSafeHdc(), gdi::TRANSPARENT);
      return labelBrush;
    }
    return CWnd::OnCtlColor(dc, wnd, kind);
  }

 public:
  // The same brush is handed out at each request, so it lives as long as the parent and is deleted
  // once, in the destructor.
  gdi::HBRUSH labelBrush = gdi::CreateSolidBrush(0x00FF00);
  ~Parent() override { gdi::DeleteObject(labelBrush); }
  LPARAM lastTreeParam = 0;
  UINT lastScrollPos = 0;
};

// Each test gets a new parent, so its notes start empty. Controls are locals of the test body and
// are therefore destroyed before parent_.
class Framework : public ::testing::Test {
 protected:
  void SetUp() override {
    // parent_ is constructed before this runs, but its window is made only in Make(). Qt needs the
    // QApplication to exist before the first widget does.
    App();
    ASSERT_TRUE(parent_.Make());
    ASSERT_TRUE(QTest::qWaitForWindowActive(parent_.GetWidget()));
  }
  void TearDown() override {
    // A hook outlives the test body unless it is removed, and would then be called during later
    // tests. Doing it here also covers a test that an ASSERT ends early.
    for (HHOOK h : hooks_) UnhookWindowsHookEx(h);
  }
  // Turns a position and a size into corners: Box(0, 30) is {0, 30, 120, 60}.
  static RECT Box(int x, int y, int w = 120, int h = 30) { return RECT{x, y, x + w, y + h}; }
  Parent parent_;
  std::vector<HHOOK> hooks_;
};

TEST_F(Framework, ControlsReportTheClassNamesTheProgramTests) {
  CButton button;
  CEdit edit;
  CSliderCtrl slider;
  CTreeCtrl tree;
  CListCtrl list;
  CTabCtrl tabs;
  CComboBox combo;
  CListBox listBox;
  CStatic label;
  DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  ASSERT_TRUE(button.Create(L"Play", style, Box(0, 0), &parent_, 10));
  ASSERT_TRUE(edit.Create(style, Box(0, 30), &parent_, 11));
  ASSERT_TRUE(slider.Create(style, Box(0, 60), &parent_, 12));
  ASSERT_TRUE(tree.Create(style, Box(0, 90), &parent_, 13));
  ASSERT_TRUE(list.Create(style, Box(0, 120), &parent_, 14));
  ASSERT_TRUE(tabs.Create(style, Box(0, 150), &parent_, 15));
  ASSERT_TRUE(combo.Create(style | CBS_DROPDOWNLIST, Box(0, 180), &parent_, 16));
  ASSERT_TRUE(listBox.Create(style, Box(0, 210), &parent_, 17));
  ASSERT_TRUE(label.Create(L"Speed", WS_CHILD | WS_VISIBLE, Box(130, 0), &parent_, 18));
  struct Case {
    CWnd* wnd;
    const wchar_t* name;
  } cases[] = {{&button, L"button"},      {&edit, L"edit"},          {&slider, L"msctls_trackbar32"},
               {&tree, L"systreeview32"}, {&list, L"syslistview32"}, {&tabs, L"systabcontrol32"},
               {&combo, L"combobox"},     {&listBox, L"listbox"},    {&label, L"static"}};
  for (const auto& c : cases) {
    // The comparison is case-sensitive, so the names must come back in exactly these lower-case
    // spellings. GetParent has to return the very object parent_, not merely a wrapper with the
    // same handle.
    wchar_t name[64] = {};
    GetClassNameW(c.wnd->GetSafeHwnd(), name, 64);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(c.wnd->GetParent(), &parent_);
  }
  // Tab order is creation order, and the label before a control names it.
  EXPECT_EQ(parent_.GetNextDlgTabItem(&button), &edit);
  EXPECT_EQ(GetWindowTextString(label.GetSafeHwnd()), L"Speed");
}

TEST_F(Framework, ClickNotifiesTheParentThroughTheRuntimeSoTheCallHooksHearIt) {
  CButton button;
  ASSERT_TRUE(button.Create(L"Open", WS_CHILD | WS_VISIBLE | WS_TABSTOP, Box(10, 10), &parent_, 42));
  int mapped = 0;
  parent_.OnCommandMap(
      42, [&] { ++mapped; }, BN_CLICKED);
  std::vector<UINT> heard;
  // The hook needs its own handle for CallNextHookEx, but that handle exists only once
  // SetWindowsHookExW has returned. The lambda holds a copy of the shared pointer, and the
  // assignment fills the value it points to, so later calls find the finished handle.
  auto self = std::make_shared<HHOOK>();
  *self = SetWindowsHookExW(
      WH_CALLWNDPROC,
      [&heard, self](int code, WPARAM w, LPARAM l) -> LRESULT {
        // WH_CALLWNDPROC sees messages that are sent, before the window procedure gets them. A
        // WM_COMMAND heard here therefore shows that the click went through the runtime and not
        // straight to a C++ method of the parent.
        auto* cwp = reinterpret_cast<CWPSTRUCT*>(l);
        if (cwp->message == WM_COMMAND) heard.push_back(static_cast<UINT>(HIWORD(cwp->wParam)));
        return CallNextHookEx(*self, code, w, l);
      },
      nullptr, 0);
  hooks_.push_back(*self);
  QTest::mouseClick(button.GetWidget(), Qt::LeftButton);
  EXPECT_EQ(mapped, 1);
  EXPECT_EQ(heard, std::vector<UINT>{BN_CLICKED});
  // BM_CLICK presses it as a click does; a disabled button does nothing.
  button.SendMessage(BM_CLICK);
  EXPECT_EQ(mapped, 2);
  button.EnableWindow(FALSE);
  button.SendMessage(BM_CLICK);
  EXPECT_EQ(mapped, 2);
  EXPECT_EQ(parent_.notes.back().from, button.GetSafeHwnd());
  // WM_SETFONT reaches the Qt control, and WM_GETFONT gives it back.
  gdi::LOGFONTW face;
  // A negative lfHeight gives the character height in pixels, so -19 becomes a pixel size of 19. A
  // weight of 700 is bold.
  face.lfHeight = -19;
  face.lfWeight = 700;
  wcscpy(face.lfFaceName, L"DejaVu Sans");
  gdi::HFONT font = gdi::CreateFontIndirectW(&face);
  button.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  EXPECT_EQ(button.GetWidget()->font().pixelSize(), 19);
  EXPECT_TRUE(button.GetWidget()->font().bold());
  EXPECT_EQ(reinterpret_cast<gdi::HFONT>(button.SendMessage(WM_GETFONT)), font);
  gdi::DeleteObject(font);
}

TEST_F(Framework, CheckBoxesAndListsAnswerTheirMessagesAndOnlyUserChangesNotify) {
  CButton check;
  ASSERT_TRUE(check.Create(L"Loop", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, Box(0, 0), &parent_, 1));
  EXPECT_EQ(check.GetCheck(), static_cast<int>(BST_UNCHECKED));
  check.SetCheck(BST_CHECKED);
  EXPECT_EQ(check.GetCheck(), static_cast<int>(BST_CHECKED));
  // SetCheck sends no BN_CLICKED, so a program can set a box from its own state without its click
  // handler running.
  EXPECT_EQ(parent_.Count(WM_COMMAND, BN_CLICKED), 0);

  CListBox list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY, Box(0, 40, 150, 120), &parent_, 2));
  EXPECT_EQ(list.AddString(L"Kapitel eins"), 0);
  EXPECT_EQ(list.AddString(L"Глава два"), 1);
  // Inserting at 0 shifts the others down. The order is now Vorwort, Kapitel eins, Глава два, and
  // the indexes below rely on it.
  EXPECT_EQ(list.InsertString(0, L"Vorwort"), 0);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetText(2), L"Глава два");
  // Index 7 lies past the three items and is answered with LB_ERR.
  EXPECT_EQ(list.SendMessage(LB_GETTEXTLEN, 7), LB_ERR);
  list.SetItemData(1, 77);
  EXPECT_EQ(list.GetItemData(1), 77u);
  // A start of -1 searches from the top. The match is by prefix without regard to case, so "kap"
  // finds "Kapitel eins" at 1.
  EXPECT_EQ(list.SendMessage(LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"kap")), 1);
  list.SetCurSel(0);
  EXPECT_EQ(list.GetCurSel(), 0);
  EXPECT_EQ(parent_.Count(WM_COMMAND, LBN_SELCHANGE, 2), 0);
  list.SetFocus();
  // The key press is held back until Qt reports the focus, which need not be there yet when
  // SetFocus returns. The same wait stands before the other key presses.
  ASSERT_TRUE(SpinUntil([&] { return list.GetWidget()->hasFocus(); }));
  QTest::keyClick(list.GetWidget(), Qt::Key_Down);
  EXPECT_EQ(list.GetCurSel(), 1);
  EXPECT_EQ(parent_.Count(WM_COMMAND, LBN_SELCHANGE, 2), 1);

  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, Box(0, 170), &parent_, 3));
  combo.AddString(L"Normal");
  combo.AddString(L"Schnell");
  combo.SetCurSel(1);
  EXPECT_EQ(combo.GetLBText(combo.GetCurSel()), L"Schnell");
  // Moves the choice from 1 back to 0 by the prefix "nor" and returns the index found. Being the
  // program's own change it is not notified, and it leaves room for the Down key below to move to
  // 1.
  EXPECT_EQ(combo.SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"nor")), 0);
  EXPECT_EQ(parent_.Count(WM_COMMAND, CBN_SELCHANGE, 3), 0);
  combo.SetFocus();
  ASSERT_TRUE(SpinUntil([&] { return combo.GetWidget()->hasFocus(); }));
  QTest::keyClick(combo.GetWidget(), Qt::Key_Down);
  EXPECT_EQ(combo.GetCurSel(), 1);
  // A key that steps through the closed list changes the choice and completes it in one go, so
  // each of the two codes arrives exactly once.
  EXPECT_EQ(parent_.Count(WM_COMMAND, CBN_SELCHANGE, 3), 1);
  EXPECT_EQ(parent_.Count(WM_COMMAND, CBN_SELENDOK, 3), 1);
  // An item keeps its number as others go in before it and out, and the choice stays on
  // the same item without a word to the parent.
  combo.SendMessage(CB_SETITEMDATA, 1, 42);
  // Langsam takes index 0, so Schnell moves from 1 to 2 and carries its data 42 and the selection
  // with it.
  EXPECT_EQ(combo.SendMessage(CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(L"Langsam")), 0);
  EXPECT_EQ(combo.GetLBText(2), L"Schnell");
  EXPECT_EQ(combo.SendMessage(CB_GETITEMDATA, 2), 42);
  EXPECT_EQ(combo.GetCurSel(), 2);
  // The answer is the number of items left, 3 - 1 = 2, not an index. Schnell is back at 1 with its
  // data.
  EXPECT_EQ(combo.SendMessage(CB_DELETESTRING, 0), 2);
  EXPECT_EQ(combo.SendMessage(CB_GETITEMDATA, 1), 42);
  EXPECT_EQ(combo.SendMessage(CB_INSERTSTRING, 99, reinterpret_cast<LPARAM>(L"Ende")), 2);  // past the end: last
  EXPECT_EQ(combo.GetLBText(2), L"Ende");
  // An added item starts with data 0 and does not pick up a neighbour's 42.
  EXPECT_EQ(combo.SendMessage(CB_GETITEMDATA, 2), 0);
  EXPECT_EQ(parent_.Count(WM_COMMAND, CBN_SELCHANGE, 3), 1);

  // Typing into an editable box keeps exactly what was typed, even where an item starts so.
  CComboBox pages;
  ASSERT_TRUE(pages.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, Box(0, 210), &parent_, 4));
  pages.AddString(L"11");
  pages.AddString(L"12");
  pages.SetWindowText(L"");
  pages.SetFocus();
  ASSERT_TRUE(SpinUntil([&] { return pages.GetWidget()->hasFocus(); }));
  // The key goes to whichever widget has the focus, as an editable box may take its typing in a
  // widget inside it. Both items start with 1, so inline completion would turn this one key into
  // "11".
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
  std::wstring typed(16, L'\0');
  // WM_GETTEXT is given the buffer size in characters and returns the length without the
  // terminator, so the resize cuts the string from 16 to what was typed.
  typed.resize(
      static_cast<size_t>(pages.SendMessage(WM_GETTEXT, typed.size(), reinterpret_cast<LPARAM>(typed.data()))));
  EXPECT_EQ(typed, L"1");
}

TEST_F(Framework, SliderTabsAndTreeTellTheirParentAsTheUserMovesThem) {
  CSliderCtrl slider;
  ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, Box(0, 0, 200, 30), &parent_, 5));
  slider.SetRange(-10, 10);
  slider.SetPos(3);
  EXPECT_EQ(slider.GetPos(), 3);
  // The lower bound has to come back signed, as -10, through the message result.
  EXPECT_EQ(slider.SendMessage(TBM_GETRANGEMIN), -10);
  slider.SetFocus();
  ASSERT_TRUE(SpinUntil([&] { return slider.GetWidget()->hasFocus(); }));
  QTest::keyClick(slider.GetWidget(), Qt::Key_Right);
  EXPECT_EQ(slider.GetPos(), 4);
  // Right moves the slider from 3 to 4, which is told as a line step, and one TB_ENDTRACK marks
  // the end of the movement. lastScrollPos holds the position of the latest WM_HSCROLL only.
  ASSERT_GE(parent_.Count(WM_HSCROLL, TB_LINEDOWN), 1);
  EXPECT_EQ(parent_.Count(WM_HSCROLL, TB_ENDTRACK), 1);
  EXPECT_EQ(parent_.lastScrollPos, 4u);
  EXPECT_EQ(parent_.notes.back().from, slider.GetSafeHwnd());

  CTabCtrl tabs;
  ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, Box(0, 40, 300, 30), &parent_, 6));
  tabs.InsertItem(0, L"Überschriften", 100);
  tabs.InsertItem(1, L"Lesezeichen", 200);
  EXPECT_EQ(tabs.GetItemCount(), 2);
  wchar_t text[32] = {};
  TCITEMW item;
  item.mask = TCIF_TEXT | TCIF_PARAM;
  // The caller supplies the buffer and its size. The test reads text and not item.pszText, so the
  // control has to fill this very buffer.
  item.pszText = text;
  item.cchTextMax = 32;
  ASSERT_TRUE(tabs.SendMessage(TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item)));
  EXPECT_STREQ(text, L"Lesezeichen");
  EXPECT_EQ(item.lParam, 200);
  // SetCurFocus counts as a choice by the user: the parent hears TCN_SELCHANGING before the change
  // and TCN_SELCHANGE after it. SetCurSel below changes the tab silently.
  tabs.SetCurFocus(1);
  EXPECT_EQ(tabs.GetCurSel(), 1);
  EXPECT_EQ(parent_.Count(WM_NOTIFY, TCN_SELCHANGING), 1);
  EXPECT_EQ(parent_.Count(WM_NOTIFY, TCN_SELCHANGE), 1);
  tabs.SetCurSel(0);  // the program's own change is not told
  EXPECT_EQ(parent_.Count(WM_NOTIFY, TCN_SELCHANGE), 1);

  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, Box(0, 80, 200, 150), &parent_, 7));
  HTREEITEM first = tree.InsertItem(L"Teil 1", TVI_ROOT, TVI_LAST, 11);
  HTREEITEM child = tree.InsertItem(L"Kapitel 1.1", first, TVI_LAST, 12);
  HTREEITEM second = tree.InsertItem(L"Teil 2", TVI_ROOT, TVI_LAST, 21);
  EXPECT_EQ(tree.GetNextItem(first, TVGN_NEXT), second);
  EXPECT_EQ(tree.GetNextItem(first, TVGN_CHILD), child);
  EXPECT_EQ(tree.GetNextItem(child, TVGN_PARENT), first);
  EXPECT_EQ(tree.GetItemText(child), L"Kapitel 1.1");
  EXPECT_EQ(tree.GetItemData(second), 21);
  // A value that was never handed out as a handle must be recognised and refused. Following it as
  // a pointer would crash.
  EXPECT_EQ(tree.GetNextItem(reinterpret_cast<HTREEITEM>(0x1234), TVGN_NEXT), nullptr);
  // Unlike SetCurSel on lists and tabs, selecting a tree item from the program does notify the
  // parent, and the notification carries the new item's data, here 21.
  tree.SelectItem(second);
  EXPECT_EQ(tree.GetSelectedItem(), second);
  EXPECT_EQ(parent_.Count(WM_NOTIFY, TVN_SELCHANGEDW), 1);
  EXPECT_EQ(parent_.lastTreeParam, 21);
  // A deleted item's handle, and those of the items below it, are refused from then on.
  HTREEITEM grandchild = tree.InsertItem(L"Abschnitt 1.1.1", child, TVI_LAST, 13);
  // The four are Teil 1, Kapitel 1.1, Abschnitt 1.1.1 and Teil 2. Deleting Teil 1 takes the two
  // below it along, which leaves one.
  EXPECT_EQ(tree.SendMessage(TVM_GETCOUNT), 4);
  EXPECT_TRUE(tree.SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(first)));
  EXPECT_EQ(tree.SendMessage(TVM_GETCOUNT), 1);
  for (HTREEITEM gone : {first, child, grandchild}) {
    // A stale handle reads as empty text, and nothing can be inserted under it: the insertion
    // gives null.
    EXPECT_EQ(tree.GetItemText(gone), L"");
    EXPECT_EQ(tree.InsertItem(L"Waise", gone, TVI_LAST, 99), nullptr);
  }
  EXPECT_EQ(tree.GetNextItem(nullptr, TVGN_ROOT), second);
  // TVI_ROOT stands for the whole tree, so this deletes every item, and second becomes stale as
  // well.
  EXPECT_TRUE(tree.SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  EXPECT_EQ(tree.SendMessage(TVM_GETCOUNT), 0);
  EXPECT_EQ(tree.GetItemText(second), L"");
}

// A tree of thousands of headings shows a handful of images: every item shows the list's
// image of its index, one copy of each, and a list set anew is taken anew.
TEST_F(Framework, TreeItemsShowTheirListsImageSharedBetweenItems) {
  // Builds an image list of two 8 by 8 images, one in each colour. The icon is destroyed straight
  // after Add, so the list must have its own copy of the picture by then.
  auto Strip = [](gdi::COLORREF first, gdi::COLORREF second) {
    auto icons = std::make_unique<gdi::CImageList>();
    icons->Create(8, 8, gdi::ILC_COLOR32, 2, 2);
    for (gdi::COLORREF colour : {first, second}) {
      QImage image(8, 8, QImage::Format_ARGB32);
      image.fill(QColor(gdi::GetRValue(colour), gdi::GetGValue(colour), gdi::GetBValue(colour)));
      gdi::HICON icon = gdi::CreateIconFromImage(image);
      icons->Add(icon);
      gdi::DestroyIcon(icon);
    }
    return icons;
  };
  // The tree is given bare pointers to these lists. They are declared before it, so they are
  // destroyed after it.
  const auto redBlue = Strip(gdi::RGB(255, 0, 0), gdi::RGB(0, 0, 255));
  const auto green = Strip(gdi::RGB(0, 255, 0), gdi::RGB(0, 255, 0));
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, Box(0, 0, 200, 150), &parent_, 7));
  QWidget* shownWidget = tree.GetWidget();
  // The control's widget may be the QTreeWidget itself or a widget that contains it, so both are
  // tried.
  auto* widget = qobject_cast<QTreeWidget*>(shownWidget);
  if (!widget && shownWidget) widget = shownWidget->findChild<QTreeWidget*>();
  ASSERT_NE(widget, nullptr);
  tree.SetImageList(redBlue.get());
  std::vector<HTREEITEM> items;
  for (int i = 0; i < 4; ++i) items.push_back(tree.InsertItem(L"Item " + std::to_wstring(i)));
  auto Shown = [&](int i) { return widget->topLevelItem(i)->icon(0); };
  // Reads the pixel in the middle of the 8 by 8 icon, away from its edges.
  auto Colour = [&](int i) { return Shown(i).pixmap(8, 8).toImage().pixelColor(4, 4); };
  // Items 0 and 2 get image 0 and item 1 gets image 1. The pair with the same image is what the
  // cache key comparison below needs.
  for (int i : {0, 1, 2}) EXPECT_TRUE(tree.SetItemImage(items[static_cast<std::size_t>(i)], i == 1 ? 1 : 0, 0));
  // The list has images 0 and 1 only. Index 2 is still accepted, but the item then shows no icon.
  EXPECT_TRUE(tree.SetItemImage(items[3], 2, 2));  // no such image
  EXPECT_EQ(Colour(0), QColor(255, 0, 0));
  EXPECT_EQ(Colour(1), QColor(0, 0, 255));
  EXPECT_EQ(Colour(2), QColor(255, 0, 0));
  // Copies of one QIcon have the same cache key, while icons built separately have different ones,
  // even with equal pixels.
  EXPECT_EQ(Shown(0).cacheKey(), Shown(2).cacheKey()) << "one copy of an image for all its items";
  EXPECT_TRUE(Shown(3).isNull());
  // Another list: its images, not the first list's kept copies.
  tree.SetImageList(green.get());
  EXPECT_TRUE(tree.SetItemImage(items[2], 0, 0));
  EXPECT_EQ(Colour(2), QColor(0, 255, 0));
  EXPECT_EQ(Colour(0), QColor(255, 0, 0)) << "an item keeps its image until it is given another";
  // With no list attached, setting an image still succeeds and clears the icon the item had.
  tree.SetImageList(nullptr);
  EXPECT_TRUE(tree.SetItemImage(items[0], 0, 0));
  EXPECT_TRUE(Shown(0).isNull());
}

// A window that paints and handles input itself.
class Painted : public CWnd {
 public:
  std::vector<std::pair<UINT, UINT>> keys;  // message, key or character
  CPoint lastDown{-1, -1};
  int leaves = 0;
  // While set, F2 counts as handled and is not passed to Default().
  bool eatF2 = true;

 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    gdi::HBRUSH red = gdi::CreateSolidBrush(0x0000FF);  // COLORREF: red in the low byte
    gdi::FillRect(dc.GetSafeHdc(), &r, red);
    gdi::DeleteObject(red);
  }
  // Reports the background as erased, so the window's whole look comes from OnPaint, which fills
  // the entire client area.
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnKeyDown(UINT vk, UINT, UINT) override {
    keys.emplace_back(WM_KEYDOWN, vk);
    if (!(eatF2 && vk == VK_F2)) Default();
  }
  void OnChar(UINT ch, UINT, UINT) override { keys.emplace_back(WM_CHAR, ch); }
  void OnLButtonDown(UINT, CPoint point) override {
    lastDown = point;
    // Tracking is one-shot: a request brings at most one OnMouseLeave, and the next one takes
    // another button press to ask again.
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = m_hWnd;
    TrackMouseEvent(&track);
  }
  void OnMouseLeave() override { ++leaves; }
};

TEST_F(Framework, PaintKeysAndMouseArriveAsMessages) {
  Painted painted;
  ASSERT_TRUE(painted.Create(L"TgPainted", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, Box(20, 20, 60, 40), &parent_, 9));
  QImage shot = painted.GetWidget()->grab().toImage();
  // The window is 60 by 40, so this is its middle.
  EXPECT_EQ(shot.pixelColor(30, 20), QColor(255, 0, 0));
  painted.SetFocus();
  ASSERT_TRUE(SpinUntil([&] { return painted.GetWidget()->hasFocus(); }));
  QTest::keyClick(painted.GetWidget(), Qt::Key_A);
  QTest::keyClick(painted.GetWidget(), Qt::Key_F2);
  // The A key gives two entries, a key code, which is the capital letter, and a character, which
  // is lower case as Shift is not held. F2 yields no character, so it adds only one.
  ASSERT_EQ(painted.keys.size(), 3u);
  EXPECT_EQ(painted.keys[0], std::make_pair(WM_KEYDOWN, static_cast<UINT>('A')));
  EXPECT_EQ(painted.keys[1], std::make_pair(WM_CHAR, static_cast<UINT>('a')));
  EXPECT_EQ(painted.keys[2], std::make_pair(WM_KEYDOWN, static_cast<UINT>(VK_F2)));
  QTest::mouseClick(painted.GetWidget(), Qt::LeftButton, {}, QPoint(7, 9));
  EXPECT_EQ(painted.lastDown, CPoint(7, 9));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(painted.GetWidget(), &leave);
  QCoreApplication::sendEvent(painted.GetWidget(), &leave);
  EXPECT_EQ(painted.leaves, 1);  // once per TrackMouseEvent
}

// Ends itself from its timer, so DoModal returns 7 only if the modal loop delivers both timers and
// posted messages.
class TimedDialog : public CDialog {
 public:
  int ticks = 0;
  bool heardPost = false;
  UINT endWith = 7;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    OnMessageMap(WM_APP + 1, [this](WPARAM, LPARAM) -> LRESULT {
      heardPost = true;
      return 0;
    });
    SetTimer(1, 20);
    return TRUE;
  }
  void OnTimer(UINT_PTR) override {
    if (++ticks == 3 && heardPost) EndDialog(static_cast<int>(endWith));
    // Bounds the wait: on the 101st tick, about two seconds in, the dialog ends with -2. A post
    // that never arrives then fails the test instead of hanging it.
    if (ticks > 100) EndDialog(-2);
  }
};

TEST_F(Framework, ModalDialogLoopServesTimersPostsAndSendsFromOtherThreads) {
  TimedDialog dialog;
  // No text length is -1, so the 0 expected later can only come from the send having been
  // answered.
  std::atomic<LRESULT> answer{-1};
  std::atomic<bool> stop{false};
  HANDLE worker = CreateThread(
      [&]() -> DWORD {
        // Reach the dialog while it runs: a post and a send from this thread.
        while (!stop && !dialog.GetSafeHwnd()) Sleep(1);
        // Without this way out, a dialog that never appeared would leave the worker looping and
        // the wait below would not end.
        if (stop) return 0;
        HWND hwnd = dialog.GetSafeHwnd();
        PostMessageW(hwnd, WM_APP + 1, 0, 0);
        // A send to another thread's window blocks until that thread has handled it, so this
        // returns only if the modal loop serves sent messages as well as posted ones. The dialog
        // has no title, hence the length 0.
        answer = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
        return 0;
      },
      nullptr);
  INT_PTR result = dialog.DoModal();
  stop = true;
  // The worker uses the dialog and both flags by reference, so it must have finished before they
  // go out of scope.
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  EXPECT_EQ(result, 7);
  EXPECT_TRUE(dialog.heardPost);
  EXPECT_EQ(answer.load(), 0);
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
  // The owner was given back.
  EXPECT_TRUE(parent_.IsWindowEnabled());
}

class KeyDialog : public CDialog {
 public:
  using CDialog::CDialog;
  CEdit edit;

 protected:
  BOOL OnInitDialog() override {
    // The edit is the dialog's only tab stop. Returning TRUE leaves the first focus to the dialog,
    // and the test waits until the edit has it.
    edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{10, 10, 150, 40}, this, 100);
    return TRUE;
  }
};

TEST_F(Framework, EscapeCancelsAndEnterConfirmsAModalDialog) {
  struct Case {
    Qt::Key key;
    INT_PTR expected;
  } cases[] = {{Qt::Key_Escape, IDCANCEL}, {Qt::Key_Return, IDOK}};
  for (const auto& c : cases) {
    KeyDialog dialog(0, &parent_);
    // DoModal returns only once the dialog has ended, so the key has to come from a timer that
    // fires inside its loop. The checks are EXPECT and not ASSERT: a failed one must not skip the
    // key press, without which the dialog would stay open.
    QTimer::singleShot(50, [&] {
      // Activation arrives through the platform's queue; a loaded machine may be late.
      EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.GetWidget()));
      EXPECT_FALSE(parent_.IsWindowEnabled());
      EXPECT_TRUE(SpinUntil([&] { return CWnd::GetFocus() == &dialog.edit; }));
      QTest::keyClick(dialog.edit.GetWidget(), c.key);
    });
    EXPECT_EQ(dialog.DoModal(), c.expected);
  }
}

class PlacedDialog : public CDialog {
 public:
  // A place of {0, 0} means that the dialog does not place itself.
  PlacedDialog(CWnd* parent, bool ownTitle, POINT place) : CDialog(0, parent), ownTitle_(ownTitle), place_(place) {}

 protected:
  BOOL OnInitDialog() override {
    // The caption is taken away when the window already exists, so the change of style has to
    // reach the Qt window's flags.
    if (ownTitle_) ModifyStyle(WS_CAPTION, 0);
    // SWP_NOSIZE makes the zero width and height count for nothing.
    if (place_.x || place_.y) SetWindowPos(nullptr, place_.x, place_.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return TRUE;
  }

 private:
  bool ownTitle_;
  POINT place_;
};

TEST_F(Framework, DialogsOpenOverTheirOwnerWithOneTitleBar) {
  RECT owner{};
  // Read before the dialogs are made, because the third case is placed relative to it: an owner at
  // (0, 0) gives (5, 7), far from the centred position.
  parent_.GetWindowRect(&owner);
  struct Case {
    const char* what;
    bool ownTitle;
    POINT place;
  } cases[] = {
      {"a dialog with the system's caption", false, {0, 0}},
      {"a dialog painting its own title", true, {0, 0}},
      {"a dialog that placed itself", false, {owner.left + 5, owner.top + 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlacedDialog dialog(&parent_, c.ownTitle, c.place);
    ASSERT_TRUE(dialog.Create(0, &parent_));
    EXPECT_EQ((dialog.GetWidget()->windowFlags() & Qt::FramelessWindowHint) != 0, c.ownTitle);
    RECT r{};
    dialog.GetWindowRect(&r);
    if (c.place.x || c.place.y) {
      EXPECT_EQ(r.left, c.place.x);
      EXPECT_EQ(r.top, c.place.y);
    } else {
      // Centred over the owner, not left in the screen's corner.
      EXPECT_NEAR((r.left + r.right) / 2, (owner.left + owner.right) / 2, 1);
      // The midpoints are halved as integers, which may round by one, so a difference of 1 is
      // allowed on both axes.
      EXPECT_NEAR((r.top + r.bottom) / 2, (owner.top + owner.bottom) / 2, 1);
    }
    dialog.DestroyWindow();
  }
}

TEST_F(Framework, WindowsMadeOnOtherThreadsLiveOnTheGuiThread) {
  CWnd window;
  std::atomic<bool> done{false};
  std::atomic<BOOL> made{FALSE};
  HANDLE worker = CreateThread(
      [&]() -> DWORD {
        // made is stored before done, so whoever sees done set also sees the result.
        made = window.Create(L"TgSplash", L"splash", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 50}, nullptr, 0);
        done = true;
        return 0;
      },
      nullptr);
  // The window is made on this thread on the worker's behalf, so this thread has to serve that
  // request while it waits. Waiting on the worker's handle first would leave the two waiting for
  // each other.
  ASSERT_TRUE(SpinUntil([&] { return done.load(); }));
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  ASSERT_TRUE(made);
  EXPECT_EQ(GetWindowThreadProcessId(window.GetSafeHwnd(), nullptr), GetGuiThreadId());
  ASSERT_NE(window.GetWidget(), nullptr);
  EXPECT_TRUE(window.GetWidget()->isVisible());
}

TEST_F(Framework, PopupMenuShowsKeysAsTextAndReturnsTheChosenCommand) {
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, 501, L"Open\tCtrl+O");
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING | MF_GRAYED, 502, L"Close");
  menu.AppendMenu(MF_STRING, 503, L"Quit\tAlt+F4");
  // The separator counts as an item, so Quit is at position 3.
  EXPECT_EQ(menu.GetMenuItemCount(), 4);
  EXPECT_EQ(menu.GetMenuItemID(3), 503u);
  std::wstring text;
  menu.GetMenuString(503, text, MF_BYCOMMAND);
  EXPECT_EQ(text, L"Quit\tAlt+F4");
  // The part after the tab is only shown. A shortcut on the QAction would make Qt act on the key
  // by itself.
  for (QAction* action : menu.GetQMenu()->actions()) EXPECT_TRUE(action->shortcut().isEmpty());
  menu.CheckMenuItem(501, MF_BYCOMMAND | MF_CHECKED);
  EXPECT_TRUE(menu.GetQMenu()->actions()[0]->isChecked());
  // TrackPopupMenu returns only when the menu has closed, so the keys are sent from a timer that
  // fires while it is open. The first Down lands on Open and the second on Quit.
  QTimer::singleShot(50, [&] {
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    // Down skips the separator and the disabled item.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
  });
  // TPM_RETURNCMD makes the chosen id the result of the call, where it would otherwise be sent to
  // the parent as a WM_COMMAND.
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &parent_), 503u);
}

TEST_F(Framework, ScreenReadersHearNameRoleAndStateOfPaintedWindows) {
  // This window paints itself and is no Qt check box. Its role can only come from the class name
  // "button" and the style BS_AUTOCHECKBOX it is created with.
  Painted toggle;
  ASSERT_TRUE(
      toggle.Create(L"button", L"Mute", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, Box(0, 0), &parent_, 3));
  QAccessibleInterface* info = QAccessible::queryAccessibleInterface(toggle.GetWidget());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->role(), QAccessible::CheckBox);
  EXPECT_EQ(info->text(QAccessible::Name), "Mute");
  // info was fetched before the text and the enabled state change, so it has to read both from the
  // window at each question and not keep what it first saw.
  toggle.SetWindowText(L"Ton aus");
  EXPECT_EQ(info->text(QAccessible::Name), "Ton aus");
  toggle.EnableWindow(FALSE);
  EXPECT_TRUE(info->state().disabled);
  Painted pane;
  ASSERT_TRUE(pane.Create(L"TgPane", L"Book", WS_CHILD | WS_VISIBLE, Box(0, 40), &parent_, 4));
  // A pane of the main window is a named area, not a bare panel.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(pane.GetWidget())->role(), QAccessible::Section);
  Painted progress;
  ASSERT_TRUE(progress.Create(L"msctls_progress32", L"Loading", WS_CHILD | WS_VISIBLE, Box(0, 80), &parent_, 5));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(progress.GetWidget())->role(), QAccessible::ProgressBar);
}

// Buttons whose owner sets their state: a plain radio button is a radio button with its
// check state, a two-state push button a checkable button; pressing either clicks it.
TEST_F(Framework, ScreenReadersHearButtonsWhoseOwnerSetsTheState) {
  CButton radio, mute;
  ASSERT_TRUE(radio.Create(L"Only use TTS voice", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON, Box(0, 0),
                           &parent_, 11));
  ASSERT_TRUE(
      mute.Create(L"Mute", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_PUSHLIKE, Box(0, 60), &parent_, 13));
  const struct {
    CButton* button;
    QAccessible::Role role;
    const char* name;
  } rows[] = {{&radio, QAccessible::RadioButton, "Only use TTS voice"}, {&mute, QAccessible::Button, "Mute"}};
  for (const auto& row : rows) {
    QAccessibleInterface* info = QAccessible::queryAccessibleInterface(row.button->GetWidget());
    ASSERT_NE(info, nullptr) << row.name;
    EXPECT_EQ(info->role(), row.role) << row.name;
    EXPECT_EQ(info->text(QAccessible::Name), row.name);
    EXPECT_TRUE(info->state().checkable) << row.name;
    EXPECT_FALSE(info->state().checked) << row.name;
    row.button->SetCheck(BST_CHECKED);
    EXPECT_TRUE(info->state().checked) << row.name;
    row.button->SetCheck(BST_UNCHECKED);
    // Counted by control id and as a difference, so that only the press below decides the result.
    const int clicksBefore = parent_.Count(WM_COMMAND, BN_CLICKED, row.button->GetDlgCtrlID());
    ASSERT_NE(info->actionInterface(), nullptr) << row.name;
    // The count is read straight afterwards with no event loop in between, so the press must reach
    // the parent before doAction returns.
    info->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(parent_.Count(WM_COMMAND, BN_CLICKED, row.button->GetDlgCtrlID()), clicksBefore + 1) << row.name;
  }
}

}  // namespace

namespace {

TEST_F(Framework, LabelsTakeTheirParentsColoursAndTooltipTextIsAskedOfTheParent) {
  CStatic label;
  ASSERT_TRUE(label.Create(L"Tempo", WS_CHILD | WS_VISIBLE, Box(0, 0, 80, 30), &parent_, 1));
  // Painting the label is what the grab forces. The pixel at (78, 2) is near the top right corner
  // of the 80 by 30 label, clear of its text, so it shows the parent's brush.
  QImage shot = label.GetWidget()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(78, 2), QColor(0, 255, 0));
  EXPECT_EQ(label.GetWidget()->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  CEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_READONLY, Box(0, 40), &parent_, 2));
  // Parent gives its green brush to labels but not to a CEdit, so the read-only edit must not take
  // that colour for its base.
  edit.GetWidget()->grab();
  EXPECT_NE(edit.GetWidget()->palette().color(QPalette::Base), QColor(0, 255, 0));

  Painted button;
  ASSERT_TRUE(button.Create(L"TgPainted", L"", WS_CHILD | WS_VISIBLE, Box(100, 0, 30, 30), &parent_, 3));
  // Sent directly, so the test does not have to wait for the hover delay. Qt wants the position
  // both in the widget and on the screen.
  QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button.GetWidget()->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(button.GetWidget(), &help);
  EXPECT_EQ(QToolTip::text(), "Lauter (Strg+Hoch)");
  // The tooltip belongs to the whole application and would otherwise still be up in the next test.
  QToolTip::hideText();
}

}  // namespace

#include "platform/mfc/frame.h"

namespace {

// A splitter whose bars are painted in one colour, as a skin paints them.
class PaintedSplitter : public CSplitterWnd {
 protected:
  void OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect) override {
    // Only the bars are filled, and the panes paint themselves red, so a blue pixel in the test
    // can only be a bar.
    if (type != splitBar) return;
    gdi::HBRUSH blue = gdi::CreateSolidBrush(0xFF0000);
    gdi::FillRect(dc->GetSafeHdc(), &rect, blue);
    gdi::DeleteObject(blue);
  }
};

class SplitFrame : public CFrameWnd {
 public:
  PaintedSplitter splitter;
  Painted left, right;

 protected:
  BOOL OnCreateClient(CREATESTRUCTW*) override {
    // The splitter has to exist before its panes can be put into row 0, columns 0 and 1. Column 0
    // gets a width of 100 and a minimum of 40, the figures the test checks, and a pane that cannot
    // be made fails the frame's creation.
    if (!splitter.CreateStatic(this, 1, 2)) return FALSE;
    splitter.SetColumnInfo(0, 100, 40);
    return splitter.CreateView(0, 0, &left, SIZE{100, 100}) && splitter.CreateView(0, 1, &right, SIZE{100, 100});
  }
};

TEST_F(Framework, SplitterLaysOutPanesPaintsItsBarAndMovesItWithTheMouse) {
  SplitFrame frame;
  ASSERT_TRUE(frame.Create(nullptr, L"Tomeglider", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 400, 200}));
  ASSERT_TRUE(SpinUntil([&] { return frame.GetWidget()->isVisible(); }));
  frame.RecalcLayout();
  CRect r;
  frame.left.GetClientRect(&r);
  EXPECT_EQ(r.Width(), 100);
  frame.right.GetClientRect(&r);
  // The right pane takes what is left of the 400 pixels once the left pane and the gap are taken
  // off.
  EXPECT_EQ(r.Width(), 400 - 100 - frame.splitter.m_cxSplitterGap);
  auto bars = frame.splitter.GetBarRects();
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].left, 100);
  QImage shot = frame.splitter.GetWidget()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(bars[0].left + 2, 50), QColor(0, 0, 255));
  // Dragging the bar; a drag past the minimum stops at it.
  QWidget* w = frame.splitter.GetWidget();
  // The bar starts at 100 and is gripped 2 pixels in. That offset is kept during the drag, so
  // releasing at 182 puts the bar's edge, and with it the left pane's width, at 180.
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(bars[0].left + 2, 50));
  QTest::mouseMove(w, QPoint(182, 50));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(182, 50));
  frame.left.GetClientRect(&r);
  EXPECT_EQ(r.Width(), 180);
  // Gripped 2 pixels in again. Position 5 would make the pane 3 wide, so the minimum of 40 takes
  // over.
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(182, 50));
  QTest::mouseMove(w, QPoint(5, 50));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(5, 50));
  frame.left.GetClientRect(&r);
  EXPECT_EQ(r.Width(), 40);
  // A capture left behind after the release would keep sending mouse input to the splitter.
  EXPECT_EQ(GetCapture(), nullptr);
}

class Page : public CPropertyPage {
 public:
  explicit Page(const wchar_t* title) { SetTitle(title); }
  CButton check;
  bool mayLeave = true;
  int activations = 0;
  BOOL OnSetActive() override { return ++activations, TRUE; }
  // Returning false keeps the sheet on this page.
  BOOL OnKillActive() override { return mayLeave; }

 protected:
  BOOL OnInitDialog() override {
    check.Create(L"Option", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, RECT{5, 5, 120, 30}, this, 10);
    return TRUE;
  }
};

TEST_F(Framework, PropertySheetSwitchesPagesByTabUnlessThePageRefuses) {
  // The sheet is given pointers to the pages, so they are declared first and outlive it.
  Page first(L"Stimme"), second(L"Ansicht");
  CPropertySheet sheet;
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  ASSERT_TRUE(sheet.Create(&parent_, WS_VISIBLE, RECT{0, 0, 300, 200}));
  EXPECT_EQ(sheet.GetActivePage(), &first);
  EXPECT_TRUE(first.IsWindowVisible());
  EXPECT_EQ(second.GetSafeHwnd(), nullptr);  // made when first shown
  // The tab order runs from the tab strip into the page's controls.
  EXPECT_EQ(GetNextDlgTabItem(parent_.GetSafeHwnd(), sheet.GetTabControl()->GetSafeHwnd(), FALSE),
            first.check.GetSafeHwnd());
  // Acts as a user's choice of tab: the first page allows the switch, and the second is made and
  // shown.
  sheet.GetTabControl()->SetCurFocus(1);
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  EXPECT_FALSE(first.IsWindowVisible());
  EXPECT_TRUE(second.IsWindowVisible());
  second.mayLeave = false;
  // The refusal must also put the tab strip back, or the marked tab and the visible page would
  // differ. Both are therefore checked.
  sheet.GetTabControl()->SetCurFocus(0);
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  EXPECT_EQ(sheet.GetTabControl()->GetCurSel(), 1);
  second.mayLeave = true;
  EXPECT_TRUE(sheet.SetActivePage(&first));
  // Once when the sheet opened and once on this return. The refused switch must not have activated
  // the page.
  EXPECT_EQ(first.activations, 2);
}

}  // namespace

namespace {

// An owner-drawn list as the skinned list box makes it: tall lines, each painted by the list.
class DrawnList : public CListBox {
 public:
  // Item numbers in the order painted. A repaint adds them again, so the test asks for at least
  // two entries and no exact count.
  std::vector<UINT> drawn;

 protected:
  // The first line covers y from 0 to 29 and the second from 30 to 49.
  void MeasureItem(MEASUREITEMSTRUCT* item) override { item->itemHeight = item->itemID == 0 ? 30 : 20; }
  void DrawItem(DRAWITEMSTRUCT* item) override {
    drawn.push_back(item->itemID);
    gdi::HBRUSH brush = gdi::CreateSolidBrush((item->itemState & ODS_SELECTED) ? 0x0000FF : 0x00FF00);
    gdi::FillRect(item->hDC, &item->rcItem, brush);
    gdi::DeleteObject(brush);
  }
};

TEST_F(Framework, OwnerDrawnListMeasuresAndPaintsEachLine) {
  DrawnList list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS,
                          Box(0, 0, 150, 120), &parent_, 4));
  list.AddString(L"Gruppe");
  list.AddString(L"Lesezeichen 1");
  list.SetCurSel(1);
  QImage shot = list.GetWidget()->grab().toImage();
  ASSERT_GE(list.drawn.size(), 2u);
  // The list's frame shifts the viewport inside the grabbed picture, so the points are counted
  // from the viewport's corner. At y = 25 the picture is green only because the first line is 30
  // tall; with 20 for both lines, that point would fall in the selected second line and be red.
  QPoint origin = list.GetWidget()->findChild<QWidget*>("qt_scrollarea_viewport")->pos();
  EXPECT_EQ(shot.pixelColor(origin + QPoint(10, 25)), QColor(0, 255, 0));  // the tall first line
  EXPECT_EQ(shot.pixelColor(origin + QPoint(10, 35)), QColor(255, 0, 0));  // the selected second
}

}  // namespace
