// Book audio is mostly MP3 from many encoders: broken frames and tags must end in an
// error code, never a crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/media/mp3_reader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInputFile file(data, size, ".mp3");
  if (!file.ok()) return 0;
  CMp3FileReader reader;
  if (reader.Init() != 0 || reader.Open(file.path()) != 0) return 0;
  std::vector<uint8_t> buffer(8192);
  for (int i = 0; i < 64; ++i) {
    if (reader.Read(buffer.data(), static_cast<int>(buffer.size())) < static_cast<int>(buffer.size())) break;
  }
  (void)reader.GetFilePosition();
  // Seeks land by the frame index: into the middle, past the end and back to the start.
  for (double seconds : {0.5, reader.GetDuration() + 1.0, 0.0}) {
    (void)reader.Seek(seconds);
    (void)reader.Read(buffer.data(), 4097);
  }
  reader.Close();
  return 0;
}
