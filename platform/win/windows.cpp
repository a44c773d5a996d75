/*
 * Keeps window classes and windows as records in the runtime's tables and offers the Win32 window
 * calls on top of them. Creating a window looks up its class, enters the record under a new handle
 * and then sends WM_CREATE; destroying it sends the teardown messages first and erases the record
 * last. Text calls travel as messages to the window procedure, with DefWindowProcW answering from
 * the stored title. The runtime mutex guards the tables, and these functions leave its scope
 * before sending messages, because a procedure may call back into them.
 */
#include "platform/win/runtime_internal.h"

#include <algorithm>
#include <cwchar>

namespace win {

using namespace detail;

namespace {

// Room is kept for the terminator, so "Hello" with maxCount 4 yields "Hel" and returns 3. With a
// null buffer or no room nothing is written.
int CopyText(const std::wstring& text, wchar_t* buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  int count = std::min(static_cast<int>(text.size()), maxCount - 1);
  std::wmemcpy(buffer, text.data(), static_cast<std::size_t>(count));
  buffer[count] = L'\0';
  return count;
}

// A null pattern matches everything; otherwise the comparison is exact, case included.
bool Matches(const wchar_t* wanted, const std::wstring& actual) { return !wanted || actual == wanted; }

// A parent equal to the desktop counts as none, since SetParent can store the desktop handle.
// Reads the parent, so the caller holds the runtime mutex.
bool IsTopLevel(const WindowRecord& w, HWND desktop) {
  return !w.remote && !w.desktop && !w.messageOnly && (!w.parent || w.parent == desktop);
}

// Fails with ERROR_INVALID_WINDOW_HANDLE for a stale or foreign handle.
std::shared_ptr<WindowRecord> LocalWindow(HWND hwnd) {
  auto w = FindWindowRecord(hwnd);
  // The desktop has a record too but is refused here, which is why SetParent compares with the
  // desktop handle before calling this.
  if (!w || w->remote || w->desktop) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return w;
}

}  // namespace

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || !*windowClass->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Runtime& rt = GetRuntime();
  std::lock_guard lock(rt.mutex);
  // emplace leaves an existing entry alone, so registering a name twice fails and keeps the first
  // procedure.
  auto [it, inserted] =
      rt.classes.emplace(windowClass->lpszClassName, ClassRecord{windowClass->style, windowClass->lpfnWndProc});
  if (!inserted) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // The size is taken after the insertion and masked to stay within 0xC000 to 0xFFFF: with three
  // classes in the table, the new one included, the result is 0xC003.
  return static_cast<ATOM>(0xC000 + (rt.classes.size() & 0x3FFF));
}

// Windows of the class may still exist: they keep working because each received the procedure at
// creation.
BOOL UnregisterClassW(const wchar_t* className, HINSTANCE) {
  if (!className) return FALSE;
  Runtime& rt = GetRuntime();
  std::lock_guard lock(rt.mutex);
  return rt.classes.erase(className) ? TRUE : FALSE;
}

