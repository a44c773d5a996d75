#pragma once
// The book pane's library: the list of every book opened (Library.xml), each entry holding
// where reading stopped. It is the wrapper's reading-position store, so a book reopened,
// or the last book at the next start, resumes at the phrase it was left at. The list is
// written back after every change, through the storage's temporary file and rename, by a
// writer thread of its own: a library of thousands of books takes far longer to write than
// the window may stand still, and changes that come while a write runs make one write.
// GUI thread only, but for that writer.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ui/bookpane/reading_position_store.h"
#include "ui/library/library_list.h"

class CLibraryPositionStore : public CReadingPositionStore {
 public:
  // The library file and the folder of the book thumbnails (thumbnails elsewhere are
  // never deleted with their entries).
  CLibraryPositionStore(std::wstring libraryPath, std::wstring thumbnailFolder);
  // Writes what was handed over last before it goes.
  ~CLibraryPositionStore() override;

  // 0 when read; 1 for a missing or damaged file (an empty list). A damaged file is set
  // aside at once, where GetSetAsidePath says, so that the user can be told of it.
  int Load();
  // Hands a copy of the list to the writer; 0 when handed over, 1 without a path. A
  // failed write is told through saveFailed, from the writer's thread, once: the next
  // failures are not told again until a write has succeeded (places are stored all
  // through reading).
  int Save();
  // Waits until every list handed over is written; 0 when the last write succeeded.
  int Flush();
  // Where the damaged file the last Load met was put; empty when there was none.
  const std::wstring& GetSetAsidePath() const { return m_setAside; }
  std::function<void(const std::wstring& path)> saveFailed;
  CLibraryList& GetList() { return m_list; }
  // A page of the program's own (the start page) that opens like a book but is not one.
  void SetExcludedPath(const std::wstring& path) { m_excluded = path; }
  const std::wstring& GetPath() const { return m_path; }

  bool FindPosition(const std::wstring& path, const std::wstring& identifier, std::wstring* position,
                    std::wstring* timeInBook) override;
  void AddRecentBook(const BookSummary& summary, const std::wstring& path) override;
  void SavePosition(const std::wstring& path, const std::wstring& identifier, const std::wstring& position) override;

 private:
  std::wstring m_path;
  std::wstring m_excluded;
  std::wstring m_setAside;
  bool m_failureTold = false;
  CLibraryList m_list;

  void WriteLoop();
  std::mutex m_writeLock;
  std::condition_variable m_writeChanged;
  std::optional<CLibraryList> m_pending;
  bool m_writing = false;
  bool m_stopping = false;
  int m_lastWrite = 0;
  std::thread m_writer;
};
