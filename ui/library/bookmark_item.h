/*
 * Holds one bookmark as plain values with a getter and a setter each and no checks of its own.
 * CBookmarkListStorage in bookmark_list.cpp reads and writes these fields. Id, deleted and
 * pin-pending stay in memory: Save leaves them out and Load sets them afresh.
 */
#pragma once
// One bookmark of a book: where it points, what the user called it, a text note and an
// optional recorded audio note.

#include <string>

// Expands to a getter that returns a copy and a setter, so the member has to be a std::wstring. It
// is undefined again at the end, which keeps the macro out of the including files.
#define TG_BOOKMARK_TEXT_FIELD(Name, member)        \
  std::wstring Get##Name() const { return member; } \
  void Set##Name(const std::wstring& value) { member = value; }

class CBookmarkItem {
 public:
  virtual ~CBookmarkItem() = default;
  CBookmarkItem() = default;
  CBookmarkItem(const CBookmarkItem&) = default;
  CBookmarkItem& operator=(const CBookmarkItem&) = default;

  TG_BOOKMARK_TEXT_FIELD(Title, m_title)
  TG_BOOKMARK_TEXT_FIELD(Note, m_note)
  TG_BOOKMARK_TEXT_FIELD(Created, m_created)
  TG_BOOKMARK_TEXT_FIELD(SFile, m_sFile)
  TG_BOOKMARK_TEXT_FIELD(Sid, m_sid)
  TG_BOOKMARK_TEXT_FIELD(HFile, m_hFile)
  TG_BOOKMARK_TEXT_FIELD(Hid, m_hid)
  TG_BOOKMARK_TEXT_FIELD(Aid, m_aid)
  TG_BOOKMARK_TEXT_FIELD(AbsolutePosition, m_absolutePosition)
  TG_BOOKMARK_TEXT_FIELD(Chapter, m_chapter)
  TG_BOOKMARK_TEXT_FIELD(AudioNotePath, m_audioNotePath)

  double GetTime() const { return m_time; }
  void SetTime(double value) { m_time = value; }
  int GetAudioNoteLength() const { return m_audioNoteLength; }
  void SetAudioNoteLength(int value) { m_audioNoteLength = value; }
  int GetShortCutNo() const { return m_shortCutNo; }
  void SetShortCutNo(int value) { m_shortCutNo = value; }
  int GetId() const { return m_id; }
  void SetId(int value) { m_id = value; }
  bool GetDeleted() const { return m_deleted; }
  void SetDeleted(bool value) { m_deleted = value; }
  bool GetPinPending() const { return m_pinPending; }
  void SetPinPending(bool value) { m_pinPending = value; }

 private:
  std::wstring m_title;
  std::wstring m_note;
  std::wstring m_created;
  std::wstring m_sFile;
  std::wstring m_sid;
  std::wstring m_hFile;
  std::wstring m_hid;
  std::wstring m_aid;
  std::wstring m_absolutePosition;
  std::wstring m_chapter;
  // An item whose time was never set is saved as "-1,000000".
  double m_time = -1.0;
  int m_audioNoteLength = -1;
  std::wstring m_audioNotePath;
  int m_shortCutNo = -1;
  // Load numbers the items from 0, so the initial 0 does not mark an item as new.
  int m_id = 0;
  bool m_deleted = false;
  bool m_pinPending = false;
};

#undef TG_BOOKMARK_TEXT_FIELD
