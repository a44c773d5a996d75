// Hook chains, key state, window order, focus and work carried to another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/win/input.h"
#include "platform/win/test_window.h"
#include "platform/win/user.h"

using namespace win;

namespace {

// Keeps the handles so that hooks are removed even when a test stops early. The hook lambdas refer
// to locals of the test body and must not outlive it into the next test.
struct Chain : ::testing::Test {
  std::vector<HHOOK> hooks;
  HHOOK Install(int type, HOOKPROC proc) {
    HHOOK h = SetWindowsHookExW(type, std::move(proc), nullptr, GetCurrentThreadId());
    hooks.push_back(h);
    return h;
  }
  void TearDown() override {
    // A test may have removed a hook itself; unhooking a handle that is no longer known just
    // fails.
    for (HHOOK h : hooks) UnhookWindowsHookEx(h);
    input::ResetKeys();
  }
};

TEST_F(Chain, LastInstalledRunsFirstAndAnEatenKeyStops) {
  std::string order;
  HHOOK first = nullptr, second = nullptr;
  // The handle is captured by reference because it is known only after Install returns, while the
  // lambda needs it to find the next hook.
  first = Install(WH_KEYBOARD, [&](int code, WPARAM w, LPARAM l) -> LRESULT {
    order += "1";
    return CallNextHookEx(first, code, w, l);
  });
  bool eat = false;
  second = Install(WH_KEYBOARD, [&](int code, WPARAM w, LPARAM l) -> LRESULT {
    order += "2";
    // Returning nonzero without calling the next hook eats the key: the older hook never runs, and
    // FeedKeyboardHooks reports true.
    if (eat && w == VK_F1) return 1;
    return CallNextHookEx(second, code, w, l);
  });
  EXPECT_FALSE(input::FeedKeyboardHooks(VK_F1, 0));
  EXPECT_EQ(order, "21");
  order.clear();
  eat = true;
  EXPECT_TRUE(input::FeedKeyboardHooks(VK_F1, 0));
  EXPECT_EQ(order, "2");
  // Removed hooks leave the chain; the rest still runs.
  UnhookWindowsHookEx(second);
  order.clear();
  EXPECT_FALSE(input::FeedKeyboardHooks(VK_F1, 0));
  EXPECT_EQ(order, "1");
}

// Both refusals show as a null handle, and removing a handle that was never given out fails too.
TEST_F(Chain, UnsupportedTypesAndNullProceduresAreRefused) {
  EXPECT_EQ(SetWindowsHookExW(
                WH_KEYBOARD_LL, [](int, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr, 0),
            nullptr);
  EXPECT_EQ(SetWindowsHookExW(WH_KEYBOARD, nullptr, nullptr, 0), nullptr);
  EXPECT_FALSE(UnhookWindowsHookEx(reinterpret_cast<HHOOK>(0x1234)));
}

TEST_F(Chain, CallWindowProcedureHooksSeeSendsButNotPosts) {
  std::vector<UINT> seen;
  HHOOK h = nullptr;
  h = Install(WH_CALLWNDPROC, [&](int code, WPARAM w, LPARAM l) -> LRESULT {
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(l);
    // Leaves out system messages, such as those sent while a window is created or destroyed, so
    // the list holds only what the test sends.
    if (cwp->message >= WM_USER) seen.push_back(cwp->message);
    return CallNextHookEx(h, code, w, l);
  });
  HWND hwnd = tgtest::MakeWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 7; });
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 0, 0), 7);
  PostMessageW(hwnd, WM_USER + 2, 0, 0);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  // A send from another thread is heard on the window's thread when it is served.
  HANDLE sender =
      CreateThread([&]() -> DWORD { return static_cast<DWORD>(SendMessageW(hwnd, WM_USER + 3, 0, 0)); }, nullptr);
  // The result WAIT_OBJECT_0 + 1 means messages woke the wait, not the sender's end, so it waits
  // again. The body is empty because the wait itself serves the other thread's send; otherwise the
  // sender would stay blocked until the timeout.
  while (MsgWaitForMultipleObjects(1, &sender, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
  }
  CloseHandle(sender);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 3}));
  DestroyWindow(hwnd);
}

