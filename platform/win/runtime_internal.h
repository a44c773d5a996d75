// Shared state of the message runtime; not for use outside platform/win.
#pragma once

#include "platform/win/user.h"
#include "platform/win/utf8.h"
#include "platform/win/win.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace win::detail {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

Deadline DeadlineAfter(DWORD ms);

// An event count: a thread reads the count, checks its conditions, and sleeps only while
// the count is unchanged, so a poke between the check and the sleep is never lost.
class ThreadSignal {
 public:
  std::uint64_t Read();
  void Poke();
  // False when the deadline passed without a poke.
  bool WaitChange(std::uint64_t seen, Deadline deadline);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t count_ = 0;
};

struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::shared_ptr<ThreadSignal> senderSignal;
  // Holds whatever lParam points into for as long as the receiver may still read it, so a
  // sender that gave up waiting cannot leave the receiver with a dangling pointer.
  std::shared_ptr<void> keepAlive;
  // Work to run on the receiving thread instead of a window message (RunOnThread).
  std::function<void()> work;
  LRESULT result = 0;
  bool failed = false;
  std::atomic<bool> done{false};
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT intervalMs = 0;
  Clock::time_point due;
  TIMERPROC proc = nullptr;
};

struct ThreadQueue {
  DWORD threadId = 0;
  std::shared_ptr<ThreadSignal> signal;
  std::mutex mutex;
  bool alive = true;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quitPending = false;
  int quitCode = 0;
  QueueWaker waker;
};

struct WindowRecord {
  HWND handle = nullptr;
  std::wstring className;
  std::wstring title;
  DWORD style = 0;
  DWORD exStyle = 0;
  UINT_PTR id = 0;
  HWND parent = nullptr;
  bool messageOnly = false;
  DWORD threadId = 0;
  WNDPROC proc;
  LONG_PTR userData = 0;
  bool desktop = false;
  bool destroying = false;
  bool published = false;
  // A window of another process, reached through its socket.
  bool remote = false;
  std::string remoteSocket;
  std::uint64_t remoteToken = 0;
  DWORD remotePid = 0;
  // Place among the siblings (GetWindow order), bounds in the parent's client area, and the
  // toolkit widget of a visible window.
  std::int64_t order = 0;
  RECT bounds;
  std::shared_ptr<WindowPeer> peer;
  // The help topic of the window (SetContextHelpId); 0 for none.
  DWORD contextHelpId = 0;
};

struct ClassRecord {
  UINT style = 0;
  WNDPROC proc;
};

struct Runtime {
  std::mutex mutex;  // windows, classes, queues
  std::map<std::uintptr_t, std::shared_ptr<WindowRecord>> windows;
  std::map<std::wstring, ClassRecord> classes;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  HWND desktop = nullptr;
  HWND focus = nullptr;
  HWND active = nullptr;
  std::atomic<DWORD> guiThread{0};
};

Runtime& GetRuntime();
std::uintptr_t NewHandleValue();
DWORD NewThreadId();

inline std::uintptr_t Key(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }

// The calling thread's identity and wake-up point; its queue exists after EnsureQueue.
struct ThreadContext {
  DWORD id = 0;
  std::shared_ptr<ThreadSignal> signal;
  std::shared_ptr<ThreadQueue> queue;
  int servingSends = 0;
  bool tornDown = false;
  ToolkitWait toolkitWait;
  ~ThreadContext();
};

ThreadContext& CurrentThread();
// Gives the next thread that calls CurrentThread() this id (used by CreateThread).
void AdoptThreadId(DWORD id);
std::shared_ptr<ThreadQueue> EnsureQueue();
std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId);
// Ends the calling thread's queue: pending sends fail, its windows are forgotten.
void TearDownCurrentThread();

std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd);
// Calls the window's procedure on the calling thread.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A message sent to the window: the thread's WH_CALLWNDPROC hooks see it, then the window.
LRESULT DeliverSentMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool fromThisThread);
// Calls the thread's hook chain of a type, from its most recently installed hook.
LRESULT CallHookChain(int type, int code, WPARAM wParam, LPARAM lParam, bool* called = nullptr);
bool HasHooks(int type);

// Serves every message sent to the calling thread from other threads; false when none.
bool ServePendingSends();
// Queues a send for the window's thread and waits; false on failure or time-out.
// Queues work for another thread and waits for it, serving sends meanwhile.
bool SendWorkToThread(DWORD threadId, std::function<void()> work);
bool SendToOtherThread(const std::shared_ptr<WindowRecord>& window, UINT message, WPARAM wParam, LPARAM lParam,
                       DWORD timeoutMs, std::shared_ptr<void> keepAlive, LRESULT* result);
bool QueueHasInput(ThreadQueue& queue);
Deadline NextTimerDue(ThreadQueue& queue);
void RemoveTimersOf(HWND hwnd);

// Remote windows.
HWND FindRemoteWindow(const wchar_t* className, const wchar_t* title);
bool SendRemoteCopyData(const WindowRecord& window, const COPYDATASTRUCT* data, DWORD timeoutMs, LRESULT* result);
bool StartWindowServer();

// The user's private runtime folder (0700, owned by the user), created on demand.
std::optional<std::string> RuntimeFolder();

}  // namespace win::detail
