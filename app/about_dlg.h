#pragma once
// The About box: the product with the version of the running program, where help is, and
// the end-user agreement. There is no maker's web site or support address to open: the
// first button opens the local help instead, the second is left disabled.

#include <functional>

#include "foundation/prompts.h"
#include "ui/widgets/graphical_dialog.h"

class CAboutDlg : public CGraphicalDialog, public CPromptAccessEntry {
 public:
  static constexpr int kTemplateId = 100;
  static constexpr int kVersionId = 1069, kWebLabel = 1091, kWeb = 1092, kGoWeb = 1093, kSupportLabel = 1094,
                       kSupport = 1095, kGoEmail = 1096, kEulaLabel = 1097, kEula = 1098, kGoEula = 1099;

  explicit CAboutDlg(mfc::CWnd* parent = nullptr);
  ~CAboutDlg() override;

  // How the buttons open things; the help launcher and the desktop's opener unless a test
  // puts others.
  std::function<void()> openHelp;
  std::function<void(const std::wstring& path)> openFile;

  // The version line: "Brennix Tomeglider " and the version text (alone when there is none).
  static std::wstring VersionLine(const std::wstring& versionText);

 protected:
  mfc::BOOL OnInitDialog() override;

 private:
  void OnGoWeb();
  void OnGoEula();
  struct Controls;
  Controls* m_controls = nullptr;
  gdi::CFont m_boldFont;
};

// Opens a file with the desktop's opener (xdg-open), by argument vector; nothing when the
// file does not exist.
void OpenWithDesktop(const std::wstring& path);
