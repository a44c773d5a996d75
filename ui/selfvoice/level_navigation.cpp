/*
 * Moves through the book by a step the user can change: span, page or heading level. Keys arrive
 * through Execute and routed messages through OnRoutedMessage, and both end in the same four
 * methods. Moving reads the level and either routes a span or page request or walks the heading
 * list; changing the level stores it in the settings and announces it. The level is shared with
 * the settings callback, so it is read and written under the lock. The object deletes itself on
 * its last Release.
 */
#include "ui/selfvoice/level_navigation.h"

#include "foundation/app_messages.h"
#include "foundation/global_settings.h"
#include "foundation/message_router.h"
#include "foundation/prompts.h"
#include "ui/widgets/self_voice.h"

// Turns a step past either end into the other end: 7 becomes -1 and -2 becomes 6. Values far
// outside the range land on an end too, so 40 gives -1 and -9 gives 6.
int WrapNavigationLevel(int value) {
  if (value >= 7) return -1;
  if (value < -1) return 6;
  return value;
}

CHotkeyActionLevelNavigation::CHotkeyActionLevelNavigation(CSelfVoiceBookAccess* wrapper, int references)
    : CSendHotkeyByControl(ControlRuleSet::Standard), m_references(references), m_wrapper(wrapper) {
  m_flag = 1;
  Subscribe();
}

void CHotkeyActionLevelNavigation::SetDescriptions(std::wstring forward, std::wstring backward, std::wstring levelUp,
                                                   std::wstring levelDown, std::wstring whereAmI,
                                                   std::wstring bookInfo) {
  m_descriptions[0] = std::move(forward);
  m_descriptions[1] = std::move(backward);
  m_descriptions[2] = std::move(levelUp);
  m_descriptions[3] = std::move(levelDown);
  m_descriptions[4] = std::move(whereAmI);
  m_descriptions[5] = std::move(bookInfo);
}

std::wstring CHotkeyActionLevelNavigation::GetDescription(std::int16_t, int vk) {
  // The numpad digits (0x60 to 0x68) share the descriptions of the arrows; this mapping must stay
  // in step with the switch in Execute.
  switch (vk) {
    case 0x66:
    case win::VK_RIGHT: return m_descriptions[0];
    case 0x64:
    case win::VK_LEFT: return m_descriptions[1];
    case 0x68:
    case win::VK_UP: return m_descriptions[2];
    case 0x62:
    case win::VK_DOWN: return m_descriptions[3];
    case 0x65: return m_descriptions[4];
    case 0x60: return m_descriptions[5];
    default: return {};
  }
}

int CHotkeyActionLevelNavigation::Execute(std::int16_t, int vk) {
  // Arrows count as applicable whatever has the focus, while the numpad keys depend on the focus
  // check. A refused key sets the flag to 0, which makes the keyboard hook pass it on; the flag
  // must return to 1 after a handled key, or that key would reach the window as well.
  const bool arrow = vk >= win::VK_LEFT && vk <= win::VK_DOWN;
  if (!HotkeyAppliesToFocus(vk) && !arrow) {
    m_flag = 0;
    return 0;
  }
  const win::HWND router = m_router ? m_router : CMessageRouter::GetRouter().GetRouterWindow();
  switch (vk) {
    case 0x64:
    case win::VK_LEFT: MoveBackward(); break;
    case 0x66:
    case win::VK_RIGHT: MoveForward(); break;
    case 0x68:
    case win::VK_UP: PrevLevel(); break;
    case 0x62:
    case win::VK_DOWN: NextLevel(); break;
    case 0x65: win::PostMessageW(router, ZEP_GUI_WHEREAMI, 0, 0); break;
    case 0x60: win::PostMessageW(router, ZEP_GUI_BOOKINFO, 0, 0); break;
    default: break;
  }
  m_flag = 1;
  return 0;
}

void CHotkeyActionLevelNavigation::Release() {
  // With ten references, nine calls count down to 1 and the tenth deletes. The router and the
  // settings hold pointers to this object, so both registrations are dropped before the delete.
  if (m_references < 2) {
    CMessageRouter::GetRouter().RemoveTarget(this);
    if (IsRegistered()) CGlobalSettings::Instance().Unregister(this);
    delete this;
    return;
  }
  --m_references;
}

void CHotkeyActionLevelNavigation::RegisterDefaultSettings() { RegisterDefault(L"Headings", CSetting(L"level", 2)); }

void CHotkeyActionLevelNavigation::OnSettingChanged(std::wstring group, CSetting, CSetting newSetting) {
  if (group != L"Headings" || newSetting.GetName() != L"level") return;
  // The stored value comes from outside this class and may be out of range, so it is wrapped
  // before it is used.
  std::lock_guard hold(m_lock);
  m_level = WrapNavigationLevel(newSetting.GetInt());
}

