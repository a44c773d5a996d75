/*
 * Lets Tab and Shift+Tab leave a pane where the focus would otherwise wrap around inside it.
 * HookProc sees the focus messages and passes them to the actions, which stand for the panes: on a
 * loss they record the window left, on a gain they check for a wrap and name a tab stop of the
 * neighbouring pane as the pending focus. That focus is set by a message posted to a relay window
 * or at the next hooked message, whichever comes first.
 */
#include "ui/selfvoice/focus_hook.h"

#include "ui/selfvoice/hotkey_actions.h"

bool IsEnabledTabStop(win::HWND window) {
  const auto style = static_cast<win::DWORD>(win::GetWindowLongPtrW(window, win::GWL_STYLE));
  return window && (style & win::WS_TABSTOP) && !(style & win::WS_DISABLED);
}

// ---- Pane action ----------------------------------------------------------------------

bool CFindNewFocusAction::InPane(win::HWND window) const {
  // The walk begins at the parent, so the pane itself does not count as inside, but controls at
  // any depth do.
  for (win::HWND w = win::GetParent(window); w; w = win::GetParent(w))
    if (w == m_pane) return true;
  return false;
}

bool CFindNewFocusAction::Forward() const { return !m_tracker || m_tracker->forward; }

win::HWND CFindNewFocusAction::FindTabStop(win::HWND from, win::UINT direction) {
  // Moves before it tests, so the start window is not considered; callers that would accept it
  // test it first.
  do {
    from = win::GetWindow(from, direction);
  } while (from && !IsEnabledTabStop(from));
  return from;
}

win::HWND CFindNewFocusAction::FirstTabStop() {
  const win::HWND child = win::GetTopWindow(m_pane);
  if (!child) return nullptr;
  return IsEnabledTabStop(child) ? child : FindTabStop(child, win::GW_HWNDNEXT);
}

win::HWND CFindNewFocusAction::LastTabStop() {
  const win::HWND first = win::GetTopWindow(m_pane);
  if (!first) return nullptr;
  const win::HWND child = win::GetWindow(first, win::GW_HWNDLAST);
  return IsEnabledTabStop(child) ? child : FindTabStop(child, win::GW_HWNDPREV);
}

bool CFindNewFocusAction::OnKillFocus(win::HWND window) {
  m_leaving = InPane(window) ? window : nullptr;
  return false;
}

bool CFindNewFocusAction::OnSetFocus(win::HWND window) {
  if (!m_leaving) return false;
  if (!InPane(window)) {
    m_leaving = nullptr;
    return false;
  }
  if (Forward()) {
    // Going forward, a wrap is a move from a window with no tab stop after it to the first one.
    // With stops A, B and C, Tab from C lands on A and is sent to the next pane, while B to C is
    // left alone.
    if (!FindTabStop(m_leaving, win::GW_HWNDNEXT) && window == FirstTabStop()) {
      hook->SetPendingFocus(hook->NextAction(this)->FirstTabStop());
      return true;
    }
  } else if (m_leaving == FirstTabStop() && window == LastTabStop()) {
    hook->SetPendingFocus(hook->PreviousAction(this)->LastTabStop());
    return true;
  }
  return false;
}

// ---- Side panel action ----------------------------------------------------------------

win::HWND CFindNewTABFocusAction::FirstTabStop() { return m_tabs ? m_tabs->TabStrip() : nullptr; }

win::HWND CFindNewTABFocusAction::LastTabStop() {
  if (!m_tabs) return nullptr;
  // A closed panel has its tab strip as both first and last stop.
  return m_tabs->IsOpen() ? m_tabs->CloseButton() : m_tabs->TabStrip();
}

win::HWND CFindNewTABFocusAction::FindTabStop(win::HWND from, win::UINT direction) {
  for (from = win::GetWindow(from, direction); from; from = win::GetWindow(from, direction)) {
    if (IsEnabledTabStop(from)) return from;
    // A page is no tab stop itself, but its controls are.
    const win::HWND first = win::GetTopWindow(from);
    if (!first) continue;
    // The page is entered from the side the search comes from: at its first stop going forward, at
    // its last going back.
    if (direction == win::GW_HWNDNEXT) {
      const win::HWND inner = IsEnabledTabStop(first) ? first : CFindNewFocusAction::FindTabStop(first, direction);
      if (inner) return inner;
    } else {
      const win::HWND last = win::GetWindow(first, win::GW_HWNDLAST);
      const win::HWND inner = IsEnabledTabStop(last) ? last : CFindNewFocusAction::FindTabStop(last, direction);
      if (inner) return inner;
    }
  }
  return nullptr;
}

