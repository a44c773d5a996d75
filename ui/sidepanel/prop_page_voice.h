#pragma once
// The voice page: the reading voice's mode, voice, speed, pitch and volume, and a test
// sentence. The self-voice page runs the same controls on its own group.

#include <map>

#include "ui/sidepanel/side_panel_page.h"

class CPropPage_Voice : public CSidePanelPage {
 public:
  static constexpr int kMixed = 1027, kTtsOnly = 1028, kVoiceList = 1035, kSpeed = 1030, kPitch = 1031, kVolume = 1032,
                       kTestEdit = 1002, kTestButton = 1039;

  explicit CPropPage_Voice(int templateId = 113, std::wstring group = L"Voice");
  MessageSubscriptions GetSubscriptions() override;
  const std::wstring& GetGroupName() const { return m_group; }

  virtual void SpeakTest(const std::wstring& text);
  virtual void ApplySetting(const std::wstring& group, const CSetting& setting);
  virtual void ApplyUngroupedSetting(const CSetting&) {}

 protected:
  mfc::BOOL OnInitDialog() override;
  void OnPageSettingChanged(const std::wstring& group, const CSetting& setting) override;
  void OnHScroll(mfc::UINT code, mfc::UINT pos, mfc::CWnd* scrollBar) override;
  void OnSize(mfc::UINT type, int cx, int cy) override;
  // The voices the list shows; a list index is the stored voice index.
  virtual std::vector<std::wstring> GetVoiceNames();
  void OnVoiceEngineReady();
  void OnModeClicked(int id);

  std::wstring m_group;

 private:
  void WriteAndApply(const CSetting& setting);
  std::map<int, int> m_modes{{kMixed, 0}, {kTtsOnly, 1}};
  std::map<int, int> m_sliderWidths;
  bool m_subscribed = false;
};

// Checks the button and unchecks the checked buttons around it, up to the first sibling
// in each direction that is not a button.
void SelectRadioButton(mfc::CWnd* button);
