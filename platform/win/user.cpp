/*
 * Implements the window tree, geometry, visibility, activation and focus on top of the shared
 * window records. A call typically resolves its handle through Local, changes the record under the
 * runtime lock, then has the window's peer follow on the owning thread and sends the resulting
 * messages. The lock is not recursive, so it is released before peers or window procedures run, as
 * they can call back in. A window without a peer is answered from its record alone. Focus and
 * activation changes from the program and from the toolkit meet in MoveFocus and
 * ActivatedByToolkit, which ignore a change to the current window.
 */
#include "platform/win/input.h"
#include "platform/win/runtime_internal.h"

#include <algorithm>

namespace win {

using namespace detail;

namespace {

// Remote windows and the desktop count as invalid here, so functions built on this fail for them
// and leave ERROR_INVALID_WINDOW_HANDLE. The returned pointer keeps the record alive even if the
// window leaves the table meanwhile.
std::shared_ptr<WindowRecord> Local(HWND hwnd) {
  auto w = FindWindowRecord(hwnd);
  if (!w || w->remote || w->desktop) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return w;
}

// Peers live on their window's thread; a call from elsewhere is carried there.
void OnOwnerThread(const WindowRecord& w, const std::function<void()>& work) {
  // Work for another thread is waited for, which is what lets the callers' lambdas capture their
  // locals by reference.
  if (w.threadId == GetCurrentThreadId())
    work();
  else
    SendWorkToThread(w.threadId, work);
}

std::shared_ptr<WindowPeer> PeerOf(const WindowRecord& w) {
  // The pointer is copied under the lock, so the peer outlives the caller's use of it even if
  // SetWindowPeer replaces it in between.
  std::lock_guard lock(GetRuntime().mutex);
  return w.peer;
}

// Siblings of a parent (null: top-level windows) in GetWindow order; the runtime lock is held.
std::vector<std::shared_ptr<WindowRecord>> SiblingsLocked(Runtime& rt, HWND parent) {
  std::vector<std::shared_ptr<WindowRecord>> list;
  for (auto& [key, w] : rt.windows) {
    if (w->remote || w->desktop || w->messageOnly || w->destroying) continue;
    // A window parented to the desktop and one with no parent are both top-level, so both are
    // compared as null.
    HWND p = w->parent == rt.desktop ? nullptr : w->parent;
    if (p == parent) list.push_back(w);
  }
  // Windows with equal order keep the table's order, which is by ascending handle.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->order < b->order; });
  return list;
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

void SetStyleBit(HWND hwnd, DWORD bit, bool on) {
  DWORD style = StyleOf(hwnd);
  SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(on ? style | bit : style & ~bit));
}

// Moves the window to the place after `insertAfter` among its siblings.
void Restack(const std::shared_ptr<WindowRecord>& w, HWND insertAfter) {
  Runtime& rt = GetRuntime();
  std::lock_guard lock(rt.mutex);
  HWND parent = w->parent == rt.desktop ? nullptr : w->parent;
  auto list = SiblingsLocked(rt, parent);
  // Taken out first so the window is not listed twice. With A, B, C in order, placing A after B
  // leaves B, C, then gives B, A, C, renumbered 1, 2, 3.
  std::erase(list, w);
  auto at = list.begin();
  if (insertAfter == HWND_BOTTOM) {
    at = list.end();
  } else if (insertAfter != HWND_TOP && insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST) {
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s->handle == insertAfter; });
    // An insertAfter that is not a sibling puts the window at the top, as the topmost values do.
    at = found == list.end() ? list.begin() : found + 1;
  }
  list.insert(at, w);
  std::int64_t order = 0;
  for (auto& s : list) s->order = ++order;
}

void CollectTabStops(HWND parent, std::vector<HWND>& out) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    DWORD style = StyleOf(child);
    DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_EXSTYLE));
    // Skipping a hidden or disabled container also skips everything inside it.
    if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) continue;
    // A control parent is not a stop itself; its own stops take its place in the order.
    if (exStyle & WS_EX_CONTROLPARENT)
      CollectTabStops(child, out);
    else if (style & WS_TABSTOP)
      out.push_back(child);
  }
}

