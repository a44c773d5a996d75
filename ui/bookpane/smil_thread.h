#pragma once
// The background worker that reads, for every SMIL file of the open DAISY book, the
// fragment ids its text elements point to, so that the book can find the SMIL file of a
// reference whose file it has not loaded yet.

#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/formats/format_base.h"
#include "platform/win/win.h"

// The ids of each SMIL file's text fragments, by the SMIL file's path.
using SmilIdMap = std::map<std::wstring, std::list<std::wstring>>;

class CSMILThread : public win::MessageThread {
 public:
  CSMILThread() = default;
  ~CSMILThread() override;

  // The window that gets zep.on.briowrapper.getsmiliddone, with the request's number in
  // wParam.
  void SetWrapperWindow(win::HWND wrapper) { m_wrapper = wrapper; }

  // Empties the work list and the result map.
  void Clear();
  void AddSmilFile(std::wstring path);
  // Hands the work list over with a new request number and posts
  // zep.do.briowrapper.getsmilid; later AddSmilFile calls go to the next request. The
  // request number, 0 when the post failed.
  win::WPARAM RequestSmilIds();
  // Clear, every SMIL file of the book resolved against its folder, and the request.
  win::WPARAM StartForBook(const CFormatBase& format);

  SmilIdMap GetSmilIdMap() const;
  // Whether a done message belongs to the last request (an older one belongs to a book
  // that is no longer open).
  bool IsCurrentRequest(win::WPARAM request) const { return request == m_lastRequest; }
  // Hands the map to the book when the done message is the current one and the book has
  // not read its ids itself meanwhile; 0 when it did. The thread keeps no copy either
  // way: a book's ids are held once, by the book.
  int HandOver(CFormatBase* format, win::WPARAM request);

  // Reads the files, keyed by the paths as given; public so that it can run without the
  // thread.
  static SmilIdMap BuildSmilIdMap(const std::vector<std::wstring>& paths);

 protected:
  void OnThreadMessage(const win::MSG& msg) override;

 private:
  // The map of the current request, when it is done; false when it is not.
  bool TakeResult(win::WPARAM request, SmilIdMap* map);

  win::HWND m_wrapper = nullptr;
  mutable std::mutex m_mutex;
  std::vector<std::wstring> m_workList;
  std::vector<std::pair<win::WPARAM, std::vector<std::wstring>>> m_requests;
  SmilIdMap m_result;
  win::WPARAM m_resultRequest = 0;
  std::atomic<win::WPARAM> m_lastRequest{0};
};