MessageSubscriptions CHotkeyActionLevelNavigation::GetSubscriptions() {
  return {{ZEP_DO_LEVELNAV_MOVE_NEXT, DELIVERY_DIRECT},
          {ZEP_DO_LEVELNAV_MOVE_PREV, DELIVERY_DIRECT},
          {ZEP_DO_LEVELNAV_LIST_NEXT, DELIVERY_DIRECT},
          {ZEP_DO_LEVELNAV_LIST_PREV, DELIVERY_DIRECT}};
}

int CHotkeyActionLevelNavigation::OnRoutedMessage(unsigned int message, win::WPARAM, win::LPARAM) {
  if (message == 0) return 0;
  if (message == ZEP_DO_LEVELNAV_MOVE_NEXT)
    MoveForward();
  else if (message == ZEP_DO_LEVELNAV_MOVE_PREV)
    MoveBackward();
  else if (message == ZEP_DO_LEVELNAV_LIST_NEXT)
    NextLevel();
  else if (message == ZEP_DO_LEVELNAV_LIST_PREV)
    PrevLevel();
  return 0;
}

int CHotkeyActionLevelNavigation::GetLevel() {
  std::lock_guard hold(m_lock);
  return m_level;
}

void CHotkeyActionLevelNavigation::MoveForward() {
  const int level = GetLevel();
  if (level == -1)
    CMessageRouter::GetRouter().RouteMessage(ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT, 0, 0);
  else if (level == 0)
    CMessageRouter::GetRouter().RouteMessage(ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_PAGE, 0, 0);
  else
    NextHeading();
}

void CHotkeyActionLevelNavigation::MoveBackward() {
  const int level = GetLevel();
  if (level == -1)
    CMessageRouter::GetRouter().RouteMessage(ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV, 0, 0);
  else if (level == 0)
    CMessageRouter::GetRouter().RouteMessage(ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_PAGE, 0, 0);
  else
    PrevHeading();
}

void CHotkeyActionLevelNavigation::WalkHeadings(bool forward) {
  if (!m_wrapper) return;
  const std::vector<CSelfVoiceNavEntry> entries = m_wrapper->FindNavList(L"headings");
  const std::wstring current = m_wrapper->GetCurrentHeading();
  std::lock_guard hold(m_lock);
  std::wstring target;
  bool found = false;
  const size_t n = entries.size();
  // Finds the first heading after the current one, in walking order, whose entry level is below
  // m_level: at m_level 2, entries of level 0 and 1 qualify. The test precedes the comparison with
  // the current id, so the current heading never selects itself. If the current heading is not in
  // the list, or nothing qualifies beyond it, the target stays empty and no move is made.
  for (size_t k = 0; k < n; ++k) {
    const CSelfVoiceNavEntry& entry = entries[forward ? k : n - 1 - k];
    if (found && entry.level < m_level) {
      target = entry.id;
      break;
    }
    if (entry.id == current) found = true;
  }
  GoToHeading(target);
}

void CHotkeyActionLevelNavigation::GoToHeading(const std::wstring& id) {
  if (id.empty()) return;
  // Static, so the pointer passed in the message stays valid after this call; the id's pointer is
  // borrowed from the caller's string.
  static const std::wstring listName = L"headings";
  CMessageRouter::GetRouter().RouteMessage(ZEP_DO_BRIOWRAPPER_NAVIGATENAVLIST,
                                           reinterpret_cast<win::WPARAM>(listName.c_str()),
                                           reinterpret_cast<win::LPARAM>(id.c_str()));
}

void CHotkeyActionLevelNavigation::SetLevel(int value, bool store) {
  value = WrapNavigationLevel(value);
  {
    // The lock covers the assignment alone and is released before the setting is stored, so no
    // other thread waits on the level during the write.
    std::lock_guard hold(m_lock);
    m_level = value;
  }
  if (store) SetSetting(L"Headings", CSetting(L"level", value));
}

void CHotkeyActionLevelNavigation::AnnounceLevel() {
  const int level = GetLevel();
  CPromptAccessEntry prompts("selfvoice");
  std::wstring text;
  if (level == -1)
    text = prompts.GetPrompt("levelNavIsSpan", L"Level navigation is now set to span");
  else if (level == 0)
    text = prompts.GetPrompt("levelNavIsPage", L"Level navigation is now set to pages");
  else
    text = prompts.GetPrompt("levelNavIs", L"Level navigation,") + L" " + std::to_wstring(level);
  SelfVoiceSpeak(text, 2);
}

void CHotkeyActionLevelNavigation::NextLevel() {
  SetLevel(GetLevel() + 1, true);
  AnnounceLevel();
}

void CHotkeyActionLevelNavigation::PrevLevel() {
  SetLevel(GetLevel() - 1, true);
  AnnounceLevel();
}
