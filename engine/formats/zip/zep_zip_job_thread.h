// The worker thread of a ZIP job: runs the job's extraction when it is told to by a
// thread message, and keeps the result as its exit code.
#pragma once

#include <atomic>

#include "platform/win/win.h"

class CZEPZIPJob;

class CZEPZIPThread : public win::MessageThread {
 public:
  explicit CZEPZIPThread(CZEPZIPJob* job);
  ~CZEPZIPThread() override;

  win::HANDLE StartEvent() const { return startEvent_; }
  win::HANDLE DoneEvent() const { return doneEvent_; }
  int Result() const { return result_.load(); }

 protected:
  bool InitInstance() override;
  win::DWORD ExitInstance() override;
  void OnThreadMessage(const win::MSG& msg) override;

 private:
  CZEPZIPJob* job_;
  win::HANDLE startEvent_;
  win::HANDLE doneEvent_;
  std::atomic<int> result_{1};
};
