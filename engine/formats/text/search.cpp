/*
 * Searches an open text book and supplies book information for open and unopened files. Search
 * lower-cases the query, looks through the navigation lists and then through the text, which it
 * reads again and maps to sentences by the offsets in m_sentenceTable. Between steps it lets the
 * owner handle messages, which gives AbortSearch a chance to set the flag that the loops test.
 * GetBookInfo and ReadBookInfo fill the same list, so a pointer from one shows the other's result
 * after the next call.
 */
#include <sys/stat.h>

#include <fcntl.h>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "engine/formats/text/book_text.h"
#include "engine/formats/text/format_text.h"
#include "engine/formats/text/sentences.h"
#include "foundation/text_functions.h"
#include "platform/xml/memory_stream.h"

namespace {

// The file's creation time where the file system keeps one, else its last change.
bool FileCreationTime(const std::wstring& path, std::time_t& time) {
  const std::string narrow = ToNarrow(path);
  struct statx info {};
  if (statx(AT_FDCWD, narrow.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return false;
  // The mask tells which fields the file system really filled in; the creation time is meaningless
  // without its bit.
  time = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
  return true;
}

std::wstring FormatUtcTime(std::time_t time) {
  std::tm utc{};
  if (!gmtime_r(&time, &utc)) return {};
  wchar_t text[64];
  // The tm structure counts years from 1900 and months from 0.
  std::swprintf(text, 64, L"%d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                utc.tm_min, utc.tm_sec);
  return text;
}

}  // namespace

int CFormatText::AbortSearch() {
  m_abort = true;
  return 0;
}

// Scope 0 searches lists and text, 1 only the lists, 2 only the text. The result is 0 once the
// text stage has run, even without a match, and 1 otherwise, so hits in the lists must be read
// from the results and not from this value.
int CFormatText::Search(std::wstring text, int scope) {
  m_searchQuery = LowerCaseText(text);
  m_searchScope = scope;
  // Cleared at the start, so an abort affects only the search that is running.
  m_abort = false;
  GetSearchResults().clear();
  if (scope == 0 || scope == 1) SearchNavLists();
  if ((scope != 0 && scope != 2) || m_path.empty()) return 1;
  const std::wstring bookText = ReadTextAgain();
  PeekOwnerMessages();
  if (!bookText.empty()) SearchText(bookText);
  return 0;
}

void CFormatText::SearchNavLists() {
  for (const CNavList& list : GetNavLists()) {
    for (const CNavListItem& entry : list.entries) {
      if (m_abort) return;
      const std::wstring label = LowerCaseText(entry.label);
      if (label.find(m_searchQuery) == std::wstring::npos) continue;
      GetSearchResults().push_back({label, entry.target, entry.label, L"index"});
    }
    PeekOwnerMessages();
  }
}

std::wstring CFormatText::ReadTextAgain() const {
  if (m_streamCopy) return ReadUtf16Stream(*m_streamCopy);
  std::vector<unsigned char> bytes;
  if (!ReadTextFileBytes(m_path, bytes)) return {};
  // Decoded as at opening, so that the sentence offsets fit whatever the file's encoding.
  return DecodeTextBytes(bytes.data(), bytes.size());
}

void CFormatText::SearchText(const std::wstring& text) {
  // An empty query would match at every position and return each sentence of the book.
  if (m_searchQuery.empty() || m_sentenceTable.empty()) return;
  // Matches are found in the lowered copy but cut from the original by the same offsets, so
  // lower-casing must not change the text's length.
  const std::wstring lowered = LowerCaseText(text);
  size_t sentence = 0;
  size_t from = 0;
  for (;;) {
    const size_t found = lowered.find(m_searchQuery, from);
    if (found == std::wstring::npos || m_abort) return;
    PeekOwnerMessages();
    // An abort usually arrives while the owner pumps messages.
    if (m_abort) return;
    // Moves on to the last sentence that starts at or before the match. With starts 0, 10 and 25,
    // a match at 12 belongs to sentence 1, even if it runs on past 25.
    while (sentence + 1 < m_sentenceTable.size() && static_cast<size_t>(m_sentenceTable[sentence + 1].start) <= found)
      ++sentence;
    const size_t start = static_cast<size_t>(m_sentenceTable[sentence].start);
    const size_t end =
        sentence + 1 < m_sentenceTable.size() ? static_cast<size_t>(m_sentenceTable[sentence + 1].start) : text.size();
    // The file may have become shorter since the table was made, and substr throws when its start
    // lies beyond the text.
    if (start > text.size() || end > text.size()) return;
    GetSearchResults().push_back(
        {text.substr(start, end - start), m_path + L"#" + m_sentenceTable[sentence].id, m_title, L"chapter"});
    if (sentence + 1 >= m_sentenceTable.size()) return;
    // Continuing at the sentence's end gives one result per sentence, however often the query
    // occurs in it.
    from = end;
    ++sentence;
  }
}

CBookInfo CFormatText::MakeBookInfo(const std::wstring& path, const std::wstring& title,
                                    const std::wstring& key) const {
  CBookInfo info;
  info.path = path;
  info.title.text = title;
  info.key = key;
  info.identifier = info.key;
  std::time_t created = 0;
  if (FileCreationTime(path, created)) info.date = FormatUtcTime(created);
  info.formatName = L"text";
  return info;
}

CFormatBase::BookInfoList* CFormatText::GetBookInfo() {
  m_bookInfo.clear();
  if (!m_path.empty()) m_bookInfo.push_back(MakeBookInfo(m_path, m_title, m_key));
  return &m_bookInfo;
}

CFormatBase::BookInfoList* CFormatText::ReadBookInfo(std::wstring path) {
  m_bookInfo.clear();
  std::time_t created = 0;
  // Doubles as the test that the file exists: if it fails, the list stays empty.
  if (!FileCreationTime(path, created)) return &m_bookInfo;
  std::vector<unsigned char> bytes;
  // Only the start of a book that is not open is read; it holds the title and all
  // that the key's fingerprint covers.
  ReadTextFileBytes(path, bytes, kTextBookKeyBytes);
  const std::wstring title = TextBookTitle(DecodeTextBytes(bytes.data(), bytes.size()));
  m_bookInfo.push_back(MakeBookInfo(path, title, TextBookKey(title, bytes.data(), bytes.size())));
  return &m_bookInfo;
}
