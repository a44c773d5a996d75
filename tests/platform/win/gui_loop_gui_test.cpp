// The runtime under Qt: the GUI thread's queue served from Qt's loop, input fed to the hook
// chains once per event, focus and activation, nested loops and the desktop's clipboard.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/qt/gui_loop.h"
#include "platform/win/test_window.h"
#include "platform/win/user.h"
#include "qt_window_support.h"

using namespace win;

namespace {

// Creates the process's one QApplication on first use and keeps it until exit. The argument count
// and array are static because QApplication holds on to them for its whole life.
QApplication& App() {
  static int argc = 1;
  static char name[] = "platform_win_gui_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // A platform chosen in the environment wins; otherwise the tests run without a display. Qt
    // reads this in the constructor, so it has to be set before.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A user locale with a decimal comma, where the system has one.
    qputenv("LC_ALL", "de_DE.UTF-8");
    // On Unix the constructor adopts the locale of the environment, so LC_ALL must be in place by
    // now. The loop is installed after it, once there is an application to serve.
    auto* a = new QApplication(argc, argv);
    qt::InstallGuiLoop();
    return a;
  }();
  return *app;
}

// Runs Qt's loop until the condition holds or the time is up.
using tgtest::SpinUntil;

// One message as a procedure or hook saw it. The mouse hook test stores the target window in
// wParam.
struct Heard {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Windows and hooks made through the helpers are recorded here and removed in TearDown, so a test
// that stops at a failed ASSERT leaves nothing behind for the next one.
class GuiLoop : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  void TearDown() override {
    // Hooks go first: their bodies capture locals of the finished test, and destroying the windows
    // below could still send messages through them.
    for (HHOOK h : hooks_) UnhookWindowsHookEx(h);
    // The procedures write to logs of the test body, which are gone by now.
    for (HWND h : windows_) SetWindowProc(h, DefWindowProcW);
    for (HWND h : windows_) DestroyWindow(h);
  }
  // The log stays the caller's and is written until TearDown replaces the procedure; without a log
  // the window just has default behaviour. A parent must be created before its children.
  HWND Window(std::vector<Heard>* log = nullptr, HWND parent = nullptr) {
    HWND h = tgtest::MakeWindow(
        [log](HWND hwnd, UINT m, WPARAM w, LPARAM l) -> LRESULT {
          if (log) log->push_back({m, w, l});
          return DefWindowProcW(hwnd, m, w, l);
        },
        L"", parent);
    windows_.push_back(h);
    return h;
  }
  HHOOK Hook(int type, std::function<LRESULT(int, WPARAM, LPARAM, HHOOK)> body) {
    // The body needs its own handle for CallNextHookEx, but that handle exists only after the hook
    // is set. The shared cell is captured now and filled right after the call.
    auto handle = std::make_shared<HHOOK>();
    HHOOK h = SetWindowsHookExW(
        type, [body, handle](int c, WPARAM w, LPARAM l) { return body(c, w, l, *handle); }, nullptr, 0);
    *handle = h;
    hooks_.push_back(h);
    return h;
  }
  static bool Has(const std::vector<Heard>& log, UINT message) {
    return std::any_of(log.begin(), log.end(), [&](const Heard& h) { return h.message == message; });
  }
  std::vector<HHOOK> hooks_;
  std::vector<HWND> windows_;
};

TEST_F(GuiLoop, PostedMessagesTimersAndSendsFromOtherThreadsAreServedByQtsLoop) {
  std::vector<Heard> log;
  HWND hwnd = Window(&log);
  PostMessageW(hwnd, WM_USER + 1, 5, 6);
  // The test makes no GetMessageW call, so the message can arrive only through Qt's loop.
  ASSERT_TRUE(SpinUntil([&] { return Has(log, WM_USER + 1); }));
  SetTimer(hwnd, 7, 20);
  ASSERT_TRUE(SpinUntil([&] { return Has(log, WM_TIMER); }));
  KillTimer(hwnd, 7);
  // The window's text is empty, so the expected length is 0; -1 therefore means that no answer has
  // come yet.
  std::atomic<LRESULT> answer{-1};
  HANDLE worker = CreateThread(
      [&]() -> DWORD {
        answer = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
        return 0;
      },
      nullptr);
  ASSERT_TRUE(SpinUntil([&] { return answer.load() == 0; }));
  // Blocking is fine here because the answer has arrived. Waiting before that would stop the loop
  // that has to serve the worker's send.
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
}

