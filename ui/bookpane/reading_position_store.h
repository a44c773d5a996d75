#pragma once
// What the book pane needs of the library: where a book was left, and that a book was
// opened or left. The library's store implements it; without one a book starts at its
// top and nothing is remembered.

#include <string>

struct BookSummary;

class CReadingPositionStore {
 public:
  virtual ~CReadingPositionStore() = default;
  // The position string and the time in book stored for the book; false when the
  // library has no entry for it.
  virtual bool FindPosition(const std::wstring& path, const std::wstring& identifier, std::wstring* position,
                            std::wstring* timeInBook) = 0;
  // A book was opened: add or refresh its entry.
  virtual void AddRecentBook(const BookSummary& summary, const std::wstring& path) = 0;
  // The reading position of an open book, kept for its next open.
  virtual void SavePosition(const std::wstring& path, const std::wstring& identifier, const std::wstring& position) = 0;
};
