#pragma once
// The maker's own speech layer. It is kept so that the facade's index space and calls
// stay whole, but it offers no voices and speaks nothing here.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/media/tts_records.h"
#include "platform/win/win.h"

class CTTSVOXInterface {
 public:
  virtual ~CTTSVOXInterface() = default;
  virtual int EnumVoices(win::HWND owner, int kind) = 0;
  virtual bool IsAvailable() = 0;
  virtual int GetVoiceCount() = 0;
  virtual int Reserved(int first, int second) = 0;
  virtual int Speak(const std::wstring& text) = 0;
  virtual int Stop(int flag) = 0;
};

// The layer's synchronisation window; it keeps an (always empty) list.
class CVOXSync {
 public:
  win::LRESULT OnVoxMessage(win::WPARAM, win::LPARAM) { return 0; }
  void OnTimer(win::UINT_PTR) {}

 private:
  std::vector<std::wstring> m_list;
};

class CTTSVOXSentence : public CTTSVOXInterface {
 public:
  int EnumVoices(win::HWND, int) override { return 1; }
  bool IsAvailable() override { return true; }
  int GetVoiceCount() override { return 0; }
  int Reserved(int, int) override { return 1; }
  int Speak(const std::wstring&) override { return 1; }
  int Stop(int) override { return 1; }
  int SelectVoice(unsigned int) { return 1; }
  const std::vector<CTTSVoiceInfo>& GetVoices() const { return m_voices; }

  win::LRESULT OnVoxMessage(win::WPARAM, win::LPARAM) { return 0; }
  void OnTimer(win::UINT_PTR) {}

  void SetVolume(uint16_t v) {
    m_volume = v;
    m_changed = true;
  }
  void SetPitch(uint16_t v) {
    m_pitch = v;
    m_changed = true;
  }
  void SetRate(uint16_t v) {
    m_rate = v;
    m_changed = true;
  }
  bool Changed() const { return m_changed; }

 private:
  std::vector<CTTSVoiceInfo> m_voices;
  CVOXSync m_sync;
  CTTSWordInfo m_word;
  uint16_t m_volume = 0;
  uint16_t m_pitch = 0;
  uint16_t m_rate = 0;
  bool m_changed = false;
};

// Holds a synchronisation window; nothing creates one.
class CTTSVOX {
 private:
  CVOXSync m_sync;
};
