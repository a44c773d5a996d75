#include "ui/bookpane/smil_thread.h"

#include <algorithm>

#include "engine/formats/daisy/shared.h"
#include "engine/formats/daisy/text.h"
#include "foundation/app_messages.h"
#include "foundation/memory_return.h"
#include "foundation/path_functions.h"

CSMILThread::~CSMILThread() {
  if (IsRunning()) Stop();
}

void CSMILThread::Clear() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_workList.clear();
  m_result.clear();
}

void CSMILThread::AddSmilFile(std::wstring path) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_workList.push_back(std::move(path));
}

win::WPARAM CSMILThread::RequestSmilIds() {
  win::WPARAM request = 0;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    request = ++m_lastRequest;
    m_requests.emplace_back(request, std::move(m_workList));
    m_workList.clear();
  }
  if (!PostThreadMessage(ZEP_DO_BRIOWRAPPER_GETSMILID, request, 0)) {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::erase_if(m_requests, [&](const auto& r) { return r.first == request; });
    return 0;
  }
  return request;
}

win::WPARAM CSMILThread::StartForBook(const CFormatBase& format) {
  Clear();
  for (std::wstring& path : format.SmilFilePaths()) AddSmilFile(std::move(path));
  return RequestSmilIds();
}

SmilIdMap CSMILThread::GetSmilIdMap() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_result;
}

bool CSMILThread::TakeResult(win::WPARAM request, SmilIdMap* map) {
  if (!IsCurrentRequest(request)) return false;
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_resultRequest != request) return false;
  *map = std::move(m_result);
  m_result.clear();
  m_resultRequest = 0;
  return true;
}

int CSMILThread::HandOver(CFormatBase* format, win::WPARAM request) {
  int result = 1;
  {
    SmilIdMap map;
    if (!TakeResult(request, &map)) return 1;
    // A book that read its ids meanwhile has no use for them: they are dropped here
    // rather than kept until the next book.
    if (format && !format->SmilIdsRead()) result = format->TakeSmilIds(std::move(map));
  }
  // The map of a large book is some ten megabytes in many small blocks, made on this
  // thread and freed now: the allocator would otherwise keep them for good.
  ReturnFreedMemory();
  return result;
}

SmilIdMap CSMILThread::BuildSmilIdMap(const std::vector<std::wstring>& paths) {
  SmilIdMap map;
  // Read as a stream, not built into a tree: a book has thousands of SMIL files, and the
  // trees of all of them would be made and freed on this thread while the book plays.
  for (const std::wstring& path : paths) {
    SmilSummary summary;
    if (ReadSmilSummary(DaisyExistingPath(path), "clip-begin", "clip-end", summary))
      map[path] = std::move(summary.textIds);
  }
  return map;
}

void CSMILThread::OnThreadMessage(const win::MSG& msg) {
  if (msg.message != ZEP_DO_BRIOWRAPPER_GETSMILID) return;
  std::vector<std::wstring> paths;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto found =
        std::find_if(m_requests.begin(), m_requests.end(), [&](const auto& r) { return r.first == msg.wParam; });
    if (found == m_requests.end()) return;
    paths = std::move(found->second);
    m_requests.erase(found);
  }
  // A request that a newer one has replaced is not worth reading.
  SmilIdMap map = msg.wParam == m_lastRequest ? BuildSmilIdMap(paths) : SmilIdMap();
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_result = std::move(map);
    m_resultRequest = msg.wParam;
  }
  if (m_wrapper) win::PostMessageW(m_wrapper, ZEP_ON_BRIOWRAPPER_GETSMILIDDONE, msg.wParam, 0);
}