TEST_F(GuiLoop, NestedLoopKeepsServingPostsUntilFinished) {
  bool finished = false;
  HWND hwnd = Window();
  SetWindowProc(hwnd, [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER + 2) {
      // The flag is set before the wake, so a loop that checks its condition on waking finds it
      // true.
      finished = true;
      qt::WakeNestedLoops();
    }
    return DefWindowProcW(h, m, w, l);
  });
  HANDLE worker = CreateThread(
      [&]() -> DWORD {
        // The delay makes it likely that the nested loop is already running when the post arrives,
        // so the post has to get through to a waiting loop.
        Sleep(30);
        PostMessageW(hwnd, WM_USER + 2, 0, 0);
        return 0;
      },
      nullptr);
  EXPECT_TRUE(qt::RunNestedLoop([&] { return finished; }));
  EXPECT_TRUE(finished);
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
}

TEST_F(GuiLoop, MessageLoopOfItsOwnOnTheGuiThreadKeepsQtEventsFlowing) {
  // A modal loop written with GetMessageW: the message it waits for comes from a Qt timer.
  HWND hwnd = Window();
  // The queue gets this message only if Qt's timers still run while GetMessageW waits.
  QTimer::singleShot(20, [hwnd] { PostMessageW(hwnd, WM_USER + 3, 0, 0); });
  MSG msg;
  bool got = false;
  QElapsedTimer clock;
  clock.start();
  while (!got && clock.elapsed() < 5000 && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    got = msg.message == WM_USER + 3;
    DispatchMessageW(&msg);
  }
  EXPECT_TRUE(got);
}

// Pairs a top-level widget and two line edits with runtime windows of the same parentage, so a
// test can act on one side and check the other.
class Keys : public GuiLoop {
 protected:
  void SetUp() override {
    GuiLoop::SetUp();
    top_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(top_.get());
    edit_ = new QLineEdit;
    other_ = new QLineEdit;
    layout->addWidget(edit_);
    layout->addWidget(other_);
    topHwnd_ = Window(&topLog_);
    editHwnd_ = Window(&editLog_, topHwnd_);
    otherHwnd_ = Window(&otherLog_, topHwnd_);
    for (HWND h : {editHwnd_, otherHwnd_}) SetWindowLongPtrW(h, GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    qt::BindWidget(editHwnd_, edit_);
    qt::BindWidget(otherHwnd_, other_);
    qt::BindWidget(topHwnd_, top_.get());
    ShowWindow(topHwnd_, SW_SHOW);
    // A widget gets keyboard focus only in an active window, so activation is awaited before
    // SetFocus. The second wait ensures that the first simulated key finds the edit focused.
    ASSERT_TRUE(QTest::qWaitForWindowActive(top_.get()));
    SetFocus(editHwnd_);
    ASSERT_TRUE(SpinUntil([&] { return edit_->hasFocus(); }));
  }
  void TearDown() override {
    // The windows are destroyed while the widgets bound to them still exist. Deleting the top
    // widget afterwards deletes both edits, which the layout made its children.
    GuiLoop::TearDown();
    top_.reset();
  }
  // The Ctrl state is sampled inside the hook call, since it may have changed by the time the test
  // looks.
  struct KeyHeard {
    WPARAM vk;
    LPARAM lParam;
    bool ctrlDown;
  };
  // Records the key before deciding on it, so eaten keys show up in the list as well. With eat at
  // 0 each key is passed on.
  HHOOK Recorder(std::vector<KeyHeard>* keys, WPARAM eat = 0) {
    return Hook(WH_KEYBOARD, [keys, eat](int code, WPARAM w, LPARAM l, HHOOK self) -> LRESULT {
      keys->push_back({w, l, GetKeyState(VK_CONTROL) < 0});
      // A nonzero result without a call to the next hook is what marks the key as eaten.
      if (eat && w == eat) return 1;
      return CallNextHookEx(self, code, w, l);
    });
  }
  std::unique_ptr<QWidget> top_;
  QLineEdit* edit_ = nullptr;
  QLineEdit* other_ = nullptr;
  HWND topHwnd_ = nullptr, editHwnd_ = nullptr, otherHwnd_ = nullptr;
  std::vector<Heard> topLog_, editLog_, otherLog_;
};

TEST_F(Keys, EachKeyReachesTheChainOnceWithItsTransitionBits) {
  std::vector<KeyHeard> keys;
  Recorder(&keys);
  // The edit ignores F5, so Qt hands it to every parent: the chain still hears it once.
  QTest::keyClick(edit_, Qt::Key_F5);
  // A click is one press and one release, hence two entries.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].vk, static_cast<WPARAM>(VK_F5));
  // A fresh press has neither the up bit nor the previous-state bit, and the low 16 bits hold a
  // repeat count of 1.
  EXPECT_EQ(keys[0].lParam & (KF_UP_BIT | KF_REPEAT_BIT), 0);
  EXPECT_EQ(keys[0].lParam & 0xFFFF, 1);
  EXPECT_EQ(keys[1].vk, static_cast<WPARAM>(VK_F5));
  EXPECT_NE(keys[1].lParam & KF_UP_BIT, 0);
  // A release reports the key as down before, so this bit is set along with the up bit.
  EXPECT_NE(keys[1].lParam & KF_REPEAT_BIT, 0);
  keys.clear();
  // A held key: the second press has its previous-state bit.
  QTest::keyPress(edit_, Qt::Key_Home);
  QTest::keyPress(edit_, Qt::Key_Home);
  QTest::keyRelease(edit_, Qt::Key_Home);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].lParam & KF_REPEAT_BIT, 0);
  EXPECT_NE(keys[1].lParam & KF_REPEAT_BIT, 0);
  // Home without the keypad modifier is the separate navigation key, which carries the extended
  // bit.
  EXPECT_NE(keys[0].lParam & KF_EXTENDED_BIT, 0);
  keys.clear();
  // Keypad keys by the keypad modifier.
  QTest::keyClick(edit_, Qt::Key_5, Qt::KeypadModifier);
  ASSERT_FALSE(keys.empty());
  // The same digit from the main row would be '5', a different virtual key.
  EXPECT_EQ(keys[0].vk, static_cast<WPARAM>(VK_NUMPAD0 + 5));
}

