#pragma once
// One pair of "previous" and "next" keys whose step the user chooses: a phrase, a page, or
// a heading level from 1 to 6, kept in Headings/level.

#include <mutex>
#include <string>

#include "foundation/message_target.h"
#include "foundation/settings_access.h"
#include "ui/selfvoice/book_access.h"
#include "ui/selfvoice/hotkey_actions.h"

class CHotkeyActionLevelNavigation : public CHotkeyAction,
                                     public CSettingsAccess,
                                     public CSendHotkeyByControl,
                                     public CMessageTarget {
 public:
  // One reference for each key bound to it.
  explicit CHotkeyActionLevelNavigation(CSelfVoiceBookAccess* wrapper, int references = 10);
  int Execute(std::int16_t modifiers, int virtualKey) override;
  std::wstring GetDescription(std::int16_t modifiers, int virtualKey) override;
  void Release() override;

  std::vector<std::wstring> GetSettingGroups() override { return {L"Headings"}; }
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  void RegisterDefaultSettings() override;
  MessageSubscriptions GetSubscriptions() override;
  int OnRoutedMessage(unsigned int message, win::WPARAM wParam, win::LPARAM lParam) override;

  void SetDescriptions(std::wstring forward, std::wstring backward, std::wstring levelUp, std::wstring levelDown,
                       std::wstring whereAmI, std::wstring bookInfo);
  void MoveForward();
  void MoveBackward();
  void NextLevel();
  void PrevLevel();
  void SetLevel(int value, bool store);
  int GetLevel();
  void SetRouterWindow(win::HWND router) { m_router = router; }

 protected:
  void NextHeading() { WalkHeadings(true); }
  void PrevHeading() { WalkHeadings(false); }
  void GoToHeading(const std::wstring& id);
  void WalkHeadings(bool forward);
  void AnnounceLevel();

 private:
  int m_references = 10;
  int m_level = 2;
  CSelfVoiceBookAccess* m_wrapper;
  std::recursive_mutex m_lock;
  win::HWND m_router = nullptr;
  std::wstring m_descriptions[6];
};

// Wraps a stored level into the cycle -1 (span), 0 (pages), 1..6 (heading levels).
int WrapNavigationLevel(int value);
