/*
 * Runs one thread's key bindings and the mode in which keys are described instead of carried out.
 * A key meets the early exits first, then the mode switch, then the table lookup; outside the mode
 * the next hook is asked before the action runs, while inside it a looked-up key goes no further.
 * The table holds raw action pointers and gives back one reference per entry when it is emptied.
 * The mouse hook is suspended while the mode is off, so the two states must change together.
 */
#include "ui/selfvoice/keyboard_hook.h"

#include "foundation/app_messages.h"
#include "foundation/prompts.h"
#include "foundation/usage_events.h"
#include "ui/selfvoice/self_voice_hook.h"
#include "ui/widgets/self_voice.h"

namespace {
constexpr win::LPARAM kMarkedKeyBit = 1 << 28;

std::wstring DescriberPrompt(bool on) {
  return on ? CPrompts::Instance().GetPrompt("", "selfVoice", "keydescrOn", L"Keydescription is now on.")
            : CPrompts::Instance().GetPrompt("", "selfVoice", "keydescrOff", L"Keydescription is now off.");
}
}  // namespace

win::LRESULT CMouseHook::HookProc(int code, win::WPARAM wParam, win::LPARAM lParam) {
  if (code == win::HC_ACTION &&
      (wParam == win::WM_LBUTTONDOWN || wParam == win::WM_RBUTTONDOWN || wParam == win::WM_MBUTTONDOWN))
    m_keyboardHook->DescriberOffByMouse();
  return CallNext(code, wParam, lParam);
}

CKeyboardHook::CKeyboardHook(win::DWORD threadId, win::HINSTANCE instance) : CHook(instance, threadId) {
  m_mouseHook = new CMouseHook(instance, threadId, this);
  // Suspended before it is installed: the mode starts off, and clicks need no watching until it is
  // on.
  m_mouseHook->suspended = true;
  CHook::Install(m_mouseHook);
}

void CKeyboardHook::Unhook() {
  ReleaseActions();
  CHook::Unhook();
}

void CKeyboardHook::AddHotkey(std::int16_t modifiers, std::int32_t virtualKey, bool keyUp, CHotkeyAction* action) {
  m_table[modifiers][virtualKey][keyUp] = action;
}

CHotkeyAction* CKeyboardHook::FindHotkey(std::int16_t modifiers, std::int32_t virtualKey, bool keyUp) const {
  auto m = m_table.find(modifiers);
  if (m == m_table.end()) return nullptr;
  auto k = m->second.find(virtualKey);
  if (k == m->second.end()) return nullptr;
  auto u = k->second.find(keyUp);
  return u == k->second.end() ? nullptr : u->second;
}

void CKeyboardHook::ReleaseActions() {
  // One Release for each entry, not for each action: an action bound to ten keys is stored ten
  // times and must count ten references.
  for (auto& [modifiers, keys] : m_table)
    for (auto& [key, events] : keys)
      for (auto& [up, action] : events) {
        if (action) action->Release();
        action = nullptr;
      }
  m_table.clear();
}

void CKeyboardHook::SetDescriber(bool on, const wchar_t* usageEvent) {
  CountUsageEvent(usageEvent);
  m_describerOn = on;
  m_mouseHook->suspended = !on;
}

void CKeyboardHook::ToggleKeyDescriber() {
  CSelfVoiceHook* voice = GetSelfVoiceHook();
  if (voice && voice->IsOn()) {
    SelfVoiceSpeak(DescriberPrompt(true), 3);
    SetDescriber(true, L"SelfVoice(KeyDescriber(on))");
  } else if (m_ownerWindow) {
    win::PostMessageW(m_ownerWindow, ZEP_ON_ENTER_KEYDESC_FAIL, 0, 0);
  }
}

void CKeyboardHook::DescriberOffByMouse() {
  if (!m_describerOn) return;
  CountUsageEvent(L"SelfVoice(KeyDescriber(mouseLeave))");
  m_describerOn = false;
  SelfVoiceSpeak(DescriberPrompt(false), 3);
  m_mouseHook->suspended = true;
}

win::LRESULT CKeyboardHook::HookProc(int code, win::WPARAM wParam, win::LPARAM lParam) {
  if (code < 0 || code == win::HC_NOREMOVE) return CallNext(code, wParam, lParam);
  if (lParam & kMarkedKeyBit) return CallNext(code, wParam, lParam);
  const auto modifiers = static_cast<std::int16_t>(CurrentModifierMask());
  const int vk = static_cast<int>(wParam);
  // Alt+F4 always reaches the window, whatever the table or the mode says.
  if (modifiers == 4 && vk == win::VK_F4) return CallNext(code, wParam, lParam);
  const bool keyUp = IsKeyRelease(lParam);
  // The switch comes before the lookup, so the release that turns the mode on is already handled
  // in the mode and, if unbound, swallowed.
  if (modifiers == 3 && vk == win::VK_F1 && keyUp && GetSelfVoiceHook()) {
    if (GetSelfVoiceHook()->IsOn()) {
      const bool on = !m_describerOn;
      SelfVoiceSpeak(DescriberPrompt(on), 3);
      SetDescriber(on, on ? L"SelfVoice(KeyDescriber(on))" : L"SelfVoice(KeyDescriber(off))");
    } else if (m_ownerWindow) {
      win::PostMessageW(m_ownerWindow, ZEP_ON_ENTER_KEYDESC_FAIL, 0, 0);
    }
  }
  CHotkeyAction* action = FindHotkey(modifiers, vk, keyUp);
  win::LRESULT passed = 0;
  // Outside the mode the other hooks go first; a nonzero answer means one of them took the key,
  // and the action must not run.
  if (!m_describerOn) {
    passed = CallNext(code, wParam, lParam);
    if (passed != 0) return passed;
  }
  if (action) {
    if (m_describerOn) {
      SelfVoiceSpeak(action->GetDescription(modifiers, vk), 2);
      return 1;
    }
    CountUsageEvent(L"Hotkey(" + std::to_wstring(modifiers) + L"(" + std::to_wstring(vk) + L"))");
    action->Execute(modifiers, vk);
    // The flag is read after Execute because an action may set it there, as level navigation does
    // to let a key through.
    return action->GetFlag() == 1 ? 1 : passed;
  }
  return m_describerOn ? 1 : passed;
}
