#pragma once

#include <string>

// One result of a search.
struct CSearchHit {
  std::wstring foundText;
  std::wstring target;
  std::wstring contextLabel;
  // "index" for a hit in a navigation list, "chapter" for one in the text.
  std::wstring kind;
};
