#include "foundation/wait_with_message_pump.h"

#include <optional>

using namespace win;

int WaitWithMessagePump(HANDLE handle) {
  // Dropping the quit would leave the thread's loop running after its owner asked it to
  // end; it is kept aside and handed back when the wait is over.
  std::optional<int> quitCode;
  auto finish = [&](int result) {
    if (quitCode) PostQuitMessage(*quitCode);
    return result;
  };
  for (;;) {
    DWORD wait = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) return finish(1);
    if (wait != WAIT_OBJECT_0 + 1) return finish(0);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      bool wide = IsWindowUnicode(msg.hwnd) != FALSE;
      BOOL got = wide ? GetMessageW(&msg, nullptr, 0, 0) : GetMessageA(&msg, nullptr, 0, 0);
      if (got > 0) {
        TranslateMessage(&msg);
        if (wide)
          DispatchMessageW(&msg);
        else
          DispatchMessageA(&msg);
      } else if (got == 0) {
        quitCode = static_cast<int>(msg.wParam);
      }
      if (WaitForSingleObject(handle, 0) == WAIT_OBJECT_0) return finish(1);
    }
  }
}
