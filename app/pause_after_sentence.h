#pragma once
// Passes the pause after each sentence (Settings/delay, 0 to 11, and
// Settings/pauseAfterSentence) to the engine as routed messages, each only when it differs
// from what was passed last.

#include <optional>

#include "foundation/settings_access.h"

class CPauseAfterSentence : public CSettingsAccess {
 public:
  std::vector<std::wstring> GetSettingGroups() override { return {L"Settings"}; }
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  void RegisterDefaultSettings() override;

 private:
  std::optional<int> m_delay;
  std::optional<bool> m_pause;
};
