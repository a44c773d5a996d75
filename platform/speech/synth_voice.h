#pragma once
// A speaking voice over the in-process synthesiser: asynchronous speech into the audio
// output, a queue of word and end-of-stream events raised as their audio is heard, and
// a purge that silences the voice and drops everything it still had to say.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/speech/audio_sink.h"
#include "platform/speech/espeak_library.h"

namespace speech {

// Speak flags (the values common desktop speech uses).
constexpr unsigned SPF_DEFAULT = 0;
constexpr unsigned SPF_ASYNC = 1;
constexpr unsigned SPF_PURGEBEFORESPEAK = 2;
constexpr unsigned SPF_IS_XML = 8;

enum class SpeechEventKind { WordBoundary, EndInputStream };

struct SpeechEvent {
  SpeechEventKind kind = SpeechEventKind::EndInputStream;
  unsigned long stream = 0;
  // Word boundaries: the word in the text given to Speak, markup included.
  int inputWordPos = 0;
  int inputWordLen = 0;
};

struct VoiceStatus {
  bool speaking = false;
  unsigned long currentStream = 0;
  // The word of the last word event handed out by GetEvent.
  int inputWordPos = 0;
  int inputWordLen = 0;
};

class SynthVoice {
 public:
  using SinkFactory = std::function<std::unique_ptr<AudioSink>(int sampleRate)>;

  // Null when the synthesiser cannot start or no output opens. The default output is
  // the program's audio device.
  static std::unique_ptr<SynthVoice> Create(SinkFactory sinks = {});

  ~SynthVoice();
  SynthVoice(const SynthVoice&) = delete;
  SynthVoice& operator=(const SynthVoice&) = delete;

  // The installed voices, in the synthesiser's order.
  static std::vector<VoiceToken> EnumerateTokens();

  // Speaks later texts with the voice of that position in EnumerateTokens().
  int SetVoice(size_t tokenIndex);
  void SetRate(long rate);          // -10..10
  void SetVolume(unsigned volume);  // 0..100
  // Closes the current output and opens a new one (the next text is heard on it).
  int SetOutput();

  // SPF_PURGEBEFORESPEAK silences and drops everything queued first; an empty text with
  // it only does that. Without SPF_ASYNC the call returns once the text was heard.
  int Speak(const std::wstring& text, unsigned flags, unsigned long* stream = nullptr);
  int Resume() { return 0; }

  // Events are raised once their audio is reached; a purge drops those not yet fetched.
  bool GetEvent(SpeechEvent& event);
  VoiceStatus GetStatus();
  // Called on the voice's own thread each time events were queued; it must not call
  // back into the voice synchronously.
  void SetNotify(std::function<void()> notify);

  // True once everything spoken was heard (or purged) within `milliseconds`.
  bool WaitUntilDone(unsigned milliseconds);

 private:
  struct Impl;
  explicit SynthVoice(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace speech
