#include "foundation/number_text.h"

#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

#include "foundation/text_functions.h"

namespace {

template <typename Stream, typename Value>
auto Format(const Value& value) {
  Stream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

template <typename Value>
Value Read(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  Value value{};
  in >> value;
  return in.fail() ? Value{} : value;
}

}  // namespace

std::string IntToString(int32_t value) { return Format<std::ostringstream>(value); }
std::string LongToString(int32_t value) { return Format<std::ostringstream>(value); }
std::string BoolToString(bool value) { return value ? "1" : "0"; }
std::wstring IntToWString(int32_t value) { return Format<std::wostringstream>(value); }
std::wstring NumberToWString(int32_t value) { return Format<std::wostringstream>(value); }
std::wstring ULongToWString(uint32_t value) { return Format<std::wostringstream>(value); }

std::wstring DoubleToWString(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  std::string text = buffer;
  // The C library writes two exponent digits at least; stored values carry three.
  size_t e = text.find('e');
  if (e != std::string::npos && e + 1 < text.size()) {
    size_t digits = e + 2;
    size_t count = text.size() - digits;
    if (count < 3) text.insert(digits, 3 - count, '0');
  }
  return ToWide(text);
}

std::wstring CharToWString(char c) { return std::wstring(1, static_cast<wchar_t>(static_cast<unsigned char>(c))); }

std::wstring TextToWString(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

int32_t StringToInt(const std::string& text) { return Read<int32_t>(text); }

double StringToDouble(const std::string& text) {
  // The stream reads "1e" or "1e+" as a failure; the number read so far counts.
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0;
  if (in >> value) return value;
  const char* begin = text.c_str();
  while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r' || *begin == '\f' || *begin == '\v') ++begin;
  std::string number;
  const char* p = begin;
  if (*p == '+' || *p == '-') number += *p++;
  bool digits = false, point = false;
  for (; *p; ++p) {
    if (std::isdigit(static_cast<unsigned char>(*p))) { number += *p; digits = true; }
    else if (*p == '.' && !point) { number += *p; point = true; }
    else break;
  }
  if (!digits) return 0;
  std::istringstream again(number);
  again.imbue(std::locale::classic());
  again >> value;
  return again.fail() ? 0 : value;
}
