// The user-interface side of the message runtime: window order, visibility, focus and
// activation, keyboard state, hook chains, the clipboard and running work on the GUI
// thread. Windows here are runtime windows; a visible one also has a peer (a toolkit
// widget, see WindowPeer) that the runtime keeps in step.
//
// Differences from the Win32 originals:
// - hook procedures are std::function (HOOKPROC); only thread hooks of WH_KEYBOARD,
//   WH_MOUSE, WH_CALLWNDPROC and WH_CBT (focus) exist; a hook for thread 0 is a hook of
//   the GUI thread;
// - focus and the active window are one per process (the GUI thread's);
// - the toolkit cannot veto a focus change: a WH_CBT hook that answers non-zero stops its
//   chain, not the change.
#pragma once

#include "platform/win/win.h"

#include <memory>
#include <string>
#include <vector>

namespace win {

using SHORT = std::int16_t;

struct HookTag;
using HHOOK = HookTag*;
using HOOKPROC = std::function<LRESULT(int code, WPARAM wParam, LPARAM lParam)>;

constexpr int WH_KEYBOARD = 2;
constexpr int WH_CALLWNDPROC = 4;
constexpr int WH_CBT = 5;
constexpr int WH_MOUSE = 7;
constexpr int WH_KEYBOARD_LL = 13;

constexpr int HC_ACTION = 0;
constexpr int HC_NOREMOVE = 3;
constexpr int HCBT_ACTIVATE = 5;
constexpr int HCBT_SETFOCUS = 9;

// What a WH_CALLWNDPROC hook receives in lParam (wParam: non-zero when the message was
// sent by the current thread).
struct CWPSTRUCT {
  LPARAM lParam = 0;
  WPARAM wParam = 0;
  UINT message = 0;
  HWND hwnd = nullptr;
};

// What a WH_MOUSE hook receives in lParam (wParam: the mouse message).
struct MOUSEHOOKSTRUCT {
  POINT pt;
  HWND hwnd = nullptr;
  UINT wHitTestCode = 0;
  ULONG_PTR dwExtraInfo = 0;
};

// Messages of this side.
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_CHANGEUISTATE = 0x0127;
constexpr UINT WM_UPDATEUISTATE = 0x0128;
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_DRAWCLIPBOARD = 0x0308;
constexpr UINT WM_CHANGECBCHAIN = 0x030D;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_DEVICECHANGE = 0x0219;

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;

// Key-message lParam bits.
constexpr LPARAM KF_EXTENDED_BIT = 1 << 24;
constexpr LPARAM KF_ALTDOWN_BIT = 1 << 29;
constexpr LPARAM KF_REPEAT_BIT = 1 << 30;
constexpr LPARAM KF_UP_BIT = static_cast<LPARAM>(1u << 31);

// Mouse-message wParam bits.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Virtual keys.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_HELP = 0x2F;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_NUMPAD9 = 0x69;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F3 = 0x72;
constexpr int VK_F4 = 0x73;
constexpr int VK_F5 = 0x74;
constexpr int VK_F6 = 0x75;
constexpr int VK_F7 = 0x76;
constexpr int VK_F8 = 0x77;
constexpr int VK_F10 = 0x79;
constexpr int VK_F24 = 0x87;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
constexpr int VK_VOLUME_MUTE = 0xAD;
constexpr int VK_VOLUME_DOWN = 0xAE;
constexpr int VK_VOLUME_UP = 0xAF;
constexpr int VK_MEDIA_NEXT_TRACK = 0xB0;
constexpr int VK_MEDIA_PREV_TRACK = 0xB1;
constexpr int VK_MEDIA_STOP = 0xB2;
constexpr int VK_MEDIA_PLAY_PAUSE = 0xB3;
constexpr int VK_OEM_1 = 0xBA;
constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;
constexpr int VK_OEM_3 = 0xC0;
constexpr int VK_OEM_4 = 0xDB;
constexpr int VK_OEM_5 = 0xDC;
constexpr int VK_OEM_6 = 0xDD;
constexpr int VK_OEM_7 = 0xDE;

// GetWindow relations.
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// SetWindowPos.
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<std::intptr_t>(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// The toolkit side of a visible window, kept in step by the runtime. Called on the
// window's thread only; coordinates are relative to the parent's client area (the screen
// for a top-level window).
class WindowPeer {
 public:
  virtual ~WindowPeer() = default;
  virtual void Show(bool visible, bool activate) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetBounds(const RECT& bounds) = 0;
  virtual RECT GetBounds() const = 0;
  virtual void SetText(const std::wstring& text) = 0;
  virtual void Focus() = 0;
  virtual void Activate() = 0;
  // The order of the window among its siblings changed (front is the top of GW order).
  virtual void Restack(HWND insertAfter) = 0;
  virtual void Invalidate(const RECT* area) = 0;
  virtual void Update() = 0;
  virtual POINT ClientToScreen(POINT p) const = 0;
};

// Binds a window to its peer (null unbinds); from then on the runtime's visibility,
// enabling, bounds, text and focus calls reach it.
void SetWindowPeer(HWND hwnd, std::shared_ptr<WindowPeer> peer);
std::shared_ptr<WindowPeer> GetWindowPeer(HWND hwnd);

// ---- Order ----------------------------------------------------------------------------

// Children are kept in creation order (the first created is GW_CHILD, as the dialog
// manager's tab order expects) until SetWindowPos moves one.
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetTopWindow(HWND hwnd);
HWND GetNextWindow(HWND hwnd, UINT relation);
// The next (previous) visible, enabled WS_TABSTOP control of the dialog after ctl, wrapping
// around; controls inside children marked WS_EX_CONTROLPARENT take part.
HWND GetNextDlgTabItem(HWND dialog, HWND ctl, BOOL previous);
HWND GetDlgItem(HWND dialog, int id);
// The window itself and all its ancestors have WS_VISIBLE.
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
// Returns whether the window was disabled before; sends WM_ENABLE on a change.
BOOL EnableWindow(HWND hwnd, BOOL enable);
// Showing (other than the NOACTIVATE/NA commands) also activates the window: a bare X
// server has no window manager to do it. Returns whether it was visible before.
BOOL ShowWindow(HWND hwnd, int command);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
// The nearest top-level ancestor (GA_ROOT).
HWND GetAncestorRoot(HWND hwnd);

// ---- Focus ----------------------------------------------------------------------------

HWND GetFocus();
// Sends WM_KILLFOCUS to the window losing the focus and WM_SETFOCUS to the one getting it
// (each seen by WH_CALLWNDPROC hooks; WH_CBT hooks hear HCBT_SETFOCUS first) and moves the
// toolkit's focus there. Returns the window that had the focus.
HWND SetFocus(HWND hwnd);

// ---- Keyboard state -------------------------------------------------------------------

// The pressed state (high bit; the low byte reads 0x80 as on the platform) and the toggle
// state (bit 0) of a key, from the key table the input layer keeps as it feeds messages.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);
// How many keys have gone down on this thread's keyboard so far, eaten by a hook or not:
// a modifier's press and release with the same count between them was tapped alone.
unsigned long GetKeyPressCount();

// ---- Hooks ----------------------------------------------------------------------------

// threadId 0 means the GUI thread. The hook installed last runs first; a hook passes a
// message on by returning CallNextHookEx. Null (ERROR_NOT_SUPPORTED) for other hook types.
HHOOK SetWindowsHookExW(int type, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// ---- The GUI thread -------------------------------------------------------------------

// The thread that owns the visible windows; set once by the GUI layer (0 until then).
void SetGuiThread(DWORD threadId);
DWORD GetGuiThreadId();
// Runs the work on the thread and waits for it; the calling thread serves messages sent
// to it meanwhile. On the thread itself it runs at once. False when the thread has no
// queue (it has ended).
bool RunOnThread(DWORD threadId, const std::function<void()>& work);
bool RunOnGuiThread(const std::function<void()>& work);

// A toolkit's event processing for the thread's waits: while a message wait (GetMessageW,
// WaitMessage, MsgWaitForMultipleObjects) of this thread has nothing to return, the
// runtime calls it instead of sleeping, so that the toolkit's own events (input, painting)
// keep flowing in a modal loop written with the message functions. It must return when
// the queue's waker has been called or after timeoutMs (INFINITE: no limit).
using ToolkitWait = std::function<void(DWORD timeoutMs)>;
void SetToolkitWait(ToolkitWait wait);

// ---- Clipboard ------------------------------------------------------------------------

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_UNICODETEXT = 13;

// Where the clipboard's content lives (the desktop's clipboard, bound by the GUI layer; an
// in-process store until then).
class ClipboardBackend {
 public:
  virtual ~ClipboardBackend() = default;
  // Formats in the order offered, each with its data block.
  virtual std::vector<std::pair<UINT, std::vector<unsigned char>>> Read() = 0;
  virtual void Write(const std::vector<std::pair<UINT, std::vector<unsigned char>>>& content) = 0;
};
void SetClipboardBackend(std::shared_ptr<ClipboardBackend> backend);
// The backend calls this when the desktop's clipboard changed: the viewer chain hears
// WM_DRAWCLIPBOARD (sent to its first window).
void NotifyClipboardChanged();

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
UINT EnumClipboardFormats(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// The data block of a format; empty when not offered. Text formats end with a zero.
std::vector<unsigned char> GetClipboardData(UINT format);
BOOL SetClipboardData(UINT format, std::vector<unsigned char> data);
UINT RegisterClipboardFormatW(const wchar_t* name);
int GetClipboardFormatNameW(UINT format, wchar_t* buffer, int maxCount);
// Makes the window the first viewer and sends it WM_DRAWCLIPBOARD; returns the previous
// first viewer, to which it passes the chain's messages on.
HWND SetClipboardViewer(HWND viewer);
// Takes a viewer out: the first viewer hears WM_CHANGECBCHAIN (wParam the leaving window,
// lParam the one after it).
BOOL ChangeClipboardChain(HWND leaving, HWND next);

}  // namespace win
