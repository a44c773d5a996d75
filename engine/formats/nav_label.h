#pragma once

#include <string>

// A label of a navigation entry, or of a book's title or author.
struct CNavLabel {
  std::wstring text;
  std::wstring imageSource;
  std::wstring audioSource;
  double clipBegin = 0.0;
  double clipEnd = 0.0;
  std::wstring language;
};