bool CFindNewTABFocusAction::OnSetFocus(win::HWND window) {
  if (!m_leaving) return false;
  if (!InPane(window)) {
    m_leaving = nullptr;
    return false;
  }
  if (Forward()) {
    // An open panel is left forward only from its close button, a closed one from whichever of its
    // windows had the focus.
    if (m_tabs && m_tabs->IsOpen() && m_leaving != m_tabs->CloseButton()) return false;
    hook->SetPendingFocus(hook->NextAction(this)->FirstTabStop());
    return true;
  }
  if (m_leaving == FirstTabStop()) {
    hook->SetPendingFocus(hook->PreviousAction(this)->LastTabStop());
    return true;
  }
  return false;
}

// ---- Hook -----------------------------------------------------------------------------

void CFocusHook::AddAction(CFocusAction* action) {
  if (!action) return;
  action->hook = this;
  // The list owns the action from here on, and the order of adding is the order in which Tab
  // visits the panes.
  m_actions.emplace_back(action);
}

bool CFocusHook::RunActions(win::HWND window, bool gotFocus) {
  bool any = false;
  // The |= does not short-circuit, so every action sees the message and can update the window it
  // remembers, even after another has claimed it.
  for (auto& action : m_actions) any |= gotFocus ? action->OnSetFocus(window) : action->OnKillFocus(window);
  return any;
}

CFocusAction* CFocusHook::NextAction(CFocusAction* action) {
  for (size_t i = 0; i < m_actions.size(); ++i)
    if (m_actions[i].get() == action) return m_actions[(i + 1) % m_actions.size()].get();
  return action;
}

CFocusAction* CFocusHook::PreviousAction(CFocusAction* action) {
  // Adding the size first keeps the unsigned index from going below zero: with 3 actions, index 0
  // gives (0 + 3 - 1) % 3 = 2, the last.
  for (size_t i = 0; i < m_actions.size(); ++i)
    if (m_actions[i].get() == action) return m_actions[(i + m_actions.size() - 1) % m_actions.size()].get();
  return action;
}

namespace {
constexpr win::UINT kTakePendingFocus = win::WM_APP + 0x51;
constexpr const wchar_t* kRelayClass = L"TGFocusHookRelay";
}  // namespace

CFocusHook::~CFocusHook() {
  if (m_relay) win::DestroyWindow(m_relay);
}

void CFocusHook::TakePendingFocus() {
  if (!m_pendingFocus) return;
  const win::HWND target = m_pendingFocus;
  // Cleared before SetFocus, which sends focus messages that come back through HookProc into this
  // method; a target still set would be focused again and again.
  m_pendingFocus = nullptr;
  win::SetFocus(target);
}

void CFocusHook::PostPendingFocus() {
  if (!m_relay) {
    // The class is registered once per process. If that or the window's creation fails, the target
    // stays pending and HookProc takes it at the next hooked message.
    static const bool registered = [] {
      win::WNDCLASSW cls;
      cls.lpszClassName = kRelayClass;
      cls.lpfnWndProc = [](win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) -> win::LRESULT {
        if (message == kTakePendingFocus) {
          reinterpret_cast<CFocusHook*>(win::GetWindowLongPtrW(hwnd, win::GWLP_USERDATA))->TakePendingFocus();
          return 0;
        }
        return win::DefWindowProcW(hwnd, message, wParam, lParam);
      };
      return win::RegisterClassW(&cls) != 0;
    }();
    if (!registered) return;
    m_relay = win::CreateWindowExW(0, kRelayClass, L"", 0, 0, 0, 0, 0, win::HWND_MESSAGE, 0, nullptr);
    if (!m_relay) return;
    win::SetWindowLongPtrW(m_relay, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(this));
  }
  win::PostMessageW(m_relay, kTakePendingFocus, 0, 0);
}

win::LRESULT CFocusHook::HookProc(int code, win::WPARAM wParam, win::LPARAM lParam) {
  if (code < 0 || !lParam) return CallNext(code, wParam, lParam);
  TakePendingFocus();
  const auto& msg = *reinterpret_cast<const win::CWPSTRUCT*>(lParam);
  if (msg.message == win::WM_SETFOCUS) {
    // A click can move the focus between a pane's ends just as a wrap does, so the first
    // WM_SETFOCUS after WM_MOUSEACTIVATE is kept from the actions.
    if (m_mouseActivated) {
      m_mouseActivated = false;
    } else if (RunActions(msg.hwnd, true)) {
      // The toolkit has moved the focus already; only our own chain stops here, so the
      // wrapped-to control is not announced before the pane's new one.
      PostPendingFocus();
      return 1;
    }
  } else if (msg.message == win::WM_KILLFOCUS) {
    if (RunActions(msg.hwnd, false)) {
      PostPendingFocus();
      return 1;
    }
  } else if (msg.message == win::WM_MOUSEACTIVATE) {
    m_mouseActivated = true;
  }
  return CallNext(code, wParam, lParam);
}
