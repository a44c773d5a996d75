/*
 * Keeps a book's bookmarks in a vector with a cursor for walking and editing, and converts them to
 * and from an XML document. Load empties the list, reads the title, the identifier and the
 * bookmarks in file order and ends with the cursor on the first one; Save writes the same fields
 * back. Times pass through FormatBookmarkTime and ParseBookmarkTime, so the file's text does not
 * depend on the locale.
 */
#include "ui/library/bookmark_list.h"

#include <charconv>

#include "foundation/number_text.h"
#include "foundation/text_functions.h"
#include "ui/library/xml_store.h"

int CBookmarkList::MoveFirst() {
  m_cursor = 0;
  return m_items.empty() ? 1 : 0;
}

int CBookmarkList::GetCurrent(CBookmarkItem** item) {
  // At the end *item is left untouched, so callers must look at the result before using the
  // pointer.
  if (m_cursor >= m_items.size()) return 1;
  *item = &m_items[m_cursor];
  return 0;
}

int CBookmarkList::MoveNext() {
  if (m_cursor < m_items.size()) ++m_cursor;
  return m_cursor < m_items.size() ? 0 : 1;
}

void CBookmarkList::RemoveCurrent() {
  // The cursor keeps its position and so lands on the next bookmark: removing B from A, B, C
  // leaves it on C. A walk that calls MoveNext after a removal would skip C.
  if (m_cursor < m_items.size()) m_items.erase(m_items.begin() + static_cast<long>(m_cursor));
}

void CBookmarkList::InsertAtCurrent(const CBookmarkItem& item) {
  if (m_cursor < m_items.size()) m_items.insert(m_items.begin() + static_cast<long>(m_cursor), item);
}

void CBookmarkList::AddItem(const CBookmarkItem& item) {
  m_items.push_back(item);
  // The cursor ends up past the new item, which is why Load calls MoveFirst when it is done.
  m_cursor = m_items.size();
}

int CBookmarkList::GetMaxId() const {
  int maxId = -1;
  for (const CBookmarkItem& item : m_items)
    if (item.GetId() > maxId) maxId = item.GetId();
  return maxId;
}

void CBookmarkList::Clear() {
  m_title.clear();
  m_uid.clear();
  ClearItems();
}

void CBookmarkList::ClearItems() {
  m_items.clear();
  m_cursor = 0;
}

std::wstring FormatBookmarkTime(double seconds) {
  char text[64];
  // to_chars writes a point in any locale, which the step below swaps for a comma.
  auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 6);
  std::string narrow(text, result.ptr);
  if (auto point = narrow.find('.'); point != std::string::npos) narrow[point] = ',';
  return ToWide(narrow);
}

double ParseBookmarkTime(const std::wstring& text) {
  std::string narrow = ToNarrow(text);
  if (auto comma = narrow.find(','); comma != std::string::npos) narrow[comma] = '.';
  return StringToDouble(narrow);
}

std::wstring CBookmarkListStorage::GetChildText(const xml::Node& node, const std::wstring& xpath) const {
  xml::Node found = node.selectSingleNode(xpath);
  return StoreText(found);
}

int CBookmarkListStorage::Load(const std::wstring& path, CBookmarkList& list) {
  if (path.empty()) return 1;
  m_path = path;
  // The bookmarks go before the file is read, so a failed load leaves an empty list and not the
  // previous book's. Title and uid stay unless the file has its own.
  list.ClearItems();
  xml::DOMDocument document;
  xml::Node root = LoadStoreRoot(document, path, L"bookMarks");
  if (!root) return 1;
  if (xml::Node title = root.selectSingleNode(L"bookTitle")) list.SetTitle(StoreText(title));
  if (xml::Node uid = root.selectSingleNode(L"uid")) list.SetUid(StoreText(uid));
  int id = 0;
  for (const xml::Node& mark : root.getElementsByTagName(L"bookMark")) {
    CBookmarkItem item;
    // The ".//" finds the element at any depth below the bookmark, and a missing one gives an
    // empty text.
    item.SetTitle(GetChildText(mark, L".//title"));
    item.SetNote(GetChildText(mark, L".//note"));
    item.SetCreated(GetChildText(mark, L".//created"));
    item.SetSFile(GetChildText(mark, L".//sFile"));
    item.SetSid(GetChildText(mark, L".//sid"));
    item.SetHFile(GetChildText(mark, L".//hFile"));
    item.SetHid(GetChildText(mark, L".//hid"));
    item.SetAbsolutePosition(GetChildText(mark, L".//absolutePosition"));
    item.SetChapter(GetChildText(mark, L".//chapter"));
    item.SetTime(ParseBookmarkTime(GetChildText(mark, L".//time")));
    item.SetAid(GetChildText(mark, L".//aid"));
    item.SetAudioNoteLength(StringToInt(ToNarrow(GetChildText(mark, L".//audioNoteLength"))));
    item.SetAudioNotePath(GetChildText(mark, L".//audioNotePath"));
    item.SetShortCutNo(StringToInt(ToNarrow(GetChildText(mark, L".//shortCutNo"))));
    // The numbers follow the order in the file and are not saved, so a bookmark's id can differ
    // after the next load.
    item.SetId(id++);
    item.SetDeleted(false);
    item.SetPinPending(true);
    list.AddItem(item);
  }
  list.MoveFirst();
  return 0;
}

int CBookmarkListStorage::Save(const std::wstring& path, const CBookmarkList& list) {
  if (path.empty()) return 1;
  m_path = path;
  xml::DOMDocument document;
  if (!StartStoreDocument(document, L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n\n<bookMarks/>"))
    return kStoreSaveFailed;
  xml::Node root = document.documentElement();
  // An empty title or uid gets no element, and Load then keeps what the list already holds.
  if (!list.GetTitle().empty()) AppendTextElement(document, root, L"bookTitle", list.GetTitle());
  if (!list.GetUid().empty()) AppendTextElement(document, root, L"uid", list.GetUid());
  for (const CBookmarkItem& item : list.GetItems()) {
    xml::Node mark = document.createElement(L"bookMark");
    AppendTextElement(document, mark, L"title", item.GetTitle());
    AppendTextElement(document, mark, L"note", item.GetNote());
    AppendTextElement(document, mark, L"created", item.GetCreated());
    AppendTextElement(document, mark, L"sFile", item.GetSFile());
    AppendTextElement(document, mark, L"sid", item.GetSid());
    AppendTextElement(document, mark, L"hFile", item.GetHFile());
    AppendTextElement(document, mark, L"hid", item.GetHid());
    AppendTextElement(document, mark, L"absolutePosition", item.GetAbsolutePosition());
    AppendTextElement(document, mark, L"chapter", item.GetChapter());
    AppendTextElement(document, mark, L"time", FormatBookmarkTime(item.GetTime()));
    AppendTextElement(document, mark, L"aid", item.GetAid());
    AppendTextElement(document, mark, L"audioNoteLength", IntToWString(item.GetAudioNoteLength()));
    AppendTextElement(document, mark, L"audioNotePath", item.GetAudioNotePath());
    AppendTextElement(document, mark, L"shortCutNo", IntToWString(item.GetShortCutNo()));
    root.appendChild(mark);
  }
  return SaveStoreDocument(document, path);
}