// A key that is down makes GetKeyState negative, which is why the checks compare with 0. NoteKey
// returns whether the key was already down before the call.
TEST_F(Chain, KeyStateFollowsTheKeysFedAndSidedModifiersMoveTheGenericKey) {
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  EXPECT_FALSE(input::NoteKey(VK_LSHIFT, true));
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  EXPECT_NE(GetKeyState(VK_SHIFT) & 0x80, 0);    // the low byte the hotkey hook tests
  EXPECT_TRUE(input::NoteKey(VK_LSHIFT, true));  // auto-repeat: it was down
  // Both sides are down for a moment, then only the right one; the generic key is released with
  // the last of the two.
  input::NoteKey(VK_RSHIFT, true);
  input::NoteKey(VK_LSHIFT, false);
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);  // the right one still holds it
  input::NoteKey(VK_RSHIFT, false);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  // The toggle bit flips with each press.
  int before = GetKeyState(VK_CAPITAL) & 1;
  input::NoteKey(VK_CAPITAL, true);
  input::NoteKey(VK_CAPITAL, false);
  // One press and one release have passed; had the release flipped the bit too, it would be back
  // at its old value.
  EXPECT_NE(GetKeyState(VK_CAPITAL) & 1, before);
  // Neither -1 nor 300 is a virtual key code, so both read as up and not toggled.
  EXPECT_EQ(GetKeyState(-1), 0);
  EXPECT_EQ(GetKeyState(300), 0);
}

// Each row packs the fields into one number. In the arrow row, scan code 0x48 moves up 16 bits to
// 0x00480000, the extended flag adds 0x01000000 and the repeat count 3 fills the low bits, giving
// 0x01480003.
TEST(KeyLParam, BitsAreAsTheHooksReadThem) {
  struct Case {
    int repeat, scan;
    bool extended, alt, wasDown, up;
    std::uint32_t expected;
  } cases[] = {
      {1, 0x3B, false, false, false, false, 0x003B0001u},
      {1, 0x3B, false, false, true, false, 0x403B0001u},  // auto-repeat: previous state set
      {1, 0x3B, false, false, true, true, 0xC03B0001u},   // release: both top bits
      {3, 0x48, true, false, false, false, 0x01480003u},  // extended arrow, repeat count 3
      {1, 0x3B, false, true, false, false, 0x203B0001u},  // Alt held: context code
      {0, 0, false, false, false, false, 0x00000001u},    // repeat count is at least 1
  };
  for (const auto& c : cases) {
    LPARAM l = input::MakeKeyLParam(c.repeat, c.scan, c.extended, c.alt, c.wasDown, c.up);
    // The cast compares only the low 32 bits. Where LPARAM is wider, the top bit of a release must
    // also be sign-extended, or the test for a negative value below would fail.
    EXPECT_EQ(static_cast<std::uint32_t>(l), c.expected);
    // Read as a 32-bit value, a release is negative.
    EXPECT_EQ(l < 0, c.up);
  }
}

// A parent window with child controls added by each test. Destroying the parent destroys the
// children too, so TearDown needs no loop.
struct Dialog : ::testing::Test {
  HWND dialog = nullptr;
  std::vector<HWND> controls;
  // Uses the class that MakeWindow registers in SetUp, so the dialog has to come first. A null
  // parent means the dialog itself; another parent nests the control.
  HWND Add(DWORD style, int id, HWND parent = nullptr, DWORD exStyle = 0) {
    HWND h = CreateWindowExW(exStyle, L"TgTestWindow", L"", WS_CHILD | style, 0, 0, 10, 10, parent ? parent : dialog,
                             static_cast<UINT_PTR>(id), nullptr);
    controls.push_back(h);
    return h;
  }
  void SetUp() override {
    dialog = tgtest::MakeWindow(nullptr, L"dialog");
    // MakeWindow creates with style 0. Without WS_VISIBLE on the dialog none of its children would
    // count as visible.
    SetWindowLongPtrW(dialog, GWL_STYLE, WS_VISIBLE);
  }
  void TearDown() override { DestroyWindow(dialog); }
};

TEST_F(Dialog, ChildrenKeepCreationOrderUntilMoved) {
  HWND a = Add(WS_VISIBLE, 1), b = Add(WS_VISIBLE, 2), c = Add(WS_VISIBLE, 3);
  // New children go to the end, so the order starts as a, b, c.
  EXPECT_EQ(GetWindow(dialog, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(c, GW_HWNDPREV), b);
  EXPECT_EQ(GetWindow(a, GW_HWNDLAST), c);
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), nullptr);
  // Places a behind c, which makes the order b, c, a; the flags keep the zero position and size
  // from being applied.
  SetWindowPos(a, c, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(dialog, GW_CHILD), b);
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), a);
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetTopWindow(dialog), a);
  // Looks up by control id, whatever the order; an id without a control gives null.
  EXPECT_EQ(GetDlgItem(dialog, 3), c);
  EXPECT_EQ(GetDlgItem(dialog, 9), nullptr);
}

