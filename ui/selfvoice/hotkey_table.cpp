/*
 * Fills the keyboard hook's hotkey table from the command table. KeysBoundAs picks the keys of one
 * binding kind, and BuildHotkeyTable goes through the kinds in turn, creates the actions and
 * enters them with AddHotkey. A shared action is created with as many references as it gets table
 * entries, since each entry releases one; both the count and the entries come from the same
 * selection and have to stay that way. Actions that listen to the router are added to it before
 * their keys are entered.
 */
#include "ui/selfvoice/hotkey_table.h"

#include <map>

#include "foundation/message_router.h"
#include "foundation/prompts.h"
#include "ui/selfvoice/command_table.h"
#include "ui/selfvoice/level_navigation.h"

namespace {

// The same sums as CurrentModifierMask returns: Shift 1, Ctrl 2, both 3.
constexpr std::int16_t N = 0, S = 1, C = 2, CS = 3;

std::wstring Describe(const char* key, const wchar_t* text) {
  return CPrompts::Instance().GetPrompt("", "keyDescription", key, text);
}

// Bare pointers into the command table, good only while its rows stay where they are.
struct BoundKey {
  const CommandRow* row;
  const CommandKey* key;
};

// The table's keys with the binding, in table order.
std::vector<BoundKey> KeysBoundAs(CommandKeyBinding binding) {
  std::vector<BoundKey> keys;
  for (const CommandRow& row : CommandTable())
    for (const CommandKey& key : row.keys)
      if (key.binding == binding) keys.push_back({&row, &key});
  return keys;
}

// One standard action holds the keys of one modifier combination; its rules for leaving a
// key to the focused control are that combination's.
template <class Action>
void AddStandard(CKeyboardHook* hook, std::int16_t modifiers, win::HWND router) {
  std::vector<BoundKey> keys;
  for (const BoundKey& bound : KeysBoundAs(CommandKeyBinding::kStandard))
    if (bound.key->modifiers == modifiers) keys.push_back(bound);
  // An action without table entries would have nobody to release it, so none is created.
  if (keys.empty()) return;
  auto* action = new Action(static_cast<int>(keys.size()));
  for (const BoundKey& k : keys)
    action->AddKey(k.key->vk, CommandMessage(*k.row), Describe(k.key->describeKey, k.key->describeText), router);
  // Without this call the action has no rules, and HotkeyAppliesToFocus would turn down each of
  // its keys.
  action->RegisterControlClasses();
  for (const BoundKey& k : keys) hook->AddHotkey(modifiers, k.key->vk, false, action);
}

int ReferencesOf(CommandKeyBinding binding) { return static_cast<int>(KeysBoundAs(binding).size()); }

// The keys of an action of its own: each table entry holds one reference.
void AddOwnKeys(CKeyboardHook* hook, CommandKeyBinding binding, bool keyUp, CHotkeyAction* action) {
  for (const BoundKey& k : KeysBoundAs(binding)) hook->AddHotkey(k.key->modifiers, k.key->vk, keyUp, action);
}

}  // namespace

// Two references for the two entries. Execute sets forward for modifiers 0 and clears it for
// Shift, and as the action's flag stays 0, Tab itself is not consumed. The table owns the tracker;
// the returned pointer is only borrowed.
CHotkeyFocusTracker* AddFocusTracker(CKeyboardHook* hook) {
  auto* tracker = new CHotkeyFocusTracker(2);
  hook->AddHotkey(N, win::VK_TAB, false, tracker);
  hook->AddHotkey(S, win::VK_TAB, false, tracker);
  return tracker;
}

void BuildHotkeyTable(CKeyboardHook* hook, const HotkeyTargets& targets, CSelfVoiceBookAccess* wrapper,
                      const std::vector<ViewEntry>& views) {
  if (!hook) return;
  // windows.at() below throws for a window that is not listed, so a new CommandWindow value used
  // by a kPost row needs its entry here.
  const std::map<CommandWindow, win::HWND> windows = {{CommandWindow::kRouter, targets.router},
                                                      {CommandWindow::kSidePanel, targets.sidePanel},
                                                      {CommandWindow::kToolbar, targets.toolbarPane},
                                                      {CommandWindow::kBookPane, targets.bookPane}};
  // Each of these keys gets an action of its own, hence its own repeat interval of 100 and no
  // reference count. Flag 1 consumes the key even when Execute drops a repeat.
  for (const BoundKey& k : KeysBoundAs(CommandKeyBinding::kPost)) {
    hook->AddHotkey(
        k.key->modifiers, k.key->vk, false,
        new CHotkeyActionPostMessage(1, CommandMessage(*k.row), Describe(k.key->describeKey, k.key->describeText),
                                     windows.at(k.row->window), k.row->wParam, k.row->lParam, 100));
  }

  // Together with the unmodified set at the end these calls cover the modifier values 0 to 3; a
  // standard key with any other value would not be entered.
  AddStandard<CHotkeyActionCtrl>(hook, C, targets.router);
  AddStandard<CHotkeyActionShift>(hook, S, targets.router);
  AddStandard<CHotkeyActionCtrlShift>(hook, CS, targets.router);

  // Level navigation, then the changers: each joins the router before its keys are entered.
  auto* levels = new CHotkeyActionLevelNavigation(wrapper, ReferencesOf(CommandKeyBinding::kLevelNavigation));
  levels->SetRouterWindow(targets.router);
  levels->RegisterControlClasses();
  CMessageRouter::GetRouter().AddTarget(levels);
  levels->SetDescriptions(
      Describe("navNextLevel", L"Navigate one level forward"),
      Describe("navNextLevelBack", L"Navigate one level backward"), Describe("navNextLevelUp", L"Change level nav up"),
      Describe("navNextLevelDown", L"Change level nav down"), Describe("whereami", L"Show where am i dialog"),
      Describe("bookinfo", L"Show book information"));
  AddOwnKeys(hook, CommandKeyBinding::kLevelNavigation, false, levels);

  // The count covers all keys of this binding whatever their modifiers, just as AddOwnKeys enters
  // them.
  auto* css = new CHotkeyActionCSSChanger(ReferencesOf(CommandKeyBinding::kStyleChanger));
  css->Subscribe();
  css->SetDescriptions(Describe("cssNext", L"Use next stylesheet"), Describe("cssPrev", L"Use previous stylesheet"),
                       Describe("cssRestor", L"Restore stylesheet"));
  CMessageRouter::GetRouter().AddTarget(css);
  AddOwnKeys(hook, CommandKeyBinding::kStyleChanger, true, css);

  auto* viewChanger = new CHotkeyActionViewChanger(views, ReferencesOf(CommandKeyBinding::kViewChanger));
  viewChanger->SetDescriptions(Describe("viewNext", L"Goto next view"), Describe("viewPrev", L"Goto previous view"));
  CMessageRouter::GetRouter().AddTarget(viewChanger);
  AddOwnKeys(hook, CommandKeyBinding::kViewChanger, true, viewChanger);

  // Only this set has a rule for edit fields: Up and Down (0x06) act as hotkeys there, while Left,
  // Right and Space stay with the text.
  AddStandard<CHotkeyActionStandard>(hook, N, targets.router);
}