TEST_F(Keys, AnEatenKeyNeverReachesTheControlOrAShortcutAndModifiersAreInTheKeyTable) {
  std::vector<KeyHeard> keys;
  int triggered = 0;
  auto* action = new QAction(top_.get());
  action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  top_->addAction(action);
  QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
  // Virtual keys of letters are their capital letters, so 'B' matches the B key although the edit
  // would receive a small b.
  Recorder(&keys, 'B');
  QTest::keyClick(edit_, Qt::Key_A);
  QTest::keyClick(edit_, Qt::Key_B);
  EXPECT_EQ(edit_->text(), "a");
  // The shortcut runs when no hook eats its key; the hook heard Ctrl held.
  QTest::keyClick(edit_, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(triggered, 1);
  // The list also holds A and B and may hold the modifier itself, so the O entry is searched for
  // by key.
  auto o = std::find_if(keys.begin(), keys.end(), [](const KeyHeard& k) { return k.vk == 'O'; });
  ASSERT_NE(o, keys.end());
  EXPECT_TRUE(o->ctrlDown);
  // GetKeyState is negative while a key is down, so zero or more means up.
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);  // released again
  // Eaten, the shortcut never fires.
  UnhookWindowsHookEx(hooks_.back());
  // The handle is dropped from the list as well, or TearDown would unhook it a second time.
  hooks_.pop_back();
  Recorder(&keys, 'O');
  QTest::keyClick(edit_, Qt::Key_O, Qt::ControlModifier);
  // The count stays at 1 from the earlier run, so the eaten key added nothing.
  EXPECT_EQ(triggered, 1);
}

