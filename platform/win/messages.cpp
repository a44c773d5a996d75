/*
 * Implements posted messages, sent messages, timers and quit requests on one queue per thread.
 * Posting appends to the target's queue and wakes its thread. A send within the thread calls the
 * window procedure directly; a send to another thread is queued, and the sender waits for its done
 * flag while serving sends addressed to itself, so two threads sending to each other do not lock
 * up. The receiving calls serve sends first, then take a message, and otherwise sleep until the
 * thread's signal changes or a timer falls due.
 */
#include "platform/win/runtime_internal.h"

#include <algorithm>

namespace win {

using namespace detail;

namespace {

// As on the platform, a runaway poster meets a full queue instead of exhausting memory.
constexpr std::size_t kMaxPostedMessages = 10000;
constexpr UINT kMinimumTimerMs = 10;
// A send to a window of another process must not hang its caller for ever.
constexpr DWORD kRemoteSendTimeoutMs = 10000;
// A filter value, not a window: it selects messages and timers that have no window, and must be
// compared before a handle is looked up.
HWND const kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg;
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = GetTickCount();
  return msg;
}

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
  // Both limits 0 mean no filter; otherwise both ends are included.
  if (filterMin == 0 && filterMax == 0) return true;
  return message >= filterMin && message <= filterMax;
}

bool WindowMatches(HWND filter, HWND hwnd) {
  if (!filter) return true;
  if (filter == kThreadMessagesOnly) return hwnd == nullptr;
  return hwnd == filter || IsChild(filter, hwnd);
}

// Queues a message and wakes the thread; the waker runs outside the queue's lock.
BOOL PostToQueue(const std::shared_ptr<ThreadQueue>& queue, const MSG& msg) {
  QueueWaker waker;
  {
    std::lock_guard lock(queue->mutex);
    if (!queue->alive) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return FALSE;
    }
    // Checked under the lock that guards the push, so posters on several threads cannot exceed the
    // limit together. The message is not queued and the poster gets FALSE.
    if (queue->posted.size() >= kMaxPostedMessages) {
      SetLastError(ERROR_TOO_MANY_POSTS);
      return FALSE;
    }
    queue->posted.push_back(msg);
    waker = queue->waker;
  }
  queue->signal->Poke();
  if (waker) waker();
  return TRUE;
}

void WakeQueue(const std::shared_ptr<ThreadQueue>& queue) {
  QueueWaker waker;
  {
    std::lock_guard lock(queue->mutex);
    waker = queue->waker;
  }
  queue->signal->Poke();
  if (waker) waker();
}

// Takes the next message for the filter: posted messages first, then the quit request,
// then due timers. Lock order: a queue's lock may be held while the runtime's is taken,
// never the other way round.
bool TakeMessage(ThreadQueue& queue, MSG* out, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
  std::lock_guard lock(queue.mutex);
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    const MSG& m = *it;
    // A posted WM_QUIT without a window passes every filter, so a loop that reads only some
    // messages still ends.
    if ((m.message == WM_QUIT && m.hwnd == nullptr) ||
        (InRange(m.message, filterMin, filterMax) && WindowMatches(filter, m.hwnd))) {
      *out = m;
      // The message is copied out first, because m refers to the element erased here.
      if (remove) queue.posted.erase(it);
      return true;
    }
  }
  // Reached only when no posted message matches, so messages already queued for this filter are
  // handled before the loop is told to quit.
  if (queue.quitPending) {
    *out = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0);
    if (remove) queue.quitPending = false;
    return true;
  }
  if (!InRange(WM_TIMER, filterMin, filterMax)) return false;
  auto now = Clock::now();
  for (Timer& timer : queue.timers) {
    if (timer.due > now) continue;
    // Timers must match the filter window exactly, while posted messages for its children also
    // match.
    if (filter == kThreadMessagesOnly ? timer.hwnd != nullptr : (filter && timer.hwnd != filter)) continue;
    *out = MakeMessage(timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc));
    // Counted from now, so missed ticks are dropped: a 100 ms timer taken 350 ms late gives one
    // message and is due again in 100 ms.
    if (remove) timer.due = now + std::chrono::milliseconds(timer.intervalMs);
    return true;
  }
  return false;
}

