#include "app/program_services.h"

#include <memory>

#include "app/about_dlg.h"
#include "app/book_adapters.h"
#include "app/book_pane_link.h"
#include "app/help_launcher.h"
#include "app/library_wiring.h"
#include "app/main_frame.h"
#include "app/reduced_help.h"
#include "app/settings_observer.h"
#include "app/shell_services.h"
#include "app/side_panel_link.h"
#include "app/splash.h"
#include "app/update_check.h"
#include "app/usage_stats.h"
#include "app/version_info.h"
#include "app/wizard/customer_feedback.h"
#include "foundation/global_settings.h"
#include "foundation/message_router.h"
#include "platform/mfc/app.h"
#include "platform/shell/folders.h"
#include "platform/win/utf8.h"
#include "ui/bookpane/brio_wnd.h"
#include "ui/selfvoice/extended_adapters.h"
#include "ui/selfvoice/logging_self_voice_hook.h"
#include "ui/selfvoice/self_voicing.h"
#include "ui/sidepanel/prop_page_headings.h"
#include "ui/sidepanel/prop_page_pref.h"
#include "ui/sidepanel/tab_frm.h"
#include "ui/widgets/modal_focus.h"

namespace {

struct ProgramState {
  ProgramServiceOptions options;
  // Made with the frame's window and handed to the hook registry when the panes exist.
  CSelfVoiceHook* pendingHook = nullptr;
  CMainFrame* frame = nullptr;
  std::unique_ptr<CHookSynthAdapter> synth;
  std::unique_ptr<CWrapperHeadingAccess> headings;
  std::unique_ptr<CTabWndSidePanelTabs> sideTabs;
  CSplashSync* splashSync = nullptr;
  std::unique_ptr<CSplashDialog> splash;
  CTG_GlobalObserver observer;
  CNoSignUpService signUp;
  std::wstring versionText;
  // Made with the panes: the book pane's library, bookmarks and drive monitors.
  std::unique_ptr<CProgramLibrary> library;
};

ProgramState& State() {
  static ProgramState state;
  return state;
}

CSelfVoiceHook* CurrentHook() {
  CSelfVoiceHook* installed = GetSelfVoiceHook();
  return installed ? installed : State().pendingHook;
}

CBRIOWrapper* FrameWrapper() {
  CMainFrame* frame = State().frame;
  return frame ? WrapperOf(frame->GetBRIOWrapper()) : nullptr;
}

win::HWND FrameWindow() {
  mfc::CWnd* main = mfc::AfxGetMainWnd();
  return main ? main->GetSafeHwnd() : nullptr;
}

std::vector<std::wstring> ReadingVoiceNames() { return CWrapperSidePanelBook(FrameWrapper).GetVoiceNames(); }

std::vector<std::wstring> SelfVoiceNames() {
  std::vector<std::wstring> names;
  if (CSelfVoiceHook* hook = CurrentHook())
    for (const CTTSVoiceInfo& voice : hook->GetVoices()) names.push_back(voice.m_name);
  return names;
}

void InstallHooks(win::HWND frame) {
  ProgramState& state = State();
  if (state.pendingHook || GetSelfVoiceHook()) return;
  if (state.options.makeSelfVoiceHook) {
    state.pendingHook = state.options.makeSelfVoiceHook();
  } else {
    state.pendingHook = state.options.speechLogPath.empty() ? new CSelfVoiceHook(nullptr, win::GetCurrentThreadId())
                                                            : new CLoggingSelfVoiceHook(state.options.speechLogPath);
    state.pendingHook->Init(frame);
  }
}

// The library is read before the first book opens, so that the book resumes where it was left.
void ConnectLibrary(mfc::CWnd* bookPane) {
  ProgramState& state = State();
  if (!state.library) state.library = std::make_unique<CProgramLibrary>(LibraryFoldersIn(shell::GetUserDataFolder()));
  if (auto* pane = dynamic_cast<CBRIOWnd*>(bookPane)) state.library->AttachBookPane(*pane);
}

void AttachPanes(CMainFrame& frame) {
  ProgramState& state = State();
  state.frame = &frame;
  mfc::CWnd* side = frame.GetSidePanel();
  mfc::CWnd* book = frame.GetBookPane();
  const win::HWND play = book ? GetBookPanePlayButton(*book) : nullptr;
  CGraphicalTabWnd* tabWnd = side ? GetSidePanelTabWnd(*side) : nullptr;

  state.sideTabs =
      std::make_unique<CTabWndSidePanelTabs>([side] { return side ? GetSidePanelTabWnd(*side) : nullptr; });
  state.headings = std::make_unique<CWrapperHeadingAccess>(FrameWrapper);

  SelfVoicingSetup setup;
  setup.targets = {CMessageRouter::GetRouter().GetRouterWindow(), side ? side->GetSafeHwnd() : nullptr,
                   frame.GetToolBar().GetSafeHwnd(), book ? book->GetSafeHwnd() : nullptr};
  setup.sideTabs = state.sideTabs.get();
  // The tab window is only the frame round the strip and the page: its tab strip is the
  // stop that can say where the focus is.
  const win::HWND bookText = book ? GetBookPaneVoicedWindows(*book).bookView : nullptr;
  setup.views = {{frame.GetToolBar().GetSafeHwnd(), frame.GetToolBar().GetFirstControl()},
                 {side ? side->GetSafeHwnd() : nullptr, tabWnd ? tabWnd->GetTabCtrl().GetSafeHwnd() : nullptr},
                 {book ? book->GetSafeHwnd() : nullptr, play},
                 {bookText, bookText}};
  setup.wrapper = state.headings.get();
  setup.contextHelp = [] { ShowContextHelp(); };
  setup.selfVoiceHook = state.pendingHook;
  setup.globalKeys = state.options.globalKeys;
  // First the hooks: the adapters below are registered with the installed self-voicing hook,
  // and one registered before it is dropped without a word.
  const SelfVoicingHooks hooks = InstallSelfVoicing(frame.GetSafeHwnd(), setup);
  state.pendingHook = nullptr;
  SetModalFocusTargets(hooks.keyboard ? &hooks.keyboard->suspended : nullptr, &SavedFocusWindow());

  // The toolbar's own controls speak as themselves rather than as bare standard controls.
  const std::pair<win::UINT, void (*)(win::HWND)> toolbarAdapters[] = {{CToolBarFrm::kFindBox, RegisterFindSelfVoice},
                                                                       {CToolBarFrm::kSpeed, RegisterSpeedSelfVoice},
                                                                       {CToolBarFrm::kVolume, RegisterVolumeSelfVoice}};
  for (const auto& [id, registerAdapter] : toolbarAdapters)
    if (mfc::CWnd* control = frame.GetToolBar().GetDlgItem(id)) registerAdapter(control->GetSafeHwnd());

  // So do the book pane's zoom reset, page box and book view.
  if (book) {
    const BookPaneVoicedWindows voiced = GetBookPaneVoicedWindows(*book);
    if (voiced.zoomReset) RegisterZoomResetSelfVoice(voiced.zoomReset);
    if (voiced.pageBox) RegisterPageComboSelfVoice(voiced.pageBox);
    if (voiced.bookView) RegisterBookViewSelfVoice(voiced.bookView);
  }

  if (auto* panel = dynamic_cast<CTabFrm*>(side))
    if (auto* headingsPage = dynamic_cast<CPropPage_Headings*>(panel->GetPage(0)))
      if (mfc::CTreeCtrl* tree = headingsPage->Tree()) RegisterHeadingTreeSelfVoice(tree->GetSafeHwnd());
  if (auto* panel = dynamic_cast<CTabFrm*>(side))
    for (int i = 0; i < 9; ++i)
      if (auto* prefPage = dynamic_cast<CPropPage_Pref*>(panel->GetPage(i))) {
        mfc::CWnd* slider = prefPage->GetDlgItem(CPropPage_Pref::kPauseSlider);
        mfc::CWnd* label = prefPage->GetDlgItem(CPropPage_Pref::kPauseLabel);
        if (slider && label) RegisterValueTextSliderSelfVoice(slider->GetSafeHwnd(), label->GetSafeHwnd());
      }

  ConnectWrapperToSelfVoice(frame.GetBRIOWrapper());
  ConnectWrapperToNotices(frame.GetBRIOWrapper());
  // Last, but before the shell opens the first book: the library keeps the bookmarks under
  // the book pane's wrapper, where the bookmarks page looks for them each time it is asked.
  ConnectLibrary(book);
}

void UninstallHooks() {
  ProgramState& state = State();
  SetModalFocusTargets(nullptr, nullptr);
  UninstallSelfVoicing();
  delete state.pendingHook;
  state.pendingHook = nullptr;
  state.frame = nullptr;
}

// The update library's reports, should one ever come, go to the update check.
bool FrameMessage(win::HWND frame, win::UINT message, win::WPARAM wParam, win::LPARAM lParam, win::LRESULT* result) {
  if (message == win::WM_USER + 200 || message == win::WM_USER + 202 || message == win::WM_USER + 203) {
    *result = OnUpdateLibraryReport(frame, message, wParam);
    return true;
  }
  return HandleSelfVoicingFrameMessage(frame, message, wParam, lParam, result);
}

int RunWizard(bool firstRun, bool& agreed) {
  ProgramState& state = State();
  std::unique_ptr<CCustomerFeedback> wizard;
  if (firstRun)
    wizard = std::make_unique<CFirstRunWizard>(&state.signUp, WizardVoiceLists{SelfVoiceNames, ReadingVoiceNames});
  else
    wizard = std::make_unique<CCustomerFeedback>(&state.signUp);
  wizard->showPrivacyPage = [] { ShowHelpPage(L"privacy.html"); };
  if (wizard->Run()) return 1;
  agreed = wizard->IsFeedbackEnabled();
  StoreUsageConsent(agreed, state.versionText);
  return 0;
}

void ShowSplash(const std::wstring& text) {
  ProgramState& state = State();
  if (state.splashSync) return;
  state.splashSync = new CSplashSync;
  state.splashSync->SetText(text);
  state.splash = std::make_unique<CSplashDialog>(state.splashSync);
  if (!state.splash->Show()) {
    state.splash.reset();
    delete state.splashSync;
    state.splashSync = nullptr;
  }
}

void CloseSplash() {
  ProgramState& state = State();
  // Close hands the record to the window, which ends itself.
  if (state.splashSync) state.splashSync->Close();
  state.splashSync = nullptr;
}

// The side panel's pages ask for the book pane's view of the book, and the self-voice page
// for the self-voicing voice, as soon as they are made: both answers are in place before
// the main window makes its panes. Each is looked up when asked, so it does not matter
// whether a page or the book pane comes first, nor which hook is installed by then.
void ConnectSidePanel() {
  ProgramState& state = State();
  SetSidePanelBookResolver(SidePanelBookForWrapper);
  state.synth = std::make_unique<CHookSynthAdapter>(CurrentHook);
  SetSelfVoiceSynthLookup([]() -> ISelfVoiceSynth* { return CurrentHook() ? State().synth.get() : nullptr; });
}

// The shell calls these while it makes the main window: installHooks with the frame's
// window before the panes are made, attachPanes once every pane has subscribed to the
// router (AttachPanes says in which order it wires them), uninstallHooks as the window goes.
void ConnectSelfVoicing(SelfVoiceServices& voice) {
  voice.installHooks = InstallHooks;
  voice.attachPanes = AttachPanes;
  voice.frameMessage = FrameMessage;
  voice.speakNext = [](bool reset) {
    CSelfVoiceHook* hook = GetSelfVoiceHook();
    return hook && hook->SpeakNext(reset);
  };
  voice.repeatLast = [] {
    if (CSelfVoiceHook* hook = GetSelfVoiceHook()) hook->RepeatLast();
  };
  voice.mute = [] {
    if (CSelfVoiceHook* hook = GetSelfVoiceHook()) hook->StopSpeaking();
  };
  voice.turnOnKeyDescriber = [] {
    if (CKeyboardHook* keyboard = GetSelfVoicingHooks().keyboard) keyboard->ToggleKeyDescriber();
  };
  voice.uninstallHooks = UninstallHooks;
}

// The drive monitors work on the library that AttachPanes made, so the shell starts them
// after it attached the panes.
void ConnectMonitors(MonitorServices& monitors) {
  monitors.start = [](win::HWND router) {
    if (CProgramLibrary* library = State().library.get()) library->StartMonitors(router);
  };
  // The frame's shut-down: the book pane still exists, its wrapper may already be gone.
  monitors.stop = [] { State().library.reset(); };
}

// The application's start calls these in this order: the version first, because the splash
// shows it and the usage statistics record it; the statistics only after the main window
// is made and the wizard has asked for consent; the settings observer as the frame is made,
// before it reads the settings file, so that what the file sets reaches the observer.
void ConnectApplication(ShellRestServices& rest) {
  rest.loadVersion = [](ProgramVersion& version) {
    CZEPVersionInfo info;
    const bool loaded = info.Load(ExecutablePath()) != 0;
    // Without a record the numbers are 0, and so is what is shown.
    version.text = info.FormatVersion(L"");
    version.textWithBuild = info.FormatVersion(L"Build");
    version.build = info.GetBuildNumber();
    State().versionText = version.text;
    return loaded;
  };
  rest.showSplash = ShowSplash;
  rest.closeSplash = CloseSplash;
  rest.runWizard = RunWizard;
  rest.runSetupWizard = [] {
    CSetupWizard wizard(&State().signUp, WizardVoiceLists{SelfVoiceNames, ReadingVoiceNames});
    wizard.Run();
  };
  // The number the consent just stored, so that the shell keeps the same one.
  rest.installationNumber = [] {
    return static_cast<unsigned int>(CGlobalSettings::Instance().GetSetting(L"main", L"cookie").GetDouble());
  };
  rest.startStatistics = [](const std::wstring& version, unsigned int cookie, unsigned short) {
    SetUsageStatisticsParams(L"", CMainFrame::kProductName, version, 0, UsageLogPath(), static_cast<int>(cookie));
  };
  rest.disableStatistics = DisableUsageStatistics;
  rest.flushUsageCounters = [](const std::vector<std::wstring>& fragments) {
    for (const std::wstring& fragment : fragments) RemoveUsageCounter(fragment);
    FlushUsageCounters();
  };
  rest.checkForUpdatesAtStart = CheckForUpdatesAtStart;
  rest.runUpdateInstaller = [] { RunUpdateInstaller(FrameWindow(), false); };
  rest.setUpSettingsObserver = [] { CGlobalSettings::Instance().SetObserver(&State().observer); };
  rest.showContextHelp = ShowContextHelp;
  rest.stopHelpProgram = [](unsigned int) { CloseHelpWindow(); };
  rest.showAbout = [] {
    CAboutDlg about(mfc::AfxGetMainWnd());
    about.DoModal();
  };
  rest.showInfoDialog = [] { CDlgBriskInfo(mfc::AfxGetMainWnd()).DoModal(); };
  rest.openWebSite = [] { ShowHelpTopic(0); };
  rest.selfVoiceNames = SelfVoiceNames;
  rest.selfVoiceLanguageIds = [] {
    std::vector<int> ids;
    if (CSelfVoiceHook* hook = CurrentHook())
      for (const CTTSVoiceInfo& voice : hook->GetVoices()) ids.push_back(voice.m_languageId);
    return ids;
  };
}

}  // namespace

// Every step is in place before the application makes its main window: the window and the
// application call what the steps fill in the order each step's comment gives, and the
// side panel's pages ask for theirs as soon as they are made.
void ConnectProgramServices(ProgramServiceOptions options) {
  ProgramState& state = State();
  state.options = std::move(options);
  ShellServices& services = GetShellServices();
  ConnectSidePanel();
  ConnectSelfVoicing(services.selfVoice);
  ConnectMonitors(services.monitors);
  ConnectApplication(services.rest);
}

// The steps undone in the reverse order: the statistics are written out while everything
// they count from still exists.
void DisconnectProgramServices() {
  ProgramState& state = State();
  ShutdownStatisticsAtExit();
  CGlobalSettings::Instance().SetObserver(nullptr);
  ShellServices& services = GetShellServices();
  services.selfVoice = SelfVoiceServices();
  services.monitors = MonitorServices();
  services.rest = ShellRestServices();
  state.library.reset();
  SetSelfVoiceSynthLookup({});
  SetSidePanelBookResolver({});
  state.synth.reset();
  state.headings.reset();
  state.sideTabs.reset();
  state.splash.reset();
  state.options = ProgramServiceOptions();
}
