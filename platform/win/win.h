// The message runtime: windows owned by threads, per-thread message queues, sends across
// threads, timers, kernel objects and waits, with the Win32 names and meanings that the
// rest of the program is written against.
//
// Differences from the Win32 originals:
// - window procedures are std::function (WNDPROC); SetWindowProc replaces subclassing;
// - HWND and HANDLE are opaque handles looked up in a table: a stale handle is detected
//   (IsWindow false, calls fail) and never dereferenced;
// - strings are const wchar_t* (null where Win32 allows null); all windows are Unicode,
//   and the narrow ...A message functions behave as the wide ones;
// - CreateEventW / CreateSemaphoreW take no security attributes;
// - CreateThread takes a std::function body.
// Only WM_COPYDATA crosses processes: a window becomes reachable from other processes of
// the same user once PublishWindow has been called for it (see there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace win {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONG_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using ULONGLONG = std::uint64_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HRESULT = std::int32_t;
using ATOM = WORD;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct WindowHandleTag;
struct KernelHandleTag;
struct InstanceHandleTag;
using HWND = WindowHandleTag*;
using HANDLE = KernelHandleTag*;
using HINSTANCE = InstanceHandleTag*;

inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-3));
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt{};
};

struct COPYDATASTRUCT {
  ULONG_PTR dwData = 0;
  DWORD cbData = 0;
  void* lpData = nullptr;
};

struct CREATESTRUCTW {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  UINT_PTR id = 0;
  HWND hwndParent = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  const wchar_t* lpszName = nullptr;
  const wchar_t* lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

using WNDPROC = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct WNDCLASSW {
  UINT style = 0;
  WNDPROC lpfnWndProc;
  HINSTANCE hInstance = nullptr;
  const wchar_t* lpszClassName = nullptr;
};

// Window messages (the published numbers).
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELAST = 0x020E;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Window styles and class styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;

constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

// Waits.
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

constexpr DWORD QS_KEY = 0x0001;
constexpr DWORD QS_MOUSEMOVE = 0x0002;
constexpr DWORD QS_MOUSEBUTTON = 0x0004;
constexpr DWORD QS_POSTMESSAGE = 0x0008;
constexpr DWORD QS_TIMER = 0x0010;
constexpr DWORD QS_PAINT = 0x0020;
constexpr DWORD QS_SENDMESSAGE = 0x0040;
constexpr DWORD QS_HOTKEY = 0x0080;
constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
constexpr DWORD QS_RAWINPUT = 0x0400;
constexpr DWORD QS_ALLINPUT = 0x04FF;

constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

// Results.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000Au);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Error codes left by failing calls (GetLastError).
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_TOO_MANY_POSTS = 298;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_TIMEOUT = 1460;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;

DWORD GetLastError();
void SetLastError(DWORD error);

// ---- Windows -------------------------------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* windowClass);
BOOL UnregisterClassW(const wchar_t* className, HINSTANCE instance);
// Runs WM_CREATE on the calling thread, which owns the window from then on. A WM_CREATE
// result of -1 destroys the window again and the call returns null.
HWND CreateWindowExW(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, UINT_PTR id, void* createParam);
// Only the owner thread may destroy a window. Children owned by the same thread are
// destroyed with it; children of other threads lose their parent.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// Looks among this process's top-level windows first, then among the windows other
// processes of this user have published; null class or title matches any. A window of
// another process is a local stand-in handle: IsWindow stays true for it, and sends to it
// fail (return 0) once that process has ended.
HWND FindWindowW(const wchar_t* className, const wchar_t* title);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND hwnd, HWND newParent);
BOOL IsChild(HWND parent, HWND hwnd);
int GetDlgCtrlID(HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
int GetClassNameW(HWND hwnd, wchar_t* buffer, int maxCount);
int GetWindowTextW(HWND hwnd, wchar_t* buffer, int maxCount);
int GetWindowTextLengthW(HWND hwnd);
BOOL SetWindowTextW(HWND hwnd, const wchar_t* text);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
// Replaces the window's procedure and returns the previous one, which the new procedure
// may keep and call for what it does not handle.
WNDPROC SetWindowProc(HWND hwnd, WNDPROC procedure);
WNDPROC GetWindowProc(HWND hwnd);
// The help topic a window gives (0: none); it goes with the window when it is destroyed.
BOOL SetContextHelpId(HWND hwnd, DWORD id);
DWORD GetContextHelpId(HWND hwnd);
LRESULT CallWindowProcW(const WNDPROC& procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsWindowUnicode(HWND hwnd);
HWND GetDesktopWindow();

// Makes a window of this process reachable by FindWindowW and by WM_COPYDATA from other
// processes of the same user, through a local socket in the user's runtime folder. Only
// WM_COPYDATA is accepted from outside; it is sent to the window on its own thread.
BOOL PublishWindow(HWND hwnd);

// ---- Messages ------------------------------------------------------------------------

// Same thread: a direct call of the window procedure. Another thread: queued for that
// thread, and the caller waits, serving messages sent to its own thread meanwhile. A send
// to a window whose thread has ended returns 0. A window of another process takes only
// WM_COPYDATA.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            DWORD_PTR* result);
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Fails (ERROR_INVALID_THREAD_ID) while the thread has no queue: a thread gets its queue
// with its first queue call (PeekMessageW, GetMessageW, CreateWindowExW, SetTimer, ...).
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// > 0 for a message, 0 for WM_QUIT, -1 for an invalid window filter.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL WaitMessage();
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
inline BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  return GetMessageW(msg, hwnd, filterMin, filterMax);
}
inline BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  return PeekMessageW(msg, hwnd, filterMin, filterMax, removeFlags);
}
inline LRESULT DispatchMessageA(const MSG* msg) { return DispatchMessageW(msg); }
// True while the calling thread is serving a message sent from another thread.
BOOL InSendMessage();

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC timerProc = nullptr);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD ms);

