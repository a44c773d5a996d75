#include "app/main_frame.h"

#include <sys/stat.h>

#include <cstdio>

#include "app/book_pane_link.h"
#include "app/command_line.h"
#include "app/help_launcher.h"
#include "app/settings_file.h"
#include "app/shell_services.h"
#include "app/side_panel_link.h"
#include "app/user_notices.h"
#include "foundation/app_messages.h"
#include "foundation/global_settings.h"
#include "foundation/message_router.h"
#include "foundation/prompts.h"
#include "foundation/usage_events.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/app.h"
#include "platform/shell/folders.h"
#include "platform/win/qt/window_state.h"
#include "platform/win/utf8.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/paint_palette.h"
#include "ui/widgets/self_voice.h"
#include "ui/widgets/tab_wnd.h"

using win::HWND;
using win::UINT;

win::HWND& SavedFocusWindow() {
  static win::HWND saved = nullptr;
  return saved;
}

CMainFrame::CMainFrame() : CPromptAccessEntry("Main"), m_lastTimerReset(win::GetTickCount()) {
  m_reportProblem = [this](const std::wstring& text) {
    ShowGraphicalMessageBox(nullptr, text, kProductName, MB_OK | MB_ICONWARNING);
  };
}

CMainFrame::~CMainFrame() {
  if (m_hWnd) DestroyWindow();
  LeaveSettings(this);
  LeaveSettings(&m_pauseRelay);
  if (m_routed) CMessageRouter::GetRouter().RemoveTarget(this);
}

win::BOOL CMainFrame::CreateFrame() {
  // The shell's own window class, with no background of its own: the frame paints it.
  return Create(L"TgMainFrame", kProductName, win::WS_OVERLAPPEDWINDOW, win::RECT{0, 0, 1180, 950});
}

void CMainFrame::SetCommandLine(std::vector<std::wstring> arguments, std::wstring startFolder) {
  m_arguments = std::move(arguments);
  m_startFolder = std::move(startFolder);
}

void CMainFrame::RegisterDefaultSettings() {
  RegisterDefault(L"MainUI", CSetting(L"windowPos", win::RECT{0, 0, 1180, 950}));
  RegisterDefault(L"UIColors", CSetting(L"MainBgColor", gdi::RGB(99, 127, 191)));
  RegisterDefault(L"UIColors", CSetting(L"MainBgColorTop", gdi::RGB(154, 171, 214)));
  RegisterDefault(L"UIColors", CSetting(L"LineSeparator1", gdi::RGB(46, 61, 120)));
  RegisterDefault(L"UIColors", CSetting(L"LineSeparator2", gdi::RGB(71, 92, 157)));
  RegisterDefault(L"UIColors", CSetting(L"LineSeparator3", gdi::RGB(123, 123, 123)));
  RegisterDefault(L"UIColors", CSetting(L"linesOfTopColor", 1));
  RegisterDefault(L"Splitter", CSetting(L"SplitterXpos", 300));
  RegisterDefault(L"Splitter", CSetting(L"SplitterYpos", 37));
}

MessageSubscriptions CMainFrame::GetSubscriptions() {
  return {{ZEP_BRIOWRAPPER_SETCAPTION, DELIVERY_SEND},
          {ZEP_DO_SELFVOICE_TOGGLE, DELIVERY_SEND},
          {ZEP_SHOW_APP_ABOUT, DELIVERY_SEND},
          {ZEP_DO_SELFVOICE_MUTE, DELIVERY_SEND}};
}