TEST_F(Dialog, TabItemsSkipHiddenDisabledAndPlainControlsAndWrap) {
  HWND a = Add(WS_VISIBLE | WS_TABSTOP, 1);
  Add(WS_VISIBLE, 2);                // no tab stop
  HWND hidden = Add(WS_TABSTOP, 3);  // not visible
  HWND b = Add(WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 4);
  // The group is no tab stop, but WS_EX_CONTROLPARENT lets the search go into it, so inner takes
  // the group's place in the order.
  HWND group = Add(WS_VISIBLE, 5, nullptr, WS_EX_CONTROLPARENT);
  HWND inner = Add(WS_VISIBLE | WS_TABSTOP, 6, group);
  HWND c = Add(WS_VISIBLE | WS_TABSTOP, 7);
  EXPECT_EQ(GetNextDlgTabItem(dialog, a, FALSE), inner);
  EXPECT_EQ(GetNextDlgTabItem(dialog, inner, FALSE), c);
  EXPECT_EQ(GetNextDlgTabItem(dialog, c, FALSE), a);
  // Backwards from the first item wraps to the last; without a starting control the search gives
  // the first.
  EXPECT_EQ(GetNextDlgTabItem(dialog, a, TRUE), c);
  EXPECT_EQ(GetNextDlgTabItem(dialog, nullptr, FALSE), a);
  EnableWindow(b, TRUE);
  EXPECT_EQ(GetNextDlgTabItem(dialog, a, FALSE), b);
  // The hidden control stands before b, so once shown it becomes the next stop after a.
  ShowWindow(hidden, SW_SHOW);
  EXPECT_EQ(GetNextDlgTabItem(dialog, a, FALSE), hidden);
}

TEST_F(Dialog, VisibilityNeedsEveryAncestorAndEnablingTellsTheWindow) {
  std::vector<std::pair<UINT, WPARAM>> heard;
  HWND a = Add(WS_VISIBLE | WS_TABSTOP, 1);
  SetWindowProc(a, [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_ENABLE || m == WM_SHOWWINDOW) heard.emplace_back(m, w);
    return DefWindowProcW(h, m, w, l);
  });
  EXPECT_TRUE(IsWindowVisible(a));
  // Hiding the dialog leaves the child's own style alone and sends the child no WM_SHOWWINDOW, as
  // the list at the end confirms.
  ShowWindow(dialog, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(a));
  ShowWindow(dialog, SW_SHOW);
  // EnableWindow returns whether the window was disabled before the call: first FALSE, then TRUE
  // twice. Only the first and third calls change anything, hence the two WM_ENABLE entries with 0
  // and 1.
  EXPECT_FALSE(EnableWindow(a, FALSE));  // it was enabled
  EXPECT_FALSE(IsWindowEnabled(a));
  EXPECT_TRUE(EnableWindow(a, FALSE));  // no change, no message
  EXPECT_TRUE(EnableWindow(a, TRUE));
  ShowWindow(a, SW_HIDE);
  EXPECT_EQ(heard, (std::vector<std::pair<UINT, WPARAM>>{{WM_ENABLE, 0}, {WM_ENABLE, 1}, {WM_SHOWWINDOW, 0}}));
}

