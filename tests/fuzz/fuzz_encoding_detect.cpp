// Text books arrive in any encoding: detection and conversion of any bytes must finish
// with an answer, never a crash.
#include <cstddef>
#include <cstdint>

#include "platform/encoding/convert.h"
#include "platform/encoding/detect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  encoding::DetectOptions options;
  options.html = size > 0 && (data[0] & 1);
  auto found = encoding::DetectCodePages(data, size, options);
  (void)encoding::IsStrictUtf8(data, size);
  if (!found.empty()) (void)encoding::BytesToWide(data, size, found.front().codePage);
  return 0;
}
