/*
 * Keeps the list of remembered books and stores it as XML. An entry is identified by uid and path
 * together, with ASCII case folded, so adding a book that matches refreshes its entry instead of
 * making a second one. Single entries are removed through Erase, which may also delete the
 * thumbnail file and rewinds the GetNext cursor. Loading fills one item per book element through
 * ReadField; saving walks its own copy of the list and writes the element names that ReadField
 * knows.
 */
#include "ui/library/library_list.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "foundation/number_text.h"
#include "foundation/text_functions.h"
#include "platform/xml/dom.h"
#include "ui/library/drive_info.h"
#include "ui/library/xml_store.h"

namespace {

std::mutex g_opticalMutex;
CLibraryList::OpticalQuery g_opticalQuery;

bool IsOptical(const std::wstring& path) {
  CLibraryList::OpticalQuery query;
  {
    // The query is copied under the lock and called after it is released, so a slow disc check
    // does not block SetOpticalQuery.
    std::lock_guard lock(g_opticalMutex);
    query = g_opticalQuery;
  }
  return query ? query(path) : IsOnOpticalDisc(path);
}

wchar_t FoldAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Compares in place: the list is searched on every book opened and every drive scanned.
bool EqualFolded(const std::wstring& text, const std::wstring& lower) {
  // Only the first text is folded here, so the second must already have gone through
  // LowerForMatch: a second argument of "Ab" would not match even "Ab".
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (FoldAscii(text[i]) != lower[i]) return false;
  return true;
}

bool Matches(const CLibraryItem& item, const std::wstring& lowerUid, const std::wstring& lowerPath) {
  return EqualFolded(item.GetUidRef(), lowerUid) && EqualFolded(item.GetPathRef(), lowerPath);
}

// Only a regular file inside the thumbnail folder may be deleted: the path comes from a
// file the user (or anyone) may have edited.
bool IsDeletableThumbnail(const std::wstring& thumbnail, const std::wstring& folder) {
  if (thumbnail.empty() || folder.empty()) return false;
  namespace fs = std::filesystem;
  std::error_code error;
  // Resolves ".." and symbolic links in the part of the path that exists, so the folder test below
  // judges where the path leads and not how it is spelled.
  const fs::path file = fs::weakly_canonical(fs::path(ToNarrow(thumbnail)), error);
  if (error) return false;
  const fs::path base = fs::weakly_canonical(fs::path(ToNarrow(folder)), error);
  if (error) return false;
  const std::wstring fileText = ToWide(file.string());
  const std::wstring baseText = ToWide(base.string());
  // The folder itself is ruled out, and the last test is false for a directory or a file that does
  // not exist.
  return fileText != baseText && PathIsUnderRoot(fileText, baseText) && fs::is_regular_file(file, error);
}

}  // namespace

std::wstring LowerForMatch(const std::wstring& text) {
  std::wstring lower = text;
  for (wchar_t& c : lower) c = FoldAscii(c);
  return lower;
}

// The lock base is built fresh, so the copy never shares the lock of the original, and the cursor
// starts at 0 through its member initializer.
CLibraryList::CLibraryList(const CLibraryList& other)
    : CZEPCriticalSection(),
      m_current(other.m_current),
      m_items(other.m_items),
      m_thumbnailFolder(other.m_thumbnailFolder) {}

CLibraryList& CLibraryList::operator=(const CLibraryList& other) {
  if (this != &other) {
    m_current = other.m_current;
    m_items = other.m_items;
    // The old cursor counted positions in the replaced entries and means nothing for the new ones.
    m_cursor = 0;
    m_thumbnailFolder = other.m_thumbnailFolder;
  }
  return *this;
}

void CLibraryList::SetOpticalQuery(OpticalQuery query) {
  std::lock_guard lock(g_opticalMutex);
  g_opticalQuery = std::move(query);
}

CLibraryItem* CLibraryList::GetItem(int index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &m_items[static_cast<size_t>(index)];
}

const CLibraryItem* CLibraryList::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &m_items[static_cast<size_t>(index)];
}