TEST_F(Dialog, FocusMovesWithMessagesThatCallHooksHearAndCbtHooksComeFirst) {
  HWND a = Add(WS_VISIBLE | WS_TABSTOP, 1), b = Add(WS_VISIBLE | WS_TABSTOP, 2);
  std::vector<std::string> log;
  HHOOK cbt = nullptr, call = nullptr;
  cbt = SetWindowsHookExW(
      WH_CBT,
      [&](int code, WPARAM w, LPARAM l) -> LRESULT {
        // For HCBT_SETFOCUS, w is the window about to receive the focus.
        if (code == HCBT_SETFOCUS) log.push_back(std::string("cbt:") + (reinterpret_cast<HWND>(w) == b ? "b" : "a"));
        return CallNextHookEx(cbt, code, w, l);
      },
      nullptr, GetCurrentThreadId());
  call = SetWindowsHookExW(
      WH_CALLWNDPROC,
      [&](int code, WPARAM w, LPARAM l) -> LRESULT {
        auto* cwp = reinterpret_cast<CWPSTRUCT*>(l);
        const char* who = cwp->hwnd == a ? "a" : cwp->hwnd == b ? "b" : "?";
        if (cwp->message == WM_SETFOCUS) log.push_back(std::string("set:") + who);
        if (cwp->message == WM_KILLFOCUS) log.push_back(std::string("kill:") + who);
        return CallNextHookEx(call, code, w, l);
      },
      nullptr, GetCurrentThreadId());
  // Gives the focus a known owner; clearing the log then leaves only the move from a to b to be
  // compared.
  SetFocus(a);
  log.clear();
  // Returns the previous owner. The CBT hook comes before either message, while the focus has not
  // yet moved.
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(log, (std::vector<std::string>{"cbt:b", "kill:a", "set:b"}));
  // A disabled window cannot take the focus; one being disabled loses it.
  EnableWindow(a, FALSE);
  EXPECT_EQ(SetFocus(a), nullptr);
  EnableWindow(b, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  // The hooks write to locals of this body, and this fixture does not remove hooks, so they must
  // go before TearDown destroys the dialog.
  UnhookWindowsHookEx(cbt);
  UnhookWindowsHookEx(call);
}

TEST(GuiThread, WorkRunsOnTheThreadWhileItWaitsOnAnEvent) {
  // The GUI thread waits on an event without a message loop; the other thread's work (and a
  // send to a window of the GUI thread) must still be served or both threads hang.
  SetGuiThread(GetCurrentThreadId());
  HWND hwnd = tgtest::MakeWindow([](HWND, UINT m, WPARAM, LPARAM) -> LRESULT { return m == WM_USER ? 42 : 0; });
  HANDLE done = CreateEventW(TRUE, FALSE, nullptr);
  std::atomic<DWORD> ranOn{0};
  std::atomic<LRESULT> answer{0};
  DWORD gui = GetCurrentThreadId();
  // The event is set only after both the call and the send have been served, so a wait that served
  // neither would run into its 10 seconds.
  HANDLE worker = CreateThread(
      [&]() -> DWORD {
        RunOnGuiThread([&] { ranOn = GetCurrentThreadId(); });
        answer = SendMessageW(hwnd, WM_USER, 0, 0);
        SetEvent(done);
        return 0;
      },
      nullptr);
  EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(ranOn.load(), gui);
  EXPECT_EQ(answer.load(), 42);
  // The worker uses locals by reference and may still be running just after SetEvent, so it has to
  // end before they go.
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  CloseHandle(done);
  DestroyWindow(hwnd);
  // Later tests must not inherit this thread as the GUI thread.
  SetGuiThread(0);
}

TEST(Clipboard, ViewerChainHearsChangesAndLeavingIsPassedOn) {
  std::vector<UINT> heard;
  HWND viewer = tgtest::MakeWindow([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == WM_DRAWCLIPBOARD || m == WM_CHANGECBCHAIN) heard.push_back(m);
    return 0;
  });
  HWND previous = SetClipboardViewer(viewer);
  // Joining the chain already brings one WM_DRAWCLIPBOARD, before anything is copied.
  EXPECT_EQ(heard, std::vector<UINT>{WM_DRAWCLIPBOARD});
  ASSERT_TRUE(OpenClipboard(viewer));
  EXPECT_FALSE(OpenClipboard(viewer));  // already open
  EmptyClipboard();
  const char text[] = "Grüße";
  // sizeof counts the terminating zero, which the string comparison below relies on.
  SetClipboardData(CF_TEXT, std::vector<unsigned char>(text, text + sizeof text));
  CloseClipboard();
  // Emptying and setting within one open session count as a single change, so only one entry is
  // added.
  EXPECT_EQ(heard, (std::vector<UINT>{WM_DRAWCLIPBOARD, WM_DRAWCLIPBOARD}));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(EnumClipboardFormats(0), CF_TEXT);
  // Passing 0 starts the listing and passing the last format ends it with 0; a second entry would
  // mean another format had been added.
  EXPECT_EQ(EnumClipboardFormats(CF_TEXT), 0u);
  auto data = GetClipboardData(CF_TEXT);
  EXPECT_STREQ(reinterpret_cast<const char*>(data.data()), text);
  CloseClipboard();
  // Not a window of this chain, so its leaving is not handled by the viewer's own removal but
  // passed on to the viewer as a message.
  HWND other = reinterpret_cast<HWND>(0x99);
  ChangeClipboardChain(other, nullptr);
  EXPECT_EQ(heard.back(), WM_CHANGECBCHAIN);
  // Leaves the chain before the window is destroyed, handing over the next viewer that
  // SetClipboardViewer returned.
  ChangeClipboardChain(viewer, previous);
  UINT html = RegisterClipboardFormatW(L"HTML Format");
  EXPECT_GE(html, 0xC000u);
  // The same name in other letter case must give the same number, not a second format.
  EXPECT_EQ(RegisterClipboardFormatW(L"html format"), html);
  wchar_t name[32];
  EXPECT_GT(GetClipboardFormatNameW(html, name, 32), 0);
  DestroyWindow(viewer);
}

}  // namespace
