#pragma once
// How long a test waits for something it expects. A wait ends as soon as the event
// comes, so its bound only matters when the event is lost: it must be long enough that a
// slow machine, a sanitizer build or a loaded run never hits it. Runs that are slow on
// purpose set TG_TEST_WAIT_SCALE (the sanitizer run of scripts/test.sh does), and every
// bound is multiplied by it.

#include <chrono>
#include <cstdlib>
#include <functional>

#include "platform/win/win.h"

namespace tgtest {

// The least bound for a wait on an event that must come.
inline constexpr int kEventWaitMs = 60000;

inline double WaitScale() {
  static const double scale = [] {
    const char* text = std::getenv("TG_TEST_WAIT_SCALE");
    const double value = text ? std::atof(text) : 1.0;
    return value >= 1.0 ? value : 1.0;
  }();
  return scale;
}

// The bound for a wait of `ms` milliseconds, scaled for slow runs.
inline int ScaledMs(int ms) { return static_cast<int>(ms * WaitScale()); }

inline std::chrono::milliseconds Scaled(std::chrono::milliseconds ms) {
  return std::chrono::milliseconds(static_cast<long long>(ms.count() * WaitScale()));
}

// Serves the calling thread's runtime messages until the condition holds, as a thread
// without the GUI loop must for the posts and sends it waits on; false when the (scaled)
// time ran out first. The condition is asked again after each message, so the wait ends
// with the message that fulfilled it and leaves the rest queued. (Where the GUI loop
// serves the queue, Qt's loop is spun instead: tgtest::SpinUntil, qt_window_support.h.)
inline bool PumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(kEventWaitMs)) {
  const auto until = std::chrono::steady_clock::now() + Scaled(timeout);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    win::MSG msg{};
    while (win::PeekMessageW(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
      win::TranslateMessage(&msg);
      win::DispatchMessageW(&msg);
      if (condition()) return true;
    }
    win::MsgWaitForMultipleObjects(0, nullptr, win::FALSE, 5, win::QS_ALLINPUT);
  }
  return true;
}
inline bool PumpUntil(const std::function<bool()>& condition, int ms) {
  return PumpUntil(condition, std::chrono::milliseconds(ms));
}

}  // namespace tgtest
