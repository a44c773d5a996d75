#pragma once

#include "platform/win/win.h"

// Waits, without time-out, until the handle is signalled while dispatching the messages that
// reach the calling thread, so its windows stay responsive and the thread being waited for
// may send to them. Returns 1 when the handle was signalled, 0 when the wait failed (an
// invalid handle). Messages are dispatched without pre-translation. A WM_QUIT taken during
// the wait is posted again when the wait ends, so the thread's own loop still sees it.
int WaitWithMessagePump(win::HANDLE handle);
