/*
 * Ties each CWnd to a runtime window and, on the GUI thread, to a widget. CreateEx passes the
 * object along in the creation parameters; at WM_CREATE, FrameworkProc enters it in a table from
 * handle to object, where later messages find it. A message then goes through WindowProc to
 * OnWndMsg, which tries the object's own handlers, then the virtual ones, whose base versions call
 * Default to hand it to DefWindowProc. WM_NCDESTROY undoes the link, and PostNcDestroy comes last.
 * The table is shared by all threads and is reached under g_mapMutex.
 */
#include "platform/mfc/wnd.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/gdi/gdi.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/mfc/widget_bridge.h"
#include "platform/win/qt/gui_loop.h"

namespace mfc {

namespace {

std::mutex g_mapMutex;
// Allocated once and never freed, so a CWnd destroyed during program exit can still remove itself.
std::unordered_map<HWND, CWnd*>& Objects() {
  static auto* map = new std::unordered_map<HWND, CWnd*>;
  return *map;
}

std::mutex g_classMutex;
std::set<std::wstring>& Classes() {
  static auto* set = new std::set<std::wstring>;
  return *set;
}

bool OnGuiThread() { return qt::IsGuiLoopInstalled() && GetCurrentThreadId() == GetGuiThreadId(); }

}  // namespace

void EnsureFrameworkClass(const wchar_t* className) {
  std::lock_guard lock(g_classMutex);
  if (!Classes().insert(className).second) return;
  WNDCLASSW cls;
  cls.lpfnWndProc = FrameworkProc;
  cls.lpszClassName = className;
  RegisterClassW(&cls);
}

LRESULT FrameworkProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Attaching before the dispatch below means OnCreate already finds m_hWnd and, where one is
  // made, the widget. Messages that come earlier have no object yet and take the default.
  if (message == WM_CREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    if (auto* wnd = static_cast<CWnd*>(cs ? cs->lpCreateParams : nullptr)) {
      if (!wnd->m_hWnd) wnd->Attach(hwnd);
    }
  }
  CWnd* wnd = CWnd::FromHandle(hwnd);
  if (!wnd) return DefWindowProcW(hwnd, message, wParam, lParam);
  LRESULT result = wnd->WindowProc(message, wParam, lParam);
  // Unlinking waits until the handlers have run, since they still need the handle and the widget;
  // so no handler may delete the object. PostNcDestroy may: the table lock, which the destructor
  // takes too, is released by then, and only the local result is used afterwards.
  if (message == WM_NCDESTROY) {
    {
      std::lock_guard lock(g_mapMutex);
      Objects().erase(hwnd);
    }
    wnd->m_hWnd = nullptr;
    if (wnd->m_widget) {
      QWidget* widget = wnd->m_widget;
      wnd->m_widget = nullptr;
      DetachBridge(widget);
      // A widget the framework made goes with its window.
      if (widget->property("tg_owned").toBool()) widget->deleteLater();
      if (widget->property("tg_owned").toBool()) widget->hide();
    }
    wnd->PostNcDestroy();
  }
  return result;
}

CWnd::CWnd() = default;

CWnd::~CWnd() {
  if (m_hWnd && IsWindow(m_hWnd)) {
    HWND hwnd = m_hWnd;
    // Win32 lets only the creating thread destroy a window, so another thread's window is
    // destroyed over there.
    if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
      if (m_previousProc)
        UnsubclassWindow();
      else
        ::win::DestroyWindow(hwnd);
    } else {
      RunOnThread(GetWindowThreadProcessId(hwnd, nullptr), [hwnd] { ::win::DestroyWindow(hwnd); });
    }
  }
  // Taken only after the window is destroyed, because FrameworkProc locks the same non-recursive
  // mutex on WM_NCDESTROY. The scan goes by object, as m_hWnd may be null by now; an entry left
  // behind would make FromHandle return a dead object.
  std::lock_guard lock(g_mapMutex);
  for (auto it = Objects().begin(); it != Objects().end();)
    it = it->second == this ? Objects().erase(it) : std::next(it);
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard lock(g_mapMutex);
  auto it = Objects().find(hwnd);
  return it == Objects().end() ? nullptr : it->second;
}

void CWnd::Attach(HWND hwnd) {
  m_hWnd = hwnd;
  {
    std::lock_guard lock(g_mapMutex);
    Objects()[hwnd] = this;
  }
  if (!OnGuiThread() || m_widget) return;
  HWND parent = ::win::GetParent(hwnd);
  QWidget* parentWidget = parent ? qt::WidgetOf(parent) : nullptr;
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  // Only windows of the widget tree get widgets: a child of a window without one stays a
  // runtime window.
  if (parent && !parentWidget) return;
  if (!parent && (style & WS_CHILD)) return;
  QWidget* widget = CreateWidget(parentWidget);
  if (!widget) return;
  // Marks the widget for FrameworkProc to delete with the window; a widget bound without this mark
  // is left alone.
  widget->setProperty("tg_owned", true);
  BindToWidget(widget);
}

