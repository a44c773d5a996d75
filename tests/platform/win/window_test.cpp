/*
 * Drives the window calls with small windows whose procedures record or answer messages, then
 * checks what the calls return and which messages arrived. The tests follow a window from class
 * registration and WM_CREATE through attributes, lookup and replaced procedures to its
 * destruction, and cover handles that are stale or were not created. Ownership by thread matters
 * throughout: a window is destroyed by the thread that made it, or goes when that thread ends.
 */
#include "platform/win/test_window.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <vector>

using namespace win;
using tgtest::MakeWindow;

TEST(Window, CreateRunsCreateOnCallerAndKeepsAttributes) {
  std::vector<UINT> seen;
  WNDCLASSW windowClass;
  windowClass.lpszClassName = L"TgAttrWindow";
  windowClass.lpfnWndProc = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    seen.push_back(message);
    if (message == WM_CREATE) {
      // For WM_CREATE lParam points to the creation arguments, and the last argument of
      // CreateWindowExW comes back as lpCreateParams.
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      EXPECT_EQ(cs->lpCreateParams, &seen);
      EXPECT_STREQ(cs->lpszName, L"Title");
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  };
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  EXPECT_EQ(RegisterClassW(&windowClass), 0) << "a class name is registered once";

  // The 42 stands in the menu position, which for a WS_CHILD window is the control id that
  // GetDlgCtrlID reads back.
  HWND hwnd = CreateWindowExW(0, L"TgAttrWindow", L"Title", WS_CHILD, 0, 0, 0, 0, GetDesktopWindow(), 42, &seen);
  ASSERT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(seen, std::vector<UINT>{WM_CREATE});
  EXPECT_EQ(GetDlgCtrlID(hwnd), 42);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_STYLE), static_cast<LONG_PTR>(WS_CHILD));
  EXPECT_EQ(GetParent(hwnd), nullptr) << "a child of the desktop is top-level";
  EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), GetCurrentThreadId());
  EXPECT_TRUE(IsWindowUnicode(hwnd));

  wchar_t text[16];
  EXPECT_EQ(GetClassNameW(hwnd, text, 16), 12);
  EXPECT_STREQ(text, L"TgAttrWindow");
  // Room for three characters means two letters and the terminator, so Title is cut to Ti and the
  // count returned is 2.
  EXPECT_EQ(GetWindowTextW(hwnd, text, 3), 2) << "truncated to the buffer";
  EXPECT_STREQ(text, L"Ti");
  EXPECT_TRUE(SetWindowTextW(hwnd, L"New"));
  EXPECT_EQ(GetWindowTextLengthW(hwnd), 3);

  // The call returns the value it replaces, which is 0 for a new window.
  EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 7), 0);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 7);

  EXPECT_EQ(FindWindowW(L"TgAttrWindow", L"New"), hwnd);
  EXPECT_EQ(FindWindowW(nullptr, L"New"), hwnd);
  // Lookup goes by the current text, so the title given at creation no longer matches after the
  // rename.
  EXPECT_EQ(FindWindowW(L"TgAttrWindow", L"Title"), nullptr);

  // Drops what the calls above may have recorded, so that the comparison below sees the messages
  // of the destruction alone.
  seen.clear();
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(seen, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(FindWindowW(L"TgAttrWindow", nullptr), nullptr);
}

TEST(Window, StaleOrUnknownHandlesFailWithoutHarm) {
  HWND hwnd = MakeWindow(nullptr);
  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_FALSE(DestroyWindow(hwnd));
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
  // Read right after the failed post, before another call can set a different error.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(SetTimer(hwnd, 1, 10), 0u);
  HWND bogus = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7777));
  EXPECT_FALSE(IsWindow(bogus));
  EXPECT_EQ(GetWindowLongPtrW(bogus, GWLP_USERDATA), 0);
  EXPECT_EQ(CreateWindowExW(0, L"TgNoSuchClass", L"", 0, 0, 0, 0, 0, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  EXPECT_EQ(MakeWindow(nullptr, L"", bogus), nullptr) << "an invalid parent";
}

TEST(Window, CreateFailingWithMinusOneYieldsNoWindow) {
  HWND created = nullptr;
  WNDCLASSW windowClass;
  windowClass.lpszClassName = L"TgRefusingWindow";
  windowClass.lpfnWndProc = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_CREATE) {
      // Keeps the handle, as the caller gets null back and could not otherwise check that the
      // window is gone.
      created = hwnd;
      return -1;
    }
    return 0;
  };
  RegisterClassW(&windowClass);
  EXPECT_EQ(CreateWindowExW(0, L"TgRefusingWindow", L"", 0, 0, 0, 0, 0, nullptr, 0, nullptr), nullptr);
  EXPECT_FALSE(IsWindow(created));
}

TEST(Window, SetWindowProcChainsToThePreviousProcedure) {
  HWND hwnd = MakeWindow([](HWND, UINT message, WPARAM, LPARAM) -> LRESULT { return message == WM_USER ? 1 : 0; });
  // The new procedure has to capture the old one, so the old one is first taken out by setting
  // null. WM_USER + 1 is then answered with 2 by the new procedure, while WM_USER falls through to
  // the old one and gives 1.
  WNDPROC old = SetWindowProc(hwnd, nullptr);
  SetWindowProc(hwnd, [old](HWND h, UINT message, WPARAM w, LPARAM l) -> LRESULT {
    if (message == WM_USER + 1) return 2;
    return CallWindowProcW(old, h, message, w, l);
  });
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 1);
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 0, 0), 2);
  DestroyWindow(hwnd);
}

TEST(Window, DestroyingAParentDestroysItsChildrenOfTheSameThread) {
  std::vector<HWND> destroyed;
  auto record = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_DESTROY) destroyed.push_back(hwnd);
    // The default procedure is not called here, so the children must go without its help.
    return 0;
  };
  HWND parent = MakeWindow(record);
  HWND child = MakeWindow(record, L"", parent, 5);
  HWND grandChild = MakeWindow(record, L"", child, 6);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_TRUE(IsChild(parent, grandChild));
  EXPECT_FALSE(IsChild(grandChild, parent));

  HWND foreignChild = nullptr;
  HANDLE made = CreateEventW(TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(
      [&]() -> DWORD {
        foreignChild = MakeWindow(nullptr, L"", parent);
        SetEvent(made);
        // Keeps the thread alive while the parent is destroyed, since its end would take the
        // foreign child with it.
        WaitForSingleObject(release, INFINITE);
        return 0;
      },
      nullptr);
  // Until this event is set foreignChild may still be null; the wait also orders the write before
  // the reads below.
  WaitForSingleObject(made, INFINITE);

  EXPECT_FALSE(DestroyWindow(foreignChild)) << "only the owner thread destroys a window";
  EXPECT_TRUE(DestroyWindow(parent));
  // WM_DESTROY goes from the top down: a parent hears it before its child, and the child before
  // the grandchild.
  EXPECT_EQ(destroyed, (std::vector<HWND>{parent, child, grandChild}));
  EXPECT_FALSE(IsWindow(grandChild));
  EXPECT_TRUE(IsWindow(foreignChild));
  // The other thread's window outlives its parent and is left without one.
  EXPECT_EQ(GetParent(foreignChild), nullptr);

  SetEvent(release);
  WaitForSingleObject(thread, INFINITE);
  EXPECT_FALSE(IsWindow(foreignChild)) << "an ended thread's windows are gone";
  for (HANDLE h : {made, release, thread}) CloseHandle(h);
}

TEST(Window, CloseDestroysThroughTheDefaultProcedure) {
  HWND hwnd = MakeWindow(nullptr);
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
}
