/*
 * Checks a thread's message queue: the order of posted messages, filters, quitting, timers and the
 * waker called for posts. Windows made by a test belong to the test's own thread, so posting to
 * them fills the queue that the same test then reads. Tests therefore empty what they posted or
 * destroy their windows before they end. GetMessageW blocks on an empty queue, so it is called
 * only where a message is due, while PeekMessageW is used to show that nothing is left.
 */
#include "platform/win/test_window.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace win;
using tgtest::MakeWindow;
using tgtest::RunOnThread;

namespace {

// Removes the messages that match and returns them in queue order without waiting for more. Low
// and high both 0 mean any message.
std::vector<UINT> DrainMessages(HWND filter = nullptr, UINT low = 0, UINT high = 0) {
  std::vector<UINT> taken;
  MSG msg;
  while (PeekMessageW(&msg, filter, low, high, PM_REMOVE)) taken.push_back(msg.message);
  return taken;
}

}  // namespace

TEST(MessageQueue, PostedMessagesArriveInOrderAndDispatchToTheirWindow) {
  std::vector<std::pair<UINT, WPARAM>> handled;
  HWND hwnd = MakeWindow([&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    handled.emplace_back(message, wParam);
    return 0;
  });
  ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 1, 1, 0));
  ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 2, 2, 0));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 3, 3, 0));
  MSG msg;
  // Exactly three messages are queued; a fourth GetMessageW would block.
  for (int i = 0; i < 3; ++i) {
    ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(handled, (std::vector<std::pair<UINT, WPARAM>>{{WM_USER + 1, 1}, {WM_USER + 2, 2}}))
      << "a thread message reaches no window";
  // msg still holds the last message taken, the one posted to the thread, which names no window.
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.message, WM_USER + 3u);
  DestroyWindow(hwnd);
}

TEST(MessageQueue, PeekHonoursRemoveFlagAndFilters) {
  HWND first = MakeWindow(nullptr);
  HWND second = MakeWindow(nullptr);
  HWND child = MakeWindow(nullptr, L"", first);
  PostMessageW(second, WM_USER + 1, 0, 0);
  PostMessageW(child, WM_USER + 2, 0, 0);
  PostMessageW(first, WM_APP, 0, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 4, 0, 0);

  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u) << "PM_NOREMOVE leaves the message";

  // The message to second was posted first and is skipped, while the other two keep the order in
  // which they were posted.
  EXPECT_EQ(DrainMessages(first), (std::vector<UINT>{WM_USER + 2, WM_APP})) << "a window filter takes its children too";
  // The range includes both ends, so equal bounds select a single message.
  EXPECT_EQ(DrainMessages(nullptr, WM_USER + 4, WM_USER + 4), std::vector<UINT>{WM_USER + 4});
  EXPECT_EQ(DrainMessages(), std::vector<UINT>{WM_USER + 1});
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(first);
  DestroyWindow(second);
}

TEST(MessageQueue, QuitEndsGetMessageWhateverTheFilter) {
  HWND hwnd = MakeWindow(nullptr);
  PostMessageW(hwnd, WM_USER, 0, 0);
  PostQuitMessage(7);
  MSG msg;
  EXPECT_EQ(GetMessageW(&msg, nullptr, WM_USER, WM_USER), 1) << "posted messages come before the quit";
  // WM_QUIT fits neither the window nor the range, yet it is delivered, and the result 0 ends a
  // loop.
  EXPECT_EQ(GetMessageW(&msg, hwnd, WM_USER, WM_USER), 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "the quit is taken once";

  // A WM_QUIT posted by hand ends the loop as well, with its wParam as the exit code.
  PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 3, 0);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 3u);
  DestroyWindow(hwnd);
}

TEST(MessageQueue, GetMessageRejectsAnInvalidWindowFilter) {
  MSG msg;
  HWND hwnd = MakeWindow(nullptr);
  DestroyWindow(hwnd);
  // The error is -1 and not 0, which is why the loops here test for a result above 0.
  EXPECT_EQ(GetMessageW(&msg, hwnd, 0, 0), -1);
}