int CLibraryList::FindIndex(const std::wstring& uid, const std::wstring& path) {
  const std::wstring lowerUid = LowerForMatch(uid), lowerPath = LowerForMatch(path);
  // The member itself is the loop counter. A miss therefore also loses the former current index
  // and leaves one that GetItem answers with null.
  for (m_current = 0; m_current < GetCount(); ++m_current)
    if (Matches(m_items[static_cast<size_t>(m_current)], lowerUid, lowerPath)) return m_current;
  return -1;
}

// Takes path before uid, the reverse of FindIndex; both are strings, so the compiler does not
// notice a swap. A miss leaves the current index as it was.
CLibraryItem* CLibraryList::FindItem(const std::wstring& path, const std::wstring& uid, bool makeCurrent) {
  const std::wstring lowerUid = LowerForMatch(uid), lowerPath = LowerForMatch(path);
  for (int i = 0; i < GetCount(); ++i) {
    if (!Matches(m_items[static_cast<size_t>(i)], lowerUid, lowerPath)) continue;
    if (makeCurrent) m_current = i;
    return &m_items[static_cast<size_t>(i)];
  }
  return nullptr;
}

int CLibraryList::AddRecentBook(const std::wstring& title, const std::wstring& path, const std::wstring& rel,
                                const std::wstring& uid, const std::wstring& author, const std::wstring& bookformat,
                                const std::wstring& length, int pages, const std::tm& lastUsed,
                                const std::wstring& timeInBook) {
  const bool optical = IsOptical(path);
  const std::wstring lowerUid = LowerForMatch(uid), lowerPath = LowerForMatch(path);
  int index = -1;
  for (int i = 0; i < GetCount(); ++i) {
    if (Matches(m_items[static_cast<size_t>(i)], lowerUid, lowerPath)) {
      index = i;
      break;
    }
  }
  const bool isNew = index < 0;
  if (isNew) {
    m_items.emplace_back();
    index = GetCount() - 1;
  }
  // Taken only after the possible emplace_back, because a growing vector moves its items and would
  // leave an earlier reference dangling.
  CLibraryItem& item = m_items[static_cast<size_t>(index)];
  item.SetShowInRecent(true);
  item.SetUid(uid);
  item.SetTitle(title);
  item.SetRel(rel);
  item.SetAuthor(author);
  item.SetBookformat(bookformat);
  item.SetLength(length);
  item.SetPages(pages);
  if (lastUsed.tm_year != 0) item.SetLastUsed(lastUsed);
  item.SetPath(path);
  // Worked out again on each call, so the flag follows the path just stored. Erase reads it and
  // leaves the thumbnails of flagged entries alone.
  item.SetRemovableMedia(optical);
  item.SetLibraryVersion(2);
  // A known book keeps its stored time and the argument is ignored, so reopening it does not
  // overwrite where reading stopped. For a new book "-1" is stored as "0".
  if (isNew) item.SetTimeInBook(timeInBook == L"-1" ? L"0" : timeInBook);
  return index;
}

int CLibraryList::AddRecentBook(const std::wstring& title, const std::wstring& path, const std::wstring& rel,
                                const std::wstring& uid, const std::wstring& author, const std::wstring& bookformat,
                                const std::wstring& length, int pages, const std::wstring& timeInBook) {
  // Zeroed, so tm_year is 0 and the full overload takes it as no time given.
  std::tm never{};
  return AddRecentBook(title, path, rel, uid, author, bookformat, length, pages, never, timeInBook);
}

// The index must be in range; the callers see to that. The file goes before the entry because the
// item reference ends with the erase, and a failed deletion does not keep the entry.
void CLibraryList::Erase(int index, bool deleteThumbnail) {
  CLibraryItem& item = m_items[static_cast<size_t>(index)];
  if (deleteThumbnail && !item.GetRemovableMedia() && IsDeletableThumbnail(item.GetThumbnail(), m_thumbnailFolder)) {
    std::error_code ignored;
    std::filesystem::remove(ToNarrow(item.GetThumbnail()), ignored);
  }
  m_items.erase(m_items.begin() + index);
  m_cursor = 0;
}

