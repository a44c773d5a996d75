#include "foundation/number_text.h"

#include <cctype>
#include <charconv>
#include <string_view>
#include <type_traits>

// Every conversion goes through to_chars/from_chars: once the GUI toolkit is up the C
// numeric locale follows the user's, and a file must not read "1,5" where it wrote 1.5.

namespace {

template <typename Value>
std::string Format(Value value) {
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The number at the start of the text after white space and an optional sign, as a
// stream in the classic locale reads it; 0 when none begins there or it is out of range.
template <typename Value>
Value ReadLeading(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::string_view rest = text.substr(at);
  // from_chars also reads "inf", "nan" and a second sign; a number here starts with a digit
  // or a point and a digit.
  const bool digit =
      !rest.empty() && (std::isdigit(static_cast<unsigned char>(rest[0])) ||
                        (rest[0] == '.' && rest.size() > 1 && std::isdigit(static_cast<unsigned char>(rest[1]))));
  if (!digit) return Value{};
  std::string number;
  if (negative) number = "-";
  number += rest;
  Value value{};
  std::from_chars_result read;
  if constexpr (std::is_floating_point_v<Value>)
    read = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
  else
    read = std::from_chars(number.data(), number.data() + number.size(), value);
  return read.ec == std::errc() ? value : Value{};
}

}  // namespace

std::string IntToString(int32_t value) { return Format(value); }
std::string LongToString(int32_t value) { return Format(value); }
std::string BoolToString(bool value) { return value ? "1" : "0"; }
std::wstring IntToWString(int32_t value) { return Widen(Format(value)); }
std::wstring NumberToWString(int32_t value) { return Widen(Format(value)); }
std::wstring ULongToWString(uint32_t value) { return Widen(Format(value)); }

std::wstring DoubleToPlainWString(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return error == std::errc() ? std::wstring(buffer, end) : std::wstring();
}

std::wstring DoubleToWString(double value) {
  std::wstring text = DoubleToPlainWString(value);
  // %g writes two exponent digits at least; stored values carry three.
  size_t e = text.find(L'e');
  if (e != std::wstring::npos && e + 1 < text.size()) {
    size_t digits = e + 2;
    size_t count = text.size() - digits;
    if (count < 3) text.insert(digits, 3 - count, L'0');
  }
  return text;
}

std::wstring CharToWString(char c) { return std::wstring(1, static_cast<wchar_t>(static_cast<unsigned char>(c))); }

std::wstring TextToWString(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

int32_t StringToInt(const std::string& text) { return ReadLeading<int32_t>(text); }

double StringToDouble(const std::string& text) { return ReadLeading<double>(text); }