TEST(MessageQueue, PostThreadMessageNeedsTheThreadsQueue) {
  HANDLE hasQueue = CreateEventW(TRUE, FALSE, nullptr);
  HANDLE mayMakeQueue = CreateEventW(TRUE, FALSE, nullptr);
  DWORD threadId = 0;
  std::atomic<UINT> received{0};
  HANDLE thread = CreateThread(
      [&]() -> DWORD {
        // Holds the thread back from its first queue call until the post that must fail has been
        // tried.
        WaitForSingleObject(mayMakeQueue, INFINITE);
        MSG msg;
        // This peek takes nothing; it is there to give the thread its queue before hasQueue is
        // set.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        SetEvent(hasQueue);
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) received = msg.message;
        return 0;
      },
      &threadId);

  EXPECT_FALSE(PostThreadMessageW(threadId, WM_USER, 0, 0)) << "no queue yet";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  SetEvent(mayMakeQueue);
  WaitForSingleObject(hasQueue, INFINITE);
  EXPECT_TRUE(PostThreadMessageW(threadId, WM_USER + 9, 0, 0));
  EXPECT_TRUE(PostThreadMessageW(threadId, WM_QUIT, 0, 0));
  WaitForSingleObject(thread, INFINITE);
  // WM_QUIT ends the loop before it is stored, so the last value is the message posted before it.
  EXPECT_EQ(received.load(), WM_USER + 9u);
  EXPECT_FALSE(PostThreadMessageW(threadId, WM_USER, 0, 0)) << "the thread has ended";
  EXPECT_FALSE(PostThreadMessageW(0xFFFFFF, WM_USER, 0, 0));
  for (HANDLE h : {hasQueue, mayMakeQueue, thread}) CloseHandle(h);
}

TEST(MessageQueue, TimersFireUntilKilledPerWindowAndId) {
  std::vector<WPARAM> fired;
  HWND hwnd = MakeWindow([&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    if (message == WM_TIMER) fired.push_back(wParam);
    return 0;
  });
  HWND other = MakeWindow(nullptr);
  ASSERT_EQ(SetTimer(hwnd, 5, 10), 5u);
  // The same id on another window is a separate timer; killing one below must leave the other
  // running.
  ASSERT_EQ(SetTimer(other, 5, 10), 5u);
  MSG msg;
  while (fired.size() < 3 && GetMessageW(&msg, hwnd, 0, 0) > 0) DispatchMessageW(&msg);
  EXPECT_EQ(fired, (std::vector<WPARAM>{5, 5, 5}));
  EXPECT_TRUE(KillTimer(hwnd, 5));
  EXPECT_FALSE(KillTimer(hwnd, 5));
  EXPECT_TRUE(KillTimer(other, 5));
  // Both timers are gone, and no WM_TIMER of theirs may be left in the queue.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));

  SetTimer(other, 8, 10);
  DestroyWindow(other);
  EXPECT_FALSE(KillTimer(other, 8)) << "a window's timers end with it";
  DestroyWindow(hwnd);
}

TEST(MessageQueue, ThreadTimerCallsItsProcedure) {
  // A static can be used by the timer procedure without a capture. It is set back to 0 below
  // because it keeps its value when the test is repeated in one process.
  static std::atomic<int> calls{0};
  calls = 0;
  // Without a window the id passed in is not used; the id returned is the one KillTimer needs.
  UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
  ASSERT_NE(id, 0u);
  MSG msg;
  while (calls == 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST(MessageQueue, WakerIsCalledForPostsFromOtherThreads) {
  std::atomic<int> wakes{0};
  HWND hwnd = MakeWindow(nullptr);
  SetQueueWaker([&] { ++wakes; });
  RunOnThread([&]() -> DWORD {
    PostMessageW(hwnd, WM_USER, 0, 0);
    // The window's thread is the test's own, so both posts go to the same queue, one by window and
    // one by thread id.
    PostThreadMessageW(GetWindowThreadProcessId(hwnd, nullptr), WM_USER, 0, 0);
    return 0;
  });
  // One wake for each post. RunOnThread has returned, so both posts are done.
  EXPECT_EQ(wakes.load(), 2);
  // The waker captures a local of this test, so it is removed before that local goes.
  SetQueueWaker(nullptr);
  // Waking takes nothing from the queue, so both messages are still there.
  EXPECT_EQ(DrainMessages().size(), 2u);
  DestroyWindow(hwnd);
}
