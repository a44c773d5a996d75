#pragma once

#include <atomic>

// Whether a search of a book goes on. The GUI thread asks for a search and may stop it;
// the engine thread runs it later. A stop asked for between the request and the run, or
// during the run, holds until that search ends; a stop with no search asked for or
// running is refused and does not touch the next search.
class CSearchStop {
 public:
  // The GUI thread, before it hands the search to the engine thread.
  void Request() { m_state.store(kRequested); }
  // The search begins: a stop asked for since the request stays.
  void Begin() {
    int state = m_state.load();
    while (state != kAborted && !m_state.compare_exchange_weak(state, kRunning)) {
    }
  }
  void End() { m_state.store(kIdle); }
  bool IsRunning() const { return m_state.load() == kRunning; }
  // 0 when a search asked for or running is stopped; 1 otherwise.
  int Abort() {
    int state = m_state.load();
    while (state == kRequested || state == kRunning)
      if (m_state.compare_exchange_weak(state, kAborted)) return 0;
    return 1;
  }

 private:
  enum { kIdle, kRequested, kRunning, kAborted };
  std::atomic<int> m_state{kIdle};
};
