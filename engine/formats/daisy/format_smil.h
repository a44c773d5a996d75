#pragma once
// A lone SMIL file opened as a book: the DAISY 2.02 reader over that one file.

#include "engine/formats/daisy/format_daisy.h"

class CFormatSmil final : public CFormatDAISY {
 public:
  // Nothing is read ahead: the file is the whole book.
  void Prepare(const CFormatSurroundings&) override {}
  int OpenForReading(const std::wstring& path, const std::wstring&, bool) override { return OpenSmilFile(path); }
};
