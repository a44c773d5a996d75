#pragma once
// The library: every book the user has opened, kept in Library.xml of the per-user
// folder. The book pane owns the running program's list; the removable-media monitor
// keeps a second one for the books it finds on drives.

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "foundation/zep_critical_section.h"
#include "ui/library/library_item.h"

// The lock is there for an owner that shares a list between threads; the list's own
// operations take no lock.
class CLibraryList : public CZEPCriticalSection {
 public:
  CLibraryList() = default;
  CLibraryList(const CLibraryList& other);
  CLibraryList& operator=(const CLibraryList& other);
  ~CLibraryList() override = default;

  // Null for an index out of range. Pointers stay valid until the list next changes.
  CLibraryItem* GetItem(int index);
  const CLibraryItem* GetItem(int index) const;
  int GetCount() const { return static_cast<int>(m_items.size()); }
  int GetCurrentIndex() const { return m_current; }
  void SetCurrentIndex(int index) { m_current = index; }

  // uid and path compared without regard to case. Moves the current index to the
  // result when found, else to the entry count.
  int FindIndex(const std::wstring& uid, const std::wstring& path);
  CLibraryItem* FindItem(const std::wstring& path, const std::wstring& uid, bool makeCurrent);

  // Adds the book or refreshes its entry; the index of that entry. A last-used time
  // whose year is 0 leaves the entry's time as it was.
  int AddRecentBook(const std::wstring& title, const std::wstring& path, const std::wstring& rel,
                    const std::wstring& uid, const std::wstring& author, const std::wstring& bookformat,
                    const std::wstring& length, int pages, const std::tm& lastUsed, const std::wstring& timeInBook);
  int AddRecentBook(const std::wstring& title, const std::wstring& path, const std::wstring& rel,
                    const std::wstring& uid, const std::wstring& author, const std::wstring& bookformat,
                    const std::wstring& length, int pages, const std::wstring& timeInBook);

  void RemoveItem(int index);
  // Erases every entry that is neither in Recent nor a favourite.
  void PurgeHidden();
  // Erases non-favourite entries last used more than `days` days ago or never.
  void RemoveOlderThan(int days);
  void RemoveOlderThan(int days, std::time_t now);
  void ClearItems() {
    m_items.clear();
    m_cursor = 0;
  }
  // Appends a copy as it stands (the reader of Library.xml).
  void AppendItem(const CLibraryItem& item) { m_items.push_back(item); }

  void MoveFirst() { m_cursor = 0; }
  // 0 and the entry at the cursor (advancing it), 1 at the end.
  int GetNext(CLibraryItem** item);

  // Thumbnails are deleted with their entries only when they lie in this folder (the
  // path in Library.xml is outside input). Empty: thumbnails are never deleted.
  void SetThumbnailFolder(const std::wstring& folder) { m_thumbnailFolder = folder; }
  std::wstring GetThumbnailFolder() const { return m_thumbnailFolder; }

  // Whether a path lies on an optical disc; replaceable for tests.
  using OpticalQuery = std::function<bool(const std::wstring& path)>;
  static void SetOpticalQuery(OpticalQuery query);

 private:
  void Erase(int index, bool deleteThumbnail);

  int m_current = 0;
  std::vector<CLibraryItem> m_items;
  size_t m_cursor = 0;
  std::wstring m_thumbnailFolder;
};

// Reads and writes Library.xml. Results: 0 success, 1 empty path or (load) a missing
// or damaged file, else a negative failure code.
class CLibraryListStorage {
 public:
  virtual ~CLibraryListStorage() = default;

  // A damaged file is left where it is; the next Save keeps it aside before writing.
  int Load(const std::wstring& path, CLibraryList& list);
  int Save(const std::wstring& path, CLibraryList list);
  std::wstring GetPath() const { return m_path; }

 private:
  std::wstring m_path;
};

// Case folding used to compare uids and paths: A-Z to a-z, nothing else, so the result
// never depends on the user's locale.
std::wstring LowerForMatch(const std::wstring& text);