int CMainFrame::OnCreate(mfc::CREATESTRUCTW* cs) {
  ShellServices& services = GetShellServices();
  CPrompts::Instance().Load(LanguageFilePath());
  std::wstring styles = shell::GetCommonDataFolder();
  if (!styles.empty() && styles.back() != L'/') styles += L'/';
  CGlobalSettings::Instance().AddDefault(nullptr, L"Style", CSetting(L"StylesheetsPath", styles + L"Styles/"));

  CGraphicalPaintPaletteSA& palette = GetGraphicalPaintPalette();
  palette.SetMainWindow(m_hWnd);
  palette.AddSystemColors();
  palette.Subscribe();

  CMessageRouter& router = CMessageRouter::GetRouter();
  router.CreateRouterWindow();
  if (services.selfVoice.installHooks) services.selfVoice.installHooks(m_hWnd);

  if (CFrameWnd::OnCreate(cs) == -1) return -1;

  if (gdi::HICON big = gdi::LoadIconResource(128, 32, 32))
    SendMessage(win::WM_SETICON, 1, reinterpret_cast<mfc::LPARAM>(big));
  if (gdi::HICON small = gdi::LoadIconResource(128, 16, 16))
    SendMessage(win::WM_SETICON, 0, reinterpret_cast<mfc::LPARAM>(small));

  if (!m_menuBar.Create(this, &m_menu.Bar())) return -1;

  Subscribe();
  m_innerSplitter.SetBarColorName(L"bgDark");
  m_innerSplitter.Subscribe();
  m_lowerRow.Subscribe();
  SubscribeSidePanel(*m_sidePanel);
  SubscribeBookPane(*m_bookPane);
  m_outerSplitter.SetBarColorName(L"toolbar_background");
  m_outerSplitter.Subscribe();
  m_toolBar.Subscribe();

  // Each pane paints its half of the bar beside it.
  CGraphicalSplitterDraw* side = SidePanelSplitterDraw(*m_sidePanel);
  CGraphicalSplitterDraw* book = BookPaneSplitterDraw(*m_bookPane);
  m_innerSplitter.SetFirstDrawer(side);
  m_innerSplitter.SetSecondDrawer(book);
  side->m_halfBarWidth = book->m_halfBarWidth = m_innerSplitter.m_cxSplitterGap / 2;
  m_outerSplitter.SetFirstDrawer(&m_toolBar);
  m_toolBar.m_halfBarWidth = m_outerSplitter.m_cySplitterGap / 2;

  m_pauseRelay.Subscribe();
  if (services.selfVoice.attachPanes) services.selfVoice.attachPanes(*this);

  m_menuCommands = BuildMenuCommandTable();
  BuildMenus(*this, &m_menu.Bar());
  m_menuBar.Refresh();
  MapMessages();

  m_hTargetWnd = m_hWnd;
  m_routed = router.AddTarget(this);
  if (services.monitors.start) services.monitors.start(router.GetRouterWindow());
  SetTimer(kSelfVoiceTimer, kSelfVoiceTimerMs);
  SetTimer(kFreedMemoryTimer, kFreedMemoryTimerMs);
  if (services.rest.setUpSettingsObserver) services.rest.setUpSettingsObserver();

  LoadSettingsFile();

  if (services.rest.createHelpLauncher) services.rest.createHelpLauncher(m_hWnd);
  SelfVoiceSpeak(kProductName, 3);
  m_innerSplitter.SetColumnInfo(0, kSidePanelStartWidth, 10);
  m_innerSplitter.RecalcLayout();
  Invalidate(win::TRUE);
  return 0;
}

