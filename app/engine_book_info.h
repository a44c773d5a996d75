#pragma once
// The library's windows and the drive monitor learn a book's title, author and identifier
// from the engine's own readers: the path's format is detected and that format reads the
// book's information. Every call makes its own reader and format object, so the GUI
// thread and the monitor thread may ask at the same time.

#include "ui/library/book_info_source.h"

class CEngineBookInfoSource : public CBookInfoSource {
 public:
  bool Read(const std::wstring& path, LibraryBookInfo& info) override;
};
