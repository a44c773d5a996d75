#pragma once
// The hotkey hook: every key of the GUI thread passes through its table of actions; in
// key-describer mode a bound key speaks what it does instead of doing it. Its mouse hook
// ends that mode at the first button press.

#include <cstdint>
#include <map>

#include "ui/selfvoice/hook.h"
#include "ui/selfvoice/hotkey_actions.h"

class CKeyboardHook;

class CMouseHook : public CHook {
 public:
  CMouseHook(win::HINSTANCE instance, win::DWORD threadId, CKeyboardHook* keyboardHook)
      : CHook(instance, threadId), m_keyboardHook(keyboardHook) {}
  win::LRESULT HookProc(int code, win::WPARAM wParam, win::LPARAM lParam) override;
  int GetHookType() override { return win::WH_MOUSE; }

 private:
  CKeyboardHook* m_keyboardHook;
};

class CKeyboardHook : public CHook {
 public:
  // modifiers → virtual key → key-up → action
  using Table = std::map<std::int16_t, std::map<std::int32_t, std::map<bool, CHotkeyAction*>>>;

  CKeyboardHook(win::DWORD threadId = 0, win::HINSTANCE instance = nullptr);
  void Unhook() override;
  win::LRESULT HookProc(int code, win::WPARAM wParam, win::LPARAM lParam) override;
  int GetHookType() override { return win::WH_KEYBOARD; }

  void AddHotkey(std::int16_t modifiers, std::int32_t virtualKey, bool keyUp, CHotkeyAction* action);
  CHotkeyAction* FindHotkey(std::int16_t modifiers, std::int32_t virtualKey, bool keyUp) const;
  void ReleaseActions();
  void ToggleKeyDescriber();
  void DescriberOffByMouse();
  bool IsDescriberOn() const { return m_describerOn; }
  void SetOwnerWindow(win::HWND owner) { m_ownerWindow = owner; }
  CMouseHook* GetMouseHook() const { return m_mouseHook; }
  const Table& GetTable() const { return m_table; }

 private:
  void SetDescriber(bool on, const wchar_t* usageEvent);

  Table m_table;
  bool m_describerOn = false;
  CMouseHook* m_mouseHook = nullptr;
  win::HWND m_ownerWindow = nullptr;
};
