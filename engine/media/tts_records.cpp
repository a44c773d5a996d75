/*
 * Replaces no-break spaces in its own copy of the text.
 */
#include "engine/media/tts_records.h"

std::wstring ReplaceNoBreakSpaces(std::wstring text) {
  for (auto& c : text) {
    if (c == L'\u00a0') c = L' ';
  }
  return text;
}
