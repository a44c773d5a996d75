/*
 * Decides whether a key acts as a hotkey for the control that has the focus, and posts the bound
 * message if so. CHotkeyActionStandard::Execute asks HotkeyAppliesToFocus, loads the key's binding
 * into its base class and lets that post. It leaves the outcome in m_handled, which GetFlag reads
 * and clears, so GetFlag belongs after Execute. RegisterControlClasses has to run before the first
 * key, since without rules no key applies.
 */
#include "ui/selfvoice/hotkey_actions.h"

#include <cwctype>

#include "foundation/text_functions.h"
#include "ui/selfvoice/self_voice_hook.h"
#include "ui/widgets/book_text_window.h"

// With two references the first call leaves one and the second deletes the object, so a caller
// must not touch the action after its own release.
void CRefCountedHotkeyAction::Release() {
  if (m_references <= 1) {
    delete this;
    return;
  }
  --m_references;
}

CHotkeyActionPostMessage::CHotkeyActionPostMessage(std::uint8_t flag, win::UINT message, std::wstring description,
                                                   win::HWND target, win::WPARAM wParam, win::LPARAM lParam,
                                                   win::DWORD interval)
    : m_message(message),
      m_target(target),
      m_wParam(wParam),
      m_lParam(lParam),
      m_interval(interval),
      m_description(std::move(description)) {
  m_flag = flag;
}

// With an interval of 100 and a last post at tick 5000, a repeat at 5100 is dropped and one at
// 5101 goes out.
int CHotkeyActionPostMessage::Execute(std::int16_t, int) {
  if (!GetTargetWindow()) return 0;
  const win::DWORD now = win::GetTickCount();
  // A held key repeats faster than any reader wants the action repeated.
  if (static_cast<win::DWORD>(GetLastPostTick() + GetRepeatInterval()) >= now) return 0;
  SetLastPostTick(now);
  return win::PostMessageW(GetTargetWindow(), GetMessageId(), GetWParam(), GetLParam());
}

// A key outside the groups gives 0, which passes any rule's mask test, so for such keys only the
// class and style count.
std::uint16_t KeyGroupOf(int vk) {
  switch (vk) {
    case win::VK_SPACE: return KG_SPACE;
    case win::VK_UP: return KG_UP;
    case win::VK_DOWN: return KG_DOWN;
    case win::VK_LEFT: return KG_LEFT;
    case win::VK_RIGHT: return KG_RIGHT;
    default: return vk >= win::VK_NUMPAD0 && vk <= win::VK_NUMPAD9 ? KG_NUMPAD : 0;
  }
}

void CSendHotkeyByControl::AddControlClass(const std::wstring& windowClass, win::DWORD requiredStyle,
                                           std::uint16_t mask) {
  m_rules.push_back({LowerAscii(windowClass), requiredStyle, mask});
}

bool CSendHotkeyByControl::IsParentComboBox(win::HWND window) {
  return window && LowerClassName(win::GetParent(window)) == L"combobox";
}

bool CSendHotkeyByControl::IsPlainButtonStyle(win::DWORD style) {
  // The plain check box and radio button keep their arrows as the automatic ones do.
  const win::DWORD type = style & 0xF;
  // Types 0 and 1, the push buttons, pass; 2, 3, 4 and 9, the check boxes and radio buttons, do
  // not.
  return (style & 3) != 3 && (style & 9) != 9 && type != 2 && type != 4;
}

