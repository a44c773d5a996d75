/*
 * Fills the About box with labels and buttons created in code: two local helpers in OnInitDialog
 * make each control, hand its ownership to m_controls and return a plain pointer for further
 * setup. Clicks reach OnGoWeb and OnGoEula through the command map, and these call openHelp and
 * openFile, so replacing those two members after construction changes what the buttons do. By
 * default openFile is OpenWithDesktop, which starts a separate program to show the file.
 */
#include "app/about_dlg.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "app/child_process.h"
#include "app/help_launcher.h"
#include "app/version_info.h"
#include "platform/mfc/controls.h"
#include "platform/shell/folders.h"
#include "platform/win/utf8.h"

using namespace mfc;

struct CAboutDlg::Controls {
  std::vector<std::unique_ptr<CWnd>> all;
};

CAboutDlg::CAboutDlg(CWnd* parent) : CGraphicalDialog(kTemplateId, parent), CPromptAccessEntry("About") {
  SetInitialSize(400, 290);
  m_boldFont.CreatePixelFont(16, L"Arial", true);
  openHelp = [] { ShowHelpTopic(0); };
  openFile = OpenWithDesktop;
}

// The pointer is null when the dialog was never initialised, which delete accepts. The controls go
// here, before the members are destroyed, so the label drawn with m_boldFont is gone before the
// font is.
CAboutDlg::~CAboutDlg() { delete m_controls; }

std::wstring CAboutDlg::VersionLine(const std::wstring& versionText) { return L"Brennix Tomeglider " + versionText; }

BOOL CAboutDlg::OnInitDialog() {
  SetTitle(GetPrompt("title", L"About"));
  CGraphicalDialog::OnInitDialog();
  m_closeButton.ShowWindow(SW_SHOW);
  m_controls = new Controls;
  auto text = [&](int id, const std::wstring& value, RECT rect) {
    auto control = std::make_unique<CStatic>();
    control->Create(value.c_str(), WS_CHILD | WS_VISIBLE, rect, this, static_cast<UINT>(id));
    // Taken before the move, which leaves control empty. Growth of the vector moves only the
    // owning pointers, not the window object, so the returned pointer stays good.
    CWnd* raw = control.get();
    m_controls->all.push_back(std::move(control));
    return raw;
  };
  auto button = [&](int id, const std::wstring& value, RECT rect) {
    auto control = std::make_unique<CButton>();
    control->Create(value.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, rect, this,
                    static_cast<UINT>(id));
    CWnd* raw = control.get();
    m_controls->all.push_back(std::move(control));
    return raw;
  };
  text(kVersionId, VersionLine(ProgramVersionText(GetPrompt("VersionBuild", L"Build"))), RECT{20, 44, 380, 70})
      ->SetFont(&m_boldFont, TRUE);
  text(kWebLabel, GetPrompt("website", L"Help:"), RECT{20, 90, 130, 112});
  text(kWeb, GetPrompt("websiteText", L"Installed with the program"), RECT{130, 90, 380, 112});
  button(kGoWeb, GetPrompt("goWeb", L"Open help"), RECT{130, 114, 330, 142});
  text(kSupportLabel, GetPrompt("support", L"Support:"), RECT{20, 152, 130, 174});
  text(kSupport, GetPrompt("supportText", L"No support address"), RECT{130, 152, 380, 174});
  button(kGoEmail, GetPrompt("goEmail", L"Send support mail"), RECT{130, 176, 330, 204})->EnableWindow(FALSE);
  text(kEulaLabel, GetPrompt("eula", L"End user agreement:"), RECT{20, 214, 130, 236});
  text(kEula, GetPrompt("eula-filename", L"Eula.txt"), RECT{130, 214, 380, 236});
  button(kGoEula, GetPrompt("goEula", L"Show end user agreement"), RECT{130, 238, 330, 266});
  OnCommandMap(
      kGoWeb, [this] { OnGoWeb(); }, BN_CLICKED);
  OnCommandMap(
      kGoEula, [this] { OnGoEula(); }, BN_CLICKED);
  UpdateWindowRegion();
  return TRUE;
}

void CAboutDlg::OnGoWeb() {
  if (openHelp) openHelp();
}

void CAboutDlg::OnGoEula() {
  if (openFile) openFile(shell::GetProgramFolder() + L"/EULA.txt");
}

void OpenWithDesktop(const std::wstring& path) {
  std::error_code error;
  // With an error code given, a failed lookup yields false instead of throwing, so it ends here
  // just like a missing file.
  if (!std::filesystem::exists(win::PathFromWide(path), error)) return;
  // One runner per opening, left to end on its own.
  static std::vector<std::unique_ptr<CZEPProcess>> openers;
  auto opener = std::make_unique<CZEPProcess>();
  opener->SetProgramPath(L"/usr/bin/xdg-open");
  opener->SetArguments({path});
  // CZEPProcess kills its program when destroyed, so a runner that has started must outlive this
  // function; the static list keeps it. One that failed to start is dropped here.
  if (opener->Start()) openers.push_back(std::move(opener));
}
