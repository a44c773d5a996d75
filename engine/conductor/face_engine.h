#pragma once
// The conductor as its engine thread and owner window run it: its hidden window and
// thread, the two locks, the report queue, the command-in-progress flag, the dispatch of
// the synchronisation queue and the notices of the views it serves.
//
// Threads: Create makes the calling thread the conductor's thread; reports may be popped
// on any thread. The dispatch calls run on the owner's (GUI) thread, which holds the
// synchronisation lock from DispatchSynchQueue to the end of the queue, across the
// engine-side commands it waits for. SetOwnerWindow and SetCommandPending take effect at
// once, for the next command or report.

#include <cstddef>

#include "engine/conductor/conductor_records.h"
#include "engine/conductor/conductor_report.h"
#include "engine/conductor/conductor_semaphore.h"
#include "platform/win/win.h"

class CSynchInfoItem;

class CConductorEngineFace {
 public:
  // The hidden "CConductor Window" on the calling thread, which becomes the conductor's
  // thread; the owner window receives commands and reports.
  virtual bool Create(win::HWND owner) = 0;
  virtual win::HWND GetSafeHwnd() const = 0;
  virtual int SetOwnerWindow(win::HWND owner) = 0;
  virtual win::HWND GetOwnerWindow() const = 0;
  virtual win::DWORD GetThreadId() const = 0;

  // The synchronisation lock guards the format and the manager.
  virtual bool WaitForSynch(win::DWORD ms = kSynchWaitMs) = 0;
  virtual void ReleaseSynch() = 0;
  virtual CConductorSemaphore& GetSynchLock() = 0;
  // The media lock guards the players and speech records; taken after the synchronisation lock.
  virtual CConductorSemaphore& GetMediaLock() = 0;

  // The report queue, first in first out.
  virtual bool PopReport(CConductorReport* report) = 0;
  virtual size_t GetReportCount() const = 0;

  // Command 51, after the view's document of an opening book completed.
  virtual int CheckFrames() = 0;

  // The engine thread keeps the elapsed time the GUI thread reads without waiting
  // (CConductorStateFace::GetElapsedTime), between its messages.
  virtual void KeepElapsedTime() = 0;
  virtual void ResetPendingState() = 0;
  virtual bool IsCommandPending() const = 0;
  virtual void SetCommandPending(bool pending) = 0;

  virtual int NotifyItemReached(CSynchInfoItem* item, int activation) = 0;

  virtual int DispatchSynchQueue() = 0;
  virtual int ContinueDispatch() = 0;
  virtual int DispatchSynchItem(CSynchInfoItem* item, int activation) = 0;
  virtual int FinishSynchItem(CSynchInfoItem* item, int activation) = 0;
  virtual int ProcessDeferredWork() = 0;
  virtual bool GetSpeechDoneFlag() const = 0;
  virtual void SetSpeechDoneFlag(bool done) = 0;

  virtual int OnDocumentComplete() = 0;
  virtual int OnViewScroll() = 0;
  virtual int OnViewContextMenu() = 0;

  virtual bool IsDispatchWaiting() const = 0;
  // A drain of the queue keeps the synchronisation lock while it waits for a command (a
  // page to complete, say); it ends with a deferred-work report of its own.
  virtual bool IsDrainHoldingLock() const = 0;
  // Bounded waits for the synchronisation lock that ran out.
  virtual int GetSynchTimeoutCount() const = 0;

 protected:
  ~CConductorEngineFace() = default;
};
