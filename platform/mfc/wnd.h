// The window framework's base: a CWnd is a runtime window (platform/win) whose visible
// side is a QWidget on the GUI thread; the widget's events arrive as window messages.
//
// Message maps take a lean form: each message has a virtual handler (OnPaint, OnSize, ...)
// whose default passes the message on (Default()), and a window may add handlers to its
// own table (OnMessageMap, OnCommandMap, OnNotifyMap), which run before the virtual ones:
// registered messages and command ids are numbers known only at run time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/gdi/dc.h"
#include "platform/gdi/types.h"
#include "platform/win/user.h"

class QWidget;

namespace mfc {

using namespace win;
using gdi::CBrush;
using gdi::CDC;
using gdi::CFont;
using gdi::CPaintDC;
using gdi::CPoint;
using gdi::CRect;
using gdi::CSize;
using gdi::HBRUSH;
using gdi::HFONT;

// Published numbers the framework's users test.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

constexpr UINT WM_CTLCOLOR = 0x0019;  // the framework's one handler for every WM_CTLCOLOR...
constexpr UINT CTLCOLOR_MSGBOX = 0, CTLCOLOR_EDIT = 1, CTLCOLOR_LISTBOX = 2, CTLCOLOR_BTN = 3, CTLCOLOR_DLG = 4,
               CTLCOLOR_SCROLLBAR = 5, CTLCOLOR_STATIC = 6;

// WM_NOTIFY's header and the common codes.
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};
constexpr UINT NM_CLICK = static_cast<UINT>(-2);
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
constexpr UINT NM_RETURN = static_cast<UINT>(-4);
constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
constexpr UINT NM_SETFOCUS = static_cast<UINT>(-7);
constexpr UINT NM_KILLFOCUS = static_cast<UINT>(-8);
constexpr UINT NM_CUSTOMDRAW = static_cast<UINT>(-12);

constexpr WPARAM MAKEWPARAM(int low, int high) {
  return static_cast<WPARAM>((static_cast<DWORD>(high & 0xFFFF) << 16) | static_cast<DWORD>(low & 0xFFFF));
}
constexpr LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>(
      static_cast<std::int32_t>((static_cast<DWORD>(high & 0xFFFF) << 16) | static_cast<DWORD>(low & 0xFFFF)));
}
constexpr int LOWORD(std::uintptr_t v) { return static_cast<int>(v & 0xFFFF); }
constexpr int HIWORD(std::uintptr_t v) { return static_cast<int>((v >> 16) & 0xFFFF); }
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<std::int16_t>(l & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }

// Tooltip text requests (WM_NOTIFY to the parent of the window under the mouse).
constexpr UINT TTN_NEEDTEXTW = static_cast<UINT>(-530);
constexpr UINT TTN_NEEDTEXT = TTN_NEEDTEXTW;
constexpr UINT TTF_IDISHWND = 0x0001;
struct NMTTDISPINFOW {
  NMHDR hdr;
  wchar_t* lpszText = nullptr;
  wchar_t szText[80] = {};
  HINSTANCE hinst = nullptr;
  UINT uFlags = 0;
  LPARAM lParam = 0;
};

// TrackMouseEvent.
constexpr DWORD TME_LEAVE = 0x00000002;
struct TRACKMOUSEEVENT {
  DWORD cbSize = sizeof(TRACKMOUSEEVENT);
  DWORD dwFlags = 0;
  HWND hwndTrack = nullptr;
  DWORD dwHoverTime = 0;
};
// WM_MOUSELEAVE is sent once when the mouse leaves the window after this call.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
// Mouse capture: the window gets the mouse messages until ReleaseCapture.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

