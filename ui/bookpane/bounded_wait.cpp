/*
 * Blocks on one or two handles while still dispatching the calling thread's messages, until a
 * handle is signalled, the time runs out or the wait fails. A quit message met on the way is held
 * back and posted again at the end.
 */
#include "ui/bookpane/bounded_wait.h"

#include <vector>

WaitOutcome WaitWithMessagePumpFor(win::HANDLE handle, win::DWORD ms, win::HANDLE abandonIf) {
  if (!handle) return WaitOutcome::Failed;
  std::vector<win::HANDLE> handles{handle};
  if (abandonIf) handles.push_back(abandonIf);
  const win::DWORD count = static_cast<win::DWORD>(handles.size());
  // The deadline is fixed once, so a stream of messages cannot stretch the wait: with ms 500 and
  // 200 spent dispatching, the next round waits 300.
  const win::ULONGLONG until = win::GetTickCount64() + ms;
  bool quit = false;
  int quitCode = 0;
  WaitOutcome outcome = WaitOutcome::TimedOut;
  for (;;) {
    const win::ULONGLONG now = win::GetTickCount64();
    const win::DWORD left =
        ms == win::INFINITE ? win::INFINITE : (now >= until ? 0 : static_cast<win::DWORD>(until - now));
    const win::DWORD result = win::MsgWaitForMultipleObjects(count, handles.data(), win::FALSE, left, win::QS_ALLINPUT);
    if (result == win::WAIT_OBJECT_0) {
      outcome = WaitOutcome::Signalled;
      break;
    }
    // When both handles are signalled, the lower index is reported, so the awaited handle wins
    // over abandonIf.
    if (abandonIf && result == win::WAIT_OBJECT_0 + 1) {
      outcome = WaitOutcome::Abandoned;
      break;
    }
    if (result == win::WAIT_OBJECT_0 + count) {
      win::MSG msg{};
      while (win::PeekMessageW(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
        if (msg.message == win::WM_QUIT) {
          quit = true;
          quitCode = static_cast<int>(msg.wParam);
          continue;
        }
        win::TranslateMessage(&msg);
        win::DispatchMessageW(&msg);
      }
      continue;
    }
    outcome = result == win::WAIT_TIMEOUT ? WaitOutcome::TimedOut : WaitOutcome::Failed;
    break;
  }
  // The thread's own loop must still see a quit taken here.
  if (quit) win::PostQuitMessage(quitCode);
  return outcome;
}
