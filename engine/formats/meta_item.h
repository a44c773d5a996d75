#pragma once

#include <string>

// One metadata entry of a book's navigation or package file.
struct CMetaItem {
  std::wstring name;
  std::wstring content;
  std::wstring scheme;
  std::wstring id;
  std::wstring role;
  std::wstring event;
};
