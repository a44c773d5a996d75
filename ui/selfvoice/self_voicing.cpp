/*
 * Wires the self-voicing hooks into the main frame and drives speech from the frame's messages.
 * Installing creates the hooks for the calling thread, hands them to the hook registry and keeps
 * plain pointers to them in one static record. From then on the frame moves the speech queue: a
 * reset message starts a timer, the timer speaks pending requests, and the end of an utterance
 * asks for the next one. Uninstalling empties the callbacks before the hooks go, then clears the
 * record.
 */
#include "ui/selfvoice/self_voicing.h"

#include "engine/media/tts_records.h"
#include "foundation/app_messages.h"
#include "foundation/prompts.h"
#include "ui/selfvoice/control_adapters.h"
#include "ui/selfvoice/global_keys.h"
#include "ui/widgets/self_voice.h"

namespace {
SelfVoicingHooks g_hooks;

std::wstring KeyDescription(const char* key, const wchar_t* text) {
  return CPrompts::Instance().GetPrompt("", "keyDescription", key, text);
}
}  // namespace

SelfVoicingHooks InstallSelfVoicing(win::HWND mainFrame, const SelfVoicingSetup& setup) {
  // A repeated call returns the existing record and ignores its arguments, so a hook passed in
  // that setup is not installed.
  if (g_hooks.keyboard) return g_hooks;
  const win::DWORD thread = win::GetCurrentThreadId();
  SelfVoicingHooks hooks;

  // The chain runs from the last installed: the focus hook first, then the self-voice
  // hook; the self-voicing keys before the hotkeys.
  hooks.keyboard = new CKeyboardHook(thread);
  hooks.keyboardIndex = CHook::Install(hooks.keyboard);
  hooks.keyboard->SetOwnerWindow(mainFrame);

  hooks.selfVoice = setup.selfVoiceHook;
  // Init runs only for the hook made here; a supplied one must arrive with its voice already set
  // up.
  if (!hooks.selfVoice) {
    hooks.selfVoice = new CSelfVoiceHook(nullptr, thread);
    hooks.selfVoice->Init(mainFrame);
  }
  hooks.selfVoiceIndex = InstallSelfVoiceHook(hooks.selfVoice);
  hooks.selfVoice->SetOwnerWindow(mainFrame);

  hooks.mute = new CSelfVoiceMuteHook(thread);
  CHook::Install(hooks.mute);
  hooks.mute->SetSelfVoiceHook(hooks.selfVoice);
  hooks.mute->SetOwnerWindow(mainFrame);
  hooks.mute->SetContextHelp(setup.contextHelp);
  hooks.mute->SetKeyDescriptions(hooks.keyboard, KeyDescription("SFtoggle", L"Toggle self-voicing on and off"),
                                 KeyDescription("SFmute", L"Mute the current self-voiced sentence"),
                                 KeyDescription("SFrepeat", L"Repeat last self-voiced sentence"));

  BuildHotkeyTable(hooks.keyboard, setup.targets, setup.wrapper, setup.views);
  // The three focus actions below share this tracker, so it has to be made before them.
  hooks.tracker = AddFocusTracker(hooks.keyboard);

  hooks.focus = new CFocusHook(thread);
  hooks.focus->AddAction(new CFindNewFocusAction(hooks.tracker, setup.targets.toolbarPane));
  hooks.focus->AddAction(new CFindNewTABFocusAction(hooks.tracker, setup.targets.sidePanel, setup.sideTabs));
  hooks.focus->AddAction(new CFindNewFocusAction(hooks.tracker, setup.targets.bookPane));
  CHook::Install(hooks.focus);

  RegisterSelfVoiceControlClasses();
  if (setup.globalKeys) hooks.globalKeys = InstallLowLevelKeyHook(mainFrame);
  g_hooks = hooks;
  return hooks;
}

// The speech callbacks are replaced by empty ones first, because they lead to a hook that
// UninstallAll removes. Resetting the record lets a later InstallSelfVoicing build everything
// again.
void UninstallSelfVoicing() {
  UninstallLowLevelKeyHook();
  SetSelfVoiceBackend({});
  SetSelfVoiceFocusAnnouncer({});
  SetSelfVoiceDescribedSpeaker({});
  CHook::UninstallAll();
  g_hooks = SelfVoicingHooks();
}

const SelfVoicingHooks& GetSelfVoicingHooks() { return g_hooks; }

// The result is written only for a handled message and may be null. Without a hook these messages
// still count as handled, while a timer with another id returns false.
bool HandleSelfVoicingFrameMessage(win::HWND frame, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                                   win::LRESULT* result) {
  CSelfVoiceHook* hook = GetSelfVoiceHook();
  win::LRESULT answer = 0;
  if (message == ZEP_DO_SELFVOICE_RESET_TIMER) {
    // Restarting the timer postpones speech while requests keep coming: resets at 0, 100 and 250
    // ms give the first tick at about 550 ms.
    win::KillTimer(frame, kSelfVoiceTimerId);
    win::SetTimer(frame, kSelfVoiceTimerId, 300);
    answer = -1;
  } else if (message == win::WM_TIMER && wParam == kSelfVoiceTimerId) {
    // The timer keeps ticking while SpeakNext returns true and is stopped at the first false; the
    // next reset message starts it again.
    if (hook && !hook->SpeakNext(false)) win::KillTimer(frame, kSelfVoiceTimerId);
  } else if (message == ZEP_TTS_DONE) {
    const auto* word = reinterpret_cast<const CTTSWordInfo*>(lParam);
    // Only the end of an utterance moves the queue on, never a word report.
    if (hook && word && word->m_start == -1 && word->m_length == -1 && word->m_word.empty()) hook->SpeakNext(true);
    answer = 1;
  } else if (message == ZEP_DO_SELFVOICE_REPEAT) {
    if (hook) hook->RepeatLast();
  } else {
    return false;
  }
  if (result) *result = answer;
  return true;
}
