#pragma once
// The self-voicing keys, which work whatever the hotkey table holds: F1 context help,
// Ctrl+F1 self-voicing on or off, Alt+F1 repeat, and a lone Ctrl tap silences the voice.
// The hook never swallows a key.

#include <functional>
#include <string>

#include "ui/selfvoice/hook.h"

class CKeyboardHook;
class CSelfVoiceHook;

class CSelfVoiceMuteHook : public CHook {
 public:
  explicit CSelfVoiceMuteHook(win::DWORD threadId = 0, win::HINSTANCE instance = nullptr) : CHook(instance, threadId) {}
  win::LRESULT HookProc(int code, win::WPARAM wParam, win::LPARAM lParam) override;
  int GetHookType() override { return win::WH_KEYBOARD; }

  void SetKeyDescriptions(CKeyboardHook* keyboardHook, const std::wstring& toggle, const std::wstring& mute,
                          const std::wstring& repeat);
  void SetSelfVoiceHook(CSelfVoiceHook* hook) { m_selfVoiceHook = hook; }
  void SetOwnerWindow(win::HWND owner) { m_ownerWindow = owner; }
  // What F1 opens (the context help of the main frame's help launcher).
  void SetContextHelp(std::function<void()> help) { m_contextHelp = std::move(help); }

 private:
  bool Describing() const;

  CSelfVoiceHook* m_selfVoiceHook = nullptr;
  bool m_ctrlDown = false;
  bool m_otherKeyWithCtrl = false;
  win::HWND m_ownerWindow = nullptr;
  CKeyboardHook* m_keyboardHook = nullptr;
  std::wstring m_toggleDescription;
  std::wstring m_muteDescription;
  std::wstring m_repeatDescription;
  std::function<void()> m_contextHelp;
};