win::BOOL CMainFrame::OnCreateClient(mfc::CREATESTRUCTW*) {
  if (!m_outerSplitter.CreateStatic(this, 2, 1, win::WS_CHILD | win::WS_VISIBLE, mfc::AFX_IDW_PANE_FIRST))
    return win::FALSE;
  m_toolBar.SetIcons(gdi::LoadIconResource(333, 32, 32), gdi::LoadIconResource(334, 32, 32),
                     gdi::LoadIconResource(345, 32, 32), gdi::LoadIconResource(346, 32, 32));
  m_toolBar.SetMuteIcons(gdi::LoadIconResource(341, 32, 32), gdi::LoadIconResource(342, 32, 32));
  // The toolbar counts its clicks, opens the help and asks the book pane what to find.
  ToolbarServices& toolbar = m_toolBar.Services();
  toolbar.countUsageEvent = [](const std::wstring& event) { CountUsageEvent(event); };
  toolbar.showHelpTopic = [](int topic) { ShowHelpTopic(topic); };
  toolbar.defaultFindText = [this] {
    CBRIOWrapperSA* wrapper = GetBRIOWrapper();
    return wrapper ? wrapper->GetDefaultFindText() : std::wstring();
  };
  if (!m_outerSplitter.CreateView(0, 0, &m_toolBar, win::SIZE{500, 100}, L"TgToolBar") ||
      !m_outerSplitter.CreateView(1, 0, &m_lowerRow, win::SIZE{100, 100})) {
    m_outerSplitter.DestroyWindow();
    return win::FALSE;
  }
  if (!m_innerSplitter.CreateStatic(&m_lowerRow, 1, 2, win::WS_CHILD | win::WS_VISIBLE, mfc::AFX_IDW_PANE_FIRST))
    return win::FALSE;
  m_sidePanel = CreateSidePanel(m_innerSplitter, 0, 0, win::SIZE{500, 100});
  if (m_sidePanel) m_bookPane = CreateBookPane(m_innerSplitter, 0, 1, win::SIZE{100, 100});
  if (!m_sidePanel || !m_bookPane) {
    m_innerSplitter.DestroyWindow();
    return win::FALSE;
  }
  // What a screen reader calls the window's parts.
  CPromptAccessEntry names("MainUI");
  const std::pair<mfc::CWnd*, std::wstring> parts[] = {
      {&m_outerSplitter, names.GetPrompt("accReader", L"Reader")},
      {&m_toolBar, names.GetPrompt("accToolbar", L"Toolbar")},
      {&m_lowerRow, names.GetPrompt("accPanels", L"Side panel and book")},
      {&m_innerSplitter, names.GetPrompt("accPanels", L"Side panel and book")},
      {m_sidePanel.get(), names.GetPrompt("accSidePanel", L"Side panel")},
      {m_bookPane.get(), names.GetPrompt("accBookPane", L"Book")}};
  for (const auto& [part, name] : parts) part->SetAccessibleName(name);
  if (CGraphicalTabWnd* pages = GetSidePanelTabWnd(*m_sidePanel))
    pages->SetAccessibleName(names.GetPrompt("accSidePanelPages", L"Side panel pages"));
  m_lowerRow.RecalcLayout();
  RecalcLayout();
  return win::TRUE;
}

void CMainFrame::RecalcLayout() {
  if (!m_hWnd) return;
  gdi::CRect client;
  GetClientRect(&client);
  int top = 0;
  if (m_menuBar.GetSafeHwnd()) {
    m_menuBar.MoveWindow(0, 0, client.Width(), CMenuBarWnd::kHeight);
    top = CMenuBarWnd::kHeight;
  }
  if (m_outerSplitter.GetSafeHwnd()) m_outerSplitter.MoveWindow(0, top, client.Width(), client.Height() - top);
}

void CMainFrame::OnSettingChanged(std::wstring group, CSetting, CSetting newSetting) {
  const std::wstring name = newSetting.GetName();
  if (group == L"UIColors" && name == L"MainBgColor") {
    m_bgColor = newSetting.GetColor();
    Invalidate(win::TRUE);
    UpdateWindow();
  } else if (group == L"Splitter" && name == L"SplitterXpos") {
    m_innerSplitter.SetColumnInfo(0, newSetting.GetInt(), 10);
    if (m_innerSplitter.GetSafeHwnd()) m_innerSplitter.RecalcLayout();
  } else if (group == L"Splitter" && name == L"SplitterYpos") {
    m_outerSplitter.SetRowInfo(0, newSetting.GetInt(), 10);
    if (m_outerSplitter.GetSafeHwnd()) m_outerSplitter.RecalcLayout();
  } else if (group == L"Headings") {
    CPromptAccessEntry levelPrompts("Tab_Headings");
    MarkHeadingLevelItems(levelPrompts, &m_menu.Bar(), newSetting.GetInt());
  }
}

