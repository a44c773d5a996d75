#pragma once
// The structure moves of a book synchronised by SMIL files, by the book's capabilities.

#include <functional>

#include "engine/formats/format_base.h"

// The move bound to the open book, or an empty function for a book without it.
template <typename Move>
std::function<int()> StructureMove(CFormatBase* format, Move move) {
  if (!format || !format->IsSmilBook()) return {};
  return [format, move] { return move(format); };
}
