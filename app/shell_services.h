#pragma once
// What the application shell asks of the parts built beside it: the self-voicing hooks,
// the drive monitors, and the version, splash, wizard, statistics, update, help and about
// services. Each member may stay empty; the shell then does without that service (no
// hooks, no monitors, no splash...), which is also how the tests run it. The program's
// start fills in what exists before the application initialises.

#include <functional>
#include <string>
#include <vector>

#include "platform/win/win.h"

class CMainFrame;

struct SelfVoiceServices {
  // Makes and installs the keyboard, self-voice, mute and focus hooks, the self-voicing
  // adapters and the hotkey table, for the frame's window (before its panes exist).
  std::function<void(win::HWND frame)> installHooks;
  // Once the panes exist: the focus hook's panes, the hotkeys' targets and the view cycle.
  std::function<void(CMainFrame& frame)> attachPanes;
  // Offered every message of the frame's window before the frame sees it; true when it was
  // handled, with the result.
  std::function<bool(win::HWND frame, win::UINT message, win::WPARAM wParam, win::LPARAM lParam, win::LRESULT* result)>
      frameMessage;
  // Speaks the best queued announcement; resetSpeaking first forgets the one being
  // spoken. True when something was spoken.
  std::function<bool(bool resetSpeaking)> speakNext;
  std::function<void()> repeatLast;
  // Empties the queue and silences the announcement being spoken.
  std::function<void()> mute;
  std::function<void()> turnOnKeyDescriber;
  std::function<void()> uninstallHooks;
};

struct MonitorServices {
  // Starts the drive monitors, which report to the router's window.
  std::function<void(win::HWND router)> start;
  std::function<void()> stop;
};

// The executable's version, as the version resource gives it.
struct ProgramVersion {
  std::wstring text;           // e.g. "0.1.0"
  std::wstring textWithBuild;  // e.g. "0.1.0 Build 017"
  unsigned short build = 0;
};

struct ShellRestServices {
  // False when the version information of the executable cannot be read; the version is
  // then all zeros and the program goes on.
  std::function<bool(ProgramVersion& version)> loadVersion;
  std::function<void(const std::wstring& text)> showSplash;
  std::function<void()> closeSplash;
  // The first-run wizard (true) or the customer-feedback pages alone: 0 when finished,
  // with the user's answer to the product-improvement question; non-zero when cancelled.
  std::function<int(bool firstRun, bool& improvementAgreed)> runWizard;
  std::function<void()> runSetupWizard;
  // An installation number for an agreeing user; any unsigned 32-bit value.
  std::function<unsigned int()> installationNumber;
  std::function<void(const std::wstring& version, unsigned int cookie, unsigned short build)> startStatistics;
  std::function<void()> disableStatistics;
  // Forgets counted events whose names hold one of the fragments, then sends the counters.
  std::function<void(const std::vector<std::wstring>& skippedFragments)> flushUsageCounters;
  std::function<void()> checkForUpdatesAtStart;
  std::function<void()> runUpdateInstaller;
  // The settings store's observer is set up here.
  std::function<void()> setUpSettingsObserver;
  std::function<void(win::HWND frame)> createHelpLauncher;
  std::function<void()> showContextHelp;
  // Ends the help program, waiting at most the time given for it.
  std::function<void(unsigned int waitMs)> stopHelpProgram;
  std::function<void()> showAbout;
  std::function<void()> showInfoDialog;
  // The maker's web page in the desktop's browser.
  std::function<void()> openWebSite;
  // The self-voicing engine's voice names and whether it can speak, for the first start.
  std::function<std::vector<std::wstring>()> selfVoiceNames;
  // The numeric language ids of the same voices, in the same order.
  std::function<std::vector<int>()> selfVoiceLanguageIds;
  // The screens' rectangles, for placing the main window where it can be seen.
  std::function<std::vector<win::RECT>()> screenRects;
};

struct ShellServices {
  SelfVoiceServices selfVoice;
  MonitorServices monitors;
  ShellRestServices rest;
};

ShellServices& GetShellServices();
