#pragma once
// The program's application object: the start-up on the GUI thread (version, splash, the
// hidden main window, first-start voices, the window's place, the first-run wizard, usage
// statistics, the first book) and the end of the program.

#include <memory>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/shell_services.h"
#include "platform/mfc/app.h"

class CBrennixTomegliderApp : public mfc::CWinApp {
 public:
  CBrennixTomegliderApp();
  ~CBrennixTomegliderApp() override;

  // The arguments after the program name, and the folder relative paths are taken from.
  void SetCommandLine(std::vector<std::wstring> arguments, std::wstring startFolder);

  win::BOOL InitInstance() override;
  int ExitInstance() override;

  // 1 when the hidden main window was made.
  int CreateMainFrame();
  void SetUpFirstStartVoices();
  void RestoreWindowPosition();
  void RunWizard(bool firstRun);
  void StartUsageStatistics(unsigned short build, const std::wstring& version);
  void OnAppAbout();

  CMainFrame* GetMainFrame() const { return m_frame.get(); }
  // True only while the main window is being made.
  static bool IsCreatingMainFrame();

 private:
  std::unique_ptr<CMainFrame> m_frame;
  std::vector<std::wstring> m_arguments;
  std::wstring m_startFolder;
};

// Where the main window goes: the stored rectangle when a screen shows it and it is not
// empty, else 0,0 1020 by 740.
win::RECT ChooseWindowRect(const win::RECT& stored, const std::vector<win::RECT>& screens);
