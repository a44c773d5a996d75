#pragma once

#include <string>
#include <string_view>

// Milliseconds of a SMIL clock value ("clipBegin"/"clipEnd"): full and partial clock
// values (1:02:03.5, 01:30.5), timecounts with a metric (1.5h, 2min, 12.5s, 300ms, or
// 12.5 for seconds) and forms with a prefix such as npt=12s. Parts that cannot be read
// count as 0; a timecount with an unknown metric gives 0; results beyond the int range
// are clamped.
int ParseClockValue(const std::wstring& value);
// The same of UTF-8 text.
int ParseClockValue(std::string_view value);
