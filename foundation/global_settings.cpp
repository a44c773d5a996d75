/*
 * Stores a setting first, then tells the observer, then the group's listeners, so a callback that
 * reads the store finds the new value. Subscribe and NotifyAll replay stored values through the
 * same callbacks, with the old value equal to the new one. Callbacks may change the listener
 * table, so the notifying loops walk a copy of it and ask the live table before each listener
 * call.
 */
#include "foundation/global_settings.h"

#include <algorithm>

#include "foundation/settings_access.h"

CGlobalSettings& CGlobalSettings::Instance() {
  static CGlobalSettings store;
  return store;
}

void CGlobalSettings::SetSetting(CSettingsAccess* sender, const std::wstring& group, const CSetting& setting,
                                 int reason) {
  // Read before the store is overwritten, since both callbacks need the previous value.
  CSetting old = CSettings::GetSetting(group, setting.GetName());
  CSettings::SetSetting(group, setting);
  m_changeReason = reason;
  if (m_observer) m_observer->OnSettingChanged(group, old, setting, reason);
  // A copy: a listener may subscribe others while it is being told, or unregister and
  // delete one that is still to come.
  std::vector<CSettingsAccess*> listeners = m_listeners[group];
  for (CSettingsAccess* listener : listeners) {
    if (listener != sender && Listens(group, listener)) listener->OnSettingChanged(group, old, setting);
  }
}

void CGlobalSettings::AddDefault(CSettingsAccess* sender, const std::wstring& group, const CSetting& setting) {
  if (CSettings::GetSetting(group, setting.GetName()).GetTypeId() == CSetting::Undefined)
    SetSetting(sender, group, setting, kChangeByDefault);
}

bool CGlobalSettings::Listens(const std::wstring& group, const CSettingsAccess* listener) const {
  auto entry = m_listeners.find(group);
  // Compares addresses only, so the listener may already be deleted.
  return entry != m_listeners.end() &&
         std::find(entry->second.begin(), entry->second.end(), listener) != entry->second.end();
}

bool CGlobalSettings::Register(CSettingsAccess* listener) {
  for (const auto& group : listener->GetSettingGroups()) m_listeners[group].push_back(listener);
  listener->RegisterDefaultSettings();
  return true;
}

bool CGlobalSettings::Unregister(CSettingsAccess* listener) {
  for (auto& [group, listeners] : m_listeners) {
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it != listeners.end()) listeners.erase(it);
  }
  listener->SetRegistered(false);
  return true;
}

void CGlobalSettings::Subscribe(CSettingsAccess* listener) {
  // Register leaves the flag alone, so setting it here is what keeps a second Subscribe from
  // listing the listener twice.
  if (!listener->IsRegistered()) {
    Register(listener);
    listener->SetRegistered(true);
  }
  // Set after Register, since defaults stored there can leave kChangeByDefault behind.
  m_changeReason = kChangeBySubscribe;
  auto entries = m_listeners;
  for (const auto& [groupName, listeners] : entries) {
    for (CSettingsAccess* each : listeners) {
      if (each != listener) continue;
      CSettingGroup* group = nullptr;
      if (FindGroup(groupName, &group) != 0) break;
      for (const CSetting& setting : group->GetSettings()) {
        // Asked again for each setting, because the callback just made may have unregistered the
        // listener.
        if (!Listens(groupName, listener)) break;
        listener->OnSettingChanged(groupName, setting, setting);
        if (m_observer) m_observer->OnSettingChanged(groupName, setting, setting, kChangeBySubscribe);
      }
    }
  }
}

void CGlobalSettings::NotifyAll(int reason, const std::wstring& groupFilter) {
  m_changeReason = reason;
  auto entries = m_listeners;
  for (const auto& [groupName, listeners] : entries) {
    for (size_t i = 0; i < listeners.size(); ++i) {
      CSettingsAccess* listener = listeners[i];
      CSettingGroup* group = nullptr;
      if (FindGroup(groupName, &group) != 0) break;
      if (!groupFilter.empty() && groupFilter != groupName) continue;
      for (const CSetting& setting : group->GetSettings()) {
        if (Listens(groupName, listener)) listener->OnSettingChanged(groupName, setting, setting);
        // The observer hears each setting once, not once per listener: two settings and three
        // listeners make six listener calls but two observer calls.
        if (m_observer && i == 0) m_observer->OnSettingChanged(groupName, setting, setting, reason);
      }
    }
  }
}
