#include "engine/synch/smil_clock.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "foundation/text_functions.h"

namespace {

// Beyond this, a count is clamped: the result has to fit an int anyway, and clamping
// early keeps every product below in 64-bit range.
constexpr int64_t kCountLimit = int64_t{1} << 32;
// Fraction digits kept; further digits change the result by far less than 1 ms.
constexpr int kFractionDigits = 12;

// The leading integer of a piece, as a stream extraction reads it: white space
// skipped, an optional sign, then digits. 0 when there is none.
int64_t LeadingInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    if (value < kCountLimit) value = value * 10 + (text[i] - '0');
  if (value > kCountLimit) value = kCountLimit;
  return negative ? -value : value;
}

// A decimal fraction 0.ddd as an exact ratio numerator / denominator. Binary doubles
// would turn 1.36 s into 1359 ms.
struct Fraction {
  int64_t numerator = 0;
  int64_t denominator = 1;

  // The fraction times factor, truncated toward zero.
  int64_t Times(int64_t factor) const { return numerator * factor / denominator; }
};

Fraction ReadFraction(const std::string& digits) {
  Fraction fraction;
  for (size_t i = 0; i < digits.size() && i < kFractionDigits; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(digits[i]))) break;
    fraction.numerator = fraction.numerator * 10 + (digits[i] - '0');
    fraction.denominator *= 10;
  }
  return fraction;
}

// Splits off what follows the last separator; the text keeps what precedes it.
bool SplitLast(std::string& text, char separator, std::string& after) {
  const size_t at = text.rfind(separator);
  if (at == std::string::npos) return false;
  after = text.substr(at + 1);
  text.erase(at);
  return true;
}

int Clamp(int64_t value) {
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// (whole + fraction) * factor, truncated toward zero.
int64_t Scale(int64_t whole, const Fraction& fraction, int64_t factor) {
  const int64_t scaledWhole = whole * factor;
  const int64_t fractionPart = fraction.numerator * factor;
  int64_t result = scaledWhole + fractionPart / fraction.denominator;
  if (result < 0 && fractionPart % fraction.denominator != 0) result += 1;
  return result;
}

int ParseTimecount(std::string text) {
  size_t numberEnd = text.size();
  while (numberEnd > 0 && !std::isdigit(static_cast<unsigned char>(text[numberEnd - 1]))) --numberEnd;
  const std::string metric = numberEnd < text.size() ? text.substr(numberEnd) : std::string(1, 's');
  text.erase(numberEnd);

  std::string fractionText;
  const Fraction fraction = SplitLast(text, '.', fractionText) ? ReadFraction(fractionText) : Fraction{};
  const int64_t whole = LeadingInteger(text);

  if (metric == "h") return Clamp(Scale(whole, fraction, 3600000));
  if (metric == "min") return Clamp(Scale(whole, fraction, 60000));
  if (metric == "s") return Clamp(Scale(whole, fraction, 1000));
  if (metric == "ms") return Clamp(whole);
  return 0;
}

int ParseClock(std::string text) {
  std::string piece;
  const Fraction fraction = SplitLast(text, '.', piece) ? ReadFraction(piece) : Fraction{};
  int64_t seconds = 0;
  if (SplitLast(text, ':', piece)) seconds = LeadingInteger(piece);
  int64_t minutes = 0;
  if (SplitLast(text, ':', piece)) {
    minutes = LeadingInteger(piece);
  } else {
    minutes = LeadingInteger(text);
    text.clear();
  }
  const int64_t hours = text.empty() ? 0 : LeadingInteger(text);
  return Clamp(hours * 3600000 + minutes * 60000 + seconds * 1000 + fraction.Times(1000));
}

}  // namespace

int ParseClockValue(const std::wstring& value) { return ParseClockValue(std::string_view(ToNarrow(value))); }

int ParseClockValue(std::string_view value) {
  std::string text(value);
  if (const size_t equals = text.find('='); equals != std::string::npos) text.erase(0, equals + 1);
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return 0;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (text.find(':') == std::string::npos) return ParseTimecount(text);
  return ParseClock(text);
}
