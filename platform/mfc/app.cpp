/*
 * Runs message loops for threads and for the application, and offers a fetched message to the
 * framework windows before it is dispatched. A started thread makes its own message queue, then
 * runs InitInstance, Run and ExitInstance in that order. The application object registers itself
 * in g_app, through which the free functions find it and its main window, and lends its loop to Qt
 * when a Qt application exists.
 */
#include "platform/mfc/app.h"

#include <QApplication>

#include "platform/win/qt/gui_loop.h"

namespace mfc {

namespace {

CWinApp* g_app = nullptr;

// The window and its framework ancestors, nearest first.
BOOL WalkPreTranslate(MSG* msg) {
  for (HWND hwnd = msg->hwnd; hwnd; hwnd = ::win::GetParent(hwnd))
    if (CWnd* wnd = CWnd::FromHandle(hwnd))
      if (wnd->PreTranslateMessage(msg)) return TRUE;
  return FALSE;
}

}  // namespace

CWinThread::CWinThread() = default;

CWinThread::~CWinThread() {
  if (m_hThread) CloseHandle(m_hThread);
}

// The starter waits on an event until the new thread has its queue and m_nThreadID, so
// PostThreadMessage works as soon as this returns TRUE.
BOOL CWinThread::CreateThread() {
  HANDLE started = CreateEventW(TRUE, FALSE, nullptr);
  m_hThread = ::win::CreateThread(
      [this, started]() -> DWORD {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before the starter returns
        m_nThreadID = GetCurrentThreadId();
        SetEvent(started);
        int code = InitInstance() ? Run() : 0;
        // ExitInstance has the last word on the exit code; the base version returns the m_exitCode
        // that Run stored.
        code = ExitInstance();
        bool autoDelete = m_bAutoDelete;
        if (autoDelete) delete this;
        return static_cast<DWORD>(code);
      },
      nullptr);
  if (!m_hThread) {
    CloseHandle(started);
    return FALSE;
  }
  WaitForSingleObject(started, INFINITE);
  CloseHandle(started);
  return TRUE;
}

int CWinThread::Run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (PreTranslateMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  m_exitCode = static_cast<int>(msg.wParam);
  return m_exitCode;
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) { return WalkPreTranslate(msg); }

BOOL CWinThread::Join(DWORD ms) const {
  if (!m_hThread) return FALSE;
  return MsgWaitForMultipleObjects(1, &m_hThread, FALSE, ms, 0) == WAIT_OBJECT_0;
}

CWinApp::CWinApp() { g_app = this; }

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

int CWinApp::Run() {
  m_nThreadID = GetCurrentThreadId();
  if (!QCoreApplication::instance()) return CWinThread::Run();
  qt::InstallGuiLoop();
  qt::SetPreTranslate([this](MSG& msg) { return PreTranslateMessage(&msg) != FALSE; });
  m_exitCode = QCoreApplication::exec();
  // The hook captures this, so it goes before the loop's owner can.
  qt::SetPreTranslate(nullptr);
  return m_exitCode;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) { return WalkPreTranslate(msg); }

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

}  // namespace mfc
