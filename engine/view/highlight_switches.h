#pragma once
// The highlight switches of the settings and the bit each one sets in the viewer's
// highlight style. The style's other bits are set by no switch of their own.

#include <cstdint>
#include <string_view>

// The style bit the switch named `key` sets, or 0 when the key names no switch.
inline std::uint32_t HighlightSwitchBit(std::wstring_view key) {
  struct Switch {
    std::wstring_view key;
    std::uint32_t bit;
  };
  static constexpr Switch kSwitches[] = {
      {L"highlightOn", 1},
      {L"underline", 2},
      {L"bold", 4},
      {L"italic", 8},
      {L"upperCase", 16},
      {L"letterSpacing", 32},
      {L"highlightTextOn", 128},
      {L"ttsOnlyBackgroundOn", 512},
      {L"ttsOnlyTextOn", 1024},
  };
  for (const Switch& entry : kSwitches) {
    if (entry.key == key) return entry.bit;
  }
  return 0;
}
