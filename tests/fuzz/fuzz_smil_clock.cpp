// Clock values come from book files: any text must give a number, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/synch/smil_clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  text.reserve(size);
  for (size_t i = 0; i < size; ++i) text.push_back(static_cast<wchar_t>(data[i]));
  (void)ParseClockValue(text);
  return 0;
}
