#pragma once
// What typing changed in a text box, as self-voicing echoes it: the character typed, the
// remaining character, "Delete" for one character removed, or, for keys typed faster than
// the announcements, every character typed since the last one, in order.

#include <string>

std::wstring DescribeTypedChange(const std::wstring& before, const std::wstring& now, const std::wstring& spaceName,
                                 const std::wstring& deleteName);
