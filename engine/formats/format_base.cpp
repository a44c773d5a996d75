/*
 * Supplies the fallback behaviour of a book reader, so that a format overrides only what it
 * supports. Moves and searches answer 1, queries give empty or zero values, and calls to the owner
 * pass through Report and PeekOwnerMessages, which tolerate a missing owner.
 */
#include "engine/formats/format_base.h"

// Clears the borrowed pointers without deleting what they point to; those objects belong to
// others.
CFormatBase::~CFormatBase() {
  m_synchManager = nullptr;
  m_owner = nullptr;
  m_reader = nullptr;
}

int CFormatBase::SetSynchManager(CSynchManager* manager) {
  m_synchManager = manager;
  return 0;
}

int CFormatBase::SetOwner(CFormatOwner* owner) {
  m_owner = owner;
  return 0;
}

int CFormatBase::SetReader(CXMLReaderBase* reader) {
  m_reader = reader;
  return 0;
}

int CFormatBase::OpenAt(std::wstring, std::wstring) { return 1; }
int CFormatBase::Open(std::wstring) { return 1; }
int CFormatBase::OnItemReached(CSynchInfoItem*, int) { return 1; }
int CFormatBase::GoToTop(int) { return 1; }
int CFormatBase::PrevSection() { return 1; }
int CFormatBase::NextSection() { return 1; }
int CFormatBase::PrevItem() { return 1; }
int CFormatBase::NextItem() { return 1; }
int CFormatBase::NextInNavList(std::wstring) { return 1; }
int CFormatBase::PrevInNavList(std::wstring) { return 1; }
int CFormatBase::GoToNavItem(std::wstring) { return 1; }
int CFormatBase::GoToLast(int) { return 1; }
int CFormatBase::EscapeStructure(int) { return 1; }
int CFormatBase::GoToPosition(std::wstring) { return 1; }
std::wstring CFormatBase::GetPosition() { return {}; }
int CFormatBase::ComparePositions(std::wstring, std::wstring) { return 0; }
// Both book information calls return the address of the member list, so the pointer is not null,
// and it is valid only while this reader exists. The list stays empty unless a derived class fills
// it.
CFormatBase::BookInfoList* CFormatBase::ReadBookInfo(std::wstring) { return &m_bookInfo; }
CFormatBase::BookInfoList* CFormatBase::GetBookInfo() { return &m_bookInfo; }
double CFormatBase::GetTotalTime() { return 0.0; }
int CFormatBase::Search(std::wstring, int) { return 1; }
void CFormatBase::RequestSearch() {}
int CFormatBase::AbortSearch() { return 1; }
void CFormatBase::Prepare(const CFormatSurroundings&) {}
int CFormatBase::NextHeading() { return 1; }
int CFormatBase::PrevHeading() { return 1; }
int CFormatBase::NextPage() { return 1; }
int CFormatBase::PrevPage() { return 1; }
int CFormatBase::GoToPage(std::wstring) { return 1; }
int CFormatBase::GoToTime(double) { return 1; }
int CFormatBase::GoToPercent(double) { return 1; }
int CFormatBase::GoToIdInPage(const std::wstring&, const std::wstring&) { return 1; }
int CFormatBase::GoToFileAndId(std::wstring, std::wstring) { return 1; }
int CFormatBase::GoToByKind(std::wstring, std::wstring) { return 1; }
int CFormatBase::FollowLink(std::wstring, std::wstring) { return 1; }
bool CFormatBase::FindTextPage(const std::wstring&, std::wstring*, std::wstring*) { return false; }
bool CFormatBase::GetHostClock(int, double*, bool*) { return false; }

int CFormatBase::GetHtmlBody(std::wstring& html) const {
  // Emptied even though the call fails, so text from an earlier call does not linger in the
  // caller's string.
  html.clear();
  return 1;
}

int CFormatBase::OpenForReading(const std::wstring& path, const std::wstring& position, bool start) {
  // Both calls are virtual, so a format that overrides OpenAt and Open needs no version of its
  // own. Without start the position is ignored.
  return start ? OpenAt(path, position) : Open(path);
}

int CFormatBase::Report(int formatKind, const std::wstring& text1, const std::wstring& text2, const std::wstring& text3,
                        const std::wstring& text4) {
  if (!m_owner) return 1;
  return m_owner->ReportFromFormat(formatKind, text1, text2, text3, text4);
}

// Without an owner the answer is 0, unlike Report, which gives 1.
int CFormatBase::PeekOwnerMessages() { return m_owner ? m_owner->PeekMessages(0, 0) : 0; }
