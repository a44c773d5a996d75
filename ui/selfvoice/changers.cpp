/*
 * Steps through style sheets and moves the focus between views, each from two entrances: Execute
 * for a key press and OnRoutedMessage for a routed message, both ending in the same Step, Restore
 * or MoveFocus. The style changer writes only the styleSheet setting, and its list follows the
 * folder setting through OnSettingChanged and Rescan. It keeps no position of its own, but looks
 * the current sheet up in the settings at each step. Both objects leave the router on their last
 * release.
 */
#include "ui/selfvoice/changers.h"

#include <algorithm>

#include "foundation/app_messages.h"
#include "foundation/file_functions.h"
#include "foundation/global_settings.h"
#include "foundation/message_router.h"
#include "foundation/path_functions.h"

namespace {
// The router and the settings store hold plain pointers: leave both before going.
void LeaveRouterAndSettings(CMessageTarget* target, CSettingsAccess* listener) {
  CMessageRouter::GetRouter().RemoveTarget(target);
  if (listener && listener->IsRegistered()) CGlobalSettings::Instance().Unregister(listener);
}
}  // namespace

// ---- Style sheets ---------------------------------------------------------------------

void CHotkeyActionCSSChanger::SetDescriptions(std::wstring next, std::wstring previous, std::wstring restore) {
  m_next = std::move(next);
  m_previous = std::move(previous);
  m_restore = std::move(restore);
}

int CHotkeyActionCSSChanger::Execute(std::int16_t modifiers, int) {
  // 0 is the bare key, 1 Shift and 3 Ctrl+Shift. Other combinations do nothing, and GetDescription
  // has to answer for the same three.
  if (modifiers == 0)
    Step(true);
  else if (modifiers == 1)
    Step(false);
  else if (modifiers == 3)
    Restore();
  return 0;
}

std::wstring CHotkeyActionCSSChanger::GetDescription(std::int16_t modifiers, int) {
  switch (modifiers) {
    case 0: return m_next;
    case 1: return m_previous;
    case 3: return m_restore;
    default: return {};
  }
}

void CHotkeyActionCSSChanger::Release() {
  // Earlier releases come from the other keys bound to this object and must not cut it off. On the
  // last one it leaves first, before the base call gives the reference up.
  if (m_references <= 1) LeaveRouterAndSettings(this, this);
  CRefCountedHotkeyAction::Release();
}

void CHotkeyActionCSSChanger::OnSettingChanged(std::wstring group, CSetting, CSetting newSetting) {
  if (group == L"Style" && newSetting.GetName() == L"StylesheetsPath") Rescan(newSetting.GetValue());
}

MessageSubscriptions CHotkeyActionCSSChanger::GetSubscriptions() {
  return {{ZEP_DO_CSS_NEXT, DELIVERY_DIRECT}, {ZEP_DO_CSS_PREV, DELIVERY_DIRECT}, {ZEP_DO_CSS_RESET, DELIVERY_DIRECT}};
}

int CHotkeyActionCSSChanger::OnRoutedMessage(unsigned int message, win::WPARAM, win::LPARAM) {
  if (message == ZEP_DO_CSS_NEXT)
    Step(true);
  else if (message == ZEP_DO_CSS_PREV)
    Step(false);
  else if (message == ZEP_DO_CSS_RESET)
    Restore();
  return 0;
}

void CHotkeyActionCSSChanger::Rescan(const std::wstring& folder) {
  std::vector<std::wstring> names;
  ListFilesWithExtension(AppendBackslash(folder), L"css", names);
  // A folder listing has no order of its own here; sorted, F9 walks the same way each time.
  std::sort(names.begin(), names.end());
  m_list.clear();
  // The empty first entry stands for "none": Step adds it to the folder and so stores the bare
  // folder, the same value Restore writes.
  m_list.emplace_back();
  m_list.insert(m_list.end(), names.begin(), names.end());
}

