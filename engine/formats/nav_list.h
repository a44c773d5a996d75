#pragma once

#include <list>
#include <string>

#include "engine/formats/nav_label.h"
#include "engine/synch/list_position.h"

// One entry of a navigation list (a heading, a page, an item of the book's own lists).
struct CNavListItem {
  std::wstring label;
  std::wstring target;
  std::wstring id;
  std::wstring cls;
  std::wstring type;
  int level = 0;
  std::wstring rel;
  std::list<CNavLabel> labels;
};

// One navigation list with the entry playback is in.
struct CNavList {
  CNavList() = default;
  CNavList(const CNavList& other);
  CNavList& operator=(const CNavList& other);
  CNavList(CNavList&& other) noexcept = default;
  CNavList& operator=(CNavList&& other) noexcept = default;

  bool HasCurrentEntry() const { return !currentEntry.IsNone(); }

  std::wstring name;
  std::wstring kind;
  std::list<CNavListItem> entries;
  CListPosition<CNavListItem> currentEntry;
  std::list<CNavLabel> labels;
};
