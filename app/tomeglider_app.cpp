/*
 * Drives the program from start to end on the GUI thread. InitInstance builds the main frame
 * hidden, gives a first start its voices, shows the window at its stored place, runs the wizard
 * when needed, and then switches usage statistics on or off. Splash, wizard, statistics, screens
 * and the about box are reached through function objects in the shell services, and an empty one
 * is skipped so the start goes on without it. Steps pass results through the global settings, so
 * their order matters: RunWizard writes main/cookie and InitInstance reads it straight afterwards.
 */
#include "app/tomeglider_app.h"

#include <cstdio>
#include "app/desktop_voice.h"
#include "foundation/default_settings.h"
#include "foundation/global_settings.h"
#include "foundation/prompts.h"
#include "foundation/reg_app_msg.h"
#include "foundation/startup_trace.h"
#include "ui/widgets/modal_focus.h"
#include "ui/widgets/toolkit_images.h"

namespace {

// Set before the CMainFrame constructor runs and cleared once CreateFrame has returned, so code
// running inside either can ask for it while m_frame may still be empty.
bool g_creatingMainFrame = false;

// The shared defaults of this product (its folder under the common data folder).
constexpr int kProductNumber = 10;

// The comparisons are strict, so rectangles that merely share an edge do not meet: a window
// starting at x 1920 is not on a screen spanning 0 to 1920.
bool Intersects(const win::RECT& a, const win::RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// Any overlap is enough to keep the stored place. With one screen of 0,0 to 1920,1080, a stored
// 1900,100 to 2900,800 is kept for its 20 visible columns, while one starting at x 2000 gives the
// fallback.
win::RECT ChooseWindowRect(const win::RECT& stored, const std::vector<win::RECT>& screens) {
  const win::RECT fallback{0, 0, 1020, 740};
  if (stored.right <= stored.left || stored.bottom <= stored.top) return fallback;
  for (const win::RECT& screen : screens)
    if (Intersects(stored, screen)) return stored;
  return fallback;
}

CBrennixTomegliderApp::CBrennixTomegliderApp() = default;

CBrennixTomegliderApp::~CBrennixTomegliderApp() = default;

bool CBrennixTomegliderApp::IsCreatingMainFrame() { return g_creatingMainFrame; }

// Must be called before InitInstance, because CreateMainFrame hands both values to the frame
// before the frame is created.
void CBrennixTomegliderApp::SetCommandLine(std::vector<std::wstring> arguments, std::wstring startFolder) {
  m_arguments = std::move(arguments);
  m_startFolder = std::move(startFolder);
}

win::BOOL CBrennixTomegliderApp::InitInstance() {
  ShellRestServices& rest = GetShellServices().rest;
  // A program file whose version cannot be read still runs, without version information
  // (every number 0): ending without a word would leave the user with nothing at all.
  ProgramVersion version;
  if (rest.loadVersion && !rest.loadVersion(version))
    std::fputs("tomeglider: the program's version information could not be read\n", stderr);
  if (rest.showSplash) {
    CPromptAccessEntry about("About");
    rest.showSplash(std::wstring(CMainFrame::kProductName) + L"\n" + version.textWithBuild + L"\n\n" +
                    about.GetPrompt("LegalNotice", L"Copyright Brennix. All rights reserved.") + L"\nBrennix\n\n\n\n");
  }
  RegisterToolkitImages();
  if (!CreateMainFrame()) return win::FALSE;
  StartupMark("frame created");
  // Read once and kept for the whole start. The flag is written back as the last step, so a start
  // that ends earlier repeats the first-start steps next time.
  const bool firstStart = CGlobalSettings::Instance().GetSetting(L"main", L"firstRunDone").GetInt() == 0;
  if (firstStart) SetUpFirstStartVoices();
  if (rest.closeSplash) rest.closeSplash();
  RestoreWindowPosition();
  // What went wrong with the user's files is told as soon as the window shows, before
  // the wizard that a damaged settings file brings back.
  m_frame->TellWaitingNotices();
  if (firstStart) RunWizard(true);
  // Read after the wizard, which may just have changed the cookie; 0 means no consent.
  if (CGlobalSettings::Instance().GetSetting(L"main", L"cookie").GetInt() != 0)
    StartUsageStatistics(version.build, version.text);
  else if (rest.disableStatistics)
    rest.disableStatistics();
  StartupMark("window shown");
  m_frame->OnStartup();
  StartupMark("startup done");
  // The qualified call picks the base class's SetSetting, past the four-argument one that
  // CGlobalSettings offers under the same name.
  if (firstStart) CGlobalSettings::Instance().CSettings::SetSetting(L"main", CSetting(L"firstRunDone", 1));
  return win::TRUE;
}

// The frame goes first, so its destructor still finds the CRegAppMsg instance.
int CBrennixTomegliderApp::ExitInstance() {
  m_frame.reset();
  CRegAppMsg::DeleteInstance();
  return CWinApp::ExitInstance();
}

int CBrennixTomegliderApp::CreateMainFrame() {
  g_creatingMainFrame = true;
  m_frame = std::make_unique<CMainFrame>();
  m_frame->SetCommandLine(m_arguments, m_startFolder);
  // Set before CreateFrame so that code running during creation already finds the main window. On
  // failure it is cleared before the frame is destroyed, which leaves no dangling pointer.
  m_pMainWnd = m_frame.get();
  const bool created = m_frame->CreateFrame();
  g_creatingMainFrame = false;
  if (!created) {
    m_pMainWnd = nullptr;
    m_frame.reset();
    return 0;
  }
  // Stays hidden here; RestoreWindowPosition shows it later.
  m_frame->ShowWindow(win::SW_HIDE);
  m_frame->UpdateWindow();
  return 1;
}

// When the shared defaults cannot be loaded, the settings are left untouched.
void CBrennixTomegliderApp::SetUpFirstStartVoices() {
  CDefaultSettings defaults;
  if (defaults.LoadSharedDefaults(kProductNumber) != 0) return;
  auto& voiceNames = GetShellServices().rest.selfVoiceNames;
  const std::vector<std::wstring> names = voiceNames ? voiceNames() : std::vector<std::wstring>();
  // The defaults' own choice first; else a voice that speaks the desktop's language rather
  // than the first of the engine's list; else that first one.
  int index = defaults.ChooseInitialVoice(names, false);
  auto& languageIds = GetShellServices().rest.selfVoiceLanguageIds;
  // The result is used as a voice index just like one found by name, so both services must list
  // the voices in the same order.
  if (index < 0 && languageIds) index = VoiceForLanguage(languageIds(), DesktopLanguageTag());
  // An empty list passes false here, and an index that stays negative writes no voice below.
  if (index < 0) index = defaults.ChooseInitialVoice(names, !names.empty());
  CGlobalSettings& store = CGlobalSettings::Instance();
  if (index >= 0) {
    store.SetSetting(nullptr, L"SelfVoice", CSetting(L"voice", index), kChangeBySetting);
    store.SetSetting(nullptr, L"Voice", CSetting(L"voice", index), kChangeBySetting);
  }
  defaults.MergeIntoExceptVoiceGroups(&store);
  store.NotifyAll(kChangeByReplay, L"SelfVoice");
}

void CBrennixTomegliderApp::RestoreWindowPosition() {
  CGlobalSettings& store = CGlobalSettings::Instance();
  const win::RECT stored = store.GetSetting(L"MainUI", L"windowPos").GetRect();
  const bool maximized = store.GetSetting(L"MainUI", L"maximized").GetInt() == 1;
  auto& screens = GetShellServices().rest.screenRects;
  // Without a way to ask for the screens, a stored rectangle is trusted.
  const win::RECT rect = screens ? ChooseWindowRect(stored, screens()) : ChooseWindowRect(stored, {stored});
  m_frame->SetForegroundWindow();
  if (maximized) {
    m_frame->ShowWindow(win::SW_SHOWMAXIMIZED);
  } else {
    m_frame->ShowWindow(win::SW_SHOW);
    // SetWindowPos takes a size, not a far corner: 100,50 to 1120,790 becomes 1020 by 740. A
    // maximized window skips this, so the rectangle is not applied to it.
    m_frame->SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0);
  }
  m_frame->FocusPlayButton();
}

// A missing wizard or a nonzero result leaves the stored cookie as it was. Consent without an
// installation number counts as a refusal: 0 is stored and statistics are disabled.
void CBrennixTomegliderApp::RunWizard(bool firstRun) {
  ShellRestServices& rest = GetShellServices().rest;
  if (!rest.runWizard) return;
  bool agreed = false;
  if (rest.runWizard(firstRun, agreed) != 0) return;
  double cookie = 0.0;
  if (agreed && rest.installationNumber)
    cookie = static_cast<double>(rest.installationNumber());
  else if (rest.disableStatistics)
    rest.disableStatistics();
  CGlobalSettings::Instance().CSettings::SetSetting(L"main", CSetting(L"cookie", cookie));
}

void CBrennixTomegliderApp::StartUsageStatistics(unsigned short build, const std::wstring& version) {
  auto& start = GetShellServices().rest.startStatistics;
  if (!start) return;
  // A double holds each unsigned 32-bit number exactly, so the cast below gives back the
  // installation number that was stored.
  const double cookie = CGlobalSettings::Instance().GetSetting(L"main", L"cookie").GetDouble();
  start(version, static_cast<unsigned int>(cookie), build);
}

void CBrennixTomegliderApp::OnAppAbout() {
  auto& about = GetShellServices().rest.showAbout;
  // Left before BeginModalFocus, so that call is always paired with EndModalFocus.
  if (!about) return;
  const win::HWND focus = BeginModalFocus();
  about();
  EndModalFocus(nullptr, focus);
}
