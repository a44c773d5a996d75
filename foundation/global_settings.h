#pragma once
// The one process-wide settings store: a settings list with listeners per group and
// one observer told of every change. Used on the GUI thread only; it has no lock.

#include <map>
#include <string>
#include <vector>

#include "foundation/settings.h"

class CSettingsAccess;

// Why a setting changed.
enum SettingChangeReason {
  kChangeBySetting = 1,    // set by a listener or by the application shell
  kChangeBySubscribe = 2,  // replay of a listener's groups when it subscribes
  kChangeByDefault = 3,    // a registered default was stored
  kChangeByReplay = 4,     // replay after a settings file was merged into the store
};

class CGlobalObserver {
 public:
  virtual ~CGlobalObserver() = default;
  virtual void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting, int reason) = 0;
};

class CGlobalSettings : public CSettings {
 public:
  CGlobalSettings() = default;
  virtual ~CGlobalSettings() = default;

  static CGlobalSettings& Instance();

  void SetObserver(CGlobalObserver* observer) { m_observer = observer; }
  int GetChangeReason() const { return m_changeReason; }
  CSetting GetSetting(const std::wstring& group, const std::wstring& name) const {
    return CSettings::GetSetting(group, name);
  }
  // Stores the setting and tells the observer and every listener of the group but the
  // sender (a null sender: all of them), with the old and the new value.
  void SetSetting(CSettingsAccess* sender, const std::wstring& group, const CSetting& setting, int reason);
  using CSettings::SetSetting;
  // Stores the default only when the store has no value of that name yet.
  void AddDefault(CSettingsAccess* sender, const std::wstring& group, const CSetting& setting);
  bool Register(CSettingsAccess* listener);
  bool Unregister(CSettingsAccess* listener);
  // Registers the listener once (storing its defaults) and replays its groups to it.
  void Subscribe(CSettingsAccess* listener);
  // Replays every stored setting of every listened group (or only the group named by
  // the filter) to its listeners.
  void NotifyAll(int reason, const std::wstring& groupFilter);

 private:
  // Whether the listener is (still) in the group's list: one told earlier in the same
  // notification may have unregistered and deleted it.
  bool Listens(const std::wstring& group, const CSettingsAccess* listener) const;

  std::map<std::wstring, std::vector<CSettingsAccess*>> m_listeners;
  int m_changeReason = 0;
  CGlobalObserver* m_observer = nullptr;
};
