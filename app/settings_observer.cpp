/*
 * Turns setting changes into usage events: the handler filters by reason, lets the static function
 * build a name from group and key, and counts that name unless it is empty.
 */
#include "app/settings_observer.h"

#include "foundation/usage_events.h"

std::wstring CTG_GlobalObserver::EventName(const std::wstring& group, const CSetting& setting) {
  const std::wstring key = setting.GetName();
  if (key.empty()) return {};
  // The palette's colours are counted only as the switch to the system's colours.
  if (group == L"PaintPalette") return key == L"useSystemColors" ? L"Settings(" + key + L")" : std::wstring();
  // Group "Speech" with key "rate" gives "Speech(rate)".
  return group + L"(" + key + L")";
}

void CTG_GlobalObserver::OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting, int reason) {
  if (reason != kChangeBySetting && reason != kChangeByReplay) return;
  const std::wstring event = EventName(group, newSetting);
  if (!event.empty()) CountUsageEvent(event);
}
