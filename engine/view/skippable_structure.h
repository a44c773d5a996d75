#pragma once

#include <initializer_list>
#include <list>
#include <string>

struct CStringPair {
  std::wstring first;
  std::wstring second;
};

// A structure the user may skip: first is the name the skip settings use, second the
// markup name; bit is the structure's bit in the skip mask.
struct CSkippableStructure : CStringPair {
  int bit = 0;
  bool skip = false;

  bool operator<(const CSkippableStructure& other) const { return bit < other.bit; }
};

// A format's table of the structures the user may skip: names and bits, all with the
// same first setting.
struct SkippableRow {
  const wchar_t* name;
  const wchar_t* markup;
  int bit;
};

inline void AddSkippableStructures(std::list<CSkippableStructure>& structures, std::initializer_list<SkippableRow> rows,
                                   bool skip) {
  for (const SkippableRow& row : rows) {
    CSkippableStructure structure;
    structure.first = row.name;
    structure.second = row.markup;
    structure.bit = row.bit;
    structure.skip = skip;
    structures.push_back(structure);
  }
}

// The extent of one element of a shown document, in character positions of its text.
struct CElementRange {
  int start = 0;
  int end = 0;
  std::wstring id;
};
