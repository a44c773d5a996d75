#pragma once
// Reading a book file's information (title, author, identifier...) is the engine's: the
// library's windows and the removable-media monitor are handed a source. The integrator
// gives them one over the conductor's book-format reading; tests give a fake.

#include <string>

struct LibraryBookInfo {
  std::wstring title;
  std::wstring author;
  std::wstring path;
  std::wstring setInfo;
  std::wstring identifier;
  std::wstring formatName;
};

class CBookInfoSource {
 public:
  virtual ~CBookInfoSource() = default;
  // The first record of the book file's information; false when it cannot be read.
  // Called on the GUI thread by the windows and on the monitor thread by the monitor, so
  // an implementation must be safe on both.
  virtual bool Read(const std::wstring& path, LibraryBookInfo& info) = 0;
};
