#pragma once
// Starts another program and watches it on a thread of its own; the notify window is sent
// zep.zepprocess.exit (lParam a ZEPProcessInformation, valid during the send) when it has
// ended. The program gets an argument vector, never a shell command line. The watcher and
// the caller share their state only under a lock, and the process is signalled only while
// it has not been reaped, so a process number reused by the system is never touched.

#include <memory>
#include <string>
#include <vector>

#include "platform/win/win.h"

struct ZEPProcessInformation {
  int processId = 0;
  int exitCode = 0;
};

class CZEPProcess {
 public:
  CZEPProcess();
  // Ends the program without waiting; the watcher finishes on its own.
  virtual ~CZEPProcess();
  CZEPProcess(const CZEPProcess&) = delete;
  CZEPProcess& operator=(const CZEPProcess&) = delete;

  void SetProgramPath(const std::wstring& path);
  // Arguments as one text: blanks separate them, double quotes group blanks into one.
  void SetParameters(const std::wstring& parameters);
  void SetArguments(const std::vector<std::wstring>& arguments);
  void SetNotifyWindow(win::HWND window);

  // TRUE when the program was started; FALSE when it cannot be, or one is still held.
  win::BOOL Start();
  bool IsRunning() const;
  // Ends the program; unless told not to, waits at most 10 s for the watcher (serving
  // messages sent to this thread meanwhile). TRUE when it was asked (and, waiting, ended).
  win::BOOL Stop(bool noWait = false);
  int GetProcessId() const;

  // The arguments SetParameters makes of a text.
  static std::vector<std::wstring> SplitParameters(const std::wstring& parameters);

 private:
  struct State;
  std::shared_ptr<State> m_state;
  win::HANDLE m_watcher = nullptr;
  std::wstring m_programPath;
  std::vector<std::wstring> m_arguments;
};
