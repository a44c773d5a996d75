/*
 * Exercises a recursive lock and a wait that keeps handling window messages until a handle is
 * signalled. The wait tests share a fixture whose window records the messages it handles and can
 * signal the event from inside its procedure. A test typically posts messages, waits, then
 * compares what was dispatched with what is still queued. The queue belongs to the test's thread,
 * so waiting and draining must happen there.
 */
#include "foundation/wait_with_message_pump.h"
#include "foundation/zep_critical_section.h"
#include "platform/win/test_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace win;
using tgtest::MakeWindow;

TEST(CriticalSection, IsRecursiveForItsOwnerOnly) {
  CZEPCriticalSection section;
  section.Enter();
  section.Enter();
  std::atomic<bool> otherGotIn{false};
  HANDLE thread = CreateThread(
      [&]() -> DWORD {
        section.Enter();
        otherGotIn = true;
        section.Leave();
        return 0;
      },
      nullptr);
  // Two Enter calls need two Leave calls. After this one the count is still 1, so the other thread
  // must stay blocked.
  section.Leave();
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT) << "still held once";
  EXPECT_FALSE(otherGotIn.load());
  section.Leave();
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(otherGotIn.load());
  CloseHandle(thread);
}

class MessagePumpWait : public ::testing::Test {
 protected:
  void SetUp() override {
    window = MakeWindow([this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
      // System messages, such as those sent on creation and destruction, are answered but not
      // recorded, so dispatched holds only what the tests sent or posted.
      if (message < WM_USER) return 0;
      dispatched.push_back(message);
      if (wParam == kSignalWhenHandled) SetEvent(event);
      return static_cast<LRESULT>(message);
    });
    // Manual reset and initially unsignalled: once set, it stays set through a wait.
    event = CreateEventW(TRUE, FALSE, nullptr);
  }
  void TearDown() override {
    // Messages left in the queue are removed without being dispatched, so they cannot turn up in
    // the next test on this thread.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    DestroyWindow(window);
    CloseHandle(event);
  }
  std::vector<UINT> Remaining() {
    std::vector<UINT> left;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) left.push_back(msg.message);
    return left;
  }

  static constexpr WPARAM kSignalWhenHandled = 1;
  HWND window = nullptr;
  HANDLE event = nullptr;
  std::vector<UINT> dispatched;
};

TEST_F(MessagePumpWait, AlreadySignalledReturnsAtOnceWithoutDispatching) {
  SetEvent(event);
  PostMessageW(window, WM_USER, 0, 0);
  EXPECT_EQ(WaitWithMessagePump(event), 1);
  EXPECT_TRUE(dispatched.empty());
  EXPECT_EQ(Remaining(), std::vector<UINT>{WM_USER});
}

TEST_F(MessagePumpWait, StopsAfterTheMessageThatSignalledAndLeavesTheRest) {
  PostMessageW(window, WM_USER + 1, 0, 0);
  PostMessageW(window, WM_USER + 2, kSignalWhenHandled, 0);
  PostMessageW(window, WM_USER + 3, 0, 0);
  EXPECT_EQ(WaitWithMessagePump(event), 1);
  EXPECT_EQ(dispatched, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
  EXPECT_EQ(Remaining(), std::vector<UINT>{WM_USER + 3});
}

TEST_F(MessagePumpWait, QuitTakenDuringTheWaitIsKeptForTheThreadsLoop) {
  PostQuitMessage(4);
  PostMessageW(window, WM_USER + 1, kSignalWhenHandled, 0);
  EXPECT_EQ(WaitWithMessagePump(event), 1) << "the quit does not end the wait";
  EXPECT_EQ(dispatched, std::vector<UINT>{WM_USER + 1});
  MSG msg;
  // GetMessageW returns 0 for a quit, and the exit code 4 in wParam shows that it is the one
  // posted above.
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0) << "the loop still sees the quit";
  EXPECT_EQ(msg.wParam, 4u);
}

TEST_F(MessagePumpWait, InvalidHandleFails) {
  // Created signalled, so only the closing can make the wait return 0.
  HANDLE closed = CreateEventW(TRUE, TRUE, nullptr);
  CloseHandle(closed);
  EXPECT_EQ(WaitWithMessagePump(closed), 0);
  EXPECT_EQ(WaitWithMessagePump(nullptr), 0);
}

TEST_F(MessagePumpWait, ThreadMessagesReachNoWindow) {
  // A thread message has no window, so although it carries kSignalWhenHandled, dispatching it sets
  // nothing; the window message after it ends the wait.
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 5, kSignalWhenHandled, 0);
  PostMessageW(window, WM_USER + 6, kSignalWhenHandled, 0);
  EXPECT_EQ(WaitWithMessagePump(event), 1);
  EXPECT_EQ(dispatched, std::vector<UINT>{WM_USER + 6});
}

TEST_F(MessagePumpWait, TheAwaitedThreadMaySendToTheWaitingThread) {
  std::atomic<LRESULT> answer{0};
  HANDLE thread = CreateThread(
      [&]() -> DWORD {
        // SendMessageW blocks until the waiting thread runs the window procedure, so a wait that
        // handled no messages would deadlock. The thread handle is signalled only when the thread
        // ends, by which time answer is stored.
        answer = SendMessageW(window, WM_USER + 7, 0, 0);
        return 0;
      },
      nullptr);
  EXPECT_EQ(WaitWithMessagePump(thread), 1);
  EXPECT_EQ(answer.load(), static_cast<LRESULT>(WM_USER + 7));
  CloseHandle(thread);
}
