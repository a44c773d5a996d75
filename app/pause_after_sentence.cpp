/*
 * Turns reported changes of two settings into routed messages for the pause. OnSettingChanged
 * leaves other groups and names alone, and each value is stored before its message goes out.
 */
#include "app/pause_after_sentence.h"

#include "foundation/app_messages.h"
#include "foundation/message_router.h"

void CPauseAfterSentence::RegisterDefaultSettings() { RegisterDefault(L"Settings", CSetting(L"delay", 0)); }

void CPauseAfterSentence::OnSettingChanged(std::wstring group, CSetting, CSetting newSetting) {
  if (group != L"Settings") return;
  const std::wstring name = newSetting.GetName();
  if (name == L"delay") {
    const int seconds = newSetting.GetInt();
    // An empty optional equals no number, so the first value reported is passed on even when it is
    // 0.
    if (m_delay == seconds) return;
    m_delay = seconds;
    CMessageRouter::GetRouter().RouteMessage(ZEP_GUI_DELAYAFTERSENTENCE, static_cast<win::WPARAM>(seconds), 0);
  } else if (name == L"pauseAfterSentence") {
    const bool pause = newSetting.GetBool();
    if (m_pause == pause) return;
    m_pause = pause;
    CMessageRouter::GetRouter().RouteMessage(ZEP_GUI_PAUSEAFTERSENTENCE, pause ? 1 : 0, 0);
  }
}