void CWnd::BindToWidget(QWidget* widget) {
  m_widget = widget;
  RECT r;
  {
    // The runtime keeps the bounds given at creation until a peer answers for them.
    ::win::GetWindowRect(m_hWnd, &r);
    // Turns the screen rectangle into the parent's client coordinates, which setGeometry takes for
    // a child. With the client origin at (100, 200), a window at (110, 220)-(190, 250) becomes
    // (10, 20)-(90, 50), so the widget sits at 10, 20 and measures 80 by 30.
    if (HWND parent = ::win::GetParent(m_hWnd)) {
      POINT p{r.left, r.top};
      ::win::ScreenToClient(parent, &p);
      r = RECT{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
    }
  }
  // An empty rectangle leaves the widget the geometry Qt gave it.
  if (r.right > r.left && r.bottom > r.top) widget->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  AttachBridge(widget, this);
  qt::BindWidget(m_hWnd, widget);
}

QWidget* CWnd::CreateWidget(QWidget* parent) { return new FrameworkWidget(parent); }

BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, void* param) {
  DWORD gui = GetGuiThreadId();
  if (gui && gui != GetCurrentThreadId() && qt::IsGuiLoopInstalled()) {
    // Visible windows live on the GUI thread.
    BOOL made = FALSE;
    // The lambda borrows locals and arguments by reference, so this relies on RunOnGuiThread
    // returning only after it has run. The inner call is virtual: an override of CreateEx starts
    // again from its top on the GUI thread.
    RunOnGuiThread([&] { made = CreateEx(exStyle, className, title, style, rect, parent, id, param); });
    return made;
  }
  InstallFrameworkServices();
  std::wstring name = className && *className ? className : L"TgWnd";
  EnsureFrameworkClass(name.c_str());
  (void)param;
  HWND hwnd = CreateWindowExW(exStyle, name.c_str(), title, style, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr, id, this);
  // WM_CREATE may have attached the handle before creation failed.
  if (!hwnd) {
    m_hWnd = nullptr;
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent) return FALSE;
  return SubclassWindow(::win::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!hwnd || m_hWnd) return FALSE;
  CWnd* previous = FromHandle(hwnd);
  m_previousProc = GetWindowProc(hwnd);
  m_hWnd = hwnd;
  {
    std::lock_guard lock(g_mapMutex);
    Objects()[hwnd] = this;
  }
  // The procedure is switched last: from the next message on, FrameworkProc looks up this object
  // and needs m_previousProc to pass the message on.
  SetWindowProc(hwnd, FrameworkProc);
  // The control's widget and behaviour stay; this object hears its messages first.
  if (previous) {
    m_widget = previous->m_widget;
    if (m_widget) AttachBridge(m_widget, this);
  }
  return TRUE;
}

HWND CWnd::UnsubclassWindow() {
  HWND hwnd = m_hWnd;
  if (!hwnd || !m_previousProc) return nullptr;
  SetWindowProc(hwnd, m_previousProc);
  m_previousProc = nullptr;
  m_hWnd = nullptr;
  m_widget = nullptr;
  return hwnd;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::win::DestroyWindow(m_hWnd);
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
  return SendMessageW(::win::GetDlgItem(m_hWnd, id), message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

CWnd* CWnd::SetFocus() { return FromHandle(::win::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::win::GetFocus()); }

// Text beyond 5554 characters is cut, as one place goes to the terminator. CWnd::GetWindowText
// asks for the length first and has no such fixed limit.
std::wstring GetWindowTextString(HWND hwnd) {
  // The buffer the program's callers have always used.
  std::wstring text(5555, L'\0');
  int n = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(n, 0)));
  return text;
}