void CMainFrame::OnStartup() {
  m_inStartup = true;
  ShellServices& services = GetShellServices();
  // Before a book starts to play.
  TellWaitingNotices();
  if (services.rest.checkForUpdatesAtStart) services.rest.checkForUpdatesAtStart();
  CTGCmdLine commandLine(m_startFolder);
  ParseCommandLine(commandLine, m_arguments);
  int result = 1;
  std::wstring missingBook;
  if (m_bookPane) {
    const std::wstring book = AbsoluteBookPath(commandLine.GetBookPath(), m_startFolder);
    if (!book.empty()) {
      result = OpenBookFile(*m_bookPane, book, 0);
      // A book that is there and fails to open is told of by the book window itself.
      struct stat info {};
      if (result != 0 && ::stat(win::Utf8FromWide(book).c_str(), &info) != 0) missingBook = book;
    } else if (!CGlobalSettings::Instance().GetSetting(L"Settings", L"lastBookPath").GetString().empty()) {
      result = LoadLastBook(*m_bookPane, false);
    }
    if (result != 0) {
      std::wstring start = shell::GetCommonDataFolder();
      if (!start.empty()) {
        if (start.back() != L'/') start += L'/';
        start += L"StartScreen/start.html";
        SetStartPage(*m_bookPane, start);
        OpenBookFile(*m_bookPane, start, 0);
      }
    }
  }
  m_innerSplitter.SetColumnInfo(0, kSidePanelWidth, 10);
  m_innerSplitter.RecalcLayout();
  Invalidate(win::TRUE);
  m_inStartup = false;
  // Closed while the first book was opened: the window goes now that nothing of the
  // start-up runs any more.
  if (m_closeAfterStartup) PostMessage(win::WM_CLOSE);
  // Told from the message loop, once the start-up is over and the window is up.
  if (!missingBook.empty()) ReportMissingBook(missingBook);
}

void CMainFrame::ReportMissingBook(const std::wstring& path) {
  ReportWhenShown(L"msgCommandLineBookNotFound", L"The book named on the command line was not found:", path);
}

void CMainFrame::OpenHandedBook(const std::wstring& path) {
  // The user started the program to read: a reader left minimised comes back to them.
  if (win::qt::IsMinimized(m_hWnd)) win::qt::Unminimize(m_hWnd);
  SetForegroundWindow();
  CBRIOWrapperSA* wrapper = GetBRIOWrapper();
  if (path.empty() || !m_bookPane || (wrapper && wrapper->GetBookPath() == path)) return;
  struct stat info {};
  if (OpenBookFile(*m_bookPane, path, 0) != 0 && ::stat(win::Utf8FromWide(path).c_str(), &info) != 0)
    ReportMissingBook(path);
}

mfc::LRESULT CMainFrame::WindowProc(UINT message, mfc::WPARAM wParam, mfc::LPARAM lParam) {
  // The speech engine sends its progress record in wParam; the handlers here read it from
  // lParam. Without the end of each utterance the announcement queue would wait behind the
  // first text for ever, and what was announced later would only come out when something
  // else emptied the queue (a play start, which that speech would then stop again).
  if (message == ZEP_TTS_DONE && lParam == 0) lParam = static_cast<mfc::LPARAM>(wParam);
  // Self-voicing's timer and end-of-speech messages go to it before the frame's own map.
  if (auto& selfVoice = GetShellServices().selfVoice.frameMessage) {
    win::LRESULT result = 0;
    if (selfVoice(m_hWnd, message, wParam, lParam, &result)) return result;
  }
  return CFrameWnd::WindowProc(message, wParam, lParam);
}