int CHotkeyActionCSSChanger::FindCurrentIndex() {
  const std::wstring name = GetFileName(GetSetting(L"Style", L"styleSheet").GetValue());
  auto it = std::find(m_list.begin(), m_list.end(), name);
  // -1 means the current sheet is not in the list; Step relies on that value.
  return it == m_list.end() ? -1 : static_cast<int>(it - m_list.begin());
}

void CHotkeyActionCSSChanger::Step(bool forward) {
  // Without a list there is nothing to choose from, not even "none".
  if (m_list.empty()) return;
  const std::wstring folder = GetSetting(L"Style", L"StylesheetsPath").GetValue();
  const int i = FindCurrentIndex();
  const int n = static_cast<int>(m_list.size());
  int next;
  // With the entries "", a.css and b.css, going forward from 2 wraps to 0. An unknown sheet, -1,
  // also lands on 0, which is "none".
  if (forward) next = i == n - 1 ? 0 : i + 1;
  // A sheet outside the list steps back to the last one, as from "none".
  else
    next = i <= 0 ? n - 1 : i - 1;
  SetSetting(L"Style", CSetting(L"styleSheet", folder + m_list[static_cast<size_t>(next)]));
}

void CHotkeyActionCSSChanger::Restore() {
  if (m_list.empty()) return;
  SetSetting(L"Style", CSetting(L"styleSheet", GetSetting(L"Style", L"StylesheetsPath").GetValue()));
}

// ---- Views ----------------------------------------------------------------------------

void CHotkeyActionViewChanger::SetDescriptions(std::wstring next, std::wstring previous) {
  m_next = std::move(next);
  m_previous = std::move(previous);
}

int CHotkeyActionViewChanger::Execute(std::int16_t modifiers, int) {
  // Ctrl is 2 and Ctrl+Shift is 3.
  if (modifiers == 2)
    MoveFocus(true);
  else if (modifiers == 3)
    MoveFocus(false);
  return 0;
}

std::wstring CHotkeyActionViewChanger::GetDescription(std::int16_t modifiers, int) {
  return modifiers == 2 ? m_next : modifiers == 3 ? m_previous : std::wstring();
}

void CHotkeyActionViewChanger::Release() {
  // This changer listens to no settings, so it has only the router to leave.
  if (m_references <= 1) LeaveRouterAndSettings(this, nullptr);
  CRefCountedHotkeyAction::Release();
}

MessageSubscriptions CHotkeyActionViewChanger::GetSubscriptions() {
  return {{ZEP_DO_MAINUI_NEXT_VIEW, DELIVERY_DIRECT}, {ZEP_DO_MAINUI_PREV_VIEW, DELIVERY_DIRECT}};
}

int CHotkeyActionViewChanger::OnRoutedMessage(unsigned int message, win::WPARAM, win::LPARAM) {
  if (message == ZEP_DO_MAINUI_NEXT_VIEW)
    MoveFocus(true);
  else if (message == ZEP_DO_MAINUI_PREV_VIEW)
    MoveFocus(false);
  return 0;
}

int CHotkeyActionViewChanger::FindView(win::HWND window) const {
  for (size_t i = 0; i < m_views.size(); ++i)
    if (m_views[i].view == window) return static_cast<int>(i);
  return -1;
}

void CHotkeyActionViewChanger::MoveFocus(bool forward) {
  // An empty list would make the remainder below divide by zero.
  if (m_views.empty()) return;
  win::HWND w = win::GetFocus();
  int i = w ? FindView(w) : -1;
  // The focus usually sits in a control inside a view, so the search climbs from parent to parent.
  // It ends at the first window in the list or when there is no parent left, with i still -1.
  while (i == -1 && w) {
    w = win::GetParent(w);
    if (w) i = FindView(w);
  }
  const int n = static_cast<int>(m_views.size());
  int target = 0;
  // With three views, forward from 2 gives 0 and back from 0 gives 2. If the focus was in none of
  // them, both directions go to the first view.
  if (i >= 0) target = forward ? (i + 1) % n : (i == 0 ? n - 1 : i - 1);
  // The window that takes the focus can be another one than the window that identifies the view.
  win::SetFocus(m_views[static_cast<size_t>(target)].focus);
}
