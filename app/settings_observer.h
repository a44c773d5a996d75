#pragma once
// The settings store's one observer: every change the user makes, and every value replayed
// at start-up, counts as a usage event named after the setting's group and key. The value
// is never part of the name: the statistics keep no setting values (voice names, paths,
// colours), only that a setting was touched.

#include "foundation/global_settings.h"

class CTG_GlobalObserver : public CGlobalObserver {
 public:
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting, int reason) override;

  // The event counted for a change of the setting in the group; empty when none is.
  static std::wstring EventName(const std::wstring& group, const CSetting& setting);
};
