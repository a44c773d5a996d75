#include "platform/media/ffmpeg_calls.h"

#include <dlfcn.h>

#include <iterator>

namespace media {

namespace {

// The versions the decoders were compiled against (the build gives their file names).
constexpr const char* kLibraries[] = {TG_AVUTIL_SONAME, TG_SWRESAMPLE_SONAME, TG_AVCODEC_SONAME, TG_AVFORMAT_SONAME};

FfmpegCalls* Load() {
  void* handles[std::size(kLibraries)] = {};
  for (size_t i = 0; i < std::size(kLibraries); ++i) {
    // Kept for the life of the process: the decoders' contexts point into them.
    handles[i] = ::dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) return nullptr;
  }
  static FfmpegCalls calls;
  bool complete = true;
  auto find = [&](const char* name) -> void* {
    for (void* handle : handles)
      if (void* symbol = ::dlsym(handle, name)) return symbol;
    complete = false;
    return nullptr;
  };
#define TG_FFMPEG_FIND(name) calls.name = reinterpret_cast<decltype(&::name)>(find(#name));
  TG_FFMPEG_FUNCTIONS(TG_FFMPEG_FIND)
#undef TG_FFMPEG_FIND
  return complete ? &calls : nullptr;
}

}  // namespace

const FfmpegCalls* Ffmpeg() {
  static const FfmpegCalls* const calls = Load();
  return calls;
}

}  // namespace media
