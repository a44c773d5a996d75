#pragma once
// The engine thread of one book pane: it owns the conductor and its hidden window and
// runs every engine command that must not run on the GUI thread (moves, play and stop,
// the open of a book). Work arrives as thread messages; results go back to the wrapper
// window as zep.materialview.cmdres and zep.materialview.intercmdres.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "engine/conductor/conductor_factory.h"
#include "foundation/message_target.h"
#include "platform/win/win.h"
#include "ui/bookpane/engine_argument.h"

class CBRIOWrapper;

// Engine command codes of zep.materialview.cmd.
enum EngineCommand {
  EC_PLAY = 2,
  EC_STOP = 3,
  EC_NEXT_ITEM = 4,
  EC_PREV_ITEM = 5,
  EC_GO_TO_LAST = 6,
  EC_GO_TO_TOP = 7,
  EC_NEXT_HEADING = 8,
  EC_PREV_HEADING = 9,
  EC_NEXT_PAGE = 10,
  EC_PREV_PAGE = 11,
  EC_NAV_ITEM = 12,
  EC_POSITION = 13,
  EC_TIME_IN_BOOK = 14,
  EC_CONTENT_ID = 17,
  EC_SEARCH = 19,
  EC_RESYNC_CONTENT_ID = 24,
  EC_SPEAK_TEST = 25,
};

// The reply code of zep.materialview.cmdres for a finished book open.
constexpr int kBookOpenedReply = 1;
// Sent by the engine thread to the wrapper window once a book is read and before it is
// positioned: the wrapper then knows the book's identifier to look its place up by.
constexpr win::UINT kPrepareBookStart = win::WM_APP + 0x1A;
// ...and for the next section (inter-thread command 3).
constexpr int kNextSectionReply = 18;

// Kinds of the start command run right after a book was read.
enum OpenCommandKind {
  OCK_PAGE = 1,
  OCK_NEXT_PAGE = 2,
  OCK_PREV_PAGE = 3,
  OCK_NEXT_ITEM = 4,
  OCK_PREV_ITEM = 5,
  OCK_NEXT_HEADING = 6,
  OCK_PREV_HEADING = 7,
  OCK_NAV_ITEM = 8,
  OCK_NAV_ITEM_EX = 9,
  OCK_TIME = 10,
  OCK_LAST = 11,
  OCK_POSITION = 12,
  OCK_TOP = 13,
  OCK_BY_KIND = 14,
  OCK_ESCAPE = 15,
};

class CBRIOThread : public win::MessageThread, public CMessageTarget {
 public:
  CBRIOThread();
  ~CBRIOThread() override;

  // Given by the creator before Start().
  void SetStartEvent(win::HANDLE event) { m_startEvent = event; }
  void SetSpeechCommandEvent(win::HANDLE event) { m_speechEvent = event; }
  void SetWrapper(CBRIOWrapper* wrapper) { m_wrapper = wrapper; }
  // Speech engines for the conductor (2: the in-process synthesiser); 0 for none.
  void SetEngineSelection(int engines) { m_engines = engines; }

  MessageSubscriptions GetSubscriptions() override;

  CConductor* GetConductor() const { return m_conductor.get(); }

  // Set by every sender just before it posts zep.materialview.cmd, cleared by this
  // thread after the move; senders post nothing while it is set.
  bool IsBusy() const { return m_busy.load(); }
  void SetBusy(bool busy) { m_busy.store(busy); }
  // Takes the busy flag when it was clear: true when this caller may post.
  bool TryTakeBusy() {
    bool expected = false;
    return m_busy.compare_exchange_strong(expected, true);
  }
  bool GetExplicitStart() const { return m_explicitStart.load(); }
  void SetExplicitStart(bool on) { m_explicitStart.store(on); }

  void SetCommandArguments(EngineArgument first = {}, EngineArgument second = {});
  void SetOpenCommand(int kind, EngineArgument first, EngineArgument second);
  int GetOpenCommandKind() const;
  EngineArgument GetOpenCommandArgument() const;

  // Takes the busy flag, stores the arguments and posts the command; false (and nothing
  // stored) when the thread was busy, false with busy cleared again when the post failed.
  bool PostEngineCommand(int code, EngineArgument first = {}, win::LPARAM lParam = 0);

  // Runs a start command on the conductor (this thread); 1 when it cannot.
  int RunOpenCommand(int kind, const EngineArgument& first, const EngineArgument& second);

  // Ends the thread: WM_QUIT, then a wait that keeps the caller's windows served, at most
  // `ms`. True when the thread has ended.
  bool Shutdown(win::DWORD ms);

 protected:
  bool InitInstance() override;
  win::DWORD ExitInstance() override;
  void OnThreadMessage(const win::MSG& msg) override;
  // Before each message: the figures the GUI thread reads without waiting are kept.
  bool PreTranslateMessage(win::MSG& msg) override;

 private:
  void OnEngineCommand(int code, win::LPARAM lParam);
  void OnInterThreadCommand(int code, win::LPARAM lParam);
  void OnTtsCommand(win::LPARAM lParam);
  // Clears busy; a failed move while playing stops playback (and reports 0 when that
  // worked), a failed move while stopped flushes the queued reports.
  void FinishMove(int code, int result);
  void ReplyCommand(int code, int result);
  void ReplyInterCommand(int code, int result);
  int PositionAfterOpen(int openResult);
  void ClearArguments();
  // The conductor by role; only while m_conductor is set.
  CConductorFaces Faces() const { return FacesOf(*m_conductor); }

  CConductorPtr m_conductor;
  CBRIOWrapper* m_wrapper = nullptr;
  win::HWND m_wrapperWindow = nullptr;
  win::HANDLE m_startEvent = nullptr;
  win::HANDLE m_speechEvent = nullptr;
  int m_engines = 2;
  std::atomic<bool> m_busy{false};
  std::atomic<bool> m_explicitStart{false};

  mutable std::mutex m_argumentLock;
  std::array<EngineArgument, 2> m_arguments;
  int m_openKind = 0;
  std::array<EngineArgument, 2> m_openArguments;
};
