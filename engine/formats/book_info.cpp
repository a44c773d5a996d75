#include "engine/formats/book_info.h"

#include <string>

std::wstring NumberToString(int value) {
  return std::to_wstring(value);  // never grouped, whatever the global locale
}