// The same number (>= 0xC000) for the same name in every process of this user; names
// compare without regard to ASCII case. 0 for a null or empty name.
UINT RegisterWindowMessageW(const wchar_t* name);
UINT RegisterWindowMessageA(const char* name);

// Integration seam for a toolkit event loop (the GUI thread): the waker is called, from
// whatever thread, each time a message is posted or sent to the calling thread's queue,
// so that the loop can schedule a PeekMessageW pass. An empty function removes it. It must
// not block or call back into the runtime.
using QueueWaker = std::function<void()>;
void SetQueueWaker(QueueWaker waker);

// ---- Kernel objects and waits --------------------------------------------------------

// A name already in use in this process opens the same object (GetLastError then says
// ERROR_ALREADY_EXISTS); a name used by another kind of object fails.
HANDLE CreateEventW(BOOL manualReset, BOOL initialState, const wchar_t* name);
HANDLE OpenEventW(const wchar_t* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
HANDLE CreateSemaphoreW(LONG initialCount, LONG maximumCount, const wchar_t* name);
// Fails, leaving the count unchanged, when the count would exceed the maximum.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);
DWORD WaitForSingleObject(HANDLE handle, DWORD ms);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);
// WAIT_OBJECT_0 + count when input is waiting in the thread's queue (any posted message,
// a due timer or a quit request, with a non-zero wake mask). Messages sent from other
// threads are served while it waits.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD wakeMask);
BOOL CloseHandle(HANDLE handle);

// The thread's handle is signalled when the body has returned; its exit code is the body's
// result. The thread has no message queue until its first queue call.
HANDLE CreateThread(std::function<DWORD()> body, DWORD* threadId);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// Recursive for the owning thread; must not be copied or moved.
struct CRITICAL_SECTION {
  std::recursive_mutex mutex;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// ---- A thread with its own message loop ----------------------------------------------

// Start() returns once the thread's queue exists, so PostThreadMessageW to it succeeds at
// once. The thread runs InitInstance, then (when that returned true) the loop until
// WM_QUIT, then ExitInstance, whose result is the exit code. A derived class must call
// Stop() in its own destructor, since the loop calls its virtual functions.
class MessageThread {
 public:
  MessageThread();
  virtual ~MessageThread();
  MessageThread(const MessageThread&) = delete;
  MessageThread& operator=(const MessageThread&) = delete;

  bool Start();
  // Posts WM_QUIT and waits (without pumping) for the thread to end.
  bool Stop(DWORD ms = INFINITE);
  bool Join(DWORD ms = INFINITE);
  BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
  DWORD GetThreadId() const { return threadId_; }
  // Signalled when the thread has ended; owned by this object.
  HANDLE GetThreadHandle() const { return thread_; }
  bool IsRunning() const;

 protected:
  virtual bool InitInstance() { return true; }
  virtual DWORD ExitInstance() { return exitCode_; }
  // True when the message was handled and must not be dispatched.
  virtual bool PreTranslateMessage(MSG& msg) { return false; }
  // Messages posted to the thread itself (no window).
  virtual void OnThreadMessage(const MSG& msg) {}
  // The loop; returns the WM_QUIT exit code.
  virtual DWORD Run();
  DWORD exitCode_ = 0;

 private:
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
};

}  // namespace win