void ServeOne(const std::shared_ptr<SentMessage>& sent) {
  ThreadContext& self = CurrentThread();
  // A counter, not a flag, because a handler can wait and serve further sends before it returns.
  ++self.servingSends;
  // Looked up when served, as the window may have been destroyed since the send was queued; the
  // send is then marked failed.
  auto window = FindWindowRecord(sent->hwnd);
  if (sent->work) {
    sent->work();
  } else if (window && !window->remote && window->threadId == self.id) {
    sent->result = DeliverSentMessage(sent->hwnd, sent->message, sent->wParam, sent->lParam, false);
  } else {
    sent->failed = true;
  }
  --self.servingSends;
  // Stored after the result and failed, so a sender that sees done also sees them. The poke comes
  // last: a sender woken earlier would find done unset and sleep again.
  sent->done.store(true, std::memory_order_release);
  sent->senderSignal->Poke();
}

// Waits on the thread's signal until it is poked, a timer falls due or the deadline.
// On a thread with a toolkit (the GUI thread) the toolkit's events keep flowing instead.
void WaitForInput(ThreadQueue& queue, std::uint64_t seen, Deadline deadline) {
  Deadline wake = NextTimerDue(queue);
  if (deadline && (!wake || *deadline < *wake)) wake = deadline;
  ThreadContext& self = CurrentThread();
  if (self.toolkitWait) {
    // The toolkit's wait does not take the seen value, so a poke that arrived since it was read
    // must be caught here.
    if (queue.signal->Read() != seen) return;
    DWORD ms = INFINITE;
    if (wake) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*wake - Clock::now()).count();
      // A deadline already past gives a negative rest, which becomes 0 instead of a huge unsigned
      // wait. Fractions are cut off, so a wait may end just early and the caller's loop tests
      // again.
      ms = static_cast<DWORD>(std::max<long long>(left, 0));
    }
    // Called through a copy, so the function stays intact if the thread's toolkitWait is replaced
    // while it runs.
    ToolkitWait wait = self.toolkitWait;
    wait(ms);
    return;
  }
  queue.signal->WaitChange(seen, wake);
}

}  // namespace

namespace detail {

bool ServePendingSends() {
  auto queue = CurrentThread().queue;
  if (!queue) return false;
  bool served = false;
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard lock(queue->mutex);
      if (queue->sent.empty()) break;
      sent = std::move(queue->sent.front());
      // Removed before it is served and with the lock released: the handler may send or wait and
      // come back here, and must not meet the same send again.
      queue->sent.pop_front();
    }
    ServeOne(sent);
    served = true;
  }
  return served;
}

namespace {

bool QueueAndWait(const std::shared_ptr<ThreadQueue>& target, const std::shared_ptr<SentMessage>& sent, DWORD timeoutMs,
                  LRESULT* result);

}  // namespace

bool SendWorkToThread(DWORD threadId, std::function<void()> work) {
  auto target = FindQueue(threadId);
  if (!target) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  auto sent = std::make_shared<SentMessage>();
  sent->work = std::move(work);
  // Also works for the calling thread's own id: QueueAndWait then finds the work in its own queue
  // and runs it while waiting.
  return QueueAndWait(target, sent, INFINITE, nullptr);
}

bool SendToOtherThread(const std::shared_ptr<WindowRecord>& window, UINT message, WPARAM wParam, LPARAM lParam,
                       DWORD timeoutMs, std::shared_ptr<void> keepAlive, LRESULT* result) {
  auto target = FindQueue(window->threadId);
  if (!target) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = window->handle;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  // Held by the queued send, not by the sender's call, because after a timeout the receiver may
  // still handle the message and read the data.
  sent->keepAlive = std::move(keepAlive);
  return QueueAndWait(target, sent, timeoutMs, result);
}

