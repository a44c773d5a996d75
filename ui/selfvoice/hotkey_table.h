#pragma once
// The keyboard interface of the whole program: every binding of the hotkey hook.

#include <vector>

#include "ui/selfvoice/changers.h"
#include "ui/selfvoice/keyboard_hook.h"

class CSelfVoiceBookAccess;

struct HotkeyTargets {
  win::HWND router = nullptr;
  win::HWND sidePanel = nullptr;
  win::HWND toolbarPane = nullptr;
  win::HWND bookPane = nullptr;
};

// Creates every action for the command table's keys and enters it in the hook's table. A
// pane that does not exist yet (window 0) leaves its bindings consuming their keys without
// posting. `views` is the view changer's cycle: toolbar pane, side panel, book pane, the
// book's text.
void BuildHotkeyTable(CKeyboardHook* hook, const HotkeyTargets& targets, CSelfVoiceBookAccess* wrapper,
                      const std::vector<ViewEntry>& views);
// The focus tracker on Tab and Shift+Tab (press); the hook's table holds both entries.
CHotkeyFocusTracker* AddFocusTracker(CKeyboardHook* hook);