void CLibraryList::RemoveItem(int index) {
  if (index < 0 || index >= GetCount()) return;
  Erase(index, true);
}

void CLibraryList::PurgeHidden() {
  // Runs backwards because an erase shifts the later entries down: after erasing 3 of 0 to 4, the
  // old 4 sits at 3 and was already checked, and the loop goes on with 2.
  for (int i = GetCount() - 1; i >= 0; --i) {
    const CLibraryItem& item = m_items[static_cast<size_t>(i)];
    if (!item.GetShowInRecent() && !item.GetIsFavourite()) Erase(i, true);
  }
}

void CLibraryList::RemoveOlderThan(int days) { RemoveOlderThan(days, std::time(nullptr)); }

void CLibraryList::RemoveOlderThan(int days, std::time_t now) {
  // Both sides in local wall-clock time: the stored times are local, and "now" is
  // turned into local time before the days are counted back.
  const std::time_t limit = LocalClock(now) - static_cast<std::time_t>(days) * 86400;
  // An entry exactly at the limit stays: with 7 days and a clock at noon on the 10th, one used at
  // noon on the 3rd is kept and one used a second earlier goes.
  for (int i = GetCount() - 1; i >= 0; --i) {
    const CLibraryItem& item = m_items[static_cast<size_t>(i)];
    // A favourite stays whatever its date: the user chose to keep it.
    if (item.GetIsFavourite()) continue;
    // Has to come before the time test: GetLastUsedTime gives 0 for these entries, which would
    // normally count as too old and put their thumbnails up for deletion.
    if (!item.HasLastUsed())
      Erase(i, false);
    else if (item.GetLastUsedTime() < limit)
      Erase(i, true);
  }
}

int CLibraryList::GetNext(CLibraryItem** item) {
  // At the end the caller's pointer is left untouched, so only the return value tells that the
  // walk is over.
  if (m_cursor >= m_items.size()) return 1;
  *item = &m_items[m_cursor++];
  return 0;
}

// --- Library.xml ---

namespace {

// Indexed by a bool, false being 0. ReadField accepts only the exact text "True" as true, so these
// spellings must stay in step with it.
constexpr const wchar_t* kBool[] = {L"False", L"True"};

std::wstring FormatLastUsed(const std::tm& time) {
  // A time never set (year 0, month 0, day 1) comes out as "1900-01-01 00:00:00". ReadLastUsed
  // turns that back into year 0, so the state survives saving and loading.
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.tm_year + 1900, time.tm_mon + 1, time.tm_mday,
                time.tm_hour, time.tm_min, time.tm_sec);
  return ToWide(text);
}

int Digits(const std::wstring& text, size_t from, size_t count) {
  return StringToInt(ToNarrow(text.substr(from, count)));
}

void ReadLastUsed(const std::wstring& text, CLibraryItem& item) {
  // 19 is the length of "YYYY-MM-DD HH:MM:SS". A shorter text leaves the item as never used, and
  // the check keeps every substr start in Digits within the text. The separators are skipped, not
  // verified.
  if (text.size() < 19) return;
  std::tm time{};
  time.tm_year = Digits(text, 0, 4) - 1900;
  time.tm_mon = Digits(text, 5, 2) - 1;
  time.tm_mday = Digits(text, 8, 2);
  time.tm_hour = Digits(text, 11, 2);
  time.tm_min = Digits(text, 14, 2);
  time.tm_sec = Digits(text, 17, 2);
  time.tm_isdst = -1;
  item.SetLastUsed(time);
}

