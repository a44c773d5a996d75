/*
 * Runs a message loop on a thread of its own for a derived class. Start returns once the thread
 * has a queue, Run passes messages on until WM_QUIT, and Stop posts that message and waits for the
 * thread to end.
 */
#include "platform/win/win.h"

namespace win {

MessageThread::MessageThread() = default;

MessageThread::~MessageThread() {
  // Only a safety net: by now the derived part is gone, so the loop must already have ended.
  Stop();
  if (thread_) CloseHandle(thread_);
}

bool MessageThread::Start() {
  // The handle is kept after the loop ends, so an object that has started successfully cannot be
  // started again.
  if (thread_) return false;
  HANDLE started = CreateEventW(TRUE, FALSE, nullptr);
  if (!started) return false;
  thread_ = CreateThread(
      [this, started]() -> DWORD {
        MSG msg;
        // The peek creates the queue before the event is set; without it a message posted right
        // after Start could find no queue and be refused.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        SetEvent(started);
        if (InitInstance()) exitCode_ = Run();
        // Runs even when InitInstance fails, and its result becomes the thread's exit code.
        return ExitInstance();
      },
      &threadId_);
  bool ok = thread_ != nullptr;
  if (ok) WaitForSingleObject(started, INFINITE);
  CloseHandle(started);
  return ok;
}

DWORD MessageThread::Run() {
  MSG msg;
  for (;;) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<DWORD>(msg.wParam);
    if (got < 0) continue;
    if (PreTranslateMessage(msg)) continue;
    // A timer with a callback may have no window, yet it must reach DispatchMessageW, which calls
    // the procedure held in lParam.
    if (!msg.hwnd && !(msg.message == WM_TIMER && msg.lParam != 0)) {
      OnThreadMessage(msg);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool MessageThread::Stop(DWORD ms) {
  if (!IsRunning()) return true;
  PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  return Join(ms);
}

bool MessageThread::Join(DWORD ms) {
  if (!thread_) return true;
  return WaitForSingleObject(thread_, ms) == WAIT_OBJECT_0;
}

BOOL MessageThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return PostThreadMessageW(threadId_, message, wParam, lParam);
}

bool MessageThread::IsRunning() const { return thread_ && WaitForSingleObject(thread_, 0) == WAIT_TIMEOUT; }

}  // namespace win
