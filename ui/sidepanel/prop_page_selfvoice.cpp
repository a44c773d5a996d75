/*
 * Turns the voice page's controls and stored settings into calls on the self-voice synthesiser.
 * Changes made by the user and changes reported from the settings both end in ApplySetting, which
 * looks the synthesiser up afresh and does nothing without one. Volume and speed combine this
 * group with MasterVolume, so a change in either group is worked out again from both.
 */
#include "ui/sidepanel/prop_page_selfvoice.h"

#include <algorithm>

#include "foundation/app_messages.h"

using namespace mfc;

CPropPage_SelfVoice::CPropPage_SelfVoice() : CPropPage_Voice(kTemplateId, L"SelfVoice") {}

BOOL CPropPage_SelfVoice::OnInitDialog() {
  CPropPage_Voice::OnInitDialog();
  SetPromptText(1033, "selfVoice", L"Do you want self-voicing?");
  // The base has already put its own texts on these buttons. The first stores mode 0 and the
  // second mode 1, so here 0 means on, and the default of 1 means off.
  SetPromptText(kMixed, "selfVYes", L"Yes");
  SetPromptText(kTtsOnly, "selfVNo", L"No");
  SetPromptText(1034, "voice2", L"My reading voice:");
  NameAfter(kVoiceList, 1034);
  return TRUE;
}

void CPropPage_SelfVoice::RegisterDefaultSettings() {
  RegisterDefault(m_group, CSetting(L"mode", 1));
  RegisterDefault(m_group, CSetting(L"voice", 0));
  RegisterDefault(m_group, CSetting(L"speed", 0));
  RegisterDefault(m_group, CSetting(L"pitch", 0));
  RegisterDefault(m_group, CSetting(L"volume", 100));
}

std::vector<std::wstring> CPropPage_SelfVoice::GetVoiceNames() {
  ISelfVoiceSynth* synth = FindSelfVoiceSynth();
  return synth ? synth->GetVoiceNames() : std::vector<std::wstring>{};
}

void CPropPage_SelfVoice::SpeakTest(const std::wstring& text) {
  // m_synth comes from the latest ApplySetting, so the test stays silent until a setting has been
  // applied.
  if (!m_book || m_book->IsMuted() || !m_synth) return;
  m_synth->Stop();
  m_synth->Speak(text);
}

void CPropPage_SelfVoice::ApplyVolume(ISelfVoiceSynth* synth, int master, int volume) {
  // The master acts as a percentage and the fraction is cut off: master 50 and volume 75 give
  // 37.5, passed on as 37.
  synth->SetVolume(static_cast<int>(static_cast<float>(master / 100.0) * static_cast<float>(volume)));
}

void CPropPage_SelfVoice::ApplySetting(const std::wstring& group, const CSetting& setting) {
  m_synth = FindSelfVoiceSynth();
  if (!m_synth) return;
  ISelfVoiceSynth* synth = m_synth;
  const std::wstring key = setting.GetName();
  // Master 6 and own speed 7 make 13, which is held at the upper limit of 10.
  auto rate = [&](int master, int own) { synth->SetRate(std::clamp(master + own, -10, 10)); };
  if (group == m_group || group.empty()) {
    if (key == L"mode") {
      std::wstring value = setting.GetValue();
      bool on = !(value == L"1" || value == L"True");
      if (IsUserChange()) {
        if (on)
          synth->AnnounceOn();
        else
          synth->AnnounceOff();
      } else {
        synth->SetOn(on);
      }
      // Switching the spoken interface on also ends muting: it would speak to no one.
      if (on && Route(ZEP_GET_BRIOWRAPPER_ISMUTED) == 1) SetSetting(L"MasterVolume", CSetting(L"mute", false));
    } else if (key == L"voice") {
      synth->SelectVoice(setting.GetInt());
    } else if (key == L"speed") {
      rate(GetSetting(L"MasterVolume", L"speed").GetInt(), setting.GetInt());
    } else if (key == L"pitch") {
      synth->SetPitch(static_cast<std::int16_t>(setting.GetInt()));
    } else if (key == L"volume") {
      ApplyVolume(synth, GetSetting(L"MasterVolume", L"volume").GetInt(), setting.GetInt());
    }
  } else if (group == L"MasterVolume") {
    // The new master value comes from the argument and this page's own from the store, the reverse
    // of the branch above.
    if (key == L"volume")
      ApplyVolume(synth, setting.GetInt(), GetSetting(m_group, L"volume").GetInt());
    else if (key == L"speed")
      rate(setting.GetInt(), GetSetting(m_group, L"speed").GetInt());
  }
}
