#pragma once
// How long a test waits for something it expects. A wait ends as soon as the event
// comes, so its bound only matters when the event is lost: it must be long enough that a
// slow machine, a sanitizer build or a loaded run never hits it. Runs that are slow on
// purpose set TG_TEST_WAIT_SCALE (the sanitizer run of scripts/test.sh does), and every
// bound is multiplied by it.

#include <chrono>
#include <cstdlib>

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

}  // namespace tgtest
