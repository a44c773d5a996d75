#pragma once

#include <string>

struct CStringPair
{
    std::wstring first;
    std::wstring second;
};

// A structure the user may skip: first is the name the skip settings use, second the
// markup name; bit is the structure's bit in the skip mask.
struct CSkippableStructure : CStringPair
{
    int bit = 0;
    bool skip = false;

    bool operator<(const CSkippableStructure& other) const { return bit < other.bit; }
};

// The extent of one element of a shown document, in character positions of its text.
struct CElementRange
{
    int start = 0;
    int end = 0;
    std::wstring id;
};
