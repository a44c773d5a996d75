/*
 * Forwards calls to two process-wide hooks, each loaded once into a local so that the pointer
 * tested is the one called even if another thread replaces it meanwhile.
 */
#include "engine/synch/text_encoding_library.h"

#include <atomic>

namespace {

std::atomic<bool (*)(const void*, uint32_t, uint32_t*)> g_isUtf8{nullptr};
std::atomic<void (*)()> g_release{nullptr};

}  // namespace

void SetTextEncodingLibraryHooks(const TextEncodingLibraryHooks& hooks) {
  g_isUtf8 = hooks.isUtf8;
  g_release = hooks.release;
}

bool AskTextEncodingLibraryIsUtf8(const void* bytes, uint32_t count, uint32_t* codePage) {
  auto isUtf8 = g_isUtf8.load();
  return isUtf8 && isUtf8(bytes, count, codePage);
}

void ReleaseTextEncodingLibrary() {
  if (auto release = g_release.load()) release();
}