void MoveFocus(HWND gaining, bool fromToolkit) {
  HWND losing;
  {
    Runtime& rt = GetRuntime();
    std::lock_guard lock(rt.mutex);
    losing = rt.focus;
    // Also ends the echo when the toolkit reports a focus change that peer->Focus() caused, since
    // the focus is already recorded by then.
    if (losing == gaining) return;
    rt.focus = gaining;
  }
  input::FeedFocusHooks(gaining, losing);
  // The new focus is already stored, so GetFocus inside this handler returns the gaining window.
  // IsWindow is asked before each message because hooks and handlers may destroy either window.
  if (losing && IsWindow(losing)) SendMessageW(losing, WM_KILLFOCUS, reinterpret_cast<WPARAM>(gaining), 0);
  if (gaining && IsWindow(gaining)) {
    // When the toolkit reported the change its widget already has the focus, so the peer is not
    // asked again.
    if (!fromToolkit)
      if (auto w = Local(gaining))
        if (auto peer = PeerOf(*w)) OnOwnerThread(*w, [&] { peer->Focus(); });
    // The window may have moved the focus on while it heard WM_KILLFOCUS's partner.
    if (GetFocus() == gaining) SendMessageW(gaining, WM_SETFOCUS, reinterpret_cast<WPARAM>(losing), 0);
  }
}

}  // namespace

void SetWindowPeer(HWND hwnd, std::shared_ptr<WindowPeer> peer) {
  auto w = Local(hwnd);
  if (!w) return;
  std::lock_guard lock(GetRuntime().mutex);
  w->peer = std::move(peer);
}

std::shared_ptr<WindowPeer> GetWindowPeer(HWND hwnd) {
  auto w = Local(hwnd);
  return w ? PeerOf(*w) : nullptr;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  // Looked up directly and not through Local, because the desktop is a valid start: its GW_CHILD
  // is the first top-level window.
  auto w = FindWindowRecord(hwnd);
  if (!w) return nullptr;
  Runtime& rt = GetRuntime();
  std::lock_guard lock(rt.mutex);
  if (relation == GW_CHILD) {
    auto children = SiblingsLocked(rt, w->desktop ? nullptr : hwnd);
    return children.empty() ? nullptr : children.front()->handle;
  }
  // Window records hold no owner, so there is none to return.
  if (relation == GW_OWNER) return nullptr;
  auto list = SiblingsLocked(rt, w->parent == rt.desktop ? nullptr : w->parent);
  auto it = std::find(list.begin(), list.end(), w);
  // Message-only windows, windows being destroyed and the desktop are not in any sibling list, so
  // even GW_HWNDFIRST gives null for them.
  if (it == list.end()) return nullptr;
  switch (relation) {
    case GW_HWNDFIRST: return list.front()->handle;
    case GW_HWNDLAST: return list.back()->handle;
    case GW_HWNDNEXT: return it + 1 == list.end() ? nullptr : (*(it + 1))->handle;
    case GW_HWNDPREV: return it == list.begin() ? nullptr : (*(it - 1))->handle;
    default: return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) { return GetWindow(hwnd ? hwnd : GetDesktopWindow(), GW_CHILD); }
HWND GetNextWindow(HWND hwnd, UINT relation) { return GetWindow(hwnd, relation); }

HWND GetNextDlgTabItem(HWND dialog, HWND ctl, BOOL previous) {
  if (!Local(dialog)) return nullptr;
  std::vector<HWND> stops;
  CollectTabStops(dialog, stops);
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), ctl);
  // A null, hidden or disabled ctl is not among the stops, so the search begins at the first stop,
  // or at the last when going backwards. Otherwise it wraps: with A, B, C the stop after C is A
  // and the one before A is C.
  if (it == stops.end()) return previous ? stops.back() : stops.front();
  if (previous) return it == stops.begin() ? stops.back() : *(it - 1);
  return it + 1 == stops.end() ? stops.front() : *(it + 1);
}

