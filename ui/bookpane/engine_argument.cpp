/*
 * Reads the variant of an engine command as a text, a number or a flag by testing the kinds it may
 * hold, with a fallback value instead of an exception for the others.
 */
#include "ui/bookpane/engine_argument.h"

#include <algorithm>
#include <cwctype>

#include "foundation/number_text.h"
#include "foundation/text_functions.h"

std::wstring ArgumentText(const EngineArgument& argument) {
  if (const auto* text = std::get_if<std::wstring>(&argument)) return *text;
  return {};
}

double ArgumentNumber(const EngineArgument& argument) {
  if (const auto* value = std::get_if<int>(&argument)) return *value;
  if (const auto* value = std::get_if<double>(&argument)) return *value;
  if (const auto* text = std::get_if<std::wstring>(&argument)) {
    std::wstring copy = *text;
    // Only the first comma changes: "1,5" is read as 1.5.
    if (const auto comma = copy.find(L','); comma != std::wstring::npos) copy[comma] = L'.';
    return StringToDouble(ToNarrow(copy));
  }
  // A flag ends here too, so true gives 0 and not 1.
  return 0.0;
}

bool ArgumentFlag(const EngineArgument& argument, bool otherwise) {
  if (const auto* text = std::get_if<std::wstring>(&argument)) {
    std::wstring lower = *text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
    // Only the word decides, so "0" and an empty text both count as true.
    return lower != L"false";
  }
  if (const auto* value = std::get_if<int>(&argument)) return *value != 0;
  if (const auto* value = std::get_if<bool>(&argument)) return *value;
  return otherwise;
}