namespace {

bool QueueAndWait(const std::shared_ptr<ThreadQueue>& target, const std::shared_ptr<SentMessage>& sent, DWORD timeoutMs,
                  LRESULT* result) {
  // The sender must be able to serve sends addressed to it while it waits.
  auto own = EnsureQueue();
  ThreadContext& self = CurrentThread();
  // Set before the send is queued, since the receiver may serve it at once and poke this signal.
  sent->senderSignal = self.signal;
  {
    std::lock_guard lock(target->mutex);
    if (!target->alive) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    target->sent.push_back(sent);
  }
  WakeQueue(target);
  Deadline deadline = DeadlineAfter(timeoutMs);
  for (;;) {
    // Read before done is tested, so a completion right after the test still changes the value and
    // ends the sleep.
    std::uint64_t seen = self.signal->Read();
    if (sent->done.load(std::memory_order_acquire)) break;
    if (own) ServePendingSends();
    // Tested again because serving other sends can take long; a send finished meanwhile must not
    // be reported as a timeout.
    if (sent->done.load(std::memory_order_acquire)) break;
    if (deadline && Clock::now() >= *deadline) {
      // Only the waiting stops: the send stays in the target's queue and may still be handled,
      // with its result going unread.
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    self.signal->WaitChange(seen, deadline);
  }
  if (sent->failed) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (result) *result = sent->result;
  return true;
}

}  // namespace

bool QueueHasInput(ThreadQueue& queue) {
  std::lock_guard lock(queue.mutex);
  // Takes no filter into account, and counts a send still waiting to be served as input.
  if (!queue.posted.empty() || queue.quitPending || !queue.sent.empty()) return true;
  auto now = Clock::now();
  return std::any_of(queue.timers.begin(), queue.timers.end(), [&](const Timer& t) { return t.due <= now; });
}

Deadline NextTimerDue(ThreadQueue& queue) {
  // A timer that is already due and still there was left out by the caller's filter;
  // waking for it again would only spin.
  auto now = Clock::now();
  std::lock_guard lock(queue.mutex);
  Deadline next;
  for (const Timer& t : queue.timers)
    if (t.due > now && (!next || t.due < *next)) next = t.due;
  return next;
}

void RemoveTimersOf(HWND hwnd) {
  // The queue is found through the window's record, so call this while the record still exists;
  // afterwards it would do nothing.
  auto window = FindWindowRecord(hwnd);
  if (!window) return;
  auto queue = FindQueue(window->threadId);
  if (!queue) return;
  std::lock_guard lock(queue->mutex);
  std::erase_if(queue->timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

}  // namespace detail

LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            DWORD_PTR* result) {
  // Cleared first, so every failure below leaves 0 in it.
  if (result) *result = 0;
  auto window = FindWindowRecord(hwnd);
  if (!window || window->desktop) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LRESULT value = 0;
  if (window->remote) {
    // Other messages are refused for a window of another process, where a pointer in lParam would
    // mean nothing.
    if (message != WM_COPYDATA) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return 0;
    }
    if (!SendRemoteCopyData(*window, reinterpret_cast<const COPYDATASTRUCT*>(lParam), timeoutMs, &value)) return 0;
  } else if (window->threadId == GetCurrentThreadId()) {
    // Runs as a direct call on this thread, so the timeout does not apply.
    value = DeliverSentMessage(hwnd, message, wParam, lParam, true);
  } else if (!SendToOtherThread(window, message, wParam, lParam, timeoutMs, nullptr, &value)) {
    return 0;
  }
  if (result) *result = static_cast<DWORD_PTR>(value);
  return 1;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto window = FindWindowRecord(hwnd);
  if (!window || window->desktop) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (window->threadId == GetCurrentThreadId() && !window->remote)
    return DeliverSentMessage(hwnd, message, wParam, lParam, true);
  // Stays 0 when the send fails, so the caller cannot tell a failure from a window that answered 0
  // by the result alone.
  DWORD_PTR result = 0;
  SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_NORMAL, window->remote ? kRemoteSendTimeoutMs : INFINITE,
                      &result);
  return static_cast<LRESULT>(result);
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  auto window = FindWindowRecord(hwnd);
  if (!window || window->desktop || window->remote) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto queue = FindQueue(window->threadId);
  if (!queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return PostToQueue(queue, MakeMessage(hwnd, message, wParam, lParam));
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only the calling thread's queue is made on demand; another thread must already have one or the
  // post fails.
  auto queue = threadId == GetCurrentThreadId() ? EnsureQueue() : FindQueue(threadId);
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return PostToQueue(queue, MakeMessage(nullptr, message, wParam, lParam));
}

