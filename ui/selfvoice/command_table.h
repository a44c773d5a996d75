#pragma once
// The program's commands, one row each: the message a command routes, the menu item that
// chooses it with its label, the keys that press it and the window those keys post to.
// The hotkey table, the menus, the menu-command table and the desktop's media keys are
// all made from these rows, so a command is written once.

#include <cstdint>
#include <vector>

#include "platform/win/user.h"

// How a key of a command is bound.
enum class CommandKeyBinding : std::uint8_t {
  // Posts the row's message to the row's window.
  kPost,
  // The same, unless the control with the focus needs the key itself (an arrow in a
  // list, Space on a button, Ctrl+C in an edit box).
  kStandard,
  // Keys of the level navigation, whose step the user chooses; it also takes Num5 and
  // Num0 for Where am I and the book information.
  kLevelNavigation,
  // The style-sheet changer's keys, on release.
  kStyleChanger,
  // The view changer's keys, on release.
  kViewChanger,
  // Bound by a part of its own, named here for the menu only: the self-voicing keys'
  // hook (F1 help, Ctrl+F1), the hotkey hook itself (Ctrl+Shift+F1, the key describer),
  // the frame (Alt+F4).
  kElsewhere,
  // Not a hotkey: only the desktop's media key delivers it.
  kDesktopOnly,
};

// Whether the desktop hands the key to the main window as a global key: media keys
// always, the reading keys only when the desktop marks them as navigation (flags 2 and 8).
enum class CommandDesktopKey : std::uint8_t { kNo, kAlways, kWithNavigationFlags };

// The window a command's keys post to. A menu item always routes its message.
enum class CommandWindow : std::uint8_t { kRouter, kSidePanel, kToolbar, kBookPane };

struct CommandKey {
  std::int16_t modifiers = 0;  // Shift 1, Ctrl 2, Alt 4
  int vk = 0;
  CommandKeyBinding binding = CommandKeyBinding::kPost;
  // Named in the menu item's label; a label names at most two keys.
  bool inMenu = false;
  // What the key describer says, a prompt of the group "keyDescription" with its English
  // text; the level navigation and the changers describe their own keys.
  const char* describeKey = nullptr;
  const wchar_t* describeText = nullptr;
  CommandDesktopKey desktop = CommandDesktopKey::kNo;
};

struct CommandMenuItem {
  win::UINT id = 0;  // 0: the command has no menu item
  const char* promptKey = nullptr;
  const wchar_t* english = nullptr;
};

struct CommandRow {
  // Null: the frame carries the menu command out itself.
  const char* message = nullptr;
  win::WPARAM wParam = 0;
  win::LPARAM lParam = 0;
  CommandMenuItem menu;
  CommandWindow window = CommandWindow::kRouter;
  std::vector<CommandKey> keys;
};

const std::vector<CommandRow>& CommandTable();
// The row's message number; 0 for a command the frame carries out itself.
unsigned int CommandMessage(const CommandRow& row);
// The row of the menu item; null when no row has it.
const CommandRow* FindMenuCommand(win::UINT menuId);
// The message a key the desktop reports (flags, virtual key) stands for; 0 for none.
unsigned int DesktopKeyMessage(win::WPARAM flags, win::LPARAM vk);
