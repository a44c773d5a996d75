#pragma once
// What the hotkey table holds for a key combination: actions that post an application
// message, standard actions that leave a key to the focused control when that control
// needs it, and the tracker of the direction of Tab.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/win/user.h"

class CHotkeyAction {
 public:
  virtual ~CHotkeyAction() = default;
  // 1: the key is consumed after Execute.
  virtual std::uint8_t GetFlag() { return m_flag; }
  virtual int Execute(std::int16_t modifiers, int virtualKey) = 0;
  virtual std::wstring GetDescription(std::int16_t modifiers, int virtualKey) { return {}; }
  // Drops one table reference; the last one deletes the action.
  virtual void Release() = 0;

 protected:
  std::uint8_t m_flag = 0;
};

// Shared actions count the table entries that point to them.
class CRefCountedHotkeyAction : public CHotkeyAction {
 public:
  explicit CRefCountedHotkeyAction(int references) : m_references(references) {}
  void Release() override;

 protected:
  int m_references;
};

class CHotkeyActionPostMessage : public CHotkeyAction {
 public:
  CHotkeyActionPostMessage(std::uint8_t flag, win::UINT message, std::wstring description, win::HWND target,
                           win::WPARAM wParam, win::LPARAM lParam, win::DWORD interval);
  int Execute(std::int16_t modifiers, int virtualKey) override;
  std::wstring GetDescription(std::int16_t, int) override { return m_description; }
  void Release() override { delete this; }

  win::UINT GetMessageId() const { return m_message; }
  void SetMessageId(win::UINT message) { m_message = message; }
  win::HWND GetTargetWindow() const { return m_target; }
  void SetTargetWindow(win::HWND target) { m_target = target; }
  win::WPARAM GetWParam() const { return m_wParam; }
  win::LPARAM GetLParam() const { return m_lParam; }
  win::DWORD GetLastPostTick() const { return m_lastPost; }
  void SetLastPostTick(win::DWORD tick) { m_lastPost = tick; }
  win::DWORD GetRepeatInterval() const { return m_interval; }

 private:
  win::UINT m_message;
  win::HWND m_target;
  win::WPARAM m_wParam;
  win::LPARAM m_lParam;
  win::DWORD m_lastPost = 0;
  win::DWORD m_interval;
  std::wstring m_description;
};

// Key groups a rule can leave to the hotkeys although the control has the focus.
enum KeyGroupMask : std::uint16_t { KG_SPACE = 1, KG_UP = 2, KG_DOWN = 4, KG_LEFT = 8, KG_RIGHT = 16, KG_NUMPAD = 32 };
std::uint16_t KeyGroupOf(int virtualKey);

struct ControlClassRule {
  std::wstring windowClass;
  win::DWORD requiredStyle = 0;
  std::uint16_t mask = 0;
};

// Which rule set a standard action uses.
enum class ControlRuleSet { Standard, Ctrl, Shift };

class CSendHotkeyByControl {
 public:
  explicit CSendHotkeyByControl(ControlRuleSet set = ControlRuleSet::Standard) : m_ruleSet(set) {}
  virtual ~CSendHotkeyByControl() = default;
  void AddControlClass(const std::wstring& windowClass, win::DWORD requiredStyle, std::uint16_t mask);
  // Whether the key acts as a hotkey with the focus where it is now.
  bool HotkeyAppliesToFocus(int virtualKey);
  static bool IsParentComboBox(win::HWND window);
  static bool IsPlainButtonStyle(win::DWORD style);
  void RegisterControlClasses();

 private:
  ControlRuleSet m_ruleSet;
  std::vector<ControlClassRule> m_rules;
};

class CHotkeyActionStandard : public CHotkeyActionPostMessage, public CSendHotkeyByControl {
 public:
  explicit CHotkeyActionStandard(int references, ControlRuleSet set = ControlRuleSet::Standard);
  std::uint8_t GetFlag() override;
  int Execute(std::int16_t modifiers, int virtualKey) override;
  std::wstring GetDescription(std::int16_t modifiers, int virtualKey) override;
  void Release() override;
  void AddKey(int virtualKey, win::UINT message, const std::wstring& description, win::HWND target);

 private:
  struct Binding {
    win::HWND target = nullptr;
    win::UINT message = 0;
  };
  int m_references;
  std::map<int, Binding> m_bindings;
  std::map<int, std::wstring> m_descriptions;
  bool m_handled = false;
};

class CHotkeyActionShift : public CHotkeyActionStandard {
 public:
  explicit CHotkeyActionShift(int references) : CHotkeyActionStandard(references, ControlRuleSet::Shift) {}
};
class CHotkeyActionCtrl : public CHotkeyActionStandard {
 public:
  explicit CHotkeyActionCtrl(int references) : CHotkeyActionStandard(references, ControlRuleSet::Ctrl) {}
};
// Shares the Shift rules.
class CHotkeyActionCtrlShift : public CHotkeyActionStandard {
 public:
  explicit CHotkeyActionCtrlShift(int references) : CHotkeyActionStandard(references, ControlRuleSet::Shift) {}
};

class CHotkeyFocusTracker : public CRefCountedHotkeyAction {
 public:
  explicit CHotkeyFocusTracker(int references) : CRefCountedHotkeyAction(references) {}
  int Execute(std::int16_t modifiers, int) override {
    forward = modifiers == 0;
    return 0;
  }
  bool forward = true;
};
