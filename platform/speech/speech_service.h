#pragma once
// A connection to the desktop's speech service. It speaks with its own voices on its own
// audio path and reports, through index marks, which word it has reached.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace speech {

struct ServiceVoice {
  std::string module;  // the service's synthesiser that owns the voice
  std::string name;
  std::string language;
  std::string variant;
};

enum class ServiceEventKind { Begin, End, Cancel, WordMark };

struct ServiceEvent {
  ServiceEventKind kind = ServiceEventKind::End;
  // Word marks: the character position in the spoken text where the word begins.
  int position = 0;
  // The service's number of the text the report is about; 0 when it gives none.
  int message = 0;
};

class SpeechService {
 public:
  virtual ~SpeechService() = default;
  // Every voice of every synthesiser the service offers.
  virtual std::vector<ServiceVoice> ListVoices() = 0;
  virtual bool SelectVoice(const ServiceVoice& voice) = 0;
  // -100..100, 0 the service's default.
  virtual bool SetRate(int rate) = 0;
  virtual bool SetPitch(int pitch) = 0;
  virtual bool SetVolume(int volume) = 0;
  // Speaks the text, raising a word mark before each word.
  virtual bool Speak(const std::wstring& text) = 0;
  // Silences the running text.
  virtual bool Cancel() = 0;
  // The service's number of the text last given to Speak; 0 when it gives none.
  virtual int LastMessage() const { return 0; }
  // Called on the service's own thread; it must return quickly and not call back into
  // the service.
  virtual void SetEventHandler(std::function<void(const ServiceEvent&)> handler) = 0;
};

// Null when no service runs for this user. It is never started on our behalf: without a
// running service there simply are no such voices.
std::unique_ptr<SpeechService> ConnectSpeechService();

// The service's markup for a text: each word preceded by a mark named after its
// character position, and the text escaped.
std::string MarkWords(const std::wstring& text);

}  // namespace speech