bool CSendHotkeyByControl::HotkeyAppliesToFocus(int virtualKey) {
  const win::HWND focus = win::GetFocus();
  const std::wstring cls = focus ? LowerClassName(focus) : std::wstring();
  const auto style = static_cast<win::DWORD>(win::GetWindowLongPtrW(focus, win::GWL_STYLE));
  const std::uint16_t group = KeyGroupOf(virtualKey);
  // The first matching rule decides. Up (2) on an automatic radio button (style 9) fails the mask
  // 0x39 of the style 9 row, fails the style 3 row, then matches the style 0 row, where
  // IsPlainButtonStyle(9) turns it down and the control keeps its arrow.
  for (const ControlClassRule& rule : m_rules) {
    if (rule.windowClass != cls || (style & rule.requiredStyle) != rule.requiredStyle || (rule.mask & group) != group)
      continue;
    if (cls == L"edit") return !IsParentComboBox(focus);
    if (cls == L"button" && rule.requiredStyle == 0) return IsPlainButtonStyle(style);
    return true;
  }
  return false;
}

void CSendHotkeyByControl::RegisterControlClasses() {
  struct Row {
    const wchar_t* cls;
    win::DWORD style;
    int standard, ctrl, shift;  // -1: not added for that set
  };
  // Masks add up KeyGroupMask values: 0x39 is 32 + 16 + 8 + 1, so numpad, Right, Left and Space
  // act as hotkeys while a list keeps Up and Down. Button rows with a style must stay before the
  // one with 0, which would match them too.
  static const Row rows[] = {
      {L"Edit", 0, 0x06, -1, -1},
      {L"Listbox", 0, 0x39, 0x43, 0x18},
      {L"SysTreeView32", 0, 0x21, 0x43, -1},
      {L"SysTabControl32", 0, 0x39, 0x43, 0x18},
      {L"ComboBox", 3, 0x39, 0x43, -1},
      {L"msctls_trackbar32", 0, 0x27, 0x43, -1},
      {L"button", 9, 0x39, 0x43, 0x18},
      {L"Button", 3, 0x3E, 0x43, 0x18},
      {L"button", 0, 0x3E, 0x43, 0x18},
      {kBookTextWindowClass, 0, 0x3F, 0x43, 0x18},
  };
  for (const Row& row : rows) {
    const int mask = m_ruleSet == ControlRuleSet::Standard ? row.standard
                     : m_ruleSet == ControlRuleSet::Ctrl   ? row.ctrl
                                                           : row.shift;
    // No rule is stricter than a mask of 0: without one even keys outside the groups stay with the
    // control.
    if (mask >= 0) AddControlClass(row.cls, row.style, static_cast<std::uint16_t>(mask));
  }
}

CHotkeyActionStandard::CHotkeyActionStandard(int references, ControlRuleSet set)
    : CHotkeyActionPostMessage(0, 0, L"", nullptr, 0, 0, 100), CSendHotkeyByControl(set), m_references(references) {}

std::uint8_t CHotkeyActionStandard::GetFlag() {
  const bool handled = m_handled;
  m_handled = false;
  return handled ? 1 : 0;
}

int CHotkeyActionStandard::Execute(std::int16_t modifiers, int virtualKey) {
  if (!HotkeyAppliesToFocus(virtualKey)) return 0;
  auto it = m_bindings.find(virtualKey);
  if (it == m_bindings.end() || !it->second.target || !it->second.message) return 0;
  SetMessageId(it->second.message);
  SetTargetWindow(it->second.target);
  CHotkeyActionPostMessage::Execute(modifiers, virtualKey);
  // Set even when the repeat interval swallowed the post, so that a held key's repeats do not
  // reach the control.
  m_handled = true;
  return 0;
}

std::wstring CHotkeyActionStandard::GetDescription(std::int16_t, int virtualKey) {
  auto it = m_descriptions.find(virtualKey);
  return it == m_descriptions.end() ? std::wstring() : it->second;
}

// Needs a count of its own, as the base class's Release deletes at once.
void CHotkeyActionStandard::Release() {
  if (m_references <= 1) {
    delete this;
    return;
  }
  --m_references;
}

void CHotkeyActionStandard::AddKey(int virtualKey, win::UINT message, const std::wstring& description,
                                   win::HWND target) {
  m_bindings[virtualKey] = {target, message};
  m_descriptions[virtualKey] = description;
}