CBRIOWrapperSA* CMainFrame::GetBRIOWrapper() { return m_bookPane ? GetBookPaneWrapper(*m_bookPane) : nullptr; }

win::BOOL CMainFrame::OnEraseBkgnd(gdi::CDC* dc) {
  ExcludeVisibleChildren(dc, m_hWnd);
  gdi::CRect box;
  dc->GetClipBox(&box);
  dc->FillSolidRect(&box, m_bgColor);
  return win::TRUE;
}

void CMainFrame::FocusPlayButton() {
  if (!m_bookPane) return;
  if (HWND play = GetBookPanePlayButton(*m_bookPane)) win::SetFocus(play);
}

void CMainFrame::OnSetFocus(mfc::CWnd*) {
  HWND& saved = SavedFocusWindow();
  // Nothing saved yet (the first activation) counts as the frame itself: the focus goes
  // on to the Play button rather than resting on a window that cannot use it.
  if (!saved || saved == m_hWnd) saved = m_bookPane ? GetBookPanePlayButton(*m_bookPane) : nullptr;
  win::SetFocus(saved);
}

int CMainFrame::GetMinTrackWidth() {
  int width = 200;
  if (m_innerSplitter.GetSafeHwnd() && m_sidePanel && m_bookPane)
    width = kBookPaneMinWidth + GetSidePanelMinTrackWidth(*m_sidePanel) + m_innerSplitter.m_cxSplitterGap;
  return width;
}

void CMainFrame::OnClose() {
  if (m_inStartup) {
    m_closeAfterStartup = true;
    return;
  }
  // The zoom is kept for the next start; the book view goes before the window.
  const int zoom = m_bookPane ? GetBookZoomPercent(*m_bookPane) : 100;
  SetSetting(L"Zoom", CSetting(L"zoomFactor", zoom));
  CMessageRouter::GetRouter().RouteMessage(ZEP_DO_BRIOWND_CLOSE_WEBBROWSER, 0, 0);
  // Written now, while self-voicing still runs: a failure is spoken and shown like every
  // other, and the window goes once the user has answered it.
  WriteSettingsForNextStart(true);
  DestroyWindow();
}

void CMainFrame::WriteSettingsForNextStart(bool tellAloud) {
  if (m_settingsWritten) return;
  m_settingsWritten = true;
  gdi::CRect rect;
  GetWindowRect(&rect);
  CGlobalSettings& store = CGlobalSettings::Instance();
  store.SetSetting(L"MainUI", CSetting(L"windowPos", static_cast<const win::RECT&>(rect)));
  store.SetSetting(L"MainUI", CSetting(L"maximized", (GetStyle() & win::WS_MAXIMIZE) ? 1 : 0));
  DropTransientSettings();
  const std::wstring path = m_settingsPath.empty() ? UserSettingsFilePath() : m_settingsPath;
  if (SaveUserSettings(path) == SettingsFileResult::kDone) return;
  if (tellAloud) {
    ReportWhenShown(L"msgSettingsSaveFail", L"Your settings could not be saved.", path);
    TellUserNotices();
  } else {
    Report(L"msgSettingsSaveFail", L"Your settings could not be saved.", path);
  }
}

void CMainFrame::OnDestroy() {
  ShellServices& services = GetShellServices();
  SetUserNoticeWindow(nullptr);
  KillTimer(kSelfVoiceTimer);
  if (services.monitors.stop) services.monitors.stop();
  if (m_routed) {
    CMessageRouter::GetRouter().RemoveTarget(this);
    m_routed = false;
  }
  if (m_sidePanel) ReleaseSidePanel(*m_sidePanel);
  if (m_bookPane) ReleaseBookPane(*m_bookPane);
  if (services.selfVoice.uninstallHooks) services.selfVoice.uninstallHooks();
  // A window destroyed without being closed (the program's own end) writes them here.
  WriteSettingsForNextStart(false);
  CMessageRouter::GetRouter().DestroyRouterWindow();
  CPrompts::Instance().Unload();
  if (services.rest.stopHelpProgram) services.rest.stopHelpProgram(10000);
  if (mfc::AfxGetMainWnd() == this) win::PostQuitMessage(0);
}

