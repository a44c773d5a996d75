#pragma once

#include <string>

#include "engine/formats/nav_label.h"

// The information the user interface shows for one book.
struct CBookInfo {
  std::wstring key;
  CNavLabel title;
  CNavLabel author;
  std::wstring path;
  std::wstring date;
  std::wstring setInfo;
  std::wstring formatName;
  std::wstring identifier;
  std::wstring totalTime = L"0";
  std::wstring pageCount = L"0";
};

// Decimal text of a 32-bit integer; the readers' position strings are built with it.
std::wstring NumberToString(int value);
// The same text appended, without a string of its own: a reading position is written at
// every phrase.
void AppendNumber(std::wstring& text, int value);
