#pragma once
// One remembered book: what the bookshelf shows of it and where reading stopped. The same
// record describes a book found on an inserted drive.

#include <ctime>
#include <string>

// Now, as local wall-clock seconds (see CLibraryItem::GetLastUsedTime).
std::time_t LocalClockNow();
std::time_t LocalClock(std::time_t instant);

class CLibraryItem {
 public:
  CLibraryItem();
  virtual ~CLibraryItem() = default;
  CLibraryItem(const CLibraryItem&) = default;
  CLibraryItem& operator=(const CLibraryItem&) = default;
  CLibraryItem(CLibraryItem&&) = default;
  CLibraryItem& operator=(CLibraryItem&&) = default;

  std::wstring GetUid() const { return m_uid; }
  const std::wstring& GetUidRef() const { return m_uid; }
  const std::wstring& GetPathRef() const { return m_path; }
  void SetUid(const std::wstring& value) { m_uid = value; }
  std::wstring GetTitle() const { return m_title; }
  void SetTitle(const std::wstring& value) { m_title = value; }
  std::wstring GetPath() const { return m_path; }
  void SetPath(const std::wstring& value) { m_path = value; }
  std::wstring GetRel() const { return m_rel; }
  void SetRel(const std::wstring& value) { m_rel = value; }

  // Local calendar time; tm_year 0 (the year 1900) means never set.
  std::tm GetLastUsed() const { return m_lastUsed; }
  void SetLastUsed(const std::tm& value) { m_lastUsed = value; }
  void SetLastUsedYear(int year) { m_lastUsed.tm_year = year; }    // years since 1900
  void SetLastUsedMonth(int month) { m_lastUsed.tm_mon = month; }  // 0-11
  void SetLastUsedDay(int day) { m_lastUsed.tm_mday = day; }
  void SetLastUsedHour(int hour) { m_lastUsed.tm_hour = hour; }
  void SetLastUsedMinute(int minute) { m_lastUsed.tm_min = minute; }
  void SetLastUsedSecond(int second) { m_lastUsed.tm_sec = second; }
  bool HasLastUsed() const { return m_lastUsed.tm_year != 0; }
  // The last-used time as local wall-clock seconds (the calendar fields counted as if
  // they were UTC), comparable with LocalClockNow(); 0 when never set. Pure arithmetic:
  // a library of thousands of books is sorted by it.
  std::time_t GetLastUsedTime() const;

  std::wstring GetTimeInBook() const { return m_timeInBook; }
  void SetTimeInBook(const std::wstring& value) { m_timeInBook = value; }
  std::wstring GetAbsolutePosition() const { return m_absolutePosition; }
  void SetAbsolutePosition(const std::wstring& value) { m_absolutePosition = value; }
  std::wstring GetAuthor() const { return m_author; }
  void SetAuthor(const std::wstring& value) { m_author = value; }
  std::wstring GetBookformat() const { return m_bookformat; }
  void SetBookformat(const std::wstring& value) { m_bookformat = value; }
  bool GetRemovableMedia() const { return m_removableMedia; }
  void SetRemovableMedia(bool value) { m_removableMedia = value; }
  std::wstring GetThumbnail() const { return m_thumbnail; }
  void SetThumbnail(const std::wstring& value) { m_thumbnail = value; }
  bool GetIsFavourite() const { return m_isFavourite; }
  void SetIsFavourite(bool value) { m_isFavourite = value; }
  bool GetShowInRecent() const { return m_showInRecent; }
  void SetShowInRecent(bool value) { m_showInRecent = value; }
  std::wstring GetLength() const { return m_length; }
  void SetLength(const std::wstring& value) { m_length = value; }
  int GetPages() const { return m_pages; }
  void SetPages(int value) { m_pages = value; }
  int GetLibraryVersion() const { return m_libraryVersion; }
  void SetLibraryVersion(int value) { m_libraryVersion = value; }

 private:
  std::wstring m_uid;
  std::wstring m_title;
  std::wstring m_path;
  std::wstring m_rel;
  std::tm m_lastUsed{};
  std::wstring m_timeInBook = L"0";
  std::wstring m_absolutePosition;
  std::wstring m_author;
  std::wstring m_bookformat;
  bool m_removableMedia = true;
  std::wstring m_thumbnail;
  bool m_isFavourite = false;
  bool m_showInRecent = true;
  std::wstring m_length;
  int m_pages = 0;
  int m_libraryVersion = 0;
};
