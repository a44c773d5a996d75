// Archives come from book files: any bytes must open cleanly or fail with a code, and
// every entry must be readable or refused, never a crash.
#include <fcntl.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>

#include "engine/formats/zip/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZipHandle zip = OpenZipHandle(data, size, kZipFromMemory);
  if (!zip) return 0;
  ZipEntry summary;
  if (GetZipItem(zip, -1, &summary) == kZipOk) {
    // Every entry is inflated to its end; the first also into a pipe nobody reads,
    // where the writer must fail, not hang or die.
    static const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (int i = 0; i < summary.index && i < 16; ++i) {
      ZipEntry entry;
      if (GetZipItem(zip, i, &entry) == kZipOk) (void)UnzipItem(zip, i, ZipFd(sink), 0, kZipFromDescriptor);
    }
    int fds[2];
    if (summary.index > 0 && pipe(fds) == 0) {
      close(fds[0]);
      (void)UnzipItem(zip, 0, ZipFd(fds[1]), 0, kZipFromDescriptor);
      close(fds[1]);
    }
    int index = -1;
    ZipEntry found;
    (void)FindZipEntry(zip, L"META-INF/container.xml", true, &index, &found);
  }
  CloseZipHandle(zip);
  return 0;
}