HWND CreateWindowExW(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, UINT_PTR id, void* createParam) {
  if (!className) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ThreadContext& self = CurrentThread();
  if (!EnsureQueue()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return nullptr;
  }
  auto window = std::make_shared<WindowRecord>();
  window->handle = reinterpret_cast<HWND>(NewHandleValue());
  window->className = className;
  window->title = title ? title : L"";
  window->style = style;
  window->exStyle = exStyle;
  window->id = id;
  window->threadId = self.id;
  window->order = static_cast<std::int64_t>(Key(window->handle));
  // Negative sizes collapse to zero: x 10 with width -5 gives left 10 and right 10. The WM_CREATE
  // data below still carries the width and height as passed.
  window->bounds = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  {
    Runtime& rt = GetRuntime();
    std::lock_guard lock(rt.mutex);
    auto cls = rt.classes.find(className);
    if (cls == rt.classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    window->proc = cls->second.proc;
    // HWND_MESSAGE is a marker and not a window in the table, so it must be tested before the
    // lookup. The flag keeps such windows out of FindWindowW's local search.
    if (parent == HWND_MESSAGE) {
      window->messageOnly = true;
    } else if (parent) {
      auto p = rt.windows.find(Key(parent));
      if (p == rt.windows.end() || p->second->remote) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      window->parent = parent;
    }
    // Entered before WM_CREATE is sent, so the procedure can already use the handle with the other
    // calls. The failures above return before this point and leave nothing behind.
    rt.windows.emplace(Key(window->handle), window);
  }
  // Lives on this stack frame and points at the caller's strings, so a procedure that needs the
  // data after WM_CREATE must copy it.
  CREATESTRUCTW cs;
  cs.lpCreateParams = createParam;
  cs.id = id;
  cs.hwndParent = window->parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = title;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // A reply of -1 refuses the window. DestroyWindow then runs the normal teardown, so the
  // procedure also gets WM_DESTROY and WM_NCDESTROY for a window that was refused.
  if (DeliverSentMessage(window->handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs), true) == -1) {
    DestroyWindow(window->handle);
    return nullptr;
  }
  return window->handle;
}

