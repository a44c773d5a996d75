/*
 * Hands speech requests to callbacks that can be installed and replaced at run time. The callbacks
 * live in function-local statics, built on first use and guarded by one mutex. A request copies
 * what it needs under the lock and calls the copy after releasing it, so a callback may call back
 * into these functions without locking the mutex twice. A callback just replaced can therefore
 * still run from a copy taken earlier.
 */
#include "ui/widgets/self_voice.h"

#include <mutex>
#include <utility>

namespace {
std::mutex g_lock;
SelfVoiceBackend& Backend() {
  static SelfVoiceBackend backend;
  return backend;
}
SelfVoiceDescribedSpeaker& DescribedSpeaker() {
  static SelfVoiceDescribedSpeaker speaker;
  return speaker;
}
SelfVoiceFocusAnnouncer& Announcer() {
  static SelfVoiceFocusAnnouncer announcer;
  return announcer;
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

void SelfVoiceSpeakDescribed(SelfVoiceDescriber describe, int priority) {
  std::function<void(SelfVoiceDescriber, int)> later;
  std::function<void(const std::wstring&, int)> speak;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    later = DescribedSpeaker();
    speak = Backend().speak;
  }
  // Without a described speaker the text is worked out here, on the caller's thread, and not at
  // all when there is no speak callback to take it.
  if (later)
    later(std::move(describe), priority);
  else if (speak && describe)
    speak(describe(), priority);
}

void SetSelfVoiceDescribedSpeaker(SelfVoiceDescribedSpeaker speaker) {
  std::lock_guard<std::mutex> hold(g_lock);
  DescribedSpeaker() = std::move(speaker);
}

void SetSelfVoiceFocusAnnouncer(SelfVoiceFocusAnnouncer announcer) {
  std::lock_guard<std::mutex> hold(g_lock);
  Announcer() = std::move(announcer);
}

void SelfVoiceAnnounceFocus(const std::wstring& lead, int priority) {
  SelfVoiceFocusAnnouncer announce;
  std::function<void(const std::wstring&, int)> speak;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    announce = Announcer();
    speak = Backend().speak;
  }
  if (announce)
    announce(lead, priority);
  else if (speak)
    speak(lead, priority);
}

void SelfVoiceStop() {
  std::function<void()> stop;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    stop = Backend().stop;
  }
  if (stop) stop();
}
