#pragma once
// A wait of the GUI thread for another thread that keeps dispatching this thread's
// messages (the other thread may send to our windows meanwhile) and gives up after a time
// or when a second handle, such as the other thread's end, is signalled first.

#include "platform/win/win.h"

enum class WaitOutcome {
  Signalled,
  Abandoned,  // the second handle was signalled first
  TimedOut,
  Failed,
};

WaitOutcome WaitWithMessagePumpFor(win::HANDLE handle, win::DWORD ms, win::HANDLE abandonIf = nullptr);