BOOL DestroyWindow(HWND hwnd) {
  auto window = LocalWindow(hwnd);
  if (!window) return FALSE;
  if (window->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  {
    Runtime& rt = GetRuntime();
    std::lock_guard lock(rt.mutex);
    // A nested call, for example from the WM_DESTROY handler, ends here with success instead of
    // sending the messages again. FindWindowW skips windows with this flag.
    if (window->destroying) return TRUE;
    window->destroying = true;
  }
  DeliverSentMessage(hwnd, WM_DESTROY, 0, 0, true);
  std::vector<HWND> ownChildren;
  {
    Runtime& rt = GetRuntime();
    std::lock_guard lock(rt.mutex);
    // Children are gathered first and destroyed after the loop, because destroying one erases it
    // from the map being walked. A child of another thread would be refused by the thread check
    // above, so it is detached and lives on without a parent.
    for (auto& [key, w] : rt.windows) {
      if (w->parent != hwnd) continue;
      if (w->threadId == window->threadId)
        ownChildren.push_back(w->handle);
      else
        w->parent = nullptr;
    }
  }
  for (HWND child : ownChildren) DestroyWindow(child);
  // Sent once the children of this thread are gone, while the record is still in the table, so the
  // handler can still read its user data through the handle.
  CallWindowProcedure(hwnd, WM_NCDESTROY, 0, 0);
  RemoveTimersOf(hwnd);
  Runtime& rt = GetRuntime();
  std::lock_guard lock(rt.mutex);
  // Clears the handle from focus and activation so that neither refers to an erased window. The
  // local shared pointer keeps the record itself alive until the return.
  if (rt.focus == hwnd) rt.focus = nullptr;
  if (rt.active == hwnd) rt.active = nullptr;
  rt.windows.erase(Key(hwnd));
  return TRUE;
}

// Also true for remote windows and for a window in the middle of its teardown, since the record
// goes last.
BOOL IsWindow(HWND hwnd) { return FindWindowRecord(hwnd) ? TRUE : FALSE; }

HWND FindWindowW(const wchar_t* className, const wchar_t* title) {
  {
    Runtime& rt = GetRuntime();
    std::lock_guard lock(rt.mutex);
    for (auto& [key, w] : rt.windows) {
      if (IsTopLevel(*w, rt.desktop) && !w->destroying && Matches(className, w->className) && Matches(title, w->title))
        return w->handle;
    }
  }
  // Reached when no local window matches, so a local window wins over a remote one; the mutex has
  // been released by then.
  return FindRemoteWindow(className, title);
}

HWND GetParent(HWND hwnd) {
  auto w = FindWindowRecord(hwnd);
  if (!w) return nullptr;
  Runtime& rt = GetRuntime();
  std::lock_guard lock(rt.mutex);
  // A window placed directly on the desktop reports no parent, the same answer as for one with a
  // null parent.
  return w->parent == rt.desktop ? nullptr : w->parent;
}

HWND SetParent(HWND hwnd, HWND newParent) {
  auto w = LocalWindow(hwnd);
  if (!w) return nullptr;
  if (newParent && newParent != GetDesktopWindow() && !LocalWindow(newParent)) return nullptr;
  // Refuses to build a parent cycle: if B sits in A, making B the parent of A fails. IsChild takes
  // the mutex itself, so this runs before the lock below.
  if (newParent == hwnd || (newParent && IsChild(hwnd, newParent))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Runtime& rt = GetRuntime();
  std::lock_guard lock(rt.mutex);
  // A window without a parent reports the desktop as its old one, which lets callers tell success
  // from the null returned on failure.
  HWND old = w->parent ? w->parent : rt.desktop;
  w->parent = newParent;
  return old;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  if (!parent || !hwnd) return FALSE;
  Runtime& rt = GetRuntime();
  std::lock_guard lock(rt.mutex);
  // Climbs from the window towards the root: with C in B and B in A, asking whether C is a child
  // of A visits B, then finds A. A window is not its own child.
  auto it = rt.windows.find(Key(hwnd));
  // Bounded walk: a parent cycle must not hang the caller.
  for (int depth = 0; it != rt.windows.end() && depth < 1024; ++depth) {
    HWND up = it->second->parent;
    if (!up) return FALSE;
    if (up == parent) return TRUE;
    it = rt.windows.find(Key(up));
  }
  return FALSE;
}

int GetDlgCtrlID(HWND hwnd) {
  auto w = LocalWindow(hwnd);
  return w ? static_cast<int>(w->id) : 0;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  auto w = FindWindowRecord(hwnd);
  if (!w) {
    if (processId) *processId = 0;
    return 0;
  }
  if (processId) *processId = w->remote ? w->remotePid : GetCurrentProcessId();
  // A remote window gives thread 0 but still fills in its process id, so a zero return alone does
  // not mean a bad handle.
  return w->remote ? 0 : w->threadId;
}

int GetClassNameW(HWND hwnd, wchar_t* buffer, int maxCount) {
  auto w = FindWindowRecord(hwnd);
  if (!w) return 0;
  std::wstring name;
  {
    Runtime& rt = GetRuntime();
    std::lock_guard lock(rt.mutex);
    name = w->className;
  }
  return CopyText(name, buffer, maxCount);
}

int GetWindowTextW(HWND hwnd, wchar_t* buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  // Terminated up front, so a refused handle leaves an empty string and not stale text.
  buffer[0] = L'\0';
  if (!LocalWindow(hwnd)) return 0;
  // Asked by message, so a procedure that answers WM_GETTEXT itself decides what the caller sees.
  return static_cast<int>(
      SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
  if (!LocalWindow(hwnd)) return 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetWindowTextW(HWND hwnd, const wchar_t* text) {
  if (!LocalWindow(hwnd)) return FALSE;
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  auto w = LocalWindow(hwnd);
  if (!w) return 0;
  Runtime& rt = GetRuntime();
  std::lock_guard lock(rt.mutex);
  switch (index) {
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return static_cast<LONG_PTR>(w->id);
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    // Zero is also a possible stored value, so the last error is what tells an unknown index
    // apart.
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

// Changes the record and returns the previous value; no message tells the window of the change.
// Style values are narrowed to DWORD.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  auto w = LocalWindow(hwnd);
  if (!w) return 0;
  Runtime& rt = GetRuntime();
  std::lock_guard lock(rt.mutex);
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      break;
    case GWLP_ID:
      old = static_cast<LONG_PTR>(w->id);
      w->id = static_cast<UINT_PTR>(value);
      break;
    case GWL_STYLE:
      old = w->style;
      w->style = static_cast<DWORD>(value);
      break;
    case GWL_EXSTYLE:
      old = w->exStyle;
      w->exStyle = static_cast<DWORD>(value);
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
  return old;
}

WNDPROC SetWindowProc(HWND hwnd, WNDPROC procedure) {
  auto w = LocalWindow(hwnd);
  if (!w) return {};
  Runtime& rt = GetRuntime();
  std::lock_guard lock(rt.mutex);
  // The previous procedure goes back to the caller, who can keep it and pass messages on through
  // CallWindowProcW.
  WNDPROC old = std::move(w->proc);
  w->proc = std::move(procedure);
  return old;
}

WNDPROC GetWindowProc(HWND hwnd) {
  auto w = LocalWindow(hwnd);
  if (!w) return {};
  Runtime& rt = GetRuntime();
  std::lock_guard lock(rt.mutex);
  return w->proc;
}

LRESULT CallWindowProcW(const WNDPROC& procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // An empty procedure falls back to the default handling, so the window still answers text and
  // close messages.
  if (!procedure) return DefWindowProcW(hwnd, message, wParam, lParam);
  return procedure(hwnd, message, wParam, lParam);
}

namespace {
constexpr WPARAM kScClose = 0xF060;
}  // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT: {
      auto w = LocalWindow(hwnd);
      if (!w) return FALSE;
      Runtime& rt = GetRuntime();
      // A unique_lock, because the mutex has to be released before the peer is called. The title
      // is copied first, as another thread may change it after the release.
      std::unique_lock lock(rt.mutex);
      const auto* text = reinterpret_cast<const wchar_t*>(lParam);
      w->title = text ? text : L"";
      if (auto peer = w->peer) {
        std::wstring title = w->title;
        lock.unlock();
        peer->SetText(title);
      }
      return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      auto w = LocalWindow(hwnd);
      if (!w) return 0;
      std::wstring title;
      {
        Runtime& rt = GetRuntime();
        std::lock_guard lock(rt.mutex);
        title = w->title;
      }
      // The length excludes the terminator, so a buffer for the whole title needs one character
      // more.
      if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(title.size());
      return CopyText(title, reinterpret_cast<wchar_t*>(lParam), static_cast<int>(wParam));
    }
    // The default answer to a close is destruction; a procedure that wants to keep the window
    // handles WM_CLOSE without passing it on.
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 asks the window the control sits in to close, whatever control has the focus
      // (a dialog answers as its Cancel does). Posted: the key's own handling is still on
      // the stack.
      if (wParam == static_cast<WPARAM>(VK_F4) && !(lParam & 0x40000000)) {
        // Bit 30 of lParam is set when the key was already down, so holding the keys does not post
        // repeated closes. The climb stops at the first window without WS_CHILD; if the parents
        // run out first, nothing is posted.
        HWND top = hwnd;
        while (top && (GetWindowLongPtrW(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
        if (top) PostMessageW(top, WM_SYSCOMMAND, kScClose, 0);
      }
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before comparing, so 0xF063 counts as 0xF060.
      if ((wParam & 0xFFF0) == kScClose) SendMessageW(hwnd, WM_CLOSE, 0, 0);
      return 0;
    default: return 0;
  }
}

BOOL IsWindowUnicode(HWND hwnd) {
  auto w = FindWindowRecord(hwnd);
  return w && !w->remote ? TRUE : FALSE;
}

HWND GetDesktopWindow() { return GetRuntime().desktop; }

BOOL PublishWindow(HWND hwnd) {
  auto w = LocalWindow(hwnd);
  if (!w) return FALSE;
  // The server must be running before the window is marked; if it cannot start, the flag stays as
  // it was.
  if (!StartWindowServer()) return FALSE;
  Runtime& rt = GetRuntime();
  std::lock_guard lock(rt.mutex);
  w->published = true;
  return TRUE;
}

BOOL SetContextHelpId(HWND hwnd, DWORD id) {
  auto w = LocalWindow(hwnd);
  if (!w) return FALSE;
  std::lock_guard lock(GetRuntime().mutex);
  w->contextHelpId = id;
  return TRUE;
}

DWORD GetContextHelpId(HWND hwnd) {
  auto w = LocalWindow(hwnd);
  if (!w) return 0;
  std::lock_guard lock(GetRuntime().mutex);
  return w->contextHelpId;
}

}  // namespace win