HWND GetDlgItem(HWND dialog, int id) {
  // Searches direct children only; if ids repeat, the first in sibling order wins.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (GetDlgCtrlID(child) == id) return child;
  return nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
  if (!Local(hwnd)) return FALSE;
  // One hidden ancestor is enough to make the window not visible, whatever its own style bit says.
  for (HWND w = hwnd; w && w != GetDesktopWindow(); w = GetParent(w))
    if (!(StyleOf(w) & WS_VISIBLE)) return FALSE;
  return TRUE;
}

BOOL IsWindowEnabled(HWND hwnd) { return Local(hwnd) && !(StyleOf(hwnd) & WS_DISABLED) ? TRUE : FALSE; }

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = Local(hwnd);
  if (!w) return FALSE;
  bool wasDisabled = (StyleOf(hwnd) & WS_DISABLED) != 0;
  // Nothing changes, so no peer call and no WM_ENABLE. Disabling a disabled window compares true
  // with true and returns TRUE, the earlier disabled state; the result is not a success flag.
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  SetStyleBit(hwnd, WS_DISABLED, !enable);
  if (auto peer = PeerOf(*w)) OnOwnerThread(*w, [&] { peer->SetEnabled(enable != FALSE); });
  // A disabled window cannot keep the keyboard focus.
  if (!enable && GetFocus() && (GetFocus() == hwnd || IsChild(hwnd, GetFocus()))) MoveFocus(nullptr, false);
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int command) {
  auto w = Local(hwnd);
  if (!w) return FALSE;
  bool wasVisible = (StyleOf(hwnd) & WS_VISIBLE) != 0;
  bool visible = command != SW_HIDE;
  // These commands show the window without making it active.
  bool activate = visible && command != SW_SHOWNOACTIVATE && command != SW_SHOWNA && command != SW_SHOWMINNOACTIVE &&
                  command != SW_MINIMIZE;
  SetStyleBit(hwnd, WS_VISIBLE, visible);
  if (command == SW_SHOWMAXIMIZED) SetStyleBit(hwnd, WS_MAXIMIZE, true);
  // The message goes out only on a real change, while the peer is told every time, because a
  // repeated show may still have to activate the window.
  if (wasVisible != visible) SendMessageW(hwnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
  if (auto peer = PeerOf(*w)) OnOwnerThread(*w, [&] { peer->Show(visible, activate); });
  // A hidden window must not keep the keyboard focus, nor may a child inside it.
  if (!visible && GetFocus() && (GetFocus() == hwnd || IsChild(hwnd, GetFocus()))) MoveFocus(nullptr, false);
  if (activate && !(StyleOf(hwnd) & WS_CHILD)) SetActiveWindow(hwnd);
  return wasVisible ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto w = Local(hwnd);
  if (!w) return FALSE;
  if (!(flags & SWP_NOZORDER)) {
    Restack(w, insertAfter);
    if (auto peer = PeerOf(*w)) OnOwnerThread(*w, [&] { peer->Restack(insertAfter); });
  }
  // Geometry is left alone only when both flags are set; with one of them, the current rectangle
  // supplies the other half.
  if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
    RECT r;
    GetWindowRect(hwnd, &r);
    // GetWindowRect answers in screen coordinates but MoveWindow expects the parent's client area.
    // With the parent's client origin at (100, 50), a child at (110, 70, 160, 90) becomes (10, 20,
    // 60, 40).
    if (HWND parent = GetParent(hwnd)) {
      POINT p{r.left, r.top};
      ScreenToClient(parent, &p);
      r = RECT{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
    }
    RECT next = r;
    // The size is kept: (10, 20, 60, 40) moved to 5, 5 becomes (5, 5, 55, 25).
    if (!(flags & SWP_NOMOVE)) next = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    if (!(flags & SWP_NOSIZE)) {
      next.right = next.left + std::max(cx, 0);
      next.bottom = next.top + std::max(cy, 0);
    }
    MoveWindow(hwnd, next.left, next.top, next.right - next.left, next.bottom - next.top, TRUE);
  }
  // Comes after the move, so the window appears at its new place. If both flags are given, hiding
  // is applied last and wins.
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  auto w = Local(hwnd);
  if (!w) return FALSE;
  // Negative sizes become 0, so right and bottom never lie before left and top.
  RECT bounds{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  {
    std::lock_guard lock(GetRuntime().mutex);
    w->bounds = bounds;
  }
  if (auto peer = PeerOf(*w)) {
    // The peer reports WM_SIZE as its widget resizes.
    OnOwnerThread(*w, [&] { peer->SetBounds(bounds); });
  } else {
    // With no peer to report it, the size message is sent from here, height in the high word and
    // width in the low: 300 by 200 gives (200 << 16) | 300, or 13107500.
    SendMessageW(hwnd, WM_SIZE, 0, static_cast<LPARAM>((std::max(height, 0) << 16) | (std::max(width, 0) & 0xFFFF)));
  }
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  auto w = Local(hwnd);
  if (!w || !rect) return FALSE;
  RECT r;
  if (auto peer = PeerOf(*w)) {
    OnOwnerThread(*w, [&] { r = peer->GetBounds(); });
  } else {
    std::lock_guard lock(GetRuntime().mutex);
    r = w->bounds;
  }
  POINT origin{0, 0};
  // Bounds are relative to the parent's client area, so its screen origin is added: (10, 20, 60,
  // 40) under a parent at (100, 50) gives (110, 70, 160, 90). A window without a parent keeps the
  // origin 0, 0.
  if (HWND parent = GetParent(hwnd)) ClientToScreen(parent, &origin);
  *rect = RECT{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  RECT r;
  if (!rect || !GetWindowRect(hwnd, &r)) return FALSE;
  *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  auto w = Local(hwnd);
  if (!w || !point) return FALSE;
  // A peer converts straight to screen coordinates, so the climb through the parents stops at the
  // first window that has one.
  if (auto peer = PeerOf(*w)) {
    POINT p = *point;
    OnOwnerThread(*w, [&] { p = peer->ClientToScreen(p); });
    *point = p;
    return TRUE;
  }
  RECT r;
  {
    std::lock_guard lock(GetRuntime().mutex);
    r = w->bounds;
  }
  // Without peers each level adds its own offset. Point (1, 2) in a child at (10, 20) becomes (11,
  // 22), and a parent at (100, 50) makes it (111, 72).
  point->x += r.left;
  point->y += r.top;
  if (HWND parent = GetParent(hwnd)) return ClientToScreen(parent, point);
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  // Finds where the client origin lies on the screen and subtracts it, which is the exact inverse
  // as long as the conversion is a plain shift.
  POINT origin{0, 0};
  if (!point || !ClientToScreen(hwnd, &origin)) return FALSE;
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
  auto w = Local(hwnd);
  if (!w) return FALSE;
  if (auto peer = PeerOf(*w)) {
    // The optional keeps a null rect apart from an empty one, so the peer still receives null when
    // the caller gave none.
    std::optional<RECT> area;
    if (rect) area = *rect;
    OnOwnerThread(*w, [&] { peer->Invalidate(area ? &*area : nullptr); });
  }
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  auto w = Local(hwnd);
  if (!w) return FALSE;
  if (auto peer = PeerOf(*w)) OnOwnerThread(*w, [&] { peer->Update(); });
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) {
  auto w = Local(hwnd);
  if (!w) return FALSE;
  Restack(w, HWND_TOP);
  if (auto peer = PeerOf(*w)) OnOwnerThread(*w, [&] { peer->Restack(HWND_TOP); });
  // Only windows without WS_CHILD become active; a child is just raised among its siblings.
  if (!(StyleOf(hwnd) & WS_CHILD)) SetActiveWindow(hwnd);
  return TRUE;
}

BOOL SetForegroundWindow(HWND hwnd) {
  // A child handle brings its whole top-level window forward.
  HWND root = GetAncestorRoot(hwnd);
  if (!root) return FALSE;
  BringWindowToTop(root);
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND GetActiveWindow() {
  std::lock_guard lock(GetRuntime().mutex);
  return GetRuntime().active;
}

HWND SetActiveWindow(HWND hwnd) {
  auto w = Local(hwnd);
  if (!w) return nullptr;
  HWND old;
  {
    std::lock_guard lock(GetRuntime().mutex);
    // Read before the peer is activated, since the toolkit may report the activation at once and
    // change the stored value.
    old = GetRuntime().active;
  }
  if (auto peer = PeerOf(*w)) OnOwnerThread(*w, [&] { peer->Activate(); });
  // If the toolkit has already reported this window, the call finds it active and sends nothing
  // twice.
  input::ActivatedByToolkit(hwnd);
  return old;
}

HWND GetAncestorRoot(HWND hwnd) {
  if (!Local(hwnd)) return nullptr;
  HWND root = hwnd;
  // The limit ends the walk even if the parent links form a loop.
  for (int depth = 0; depth < 1024; ++depth) {
    HWND up = GetParent(root);
    if (!up) break;
    root = up;
  }
  return root;
}

HWND GetFocus() {
  std::lock_guard lock(GetRuntime().mutex);
  return GetRuntime().focus;
}

HWND SetFocus(HWND hwnd) {
  // Taken before the activation below, whose handlers may move the focus. Null is returned both
  // when nothing had the focus and when the request is refused.
  HWND old = GetFocus();
  if (hwnd && !Local(hwnd)) return nullptr;
  if (hwnd && !IsWindowEnabled(hwnd)) return nullptr;
  if (hwnd) {
    // The top-level window is activated first, so the focus never goes into an inactive one; a
    // null hwnd skips this and just clears the focus.
    HWND root = GetAncestorRoot(hwnd);
    if (root && root != GetActiveWindow()) SetActiveWindow(root);
  }
  MoveFocus(hwnd, false);
  return old;
}

namespace input {

void FocusChangedByToolkit(HWND gaining) { MoveFocus(gaining, true); }

void ActivatedByToolkit(HWND hwnd) {
  HWND old;
  {
    std::lock_guard lock(GetRuntime().mutex);
    old = GetRuntime().active;
    if (old == hwnd) return;
    // Stored before the messages, so handlers already see the new active window. The old window
    // hears WM_ACTIVATE first, and a null hwnd only deactivates it.
    GetRuntime().active = hwnd;
  }
  constexpr WPARAM WA_INACTIVE = 0, WA_ACTIVE = 1;
  if (old && IsWindow(old)) SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
  if (hwnd && IsWindow(hwnd)) SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
}

}  // namespace input

void SetGuiThread(DWORD threadId) { GetRuntime().guiThread.store(threadId); }
DWORD GetGuiThreadId() { return GetRuntime().guiThread.load(); }

bool RunOnThread(DWORD threadId, const std::function<void()>& work) {
  // On its own thread the work runs directly, with no queue involved, and the result is true.
  if (threadId == GetCurrentThreadId()) {
    work();
    return true;
  }
  return SendWorkToThread(threadId, work);
}

bool RunOnGuiThread(const std::function<void()>& work) {
  DWORD gui = GetGuiThreadId();
  // Until SetGuiThread has stored an id the value is 0, and the work runs on the calling thread.
  return RunOnThread(gui ? gui : GetCurrentThreadId(), work);
}

// Stored in the calling thread's context, so it has to be set on the thread that will do the
// waiting.
void SetToolkitWait(ToolkitWait wait) { CurrentThread().toolkitWait = std::move(wait); }

}  // namespace win
