#pragma once
// The speech engine over the desktop's speech service (engine kind 1). With no service
// running it has no voices and is not available.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/media/tts_records.h"
#include "platform/speech/speech_service.h"
#include "platform/win/win.h"

class CSpeechNotifyWindow;
class CTTSSAPI4;

// Speed (words per minute), pitch (Hz) and volume (left | right << 16) in the engine's
// units, each held within what the service can do and passed on to it.
class CTTSAttributes {
 public:
  static constexpr uint32_t kMinSpeed = 70, kMaxSpeed = 350, kDefaultSpeed = 140;
  static constexpr uint16_t kMinPitch = 60, kMaxPitch = 240, kDefaultPitch = 120;

  explicit CTTSAttributes(speech::SpeechService* service) : m_service(service) {}
  int SpeedSet(uint32_t speed);
  int SpeedGet(uint32_t* speed) const;
  int PitchSet(uint16_t pitch);
  int PitchGet(uint16_t* pitch) const;
  int VolumeSet(uint32_t volume);

 private:
  speech::SpeechService* m_service;
  uint32_t m_speed = kDefaultSpeed;
  uint16_t m_pitch = kDefaultPitch;
};

class CBufNotify {
 public:
  explicit CBufNotify(CTTSSAPI4* engine) : m_engine(engine) {}
  void TextDataDone();
  void TextDataStarted();
  void BookMark() {}
  void WordPosition(uint64_t timeStamp, uint32_t byteOffset);

 private:
  CTTSSAPI4* m_engine;
};

class CNotify {
 public:
  explicit CNotify(CTTSSAPI4* engine) : m_engine(engine) {}
  void AttribChanged() {}
  void AudioStart() {}
  void AudioStop();
  void Visual() {}

 private:
  CTTSSAPI4* m_engine;
};

class CTTSSAPI4 {
 public:
  using ServiceFactory = std::function<std::unique_ptr<speech::SpeechService>()>;

  CTTSSAPI4();
  explicit CTTSSAPI4(ServiceFactory factory);
  ~CTTSSAPI4();
  CTTSSAPI4(const CTTSSAPI4&) = delete;
  CTTSSAPI4& operator=(const CTTSSAPI4&) = delete;

  // Call on a thread with a message loop: the service's reports are handled there.
  int EnumVoices(win::HWND owner);
  int SelectVoice(unsigned int index);
  int Speak(std::wstring text);
  int Stop();

  const std::vector<CTTSVoiceInfo>& GetVoices() const { return m_voices; }
  int GetVoiceCount() const { return m_voiceCount; }
  bool IsAvailable() const { return m_available != 0; }
  CTTSAttributes* GetAttributes() { return m_attributes.get(); }

  // The sinks' work, on the owner's thread.
  void OnTextStarted() { m_stopped = 0; }
  void OnWordPosition(uint32_t byteOffset);
  void OnAudioStop();

  // The volume value for both channels: v + v * 65536 with v the percent of 0xFFFF.
  static uint32_t VolumeValue(uint16_t percent);

  // Written directly by the facade.
  uint16_t m_pitch = CTTSAttributes::kDefaultPitch;
  uint32_t m_speed = CTTSAttributes::kDefaultSpeed;
  uint16_t m_volume = 100;
  int m_tag = 0;

  const std::wstring& SpokenText() const { return m_spokenText; }

 private:
  void ApplySettings();
  void ReleaseEngine();
  void Queue(const speech::ServiceEvent& event);
  // Whatever the service reported so far belongs to the text before.
  void NewGeneration();
  void Drain();
  void Send();

  ServiceFactory m_factory;
  uint8_t m_stopped = 0;
  std::unique_ptr<speech::SpeechService> m_engine;
  std::unique_ptr<CTTSAttributes> m_attributes;
  std::unique_ptr<CBufNotify> m_bufNotify;
  std::unique_ptr<CNotify> m_notify;
  std::unique_ptr<CSpeechNotifyWindow> m_notifyWindow;
  win::HWND m_owner = nullptr;
  std::wstring m_spokenText;
  CTTSWordInfo m_word;
  std::vector<CTTSVoiceInfo> m_voices;
  std::vector<speech::ServiceVoice> m_modes;
  int m_voiceCount = 0;
  int m_currentVoice = 0;
  uint8_t m_available = 0;

  // Reports of the service's thread waiting for the owner's thread, each with the
  // number of the Speak or Stop it came after: one from before the latest is stale.
  struct QueuedEvent {
    speech::ServiceEvent event;
    uint64_t generation = 0;
  };
  std::mutex m_eventsMutex;
  std::deque<QueuedEvent> m_events;
  uint64_t m_generation = 0;  // guarded by m_eventsMutex
};