// Unknown element names are ignored, and a field whose element is absent keeps the item's default,
// for example ShowInRecent true.
void ReadField(const std::wstring& name, const std::wstring& text, CLibraryItem& item) {
  if (name == L"uid")
    item.SetUid(text);
  else if (name == L"title")
    item.SetTitle(text);
  else if (name == L"rel")
    item.SetRel(text);
  else if (name == L"author")
    item.SetAuthor(text);
  else if (name == L"bookformat")
    item.SetBookformat(text);
  else if (name == L"length")
    item.SetLength(text);
  else if (name == L"pages")
    item.SetPages(StringToInt(ToNarrow(text)));
  else if (name == L"libraryVersion")
    item.SetLibraryVersion(StringToInt(ToNarrow(text)));
  else if (name == L"lastUsed")
    ReadLastUsed(text, item);
  else if (name == L"path")
    item.SetPath(text);
  else if (name == L"absolutePosition")
    item.SetAbsolutePosition(text);
  else if (name == L"timeInBook")
    item.SetTimeInBook(text);
  else if (name == L"removableMedia")
    item.SetRemovableMedia(text == L"True");
  else if (name == L"IsFavourite")
    item.SetIsFavourite(text == L"True");
  else if (name == L"ShowInRecent")
    item.SetShowInRecent(text == L"True");
  else if (name == L"thumbnail")
    item.SetThumbnail(text);
}

}  // namespace

int CLibraryListStorage::Load(const std::wstring& path, CLibraryList& list) {
  if (path.empty()) return 1;
  m_path = path;
  // Emptied before the file is read, so a failed load leaves an empty list and not the former
  // entries. An empty path returns earlier and changes nothing.
  list.ClearItems();
  xml::DOMDocument document;
  xml::Node root = LoadStoreRoot(document, path, L"books");
  if (!root) return 1;
  for (const xml::Node& book : root.getElementsByTagName(L"book")) {
    CLibraryItem item;
    // The node type is checked because whitespace and comments between the elements are child
    // nodes too.
    for (xml::Node child = book.firstChild(); child; child = child.nextSibling())
      if (child.nodeType() == xml::NODE_ELEMENT) ReadField(child.nodeName(), StoreText(child), item);
    list.AppendItem(item);
  }
  return 0;
}

// The list comes by value, so walking it with MoveFirst and GetNext does not move the cursor of
// the caller's list.
int CLibraryListStorage::Save(const std::wstring& path, CLibraryList list) {
  if (path.empty()) return 1;
  m_path = path;
  xml::DOMDocument document;
  if (!StartStoreDocument(document, L"<?xml version=\"1.0\"?>\n\n<books/>")) return kStoreSaveFailed;
  xml::Node root = document.documentElement();
  list.MoveFirst();
  CLibraryItem* item = nullptr;
  while (list.GetNext(&item) == 0) {
    xml::Node book = document.createElement(L"book");
    AppendTextElement(document, book, L"uid", item->GetUid());
    AppendTextElement(document, book, L"title", item->GetTitle());
    AppendTextElement(document, book, L"rel", item->GetRel());
    AppendTextElement(document, book, L"author", item->GetAuthor());
    AppendTextElement(document, book, L"bookformat", item->GetBookformat());
    AppendTextElement(document, book, L"length", item->GetLength());
    AppendTextElement(document, book, L"pages", IntToWString(item->GetPages()));
    AppendTextElement(document, book, L"libraryVersion", IntToWString(item->GetLibraryVersion()));
    AppendTextElement(document, book, L"lastUsed", FormatLastUsed(item->GetLastUsed()));
    AppendTextElement(document, book, L"path", item->GetPath());
    AppendTextElement(document, book, L"absolutePosition", item->GetAbsolutePosition());
    AppendTextElement(document, book, L"timeInBook", item->GetTimeInBook());
    AppendTextElement(document, book, L"removableMedia", kBool[item->GetRemovableMedia()]);
    AppendTextElement(document, book, L"IsFavourite", kBool[item->GetIsFavourite()]);
    AppendTextElement(document, book, L"ShowInRecent", kBool[item->GetShowInRecent()]);
    AppendTextElement(document, book, L"thumbnail", item->GetThumbnail());
    root.appendChild(book);
  }
  return SaveStoreDocument(document, path);
}
