#pragma once
// Two hotkey actions with state of their own, also reachable through routed messages so
// that the menus can use them: the style-sheet changer (F9 next, Shift+F9 previous,
// Ctrl+Shift+F9 none) and the view changer (Ctrl+F6 next view, Ctrl+Shift+F6 previous).

#include <string>
#include <vector>

#include "foundation/message_target.h"
#include "foundation/settings_access.h"
#include "ui/selfvoice/hotkey_actions.h"

class CHotkeyActionCSSChanger : public CRefCountedHotkeyAction, public CSettingsAccess, public CMessageTarget {
 public:
  // One reference for each key bound to it.
  explicit CHotkeyActionCSSChanger(int references = 3) : CRefCountedHotkeyAction(references) {}
  int Execute(std::int16_t modifiers, int virtualKey) override;
  std::wstring GetDescription(std::int16_t modifiers, int virtualKey) override;
  void Release() override;

  std::vector<std::wstring> GetSettingGroups() override { return {L"Style"}; }
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  void RegisterDefaultSettings() override {}
  MessageSubscriptions GetSubscriptions() override;
  int OnRoutedMessage(unsigned int message, win::WPARAM wParam, win::LPARAM lParam) override;

  void SetDescriptions(std::wstring next, std::wstring previous, std::wstring restore);
  void Rescan(const std::wstring& folder);
  int FindCurrentIndex();
  void Step(bool forward);
  void Restore();
  const std::vector<std::wstring>& GetList() const { return m_list; }

 private:
  std::vector<std::wstring> m_list;
  std::wstring m_next, m_previous, m_restore;
};

struct ViewEntry {
  win::HWND view = nullptr;
  win::HWND focus = nullptr;
};

class CHotkeyActionViewChanger : public CRefCountedHotkeyAction, public CMessageTarget {
 public:
  explicit CHotkeyActionViewChanger(std::vector<ViewEntry> views, int references = 2)
      : CRefCountedHotkeyAction(references), m_views(std::move(views)) {}
  int Execute(std::int16_t modifiers, int virtualKey) override;
  std::wstring GetDescription(std::int16_t modifiers, int virtualKey) override;
  void Release() override;
  MessageSubscriptions GetSubscriptions() override;
  int OnRoutedMessage(unsigned int message, win::WPARAM wParam, win::LPARAM lParam) override;

  void SetDescriptions(std::wstring next, std::wstring previous);
  int FindView(win::HWND window) const;
  void MoveFocus(bool forward);

 private:
  std::vector<ViewEntry> m_views;
  std::wstring m_next, m_previous;
};
