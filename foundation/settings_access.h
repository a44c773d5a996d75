#pragma once
// Base of every class that reads settings: it names the groups it listens to, supplies
// its defaults once, and hears of each change in those groups.

#include <string>
#include <vector>

#include "foundation/setting.h"

class CSettingsAccess {
 public:
  CSettingsAccess() = default;
  // Does not unregister: the owner unregisters before destroying a listener.
  virtual ~CSettingsAccess() = default;

  virtual std::vector<std::wstring> GetSettingGroups() = 0;
  // In replays the old and the new setting are the same value.
  virtual void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) = 0;
  virtual void RegisterDefaultSettings() = 0;

  bool IsRegistered() const { return m_registered; }
  void SetRegistered(bool registered) { m_registered = registered; }

  void Subscribe();
  CSetting GetSetting(const std::wstring& group, const std::wstring& name);
  void SetSetting(const std::wstring& group, const CSetting& setting);
  void RegisterDefault(const std::wstring& group, const CSetting& setting);
  bool IsUserChange();

 private:
  bool m_registered = false;
};
