#pragma once
// The bookmarks of the open book and their file, one XML file per book in the per-user
// BookMarks folder.

#include <string>
#include <vector>

#include "platform/xml/dom.h"
#include "ui/library/bookmark_item.h"

class CBookmarkList {
 public:
  virtual ~CBookmarkList() = default;

  // Cursor walk: 0 when on a bookmark afterwards, 1 at the end. Pointers from
  // GetCurrent stay valid until the list next changes; adding invalidates the cursor.
  int MoveFirst();
  int GetCurrent(CBookmarkItem** item);
  int MoveNext();
  void RemoveCurrent();
  // Inserts a copy before the bookmark at the cursor and leaves the cursor on it;
  // nothing at the end.
  void InsertAtCurrent(const CBookmarkItem& item);
  void AddItem(const CBookmarkItem& item);
  // -1 for an empty list.
  int GetMaxId() const;
  void Clear();
  // The bookmarks only; title and uid stay.
  void ClearItems();
  int GetCount() const { return static_cast<int>(m_items.size()); }
  const std::vector<CBookmarkItem>& GetItems() const { return m_items; }

  std::wstring GetTitle() const { return m_title; }
  void SetTitle(const std::wstring& title) { m_title = title; }
  std::wstring GetUid() const { return m_uid; }
  void SetUid(const std::wstring& uid) { m_uid = uid; }

 private:
  std::wstring m_title;
  std::wstring m_uid;
  std::vector<CBookmarkItem> m_items;
  size_t m_cursor = 0;
};

// Results: 0 success, 1 empty path or (load) a missing or damaged file, else a negative
// failure code. A damaged file is never overwritten: the next save keeps it aside.
class CBookmarkListStorage {
 public:
  virtual ~CBookmarkListStorage() = default;

  int Load(const std::wstring& path, CBookmarkList& list);
  int Save(const std::wstring& path, const CBookmarkList& list);
  // The text of the first node the expression selects below the node; empty when none.
  std::wstring GetChildText(const xml::Node& node, const std::wstring& xpath) const;
  std::wstring GetPath() const { return m_path; }

 private:
  std::wstring m_path;
};

// Seconds as the file keeps them: six decimals with a comma ("12,500000"), whatever the
// user's locale. Reading accepts the comma or a point.
std::wstring FormatBookmarkTime(double seconds);
double ParseBookmarkTime(const std::wstring& text);
