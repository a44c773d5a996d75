#pragma once
// The self-voice page: the voice page run on the group SelfVoice. It switches the spoken
// interface on and off and sets the self-voicing voice; it is the one component that
// applies the group to the self-voice hook.

#include "ui/sidepanel/prop_page_voice.h"

class CPropPage_SelfVoice : public CPropPage_Voice {
 public:
  static constexpr int kTemplateId = 112;

  CPropPage_SelfVoice();

  void RegisterDefaultSettings() override;
  void SpeakTest(const std::wstring& text) override;
  void ApplySetting(const std::wstring& group, const CSetting& setting) override;
  void ApplyUngroupedSetting(const CSetting& setting) override { ApplySetting(L"", setting); }

 protected:
  mfc::BOOL OnInitDialog() override;
  // The synthesiser's own voices, so that the stored index selects the voice shown.
  std::vector<std::wstring> GetVoiceNames() override;

 private:
  void ApplyVolume(ISelfVoiceSynth* synth, int master, int volume);
  ISelfVoiceSynth* m_synth = nullptr;
};
