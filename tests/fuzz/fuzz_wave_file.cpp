// Audio notes and book audio are WAVE files of any origin: a broken file must be refused
// or read to its end, never crash the reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/media/wave_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInputFile file(data, size, ".wav");
  if (!file.ok()) return 0;
  DaisyReadIO reader;
  if (reader.OpenWave(file.path()) == 0) return 0;
  std::vector<uint8_t> buffer(4096);
  for (int i = 0; i < 256; ++i) {
    long n = reader.ReadSamples(buffer.data(), static_cast<long>(buffer.size()));
    if (n <= 0) break;
  }
  // Seeking back and reading again, as the player does after a jump; then the chunks
  // a recorder's note may carry.
  if (reader.SeekBlock(1) != 0 || reader.SeekBytes(0) != 0) (void)reader.ReadSamples(buffer.data(), 1001);
  (void)reader.SeekBytes(static_cast<long>(reader.GetDataSize()));
  (void)reader.ReadSamples(buffer.data(), static_cast<long>(buffer.size()));
  reader.Close();
  return 0;
}