void CMainFrame::DropTransientSettings() {
  CGlobalSettings& store = CGlobalSettings::Instance();
  const CSetting useSystemColors = store.GetSetting(L"PaintPalette", L"useSystemColors");
  store.RemoveGroup(L"PaintPalette");
  if (!useSystemColors.GetString().empty()) store.CSettings::SetSetting(L"PaintPalette", useSystemColors);
  for (const wchar_t* group : {L"ToolBar", L"ToolBarButton", L"UIColors", L"Splitter", L"TabCtrl", L"UI_TABColors",
                               L"Sel_UI_TABColors", L"BRIOView", L"BRIOView_PLAYCTRL"})
    store.RemoveGroup(group);
  store.RemoveSetting(L"MasterVolume", L"mute");
  if (auto& flush = GetShellServices().rest.flushUsageCounters)
    flush({L"PaintPalette", L"ToolBar", L"ToolBarButton", L"UIColors", L"Splitter", L"TabCtrl", L"UI_TABColors",
           L"Sel_UI_TABColors", L"BRIOView", L"BRIOView_PLAYCTRL", L"lastBookPath", L"StylesheetsPath"});
}

void CMainFrame::Report(const std::wstring& promptKey, const std::wstring& english, const std::wstring& detail) {
  const std::wstring text = GetPrompt(win::Utf8FromWide(promptKey), english) + L"\n" + detail;
  std::fprintf(stderr, "tomeglider: %s\n", win::Utf8FromWide(text).c_str());
  if (m_reportProblem) m_reportProblem(text);
}

void CMainFrame::ReportWhenShown(const std::wstring& promptKey, const std::wstring& english,
                                 const std::wstring& detail) {
  const std::wstring text = GetPrompt(win::Utf8FromWide(promptKey), english) + L"\n" + detail;
  std::fprintf(stderr, "tomeglider: %s\n", win::Utf8FromWide(text).c_str());
  PostUserNotice(text);
}

void CMainFrame::TellWaitingNotices() {
  TellUserNotices();
  SetUserNoticeWindow(m_hWnd);
}

void CMainFrame::TellUserNotices() {
  for (const std::wstring& text : TakeUserNotices()) {
    // Before the box: its own announcement then follows the notice instead of cutting it.
    SelfVoiceSpeak(text, 3);
    if (m_reportProblem) m_reportProblem(text);
  }
}

void CMainFrame::LoadSettingsFile() {
  m_settingsPath = UserSettingsFilePath();
  switch (LoadUserSettings(m_settingsPath)) {
    case SettingsFileResult::kUnreadable: {
      // Whether self-voicing was wanted was in the file that could not be read: it speaks,
      // as the first-start defaults have it, so that the box telling of the damage is heard.
      CGlobalSettings::Instance().SetSetting(nullptr, L"SelfVoice", CSetting(L"mode", 0), kChangeByReplay);
      // Set aside at once, so that nothing writes over it and the user hears where it is.
      const std::wstring aside = SetAsideFile(m_settingsPath);
      if (aside.empty())
        ReportWhenShown(L"msgSettingsUnreadable",
                        L"Your settings could not be read; Tomeglider starts with its default settings.",
                        m_settingsPath);
      else
        ReportWhenShown(L"msgSettingsSetAside",
                        L"Your settings could not be read, so Tomeglider starts with its default settings. "
                        L"The damaged file was kept as:",
                        aside);
      break;
    }
    case SettingsFileResult::kNoFolder:
      ReportWhenShown(L"msgSettingsNoFolder", L"There is no folder for your settings; they will not be kept.",
                      m_settingsPath);
      break;
    default: break;
  }
}
