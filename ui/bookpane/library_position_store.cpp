/*
 * Answers position queries from a list in memory and writes changed lists out on a second thread.
 * AddRecentBook and SavePosition change m_list and call Save, which puts a copy in m_pending;
 * WriteLoop takes that copy and writes it without holding the lock. One condition variable signals
 * new work, finished writes and stopping, so each waiter tests its own condition.
 */
#include "ui/bookpane/library_position_store.h"

#include <ctime>

#include "foundation/settings.h"
#include "ui/bookpane/brio_wrapper.h"

CLibraryPositionStore::CLibraryPositionStore(std::wstring libraryPath, std::wstring thumbnailFolder)
    : m_path(std::move(libraryPath)) {
  m_list.SetThumbnailFolder(thumbnailFolder);
}

int CLibraryPositionStore::Load() {
  CLibraryListStorage storage;
  const int result = storage.Load(m_path, m_list);
  m_setAside = result != 0 ? SetAsideFile(m_path) : std::wstring();
  return result;
}

CLibraryPositionStore::~CLibraryPositionStore() {
  {
    // Setting the flag under the lock keeps the writer from missing it between its test and its
    // sleep. The join then lets a waiting list be written first.
    std::lock_guard lock(m_writeLock);
    m_stopping = true;
  }
  m_writeChanged.notify_all();
  if (m_writer.joinable()) m_writer.join();
}

int CLibraryPositionStore::Save() {
  if (m_path.empty()) return 1;
  {
    std::lock_guard lock(m_writeLock);
    // A list still waiting is replaced: only the newest needs writing.
    m_pending = m_list;
    // The first Save starts the thread, so a library that is only read never has one.
    if (!m_writer.joinable()) m_writer = std::thread([this] { WriteLoop(); });
  }
  m_writeChanged.notify_all();
  return 0;
}

int CLibraryPositionStore::Flush() {
  std::unique_lock lock(m_writeLock);
  // Both tests are needed: m_pending is already empty while its list is being written.
  m_writeChanged.wait(lock, [this] { return !m_pending && !m_writing; });
  return m_lastWrite;
}

void CLibraryPositionStore::WriteLoop() {
  std::unique_lock lock(m_writeLock);
  for (;;) {
    m_writeChanged.wait(lock, [this] { return m_pending || m_stopping; });
    // Stopping ends the loop only once nothing is pending, so the last list handed over still gets
    // written.
    if (!m_pending) return;
    CLibraryList list = std::move(*m_pending);
    m_pending.reset();
    m_writing = true;
    lock.unlock();
    const int result = CLibraryListStorage().Save(m_path, std::move(list));
    // Results of fail, fail, success, fail are told at the first and the fourth. The callback runs
    // while m_writing is still true, so it must not call Flush, which would wait for it forever.
    const bool tell = result != 0 && !m_failureTold;
    m_failureTold = result != 0;
    if (tell && saveFailed) saveFailed(m_path);
    lock.lock();
    m_writing = false;
    m_lastWrite = result;
    m_writeChanged.notify_all();
  }
}

bool CLibraryPositionStore::FindPosition(const std::wstring& path, const std::wstring& identifier,
                                         std::wstring* position, std::wstring* timeInBook) {
  const CLibraryItem* item = m_list.FindItem(path, identifier, true);
  // The engine asks before the book is read, when its identifier is not known yet: the
  // path alone then names the entry.
  for (int i = 0; !item && identifier.empty() && i < m_list.GetCount(); ++i)
    if (m_list.GetItem(i)->GetPathRef() == path) {
      item = m_list.GetItem(i);
      m_list.SetCurrentIndex(i);
    }
  if (!item) return false;
  if (position) *position = item->GetAbsolutePosition();
  if (timeInBook) *timeInBook = item->GetTimeInBook();
  return true;
}

void CLibraryPositionStore::AddRecentBook(const BookSummary& summary, const std::wstring& path) {
  if (path.empty() || path == m_excluded) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int index = m_list.AddRecentBook(summary.title, path, summary.setInfo, summary.identifier, summary.author,
                                         summary.formatName, summary.length, summary.pageCount, local, L"0");
  m_list.SetCurrentIndex(index);
  Save();
}

void CLibraryPositionStore::SavePosition(const std::wstring& path, const std::wstring& identifier,
                                         const std::wstring& position) {
  CLibraryItem* item = m_list.FindItem(path, identifier, true);
  // An unchanged position returns here and causes no write.
  if (!item || item->GetAbsolutePosition() == position) return;
  item->SetAbsolutePosition(position);
  Save();
}
