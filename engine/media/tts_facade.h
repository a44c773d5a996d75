#pragma once
// The one object through which the conductor lists voices, selects one and speaks: the
// voices of the desktop speech service, then those of the in-process synthesiser, then
// those of the maker's layer, in one index space.

#include <memory>
#include <vector>

#include "engine/media/sapi4_engine.h"
#include "engine/media/sapi5_engine.h"
#include "engine/media/tts_records.h"
#include "engine/media/tts_vox.h"

class CTTS {
 public:
  CTTS();
  // Tests hand in engines over their own service and voice.
  CTTS(CTTSSAPI4::ServiceFactory services, CTTSSAPI5::VoiceFactory voices);
  virtual ~CTTS();

  int EnumVoices(win::HWND owner, int flags);
  int GetVoiceCount();
  const std::vector<CTTSVoiceInfo>& GetVoiceInfoList() const { return m_voices; }
  int GetCurrentVoice() const { return m_currentVoice; }
  int GetCurrentEngine() const { return m_currentKind; }
  int SelectVoice(unsigned int index);
  int Speak(std::wstring text);
  int Stop();
  int StopPreviousEngine();
  bool IsAvailable();

  void SetSpeed(int value);
  void SetPitch(int value);
  void SetVolume(int value);
  int GetSpeed();
  int GetMinSpeed();
  int GetMaxSpeed();
  int GetPitch();
  int GetMinPitch();
  int GetMaxPitch();
  virtual void SetTag(int tag);

  CTTSSAPI4& Sapi4() { return *m_sapi4; }
  CTTSSAPI5& Sapi5() { return *m_sapi5; }

 private:
  int StopKind(int kind);

  // Destroyed in the reverse order: the maker's layer, then SAPI 5, then SAPI 4.
  std::unique_ptr<CTTSSAPI4> m_sapi4;
  std::unique_ptr<CTTSSAPI5> m_sapi5;
  std::unique_ptr<CTTSVOXSentence> m_voxSentence;
  CTTSVOXInterface* m_vox = nullptr;
  std::vector<CTTSVoiceInfo> m_voices;
  int m_currentVoice = 0;
  int m_currentKind = TTS_ENGINE_SAPI4;
  int m_previousKind = TTS_ENGINE_SAPI4;
};
