#pragma once
// Every message box of the program: a skinned modal dialog laid out to fit its text, with
// buttons labelled from the language file. Synchronised playback stops and the hotkeys
// rest while it is open; the focus comes back afterwards. GUI thread only.

#include <memory>
#include <string>

#include "ui/widgets/graphical_dialog.h"

// MB_ style bits.
inline constexpr win::UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
                           MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5;
inline constexpr win::UINT MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
                           MB_ICONASTERISK = 0x40, MB_ICONWARNING = MB_ICONEXCLAMATION,
                           MB_ICONINFORMATION = MB_ICONASTERISK, MB_ICONERROR = MB_ICONHAND;

// The id of the button that closed it (IDCANCEL for Escape and the close button). The
// text's lines are separated by "\n".
int ShowGraphicalMessageBox(win::HWND owner, const std::wstring& text, const std::wstring& caption, win::UINT style);

class CGraphicalMessageBox : public CGraphicalDialog {
 public:
  static constexpr win::UINT kTemplateId = 378;
  static constexpr int kTextId = 1053;
  static constexpr int kIconId = 1054;

  CGraphicalMessageBox(mfc::CWnd* parent, const std::wstring& text, const std::wstring& caption, win::UINT style);
  ~CGraphicalMessageBox() override;

 protected:
  mfc::BOOL OnInitDialog() override;
  mfc::BOOL OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) override;

 private:
  void CreateTemplateControls();
  // Width and height of the text as the text control shows it.
  gdi::SIZE MeasureText() const;

  std::wstring m_text;
  std::wstring m_caption;
  win::UINT m_style;
  struct Controls;
  std::unique_ptr<Controls> m_controls;
};
