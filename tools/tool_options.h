// Command-line helpers shared by the sample makers.
#pragma once

#include <cerrno>
#include <cstdlib>

namespace sampletools {

// A whole number within [low, high], the whole text of it; false leaves value alone.
inline bool ParseCount(const char* text, int low, int high, int& value) {
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) return false;
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace sampletools
