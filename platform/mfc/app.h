// Threads with message loops and the application object. The application's loop is Qt's
// (the GUI loop of platform/win serves the runtime's queue from it); a message on its way
// to a window is offered first to PreTranslateMessage of the window and each of its
// framework ancestors, then to the application's.
#pragma once

#include "platform/mfc/wnd.h"

namespace mfc {

class CWinThread {
 public:
  CWinThread();
  virtual ~CWinThread();
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  // Starts the thread: InitInstance, then (when it returned TRUE) Run, then ExitInstance.
  BOOL CreateThread();
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return m_exitCode; }
  // The loop until WM_QUIT; its wParam is the exit code.
  virtual int Run();
  virtual BOOL PreTranslateMessage(MSG* msg);
  BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return PostThreadMessageW(m_nThreadID, message, wParam, lParam);
  }
  // Waits (serving sends) until the thread has ended.
  BOOL Join(DWORD ms = INFINITE) const;

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  CWnd* m_pMainWnd = nullptr;
  // Deleted by the framework when the thread ends (a thread object made with new).
  BOOL m_bAutoDelete = FALSE;

 protected:
  int m_exitCode = 0;
};

class CWinApp : public CWinThread {
 public:
  CWinApp();
  ~CWinApp() override;
  // Runs Qt's loop with the runtime served from it, until WM_QUIT or the last window's end.
  int Run() override;
  BOOL PreTranslateMessage(MSG* msg) override;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

}  // namespace mfc