class CWnd {
 public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }
  // The framework object of a window; null for a window made outside the framework.
  static CWnd* FromHandle(HWND hwnd);
  // The window's widget (null until created; null for windows made outside the GUI thread's
  // widgets, such as message-only windows).
  QWidget* GetWidget() const { return m_widget; }

  // The window is made on the GUI thread (a call from another thread is carried there);
  // className may be any name, which is registered on first use. rect is in the parent's
  // client area.
  virtual BOOL CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, void* param = nullptr);
  BOOL Create(const wchar_t* className, const wchar_t* title, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              void* param = nullptr) {
    return CreateEx(0, className, title, style, rect, parent, id, param);
  }
  // Binds this object to the control of a dialog (or other parent) with the id: its
  // messages reach this object first, the control's own behaviour after.
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  BOOL SubclassWindow(HWND hwnd);
  HWND UnsubclassWindow();
  virtual BOOL DestroyWindow();

  // Messages.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return SendMessageW(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return PostMessageW(m_hWnd, message, wParam, lParam);
  }
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  virtual BOOL PreTranslateMessage(MSG* msg);

  // Window state.
  BOOL ShowWindow(int command) { return win::ShowWindow(m_hWnd, command); }
  BOOL EnableWindow(BOOL enable = TRUE) { return win::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowVisible() const { return win::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return win::IsWindowEnabled(m_hWnd); }
  CWnd* SetFocus();
  static CWnd* GetFocus();
  void SetWindowText(const std::wstring& text) { SetWindowTextW(m_hWnd, text.c_str()); }
  std::wstring GetWindowText() const;
  int GetWindowTextLength() const { return GetWindowTextLengthW(m_hWnd); }
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const { return win::GetDlgCtrlID(m_hWnd); }
  CWnd* GetParent() const;
  CWnd* GetWindow(UINT relation) const;
  CWnd* GetTopWindow() const { return GetWindow(GW_CHILD); }
  CWnd* GetNextDlgTabItem(CWnd* control, BOOL previous = FALSE) const;
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  void GetClientRect(RECT* rect) const { win::GetClientRect(m_hWnd, rect); }
  void GetWindowRect(RECT* rect) const { win::GetWindowRect(m_hWnd, rect); }
  void ClientToScreen(POINT* p) const { win::ClientToScreen(m_hWnd, p); }
  void ScreenToClient(POINT* p) const { win::ScreenToClient(m_hWnd, p); }
  void ScreenToClient(RECT* r) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    win::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  void MoveWindow(const RECT& r, BOOL repaint = TRUE) {
    MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
  }
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  void Invalidate(BOOL erase = TRUE) { win::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE) { win::InvalidateRect(m_hWnd, rect, erase); }
  void UpdateWindow() { win::UpdateWindow(m_hWnd); }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse) { return win::SetTimer(m_hWnd, id, elapse); }
  BOOL KillTimer(UINT_PTR id) { return win::KillTimer(m_hWnd, id); }
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const;
  void BringWindowToTop() { win::BringWindowToTop(m_hWnd); }
  void SetForegroundWindow() { win::SetForegroundWindow(m_hWnd); }
  // The tooltip text shown over the window (shown as text, never a shortcut).
  void SetToolTipText(const std::wstring& text);
  // The name a screen reader hears for the window; the window text unless set.
  void SetAccessibleName(const std::wstring& name);

  // True when the widget paints itself (a Qt control) rather than through WM_PAINT; an
  // owner-drawn control class answers false and paints in OnPaint.
  virtual bool ToolkitPaints() const { return false; }
  // Just before the Qt control paints itself: where a control takes its colours from its
  // parent (WM_CTLCOLOR...), it asks here.
  virtual void BeforeToolkitPaint() {}

  // The message map.
  using MessageHandler = std::function<LRESULT(WPARAM, LPARAM)>;
  void OnMessageMap(UINT message, MessageHandler handler) { m_messageMap[message] = std::move(handler); }
  // WM_COMMAND from a control or menu with the id (any notification code, or the one given).
  void OnCommandMap(UINT id, std::function<void()> handler, int code = -1);
  void OnNotifyMap(UINT id, UINT code, std::function<void(NMHDR*, LRESULT*)> handler);

  // The window procedure: the message map, then the virtual handlers, then Default().
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Passes the message being handled on (to the control's own procedure, or the default).
  LRESULT Default();
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual int OnCreate(CREATESTRUCTW* cs);
  virtual void OnDestroy();
  virtual void OnNcDestroy();
  // After the window is gone: frame windows delete themselves here.
  virtual void PostNcDestroy() {}
  virtual void OnPaint();
  virtual BOOL OnEraseBkgnd(CDC* dc);
  virtual HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  virtual void OnSize(UINT type, int cx, int cy);
  virtual void OnTimer(UINT_PTR id);
  virtual void OnSetFocus(CWnd* oldWnd);
  virtual void OnKillFocus(CWnd* newWnd);
  virtual void OnKeyDown(UINT vk, UINT repeat, UINT flags);
  virtual void OnKeyUp(UINT vk, UINT repeat, UINT flags);
  virtual void OnChar(UINT ch, UINT repeat, UINT flags);
  virtual void OnLButtonDown(UINT flags, CPoint point);
  virtual void OnLButtonUp(UINT flags, CPoint point);
  virtual void OnLButtonDblClk(UINT flags, CPoint point);
  virtual void OnRButtonDown(UINT flags, CPoint point);
  virtual void OnRButtonUp(UINT flags, CPoint point);
  virtual void OnMouseMove(UINT flags, CPoint point);
  virtual void OnMouseLeave();
  virtual void OnHScroll(UINT code, UINT pos, CWnd* scrollBar);
  virtual void OnVScroll(UINT code, UINT pos, CWnd* scrollBar);
  virtual void OnShowWindow(BOOL show, UINT status);
  virtual void OnClose();
  virtual void OnContextMenu(CWnd* wnd, CPoint point);
  virtual void OnGetMinMaxInfo(void* info);

  // The widget that shows the window; the default is a plain widget that paints through
  // WM_PAINT. Standard controls return their Qt control.
  virtual QWidget* CreateWidget(QWidget* parent);
  // The control's own behaviour for a message (the Qt control's): true when it has its own.
  virtual bool ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) { return false; }

  // Sends a notification to the parent through the runtime (the call hooks hear it).
  LRESULT NotifyParentCommand(UINT code);
  LRESULT NotifyParent(NMHDR& header);

  QWidget* m_widget = nullptr;
  std::unique_ptr<CFont> m_fontHolder;
  HFONT m_font = nullptr;

 private:
  friend class WidgetBridge;
  friend LRESULT FrameworkProc(HWND, UINT, WPARAM, LPARAM);
  void Attach(HWND hwnd);
  void BindToWidget(QWidget* widget);
  struct Current {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Current> m_current;
  WNDPROC m_previousProc;  // of a subclassed window
  std::map<UINT, MessageHandler> m_messageMap;
  std::map<std::pair<UINT, int>, std::function<void()>> m_commandMap;
  std::map<std::pair<UINT, UINT>, std::function<void(NMHDR*, LRESULT*)>> m_notifyMap;
};

// The runtime procedure of every framework window class.
LRESULT FrameworkProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Registers a window class name with the framework's procedure (done by CreateEx).
void EnsureFrameworkClass(const wchar_t* className);

// The text of a window (for any window, framework or not).
std::wstring GetWindowTextString(HWND hwnd);

}  // namespace mfc
