/*
 * Runs a program with posix_spawn and leaves a watcher thread waiting for its end. Caller and
 * watcher meet in a shared State: Start stores the pid there, and the watcher marks the exit,
 * reaps the process, sends the exit message and finally clears the pid. Until that last step the
 * object counts as occupied and Start refuses. Stop only kills; the watcher does the cleaning up
 * in that case too.
 */
#include "app/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

#include "foundation/app_messages.h"
#include "platform/win/utf8.h"

extern char** environ;

using win::FALSE;
using win::INFINITE;
using win::TRUE;

// The watcher holds a shared pointer of its own to this, so the state outlives a CZEPProcess that
// is destroyed while its thread still runs.
struct CZEPProcess::State {
  std::mutex lock;
  pid_t pid = 0;        // non-zero while a process is held
  bool exited = false;  // the process has ended and may be reaped: never signal it then
  win::HWND notify = nullptr;
};

CZEPProcess::CZEPProcess() : m_state(std::make_shared<State>()) {}

CZEPProcess::~CZEPProcess() {
  {
    // Cleared before the kill, so a watcher that has not yet read the window sends it nothing
    // about a program ended by this destructor.
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->notify = nullptr;
  }
  Stop(true);
  if (m_watcher) win::CloseHandle(m_watcher);
}

void CZEPProcess::SetProgramPath(const std::wstring& path) { m_programPath = path; }
void CZEPProcess::SetParameters(const std::wstring& parameters) { m_arguments = SplitParameters(parameters); }
void CZEPProcess::SetArguments(const std::vector<std::wstring>& arguments) { m_arguments = arguments; }
void CZEPProcess::SetNotifyWindow(win::HWND window) {
  std::lock_guard<std::mutex> hold(m_state->lock);
  m_state->notify = window;
}

// The flag any tells an empty quoted argument from a mere gap: a "b c" "" gives three arguments,
// a, b c and an empty one. Quotes are dropped even inside a word, so x"y z" becomes xy z, and a
// quote left open takes in the rest of the text.
std::vector<std::wstring> CZEPProcess::SplitParameters(const std::wstring& parameters) {
  std::vector<std::wstring> out;
  std::wstring current;
  bool quoted = false, any = false;
  for (wchar_t c : parameters) {
    if (c == L'"') {
      quoted = !quoted;
      any = true;
    } else if ((c == L' ' || c == L'\t') && !quoted) {
      if (any) out.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) out.push_back(current);
  return out;
}

win::BOOL CZEPProcess::Start() {
  std::shared_ptr<State> state = m_state;
  {
    std::lock_guard<std::mutex> hold(state->lock);
    if (state->pid != 0) return FALSE;
  }
  if (m_programPath.empty()) return FALSE;
  std::vector<std::string> texts;
  texts.push_back(win::Utf8FromWide(m_programPath));
  for (const auto& argument : m_arguments) texts.push_back(win::Utf8FromWide(argument));
  std::vector<char*> argv;
  // These pointers lead into the strings of texts, so texts must be complete before this loop and
  // stay unchanged until the spawn.
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  if (::posix_spawn(&pid, texts[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) return FALSE;
  if (m_watcher) {
    // The last watcher has sent its exit message by the time the pid was cleared.
    win::WaitForSingleObject(m_watcher, INFINITE);
    win::CloseHandle(m_watcher);
    m_watcher = nullptr;
  }
  {
    // The pid must be stored before the watcher starts. Otherwise a program that ends at once
    // could have its pid cleared first and then stored again, and the object would stay occupied.
    std::lock_guard<std::mutex> hold(state->lock);
    state->pid = pid;
    state->exited = false;
  }
  m_watcher = win::CreateThread(
      [state, pid]() -> win::DWORD {
        // Wait without reaping: until the state says "exited", the number stays ours.
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
        win::HWND notify;
        {
          // Set under the lock before the process is reaped below. Stop tests it under the same
          // lock, so it cannot signal the number once the system may reuse it.
          std::lock_guard<std::mutex> hold(state->lock);
          state->exited = true;
          notify = state->notify;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ZEPProcessInformation record;
        record.processId = pid;
        // A program that exits with 3 gives 3; one ended by a signal, as Stop does, has no exit
        // code and gives -1.
        record.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The send returns only after the window has handled the message, so a record on this
        // stack suffices. The lock is not held meanwhile, so the handler may call IsRunning or
        // GetProcessId without blocking; Start still returns FALSE there, as the pid is not yet
        // cleared.
        if (notify) win::SendMessageW(notify, ZEP_ZEPPROCESS_EXIT, 0, reinterpret_cast<win::LPARAM>(&record));
        std::lock_guard<std::mutex> hold(state->lock);
        state->pid = 0;
        return 0;
      },
      nullptr);
  return TRUE;
}

bool CZEPProcess::IsRunning() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->pid != 0 && !m_state->exited;
}

int CZEPProcess::GetProcessId() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->pid;
}

win::BOOL CZEPProcess::Stop(bool noWait) {
  {
    std::lock_guard<std::mutex> hold(m_state->lock);
    if (m_state->pid != 0 && !m_state->exited) ::kill(m_state->pid, SIGKILL);
  }
  if (noWait || !m_watcher) return TRUE;
  const win::DWORD waited = win::MsgWaitForMultipleObjects(1, &m_watcher, FALSE, 10000, 0);
  return waited == win::WAIT_OBJECT_0 ? TRUE : FALSE;
}
