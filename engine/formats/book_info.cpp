/*
 * Formats integers as decimal text, returned or appended in place.
 */
#include "engine/formats/book_info.h"

#include <charconv>
#include <string>

std::wstring NumberToString(int value) {
  return std::to_wstring(value);  // never grouped, whatever the global locale
}

void AppendNumber(std::wstring& text, int value) {
  // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room.
  char digits[12];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, written.ptr);
}
