#pragma once
// Number <-> text conversions, independent of the C locale, used by the setting types and
// throughout the program.

#include <cstdint>
#include <string>

std::string IntToString(int32_t value);
std::string LongToString(int32_t value);
std::string BoolToString(bool value);  // "1" or "0"
std::wstring IntToWString(int32_t value);
std::wstring NumberToWString(int32_t value);
std::wstring ULongToWString(uint32_t value);
// Six significant digits as printf's %g, with an exponent of at least three digits
// (1234567 gives 1.23457e+006), as stored settings files carry it.
std::wstring DoubleToWString(double value);
// Six significant digits as printf's %g writes them in the C locale (1.2e-05).
std::wstring DoubleToPlainWString(double value);
std::wstring CharToWString(char c);
std::wstring TextToWString(const wchar_t* text);
// Leading white space, an optional sign, then as much as forms a number; whatever
// follows is ignored. 0 when no number begins the text or it is out of range.
int32_t StringToInt(const std::string& text);
double StringToDouble(const std::string& text);
