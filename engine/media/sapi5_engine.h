#pragma once
// The speech engine over the in-process synthesiser (engine kind 2). It lists the
// installed voices less the excluded ones, speaks asynchronously with the stored rate,
// volume and pitch, and reports each word and the end of speech to its owner window as
// zep.tts.done, on the thread that initialised it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/tts_records.h"
#include "platform/win/win.h"

namespace speech {
class SynthVoice;
}
class CSpeechNotifyWindow;
class CTTSSAPI5;

class CNotifyCallback {
 public:
  explicit CNotifyCallback(CTTSSAPI5* engine) : m_engine(engine) {}
  int NotifyCallback();

 private:
  CTTSSAPI5* m_engine;
};

class CTTSSAPI5 {
 public:
  // Makes the voice object; tests give one over their own audio output.
  using VoiceFactory = std::function<std::unique_ptr<speech::SynthVoice>()>;

  CTTSSAPI5();
  explicit CTTSSAPI5(VoiceFactory factory);
  virtual ~CTTSSAPI5();
  CTTSSAPI5(const CTTSSAPI5&) = delete;
  CTTSSAPI5& operator=(const CTTSSAPI5&) = delete;

  // Must be called on a thread with a message loop: the notifications run there.
  int Init(win::HWND owner);
  int SelectVoice(unsigned int index);
  int Speak(std::wstring text);
  int Stop();

  void SetRate(int32_t rate) { m_rate = rate; }
  void SetPitch(int16_t pitch) { m_pitch = pitch; }
  void SetVolume(uint16_t volume) { m_volume = volume; }
  void SetTag(int tag) { m_tag = tag; }

  const std::vector<CTTSVoiceInfo>& GetVoices() const { return m_voices; }
  bool IsAvailable() const { return m_initialised; }
  int GetCurrentVoice() const { return m_currentVoice; }

  void OnSpeechEvents();

  // Written directly by the self-voice settings; applied at the next Speak.
  uint16_t m_volume = 100;
  int32_t m_rate = 0;
  int16_t m_pitch = 0;

  // The markup placed around the spoken text.
  const std::wstring& MarkupPrefix() const { return m_prefix; }

 private:
  void Release();
  void DropQueuedEvents();
  void Send();

  VoiceFactory m_factory;
  std::unique_ptr<speech::SynthVoice> m_voice;
  std::unique_ptr<CNotifyCallback> m_notify;
  std::unique_ptr<CSpeechNotifyWindow> m_notifyWindow;
  win::HWND m_owner = nullptr;
  bool m_initialised = false;
  std::wstring m_spokenText;
  CTTSWordInfo m_word;
  std::vector<CTTSVoiceInfo> m_voices;
  std::wstring m_prefix;
  std::wstring m_suffix;
  int m_currentVoice = 0;
  int m_tag = 0;
  bool m_stopped = true;
};
