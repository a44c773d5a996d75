#pragma once
// The window hooks of the GUI thread: one base object per hook, reached through a small
// process-wide registry of indices, so that the main frame and the functions the rest of
// the program calls (SelfVoiceSpeak, the adapters' registration) find the hook they need.

#include <map>

#include "platform/win/user.h"

class CHook {
 public:
  CHook(win::HINSTANCE instance, win::DWORD threadId) : m_instance(instance), m_threadId(threadId) {}
  virtual ~CHook() = default;
  CHook(const CHook&) = delete;
  CHook& operator=(const CHook&) = delete;

  virtual void Unhook();
  virtual win::LRESULT HookProc(int code, win::WPARAM wParam, win::LPARAM lParam) = 0;
  virtual int GetHookType() = 0;

  // Enters the hook in the registry and in the system's chain; the registry index, or -1
  // when the hook is already entered. The registry owns the hook from then on.
  static int Install(CHook* hook);
  // Unhooks and deletes every entered hook (shut-down).
  static void UninstallAll();
  // The hook entered under the index; null when there is none.
  static CHook* Lookup(int index);

  win::HHOOK GetHandle() const { return m_hook; }
  win::LRESULT CallNext(int code, win::WPARAM wParam, win::LPARAM lParam) const {
    return win::CallNextHookEx(m_hook, code, wParam, lParam);
  }

  // While set, the hook passes every call on without looking at it.
  bool suspended = false;

 protected:
  win::HINSTANCE m_instance = nullptr;
  win::DWORD m_threadId = 0;
  win::HHOOK m_hook = nullptr;

 private:
  static std::map<int, CHook*>& EnsureRegistry();
  static win::LRESULT Dispatch(int index, int code, win::WPARAM wParam, win::LPARAM lParam);
};

// The modifiers held now: Shift 1, Ctrl 2, Alt 4.
int CurrentModifierMask();
// Whether a key lParam is a release (both the previous-state and transition bits set).
inline bool IsKeyRelease(win::LPARAM lParam) {
  return (static_cast<std::uint32_t>(lParam) & 0xC0000000u) == 0xC0000000u;
}