TEST_F(Keys, FocusMovesBothWaysAndTheCallHooksHearIt) {
  std::vector<std::pair<HWND, UINT>> heard;
  // This hook sees sent messages, and lParam points to a CWPSTRUCT describing the call. Other
  // messages are passed on without being noted.
  Hook(WH_CALLWNDPROC, [&](int code, WPARAM w, LPARAM l, HHOOK self) -> LRESULT {
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(l);
    if (cwp->message == WM_SETFOCUS || cwp->message == WM_KILLFOCUS) heard.emplace_back(cwp->hwnd, cwp->message);
    return CallNextHookEx(self, code, w, l);
  });
  SetFocus(otherHwnd_);
  EXPECT_TRUE(SpinUntil([&] { return other_->hasFocus(); }));
  EXPECT_EQ(GetFocus(), otherHwnd_);
  // The window losing focus is told before the one gaining it.
  EXPECT_EQ(heard, (std::vector<std::pair<HWND, UINT>>{{editHwnd_, WM_KILLFOCUS}, {otherHwnd_, WM_SETFOCUS}}));
  heard.clear();
  // Qt moves it (a click): the runtime follows, and the click was announced first.
  std::vector<Heard> mouse;
  Hook(WH_MOUSE, [&](int code, WPARAM w, LPARAM l, HHOOK self) -> LRESULT {
    auto* info = reinterpret_cast<MOUSEHOOKSTRUCT*>(l);
    // The structure belongs to the hook call, so the window is copied out of it instead of keeping
    // the pointer.
    mouse.push_back({static_cast<UINT>(w), reinterpret_cast<WPARAM>(info->hwnd), 0});
    return CallNextHookEx(self, code, w, l);
  });
  QTest::mouseClick(edit_, Qt::LeftButton);
  EXPECT_TRUE(SpinUntil([&] { return GetFocus() == editHwnd_; }));
  EXPECT_TRUE(Has(editLog_, WM_MOUSEACTIVATE));
  ASSERT_FALSE(mouse.empty());
  EXPECT_EQ(mouse[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(reinterpret_cast<HWND>(mouse[0].wParam), editHwnd_);
  // Only the last entry is compared, because the other edit's WM_KILLFOCUS comes before it.
  EXPECT_EQ(heard.back(), std::make_pair(editHwnd_, WM_SETFOCUS));
}

TEST_F(Keys, ShowingATopLevelWindowActivatesItAndVisibilityFollowsTheRuntime) {
  QWidget second;
  HWND hwnd = Window();
  qt::BindWidget(hwnd, &second);
  // Binding alone does not show the widget; ShowWindow does.
  EXPECT_FALSE(second.isVisible());
  ShowWindow(hwnd, SW_SHOW);
  EXPECT_TRUE(second.isVisible());
  EXPECT_TRUE(SpinUntil([&] { return QApplication::activeWindow() == &second; }));
  EXPECT_EQ(GetActiveWindow(), hwnd);
  ShowWindow(editHwnd_, SW_HIDE);
  EXPECT_FALSE(edit_->isVisible());
  EnableWindow(otherHwnd_, FALSE);
  EXPECT_FALSE(other_->isEnabled());
  MoveWindow(hwnd, 10, 20, 150, 60, TRUE);
  RECT r;
  GetClientRect(hwnd, &r);
  // Client coordinates start at 0,0, so right and bottom are the width and height given to
  // MoveWindow, whatever the position.
  EXPECT_EQ(r.right, 150);
  EXPECT_EQ(r.bottom, 60);
  ShowWindow(hwnd, SW_HIDE);
}

TEST_F(GuiLoop, DesktopClipboardChangesReachTheViewerChain) {
  std::vector<Heard> log;
  HWND viewer = Window(&log);
  HWND previous = SetClipboardViewer(viewer);
  // Joining the chain can itself bring a WM_DRAWCLIPBOARD. Clearing the log makes sure that the
  // one awaited below comes from setText.
  log.clear();
  QGuiApplication::clipboard()->setText(QString::fromUtf8("Grüße, 世界"));
  ASSERT_TRUE(SpinUntil([&] { return Has(log, WM_DRAWCLIPBOARD); }));
  ASSERT_TRUE(OpenClipboard(viewer));
  auto block = GetClipboardData(CF_UNICODETEXT);
  CloseClipboard();
  // The block is bytes of 16-bit units with a terminator. The nine characters here take 20 bytes,
  // and 20 / 2 - 1 gives 9 again; the check for at least 2 keeps that subtraction from wrapping.
  ASSERT_GE(block.size(), 2u);
  std::u16string text(reinterpret_cast<const char16_t*>(block.data()), block.size() / 2 - 1);
  EXPECT_EQ(text, u"Grüße, 世界");
  // Written through the runtime, the desktop has it.
  ASSERT_TRUE(OpenClipboard(viewer));
  EmptyClipboard();
  const char narrow[] = "plain";
  // sizeof counts the terminating zero, so six bytes are stored, while the desktop text has five
  // characters.
  SetClipboardData(CF_TEXT, std::vector<unsigned char>(narrow, narrow + sizeof narrow));
  CloseClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "plain");
  // A page copied on the desktop reads as an "HTML Format" block whose header points at it.
  auto* mime = new QMimeData;
  mime->setHtml("<html><body><p>Kapitel</p></body></html>");
  mime->setText("Kapitel");
  QGuiApplication::clipboard()->setMimeData(mime);
  ASSERT_TRUE(OpenClipboard(viewer));
  auto html = GetClipboardData(RegisterClipboardFormatW(L"HTML Format"));
  CloseClipboard();
  std::string page(html.begin(), html.end());
  ASSERT_EQ(page.rfind("Version:", 0), 0u);
  // Reads the decimal offset after a header key. At most ten characters are taken, and stoul stops
  // at the first one that is not a digit.
  auto number = [&](const char* key) { return std::stoul(page.substr(page.find(key) + std::strlen(key), 10)); };
  EXPECT_EQ(page.substr(number("StartHTML:"), 6), "<html>");
  EXPECT_EQ(page.substr(number("StartFragment:"), 3), "<p>");
  // EndFragment points just past the fragment, so the closing tag is the four characters before
  // it.
  EXPECT_EQ(page.substr(number("EndFragment:") - 4, 4), "</p>");
  // The viewer leaves the chain while its window still exists, handing over the next viewer it was
  // given on joining.
  ChangeClipboardChain(viewer, previous);
}

}  // namespace

namespace {

// The application starts with a German locale where the system has one. With its decimal comma
// strtod would stop at the point and return 1, and snprintf would write "1,5".
TEST_F(GuiLoop, NumbersStayLocaleIndependentOnceQtRuns) {
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
  EXPECT_EQ(std::strtod("1.5", nullptr), 1.5);
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 1.5);
  EXPECT_STREQ(text, "1.5");
}

}  // namespace
