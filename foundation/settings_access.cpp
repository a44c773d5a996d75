/*
 * Forwards a listener's calls to the one CGlobalSettings instance, passing the listener itself
 * along where it subscribes, sets a value or supplies a default.
 */
#include "foundation/settings_access.h"

#include "foundation/global_settings.h"

void CSettingsAccess::Subscribe() { CGlobalSettings::Instance().Subscribe(this); }

CSetting CSettingsAccess::GetSetting(const std::wstring& group, const std::wstring& name) {
  return CGlobalSettings::Instance().GetSetting(group, name);
}

void CSettingsAccess::SetSetting(const std::wstring& group, const CSetting& setting) {
  CGlobalSettings::Instance().SetSetting(this, group, setting, kChangeBySetting);
}

void CSettingsAccess::RegisterDefault(const std::wstring& group, const CSetting& setting) {
  CGlobalSettings::Instance().AddDefault(this, group, setting);
}

// The reason belongs to the shared instance, not to this listener.
bool CSettingsAccess::IsUserChange() { return CGlobalSettings::Instance().GetChangeReason() == kChangeBySetting; }