std::wstring CWnd::GetWindowText() const {
  int length = GetWindowTextLengthW(m_hWnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  int n = GetWindowTextW(m_hWnd, text.data(), length + 1);
  // Cut to what was really copied, which drops the terminator: a text of 4 characters is read into
  // 5 places and resized to 4. A negative count becomes an empty string.
  text.resize(static_cast<std::size_t>(std::max(n, 0)));
  return text;
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::win::GetDlgItem(m_hWnd, id)); }
CWnd* CWnd::GetParent() const { return FromHandle(::win::GetParent(m_hWnd)); }
CWnd* CWnd::GetWindow(UINT relation) const { return FromHandle(::win::GetWindow(m_hWnd, relation)); }
CWnd* CWnd::GetNextDlgTabItem(CWnd* control, BOOL previous) const {
  return FromHandle(::win::GetNextDlgTabItem(m_hWnd, control ? control->m_hWnd : nullptr, previous));
}
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
  DWORD style = GetStyle();
  // Removal comes first, so a bit in both masks ends up set.
  DWORD next = (style & ~remove) | add;
  if (next == style) return FALSE;
  SetWindowLongPtrW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(next));
  // Only bits that differ act. Removing WS_VISIBLE and adding WS_DISABLED on a visible, enabled
  // window flips both, so it is disabled and then hidden.
  if ((style ^ next) & WS_DISABLED) EnableWindow(!(next & WS_DISABLED));
  if ((style ^ next) & WS_VISIBLE) ShowWindow((next & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT) {
  DWORD style = GetExStyle();
  SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>((style & ~remove) | add));
  return TRUE;
}

void CWnd::ScreenToClient(RECT* r) const {
  POINT a{r->left, r->top}, b{r->right, r->bottom};
  ScreenToClient(&a);
  ScreenToClient(&b);
  *r = RECT{a.x, a.y, b.x, b.y};
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return ::win::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : HWND_TOP, x, y, cx, cy, flags);
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  // Going through a message lets table handlers and subclassed procedures see the font.
  // DefWindowProc keeps just the handle for GetFont, so the font must stay alive as long as the
  // window uses it.
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? static_cast<HFONT>(*font) : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
  return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
}

void CWnd::SetToolTipText(const std::wstring& text) {
  if (m_widget) m_widget->setToolTip(QString::fromStdWString(text).toHtmlEscaped());
}

void CWnd::SetAccessibleName(const std::wstring& name) {
  if (m_widget) m_widget->setAccessibleName(QString::fromStdWString(name));
  // The edit of an editable box is a control of its own to a screen reader.
  if (auto* combo = qobject_cast<QComboBox*>(m_widget); combo && combo->lineEdit())
    combo->lineEdit()->setAccessibleName(QString::fromStdWString(name));
}

void CWnd::OnCommandMap(UINT id, std::function<void()> handler, int code) {
  m_commandMap[{id, code}] = std::move(handler);
}

void CWnd::OnNotifyMap(UINT id, UINT code, std::function<void(NMHDR*, LRESULT*)> handler) {
  m_notifyMap[{id, code}] = std::move(handler);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A stack, because a handler may send this window another message before it returns; Default
  // then works on the innermost one, and the outer one is back on top after the pop.
  m_current.push_back({message, wParam, lParam});
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  m_current.pop_back();
  return result;
}

