/*
 * Reads one page ahead on a worker thread, so that a page switch can take a finished document
 * instead of loading it. A start queues a reading for the worker and withdraws the one before;
 * taking or dropping removes the current reading, so each can be taken once at most. One lock
 * guards the queue and the current reading, and every reading has its own lock for its results.
 * The two are never held together, so a long load does not block a start or a drop.
 */
#include "engine/conductor/conductor_page_preload.h"

#include <utility>

#include "foundation/memory_return.h"
#include "platform/html/document.h"
#include "platform/win/utf8.h"

namespace {

struct FileStamp {
  std::filesystem::file_time_type written;
  std::uintmax_t size = 0;
  bool ok = false;
};

FileStamp StampOf(const std::filesystem::path& file) {
  FileStamp stamp;
  std::error_code error;
  stamp.written = std::filesystem::last_write_time(file, error);
  // Asked only when the time was read: a successful size call would clear the earlier error and
  // make the stamp look good.
  if (!error) stamp.size = std::filesystem::file_size(file, error);
  stamp.ok = !error;
  return stamp;
}

}  // namespace

CPagePreload::~CPagePreload() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Set under the lock, or the worker could test the flag, miss the wake and sleep through the
    // join. A reading under way is finished first.
    m_stopping = true;
    m_next.reset();
  }
  m_wake.notify_all();
  if (m_worker.joinable()) m_worker.join();
}

void CPagePreload::Start(std::function<std::wstring()> findPage) {
  auto reading = std::make_shared<Reading>();
  std::shared_ptr<Reading> previous;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    previous = std::exchange(m_reading, reading);
    // A reading not begun yet is replaced.
    m_next = std::move(reading);
    m_nextFind = std::move(findPage);
    if (!m_worker.joinable()) m_worker = std::thread([this] { Work(); });
  }
  m_wake.notify_all();
  Abandon(previous);
}

void CPagePreload::Work() {
  std::unique_lock<std::mutex> guard(m_lock);
  for (;;) {
    m_wake.wait(guard, [this] { return m_stopping || m_next; });
    if (m_stopping) return;
    std::shared_ptr<Reading> reading = std::exchange(m_next, nullptr);
    const std::function<std::wstring()> findPage = std::exchange(m_nextFind, nullptr);
    guard.unlock();
    Read(reading, findPage);
    // Let go before the lock is taken again, so that a last reference is not freed while holding
    // it.
    reading.reset();
    guard.lock();
  }
}

void CPagePreload::Read(const std::shared_ptr<Reading>& reading, const std::function<std::wstring()>& findPage) {
  const std::wstring path = findPage();
  const std::filesystem::path file = win::PathFromWide(path);
  // Stamped before loading: a file rewritten during the load then differs from its stamp, and Take
  // refuses the document.
  const FileStamp stamp = path.empty() ? FileStamp{} : StampOf(file);
  {
    std::lock_guard<std::mutex> guard(reading->lock);
    reading->path = stamp.ok ? path : std::wstring();
    reading->written = stamp.written;
    reading->size = stamp.size;
    // Made known before the load, so that Take for another page need not wait for it.
    reading->pathKnown = true;
    reading->finished = !stamp.ok;
  }
  reading->changed.notify_all();
  if (!stamp.ok) return;
  std::shared_ptr<html::Document> document = html::Document::Create();
  if (!document->LoadFromFile(file)) document.reset();
  bool wanted = false;
  {
    std::lock_guard<std::mutex> guard(reading->lock);
    wanted = reading->wanted;
  }
  std::optional<html::ViewPage> written;
  const bool writes = document && wanted;
  if (writes) {
    // Its text index is built meanwhile, as the view would have it built.
    document->PrepareIndexAside();
    written = html::WriteViewPage(*document);
  }
  {
    std::lock_guard<std::mutex> guard(reading->lock);
    // Asked again, since the reading may be abandoned while the page is written; the document then
    // stays here and is freed below.
    if (reading->wanted) {
      reading->document = std::move(document);
      reading->page = std::move(written);
    }
    reading->finished = true;
  }
  reading->changed.notify_all();
  html::FreeDocumentAside(std::move(document));
  // Writing grows the page's text step by step in this thread's own heap, which nothing
  // else reuses: what the steps left free goes back to the system, once the page is
  // handed over (the switch that waits for it does not wait for this too).
  if (writes) ReturnFreedMemory();
}

void CPagePreload::Abandon(const std::shared_ptr<Reading>& reading) {
  if (!reading) return;
  std::shared_ptr<html::Document> document;
  {
    std::lock_guard<std::mutex> guard(reading->lock);
    // A reading still under way sees this and keeps its result to itself.
    reading->wanted = false;
    document = std::move(reading->document);
    reading->page.reset();
  }
  html::FreeDocumentAside(std::move(document));
}

std::shared_ptr<html::Document> CPagePreload::Take(const std::wstring& path, std::optional<html::ViewPage>* written) {
  std::shared_ptr<Reading> reading;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    reading = std::exchange(m_reading, nullptr);
  }
  if (!reading) return nullptr;
  std::unique_lock<std::mutex> guard(reading->lock);
  reading->changed.wait(guard, [&] { return reading->pathKnown; });
  // Another page: its reading is left to end on its own.
  if (path.empty() || reading->path != path) {
    // Abandon takes this same lock, which cannot be locked twice by one thread.
    guard.unlock();
    Abandon(reading);
    return nullptr;
  }
  reading->changed.wait(guard, [&] { return reading->finished; });
  std::shared_ptr<html::Document> document = std::move(reading->document);
  std::optional<html::ViewPage> page = std::move(reading->page);
  guard.unlock();
  const FileStamp now = StampOf(win::PathFromWide(path));
  // A file that grew from 4000 to 4100 bytes since its stamp gives no document here.
  if (!document || !now.ok || now.written != reading->written || now.size != reading->size) {
    html::FreeDocumentAside(std::move(document));
    return nullptr;
  }
  if (written) *written = std::move(page);
  return document;
}

void CPagePreload::Drop() {
  std::shared_ptr<Reading> reading;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    reading = std::exchange(m_reading, nullptr);
  }
  Abandon(reading);
}
