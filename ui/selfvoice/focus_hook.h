#pragma once
// Tab movement from pane to pane: Tab and Shift+Tab move through one pane's controls as the
// dialog manager does, and where the focus would wrap around inside a pane it goes to the
// first control of the next pane (or the last one of the previous pane) instead.

#include <memory>
#include <vector>

#include "ui/selfvoice/hook.h"

class CFocusHook;
class CHotkeyFocusTracker;

class CFocusAction {
 public:
  virtual ~CFocusAction() = default;
  virtual bool OnSetFocus(win::HWND window) = 0;
  virtual bool OnKillFocus(win::HWND window) = 0;
  virtual win::HWND FindTabStop(win::HWND from, win::UINT direction) = 0;
  virtual win::HWND FirstTabStop() = 0;
  virtual win::HWND LastTabStop() = 0;
  CFocusHook* hook = nullptr;
};

class CFindNewFocusAction : public CFocusAction {
 public:
  CFindNewFocusAction(CHotkeyFocusTracker* tracker, win::HWND pane) : m_tracker(tracker), m_pane(pane) {}
  bool OnSetFocus(win::HWND window) override;
  bool OnKillFocus(win::HWND window) override;
  win::HWND FindTabStop(win::HWND from, win::UINT direction) override;
  win::HWND FirstTabStop() override;
  win::HWND LastTabStop() override;

 protected:
  bool InPane(win::HWND window) const;
  bool Forward() const;
  CHotkeyFocusTracker* m_tracker;
  win::HWND m_pane;
  win::HWND m_leaving = nullptr;
};

// What the focus actions need of the side panel's tab window.
class CSidePanelTabs {
 public:
  virtual ~CSidePanelTabs() = default;
  virtual win::HWND TabStrip() = 0;
  virtual win::HWND CloseButton() = 0;
  virtual bool IsOpen() = 0;
};

class CFindNewTABFocusAction : public CFindNewFocusAction {
 public:
  CFindNewTABFocusAction(CHotkeyFocusTracker* tracker, win::HWND pane, CSidePanelTabs* tabs)
      : CFindNewFocusAction(tracker, pane), m_tabs(tabs) {}
  bool OnSetFocus(win::HWND window) override;
  win::HWND FindTabStop(win::HWND from, win::UINT direction) override;
  win::HWND FirstTabStop() override;
  win::HWND LastTabStop() override;

 private:
  CSidePanelTabs* m_tabs;
};

class CFocusHook : public CHook {
 public:
  explicit CFocusHook(win::DWORD threadId = 0, win::HINSTANCE instance = nullptr) : CHook(instance, threadId) {}
  ~CFocusHook() override;
  win::LRESULT HookProc(int code, win::WPARAM wParam, win::LPARAM lParam) override;
  int GetHookType() override { return win::WH_CALLWNDPROC; }
  void AddAction(CFocusAction* action);
  bool RunActions(win::HWND window, bool gotFocus);
  // The actions before and after one, the list taken as a ring.
  CFocusAction* NextAction(CFocusAction* action);
  CFocusAction* PreviousAction(CFocusAction* action);
  void SetPendingFocus(win::HWND window) { m_pendingFocus = window; }
  win::HWND GetPendingFocus() const { return m_pendingFocus; }

 private:
  void TakePendingFocus();
  void PostPendingFocus();

  std::vector<std::unique_ptr<CFocusAction>> m_actions;
  win::HWND m_pendingFocus = nullptr;
  // The wrapped move is finished from the queue as well: with a toolkit, no further sent
  // message may follow soon enough to carry it.
  win::HWND m_relay = nullptr;
  bool m_mouseActivated = false;
};

bool IsEnabledTabStop(win::HWND window);