void PostQuitMessage(int exitCode) {
  auto queue = EnsureQueue();
  if (!queue) return;
  {
    std::lock_guard lock(queue->mutex);
    // A flag instead of a queued message, so a full queue cannot block it; a second call before it
    // is taken just replaces the exit code.
    queue->quitPending = true;
    queue->quitCode = exitCode;
  }
  WakeQueue(queue);
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  // Errors give -1, which is non-zero: a loop that tests only for non-zero would treat them as
  // messages.
  if (!msg) return -1;
  if (hwnd && hwnd != kThreadMessagesOnly && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  auto queue = EnsureQueue();
  if (!queue) return -1;
  for (;;) {
    // Read before sends are served and messages looked for, so anything that arrives after those
    // checks ends the wait at once.
    std::uint64_t seen = queue->signal->Read();
    ServePendingSends();
    if (TakeMessage(*queue, msg, hwnd, filterMin, filterMax, true)) return msg->message == WM_QUIT ? 0 : 1;
    WaitForInput(*queue, seen, std::nullopt);
  }
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  auto queue = EnsureQueue();
  if (!queue) return FALSE;
  ServePendingSends();
  // Without PM_REMOVE a quit request or due timer is reported but left in place, and the next call
  // can find it again.
  return TakeMessage(*queue, msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WaitMessage() {
  auto queue = EnsureQueue();
  if (!queue) return FALSE;
  for (;;) {
    std::uint64_t seen = queue->signal->Read();
    ServePendingSends();
    if (QueueHasInput(*queue)) return TRUE;
    WaitForInput(*queue, seen, std::nullopt);
  }
}

BOOL TranslateMessage(const MSG* msg) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  // Timers with a callback skip the window procedure and work with a null window too.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  auto window = FindWindowRecord(msg->hwnd);
  // Checked again at dispatch, since the window may have been destroyed after the message was
  // taken, and a window procedure must run on its own thread.
  if (!window || window->remote || window->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return CallWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL InSendMessage() { return CurrentThread().servingSends > 0 ? TRUE : FALSE; }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC timerProc) {
  std::shared_ptr<ThreadQueue> queue;
  if (hwnd) {
    auto window = FindWindowRecord(hwnd);
    if (!window || window->remote || window->desktop) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // The timer goes to the queue of the window's thread, even when another thread sets it.
    queue = FindQueue(window->threadId);
  } else {
    queue = EnsureQueue();
  }
  if (!queue) return 0;
  Timer timer;
  timer.hwnd = hwnd;
  // Shorter intervals are raised to the minimum: 0 and 1 both become 10 ms.
  timer.intervalMs = std::max(elapseMs, kMinimumTimerMs);
  timer.due = Clock::now() + std::chrono::milliseconds(timer.intervalMs);
  timer.proc = timerProc;
  {
    std::lock_guard lock(queue->mutex);
    if (!hwnd) {
      // A thread timer gets an id of its own unless an existing one is being reset.
      bool exists = std::any_of(queue->timers.begin(), queue->timers.end(),
                                [&](const Timer& t) { return !t.hwnd && t.id == id; });
      // With thread timers 1 and 4 running, id 4 resets that timer, while 9 or 0 gets the new id
      // 5. New ids start at 1, so 0 remains free to mean failure.
      if (!exists || id == 0) {
        UINT_PTR next = 1;
        for (const Timer& t : queue->timers)
          if (!t.hwnd) next = std::max(next, t.id + 1);
        id = next;
      }
    }
    timer.id = id;
    auto same = std::find_if(queue->timers.begin(), queue->timers.end(),
                             [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    // A timer with the same window and id is replaced whole, so its countdown starts over and it
    // takes the new interval and callback.
    if (same != queue->timers.end())
      *same = timer;
    else
      queue->timers.push_back(timer);
  }
  // Wakes the thread so that, if it is asleep, it works out its next wake time with this timer
  // included.
  WakeQueue(queue);
  // A window timer with id 0 is stored under 0 but reported as 1, since 0 would read as a failure;
  // killing it still takes id 0.
  return hwnd && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<ThreadQueue> queue;
  if (hwnd) {
    auto window = FindWindowRecord(hwnd);
    if (!window || window->remote) return FALSE;
    queue = FindQueue(window->threadId);
  } else {
    // Uses the queue only if there is one: a thread without a queue has no timers to kill.
    queue = CurrentThread().queue;
  }
  if (!queue) return FALSE;
  std::lock_guard lock(queue->mutex);
  auto removed = std::erase_if(queue->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  // A WM_TIMER already taken from the queue may still be dispatched; none is generated after.
  return removed ? TRUE : FALSE;
}

}  // namespace win
