#pragma once
// One entry point for the main frame: installs the hotkey hook, the self-voice hook, the
// self-voicing keys, the hotkey table, the pane-to-pane focus hook, the standard adapters
// and the global media keys, in the order they must run; and the handling of the frame
// messages the self-voice hook depends on.

#include <functional>
#include <vector>

#include "ui/selfvoice/focus_hook.h"
#include "ui/selfvoice/hotkey_table.h"
#include "ui/selfvoice/mute_hook.h"
#include "ui/selfvoice/self_voice_hook.h"

struct SelfVoicingSetup {
  // Hotkey targets; a pane not made yet stays null and its keys post nothing.
  HotkeyTargets targets;
  // The side panel's tab strip and close button (null: the side panel takes no part in
  // Tab movement).
  CSidePanelTabs* sideTabs = nullptr;
  // The view changer's cycle: toolbar pane, side panel, book pane (Play button), the
  // book's text.
  std::vector<ViewEntry> views;
  // The book pane's wrapper for heading moves; may be null.
  CSelfVoiceBookAccess* wrapper = nullptr;
  // F1: the context help.
  std::function<void()> contextHelp;
  // The self-voice hook to install; null makes one over the in-process synthesiser and
  // initialises its voice with the main frame as notification window.
  CSelfVoiceHook* selfVoiceHook = nullptr;
  // Offer the reader to the desktop as a media player.
  bool globalKeys = true;
};

struct SelfVoicingHooks {
  CKeyboardHook* keyboard = nullptr;
  CSelfVoiceHook* selfVoice = nullptr;
  CSelfVoiceMuteHook* mute = nullptr;
  CFocusHook* focus = nullptr;
  CHotkeyFocusTracker* tracker = nullptr;
  int keyboardIndex = -1;
  int selfVoiceIndex = -1;
  // Non-zero when the media-player interface is on the session bus.
  int globalKeys = 0;
};

SelfVoicingHooks InstallSelfVoicing(win::HWND mainFrame, const SelfVoicingSetup& setup);
// Removes every hook, releases the hotkey actions and deletes the adapters.
void UninstallSelfVoicing();
const SelfVoicingHooks& GetSelfVoicingHooks();

// The frame's messages for self-voicing: zep.do.selfvoice.reset.timer (re-arms the 300 ms
// timer), that timer, the end of an utterance (zep.tts.done with start and length -1),
// zep.do.selfvoice.repeat. True when the message was one of them.
constexpr win::UINT_PTR kSelfVoiceTimerId = 1081;
bool HandleSelfVoicingFrameMessage(win::HWND frame, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                                   win::LRESULT* result);
