/*
 * Exercises SendMessageW between threads: the receiver's procedure runs on the thread that owns
 * the window, while the sender waits for the result. WindowThread supplies the pumping partner;
 * its constructor returns once the window exists, and its destructor ends the loop and waits for
 * the thread. One test builds a thread by hand instead, because it needs a receiver that does not
 * pump. Events and short sleeps put the steps of the two sides in order.
 */
#include "platform/win/test_window.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace win;
using tgtest::MakeWindow;

namespace {

// A thread that owns one window and runs a message loop until WM_QUIT.
class WindowThread {
 public:
  // The thread writes hwnd_ before it sets the event, so hwnd() is valid as soon as the
  // constructor returns. The thread body captures this, so the object has to stay at its address
  // until Quit() has waited for the thread.
  explicit WindowThread(WNDPROC proc) {
    HANDLE ready = CreateEventW(TRUE, FALSE, nullptr);
    thread_ = CreateThread(
        [this, proc, ready]() -> DWORD {
          hwnd_ = MakeWindow(proc);
          SetEvent(ready);
          MSG msg;
          while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
          return 0;
        },
        &threadId_);
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
  }
  ~WindowThread() {
    // Waiting first ensures the procedure, which may capture locals of the test, is no longer
    // running when those locals go.
    Quit();
    CloseHandle(thread_);
  }
  void Quit() {
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
  }
  HWND hwnd() const { return hwnd_; }
  DWORD threadId() const { return threadId_; }

 private:
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
  HWND hwnd_ = nullptr;
};

}  // namespace

TEST(CrossThreadSend, RunsOnTheOwnerThreadAndReturnsItsResult) {
  std::atomic<DWORD> ranOn{0};
  std::atomic<bool> inSend{false};
  WindowThread other([&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    // Windows can receive messages the test did not send, so anything but WM_USER is answered
    // without touching the recorded values.
    if (message != WM_USER) return 0;
    ranOn = GetCurrentThreadId();
    inSend = InSendMessage() != FALSE;
    return static_cast<LRESULT>(wParam) + lParam;
  });
  EXPECT_EQ(SendMessageW(other.hwnd(), WM_USER, 40, 2), 42);
  EXPECT_EQ(ranOn.load(), other.threadId());
  EXPECT_TRUE(inSend.load());
  EXPECT_FALSE(InSendMessage());
}

TEST(CrossThreadSend, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  // Each side answers by sending back to the other before it returns, nested a few levels.
  HWND mine = nullptr;
  HWND theirs = nullptr;
  // Each level adds 1 to the answer of the next one, so depth 5 visits 5, 4, 3, 2, 1, 0 and yields
  // 6. The handles are captured by reference, because theirs gets its value only after the
  // procedure is installed.
  auto bounce = [&](HWND self, UINT message, WPARAM depth, LPARAM) -> LRESULT {
    if (message != WM_USER) return 0;
    if (depth == 0) return 1;
    HWND target = self == mine ? theirs : mine;
    // The thread that is blocked in this send must still serve the send coming back to it;
    // otherwise both sides would wait forever.
    return 1 + SendMessageW(target, WM_USER, depth - 1, 0);
  };
  mine = MakeWindow(bounce);
  WindowThread other(bounce);
  theirs = other.hwnd();
  EXPECT_EQ(SendMessageW(theirs, WM_USER, 5, 0), 6);

  // Both send at the same moment: the other thread sends to us while we send to it.
  HANDLE go = CreateEventW(TRUE, FALSE, nullptr);
  std::atomic<LRESULT> theirResult{0};
  HANDLE sender = CreateThread(
      [&]() -> DWORD {
        WaitForSingleObject(go, INFINITE);
        theirResult = SendMessageW(mine, WM_USER, 3, 0);
        return 0;
      },
      nullptr);
  // Releases the helper just before this thread sends, so the two chains can overlap. Each one
  // counts depths 3 to 0 and must give 4.
  SetEvent(go);
  EXPECT_EQ(SendMessageW(theirs, WM_USER, 3, 0), 4);
  // Whatever of the helper's send is still pending is served while this thread waits.
  while (MsgWaitForMultipleObjects(1, &sender, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
  }
  EXPECT_EQ(theirResult.load(), 4);
  CloseHandle(go);
  CloseHandle(sender);
  DestroyWindow(mine);
}

TEST(CrossThreadSend, SendToAWindowWhoseThreadEndedFails) {
  HWND orphan = nullptr;
  {
    WindowThread other([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
    orphan = other.hwnd();
    EXPECT_EQ(SendMessageW(orphan, WM_USER, 0, 0), 5);
  }
  // The inner scope has ended the thread, so the handle is stale and the send must return 0
  // instead of 5 or blocking.
  EXPECT_EQ(SendMessageW(orphan, WM_USER, 0, 0), 0);
}

TEST(CrossThreadSend, PendingSendFailsWhenTheReceiverEndsWithoutServingIt) {
  HANDLE queued = CreateEventW(TRUE, FALSE, nullptr);
  HWND hwnd = nullptr;
  HANDLE made = CreateEventW(TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(
      [&]() -> DWORD {
        hwnd = MakeWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 9; });
        SetEvent(made);
        // Never pumps: ends while the send is still queued.
        WaitForSingleObject(queued, INFINITE);
        Sleep(20);
        return 0;
      },
      nullptr);
  WaitForSingleObject(made, INFINITE);
  HANDLE signaller = CreateThread(
      [&]() -> DWORD {
        // Gives the main thread time to enter SendMessageW before the receiver is allowed to end.
        // If it is late, the window's thread is already gone and the expected result is still 0.
        Sleep(20);
        SetEvent(queued);
        return 0;
      },
      nullptr);
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 0);
  WaitForSingleObject(thread, INFINITE);
  WaitForSingleObject(signaller, INFINITE);
  for (HANDLE h : {queued, made, thread, signaller}) CloseHandle(h);
}

TEST(CrossThreadSend, TimeoutReturnsZeroAndTheLateReplyIsHarmless) {
  HANDLE release = CreateEventW(TRUE, FALSE, nullptr);
  WindowThread other([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_USER) WaitForSingleObject(release, INFINITE);
    return 1;
  });
  // A starting value other than 0 shows that the timed-out call itself clears the result.
  DWORD_PTR result = 99;
  EXPECT_EQ(SendMessageTimeoutW(other.hwnd(), WM_USER, 0, 0, SMTO_NORMAL, 20, &result), 0);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  SetEvent(release);
  // The receiver has to leave the timed-out call before it can serve this one. The answer
  // therefore shows that its loop goes on, and that nothing still waits on the event closed next.
  EXPECT_EQ(SendMessageW(other.hwnd(), WM_USER + 1, 0, 0), 1);
  CloseHandle(release);
}
