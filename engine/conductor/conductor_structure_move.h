#pragma once
// The structure moves DAISY 2.02 and DAISY 3 books share by name but not by base class.

#include <functional>

#include "engine/formats/daisy/format_daisy.h"
#include "engine/formats/daisy3/format_niso.h"

// The move bound to the open book, or an empty function for a book without it.
template <typename Move>
std::function<int()> StructureMove(CFormatBase* format, Move move) {
  if (auto* daisy = dynamic_cast<CFormatDAISY*>(format)) return [daisy, move] { return move(daisy); };
  if (auto* niso = dynamic_cast<CFormatNISO*>(format)) return [niso, move] { return move(niso); };
  return {};
}