LRESULT CWnd::Default() {
  // The parameters are the original ones, whatever the handler did with its arguments. Outside a
  // message there is nothing to pass on and the answer is 0.
  if (m_current.empty()) return 0;
  Current c = m_current.back();
  return DefWindowProc(c.message, c.wParam, c.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  NoteDefaulted(this, message);
  if (m_previousProc) return CallWindowProcW(m_previousProc, m_hWnd, message, wParam, lParam);
  LRESULT result = 0;
  if (ControlDefault(message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_SETFONT:
      m_font = reinterpret_cast<HFONT>(wParam);
      ApplyFont(m_widget, m_font);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(m_font);
    case WM_PAINT: {
      gdi::PAINTSTRUCT ps;
      // Win32 keeps sending WM_PAINT until the update region is validated; the empty pair of calls
      // does that.
      gdi::BeginPaint(m_hWnd, &ps);
      gdi::EndPaint(m_hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return PaintDefaultBackground(this, reinterpret_cast<gdi::HDC>(wParam));
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return 0;
    default: return DefWindowProcW(m_hWnd, message, wParam, lParam);
  }
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // A table handler is final: the virtual one for the same message does not run, and Default
  // called from it goes straight to DefWindowProc.
  if (auto it = m_messageMap.find(message); it != m_messageMap.end()) {
    *result = it->second(wParam, lParam);
    return TRUE;
  }
  // Worked out for every message but meaningful only where lParam holds a point. Both halves are
  // signed: 0x0014FFF6 gives x -10 and y 20.
  CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  auto flags = static_cast<UINT>(wParam);
  auto keyFlags = static_cast<UINT>((static_cast<std::uint32_t>(lParam) >> 16) & 0xFFFF);
  auto repeat = static_cast<UINT>(lParam & 0xFFFF);
  switch (message) {
    case WM_COMMAND:
      *result = 0;
      if (OnCommand(wParam, lParam)) return TRUE;
      return FALSE;
    case WM_NOTIFY: *result = 0; return OnNotify(wParam, lParam, result);
    case WM_CREATE: *result = OnCreate(reinterpret_cast<CREATESTRUCTW*>(lParam)); return TRUE;
    // Handlers that return void leave *result at the 0 WindowProc started with, so whatever
    // Default returned inside them is dropped.
    case WM_DESTROY: OnDestroy(); return TRUE;
    case WM_NCDESTROY: OnNcDestroy(); return TRUE;
    case WM_PAINT: OnPaint(); return TRUE;
    case WM_ERASEBKGND: {
      CDC* dc = CDC::FromHandle(reinterpret_cast<gdi::HDC>(wParam));
      *result = OnEraseBkgnd(dc);
      return TRUE;
    }
    // These messages are consecutive, so the difference is the CTLCOLOR_ number: WM_CTLCOLORSTATIC
    // (0x0138) less WM_CTLCOLORMSGBOX (0x0132) is 6, CTLCOLOR_STATIC.
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      CDC* dc = CDC::FromHandle(reinterpret_cast<gdi::HDC>(wParam));
      *result = reinterpret_cast<LRESULT>(
          OnCtlColor(dc, FromHandle(reinterpret_cast<HWND>(lParam)), message - WM_CTLCOLORMSGBOX));
      return TRUE;
    }
    // Unlike points, sizes are read unsigned: 40000 stays 40000 rather than turning into -25536.
    case WM_SIZE:
      OnSize(flags, LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam)));
      return TRUE;
    case WM_TIMER: OnTimer(wParam); return TRUE;
    case WM_SETFOCUS: OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return TRUE;
    case WM_KILLFOCUS: OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return TRUE;
    case WM_KEYDOWN: OnKeyDown(flags, repeat, keyFlags); return TRUE;
    case WM_KEYUP: OnKeyUp(flags, repeat, keyFlags); return TRUE;
    case WM_CHAR: OnChar(flags, repeat, keyFlags); return TRUE;
    case WM_LBUTTONDOWN: OnLButtonDown(flags, point); return TRUE;
    case WM_LBUTTONUP: OnLButtonUp(flags, point); return TRUE;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(flags, point); return TRUE;
    case WM_RBUTTONDOWN: OnRButtonDown(flags, point); return TRUE;
    case WM_RBUTTONUP: OnRButtonUp(flags, point); return TRUE;
    case WM_MOUSEMOVE: OnMouseMove(flags, point); return TRUE;
    case WM_MOUSELEAVE: OnMouseLeave(); return TRUE;
    case WM_HSCROLL: OnHScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam))); return TRUE;
    case WM_VSCROLL: OnVScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam))); return TRUE;
    case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return TRUE;
    case WM_CLOSE: OnClose(); return TRUE;
    case WM_CONTEXTMENU: OnContextMenu(FromHandle(reinterpret_cast<HWND>(wParam)), point); return TRUE;
    case WM_GETMINMAXINFO: OnGetMinMaxInfo(reinterpret_cast<void*>(lParam)); return TRUE;
    default: return FALSE;
  }
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
  auto id = static_cast<UINT>(LOWORD(wParam));
  int code = HIWORD(wParam);
  // The exact code wins over the catch-all, and just one of them runs. HIWORD gives 0 to 65535, so
  // no real code can match the -1 key.
  if (auto it = m_commandMap.find({id, code}); it != m_commandMap.end()) {
    it->second();
    return TRUE;
  }
  if (auto it = m_commandMap.find({id, -1}); it != m_commandMap.end()) {
    it->second();
    return TRUE;
  }
  return FALSE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header) return FALSE;
  // There is no catch-all here: id and code must both match. Codes such as NM_CLICK are negative
  // numbers stored unsigned, -2 being 0xFFFFFFFE.
  auto it = m_notifyMap.find({static_cast<UINT>(header->idFrom), header->code});
  if (it == m_notifyMap.end()) return FALSE;
  it->second(header, result);
  return TRUE;
}

// The base handlers ignore their arguments and pass on the message on top of m_current, so an
// override can call its base version to get the default behaviour at the point it chooses.
int CWnd::OnCreate(CREATESTRUCTW*) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnHScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnGetMinMaxInfo(void*) { Default(); }

LRESULT CWnd::NotifyParentCommand(UINT code) {
  HWND parent = ::win::GetParent(m_hWnd);
  if (!parent) return 0;
  // The id goes in the low word and the code in the high one, the layout OnCommand takes apart: id
  // 1001 with code 1 gives 0x000103E9.
  return SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), static_cast<int>(code)),
                      reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CWnd::NotifyParent(NMHDR& header) {
  HWND parent = ::win::GetParent(m_hWnd);
  if (!parent) return 0;
  // The caller supplies the code and any fields after the header; the sender is filled in here.
  // SendMessageW returns once the parent has handled the message, so header may live on the
  // caller's stack and bring answers back.
  header.hwndFrom = m_hWnd;
  header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
  return SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

}  // namespace mfc
