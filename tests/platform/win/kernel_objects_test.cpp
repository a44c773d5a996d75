/*
 * Checks the objects a thread can wait on (events, semaphores and threads), then critical
 * sections. Waits with a timeout of 0 read an object's state without blocking, but a successful
 * one also takes the signal of an auto-reset event or one count of a semaphore. The order of the
 * waits in a test is therefore part of what it checks. Where a second thread takes part, an event,
 * a join or RunOnThread fixes the order of the steps.
 */
#include "platform/win/test_window.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace win;
using tgtest::MakeWindow;
using tgtest::RunOnThread;

// After one SetEvent the first wait succeeds in both cases. A manual-reset event stays signalled
// for the second wait, while an auto-reset event was consumed by the first, so the second times
// out.
TEST(Events, ManualAndAutoResetDifferInWhatAWaitConsumes) {
  struct Case {
    BOOL manualReset;
    DWORD secondWait;
  };
  for (Case c : {Case{TRUE, WAIT_OBJECT_0}, Case{FALSE, WAIT_TIMEOUT}}) {
    HANDLE event = CreateEventW(c.manualReset, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait) << "manual reset " << c.manualReset;
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
  }
}

TEST(Events, NamedEventsAreSharedWithinTheProcess) {
  HANDLE first = CreateEventW(TRUE, FALSE, L"TgTestKillEvent");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // The name exists, so this call returns another handle to the first event and ignores its own
  // arguments. Had the TRUE for the initial state counted, the wait on first below would succeed.
  HANDLE second = CreateEventW(FALSE, TRUE, L"TgTestKillEvent");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE opened = OpenEventW(L"TgTestKillEvent");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT) << "the existing object keeps its state";
  SetEvent(second);
  // Set through one handle and seen through another, which shows that the three handles share one
  // object.
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
  EXPECT_EQ(CreateSemaphoreW(1, 1, L"TgTestKillEvent"), nullptr) << "a name of another kind";
  for (HANDLE h : {first, second, opened}) CloseHandle(h);
  EXPECT_EQ(OpenEventW(L"TgTestKillEvent"), nullptr) << "gone with its last handle";
}

TEST(Semaphores, ReleaseBeyondTheMaximumFailsAndKeepsTheCount) {
  HANDLE semaphore = CreateSemaphoreW(1, 1, nullptr);
  ASSERT_NE(semaphore, nullptr);
  // The count is already 1 of at most 1, so the release is refused. The next two waits prove that
  // it stayed 1: one succeeds, the other times out.
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
  // The value reported is the count before the release, which the successful wait had brought down
  // to 0.
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
  CloseHandle(semaphore);

  struct Bad {
    LONG initial, maximum;
  };
  // An initial count above the maximum, a negative one, and a maximum of zero.
  for (Bad b : {Bad{2, 1}, Bad{-1, 1}, Bad{0, 0}})
    EXPECT_EQ(CreateSemaphoreW(b.initial, b.maximum, nullptr), nullptr) << b.initial << "/" << b.maximum;
}

TEST(Waits, InvalidHandlesFailTheWait) {
  // Created signalled, so a wait that still reached the object would succeed instead of failing.
  HANDLE event = CreateEventW(TRUE, TRUE, nullptr);
  CloseHandle(event);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Even with an infinite timeout a bad handle has to fail at once, or the test would hang here.
  EXPECT_EQ(WaitForSingleObject(nullptr, INFINITE), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(event));
  EXPECT_FALSE(CloseHandle(event));
  HANDLE semaphore = CreateSemaphoreW(1, 1, nullptr);
  EXPECT_FALSE(SetEvent(semaphore)) << "not an event";
  CloseHandle(semaphore);
}

TEST(Waits, MultipleObjectsAnyOrAll) {
  HANDLE a = CreateEventW(TRUE, FALSE, nullptr);
  HANDLE b = CreateEventW(FALSE, TRUE, nullptr);
  HANDLE both[] = {a, b};
  // Only b is signalled, and the result carries its index, 1. This wait also resets b.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT) << "b was auto reset";
  SetEvent(b);
  // a is still unset, so waiting for both times out, and it must leave the signal of b alone.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0) << "a failed wait-all consumes nothing";
  SetEvent(a);
  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  // The successful wait for both consumed b, whereas a is manual reset and stays signalled.
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
  CloseHandle(a);
  CloseHandle(b);
}

TEST(Waits, AWaitWakesWhenAnotherThreadSignals) {
  HANDLE event = CreateEventW(FALSE, FALSE, nullptr);
  std::thread setter([&] { SetEvent(event); });
  // Works in either order: if the other thread sets the event first, the signal is kept until this
  // wait takes it.
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  setter.join();
  CloseHandle(event);
}

TEST(Waits, MsgWaitReportsInputAndServesSends) {
  HANDLE event = CreateEventW(TRUE, FALSE, nullptr);
  HWND hwnd = MakeWindow([](HWND, UINT message, WPARAM, LPARAM) -> LRESULT { return message == WM_USER ? 3 : 0; });
  PostMessageW(hwnd, WM_USER, 0, 0);
  // With one handle, index 1 stands for input in the queue. The posted message is reported but not
  // removed.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, 0), WAIT_TIMEOUT) << "no wake mask: objects only";
  MSG msg;
  // Takes the posted message out; left in the queue, it would end the next wait as input.
  PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);

  std::atomic<LRESULT> sent{0};
  HANDLE thread = CreateThread(
      [&]() -> DWORD {
        sent = SendMessageW(hwnd, WM_USER, 0, 0);
        SetEvent(event);
        return 0;
      },
      nullptr);
  // The send is answered inside this wait without being reported as input. The worker sets the
  // event only after its send returns, so the result is already stored.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(sent.load(), 3);
  WaitForSingleObject(thread, INFINITE);
  for (HANDLE h : {event, thread}) CloseHandle(h);
  DestroyWindow(hwnd);
}

TEST(Threads, HandleIsSignalledWithTheExitCode) {
  HANDLE go = CreateEventW(TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE thread = CreateThread(
      [&]() -> DWORD {
        // CreateThread may still be writing id when the thread starts, so the thread reads it only
        // after go is set.
        WaitForSingleObject(go, INFINITE);
        return GetCurrentThreadId() == id ? 17 : 1;
      },
      &id);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  // The thread is held back by the event, so it cannot have an exit code yet.
  EXPECT_EQ(code, STILL_ACTIVE);
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 17u) << "the id given to the creator is the thread's own";
  CloseHandle(go);
  CloseHandle(thread);
}

TEST(CriticalSections, AreRecursiveForTheOwnerAndExcludeOthers) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);
  // The attempts run on another thread because the owner itself could enter again. Two enters need
  // two leaves, so the first leave does not free the section.
  EXPECT_EQ(RunOnThread([&]() -> DWORD { return TryEnterCriticalSection(&section); }), 0u);
  LeaveCriticalSection(&section);
  EXPECT_EQ(RunOnThread([&]() -> DWORD { return TryEnterCriticalSection(&section); }), 0u) << "still held once";
  LeaveCriticalSection(&section);
  EXPECT_EQ(RunOnThread([&]() -> DWORD {
              BOOL got = TryEnterCriticalSection(&section);
              // Whoever got the section must leave it before its thread ends, so that the section
              // is free when it is deleted.
              if (got) LeaveCriticalSection(&section);
              return got;
            }),
            1u);
  DeleteCriticalSection(&section);
}
