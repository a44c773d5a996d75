/*
 * Watches Ctrl and F1 and passes each key on, whatever it did with it. Whether Ctrl was tapped
 * alone is known only at its release, so two flags carry that state from press to release. While
 * keys are being described, the Ctrl and Alt bindings speak their description instead of acting.
 */
#include "ui/selfvoice/mute_hook.h"

#include "foundation/app_messages.h"
#include "ui/selfvoice/keyboard_hook.h"
#include "ui/selfvoice/self_voice_hook.h"
#include "ui/widgets/self_voice.h"

void CSelfVoiceMuteHook::SetKeyDescriptions(CKeyboardHook* keyboardHook, const std::wstring& toggle,
                                            const std::wstring& mute, const std::wstring& repeat) {
  m_keyboardHook = keyboardHook;
  m_toggleDescription = toggle;
  m_muteDescription = mute;
  m_repeatDescription = repeat;
}

bool CSelfVoiceMuteHook::Describing() const { return m_keyboardHook && m_keyboardHook->IsDescriberOn(); }

win::LRESULT CSelfVoiceMuteHook::HookProc(int code, win::WPARAM wParam, win::LPARAM lParam) {
  if (code < 0 || code == win::HC_NOREMOVE) return CallNext(code, wParam, lParam);
  const int vk = static_cast<int>(wParam);
  if (IsKeyRelease(lParam)) {
    if (vk == win::VK_CONTROL) {
      // Ctrl+C sets the flag at the C, so releasing Ctrl leaves the voice running; Ctrl pressed
      // and released alone silences it.
      if (!m_otherKeyWithCtrl) {
        if (Describing())
          SelfVoiceSpeak(m_muteDescription, 3);
        else if (m_selfVoiceHook)
          m_selfVoiceHook->StopSpeaking();
      }
      m_ctrlDown = false;
      m_otherKeyWithCtrl = false;
    }
    return CallNext(code, wParam, lParam);
  }
  if (vk == win::VK_CONTROL) {
    m_ctrlDown = true;
  } else if (vk == win::VK_F1) {
    const int modifiers = CurrentModifierMask();
    if (modifiers == 2) {
      if (Describing())
        SelfVoiceSpeak(m_toggleDescription, 3);
      else if (m_ownerWindow)
        win::PostMessageW(m_ownerWindow, ZEP_DO_SELFVOICE_TOGGLE, 0, 0);
      // Set here because F1 never reaches the general m_ctrlDown branch below; without it,
      // releasing Ctrl would silence the announcement just requested.
      m_otherKeyWithCtrl = true;
    } else if (modifiers == 4) {
      if (Describing())
        SelfVoiceSpeak(m_repeatDescription, 3);
      else if (m_ownerWindow)
        win::PostMessageW(m_ownerWindow, ZEP_DO_SELFVOICE_REPEAT, 0, 0);
      m_otherKeyWithCtrl = true;
    } else if (modifiers == 0) {
      if (m_contextHelp) m_contextHelp();
    }
  } else if (m_ctrlDown) {
    m_otherKeyWithCtrl = true;
  }
  return CallNext(code, wParam, lParam);
}
