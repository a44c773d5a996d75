#include "ui/widgets/self_voice.h"

#include <mutex>
#include <utility>

namespace {
std::mutex g_lock;
SelfVoiceBackend& Backend() {
  static SelfVoiceBackend backend;
  return backend;
}
}  // namespace

SelfVoiceBackend SetSelfVoiceBackend(SelfVoiceBackend backend) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::swap(Backend(), backend);
  return backend;
}

void SelfVoiceSpeak(const std::wstring& text, int priority) {
  std::function<void(const std::wstring&, int)> speak;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    speak = Backend().speak;
  }
  if (speak) speak(text, priority);
}

void SelfVoiceStop() {
  std::function<void()> stop;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    stop = Backend().stop;
  }
  if (stop) stop();
}
