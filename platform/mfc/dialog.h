// Dialogs: a top-level window of class "#32770" whose controls the dialog manager serves
// (Tab moves between tab stops, Enter is OK, Escape is Cancel). DoModal runs a nested loop
// in which Qt's events and the runtime's messages keep being served; the owner is disabled
// meanwhile. A dialog's controls are made in OnInitDialog (or by a layout helper).
#pragma once

#include "platform/mfc/wnd.h"

namespace mfc {

using INT_PTR = std::intptr_t;

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr DWORD DS_MODALFRAME = 0x80;

class CDialog : public CWnd {
 public:
  // The template id names the dialog (its resource); the size is the client size the
  // dialog opens with.
  explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr);
  ~CDialog() override;

  // Shows the dialog and returns the id EndDialog was given (-1 when it could not be made,
  // IDCANCEL when the program is quitting).
  virtual INT_PTR DoModal();
  // Modeless.
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  void EndDialog(int result);
  UINT GetTemplateId() const { return m_templateId; }
  void SetInitialSize(int width, int height) { m_width = width, m_height = height; }
  void SetDefID(UINT id) { m_defId = id; }
  UINT GetDefID() const { return m_defId; }
  // Moves the focus as the dialog manager does (WM_NEXTDLGCTL).
  void NextDlgCtrl();
  void PrevDlgCtrl();
  void GotoDlgCtrl(CWnd* control);
  bool IsModal() const { return m_modal; }

 protected:
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  QWidget* CreateWidget(QWidget* parent) override;
  void OnClose() override;

  CWnd* m_pParentWnd = nullptr;

 private:
  friend class DialogWidget;
  BOOL MakeWindow(CWnd* parent);
  // Centres a dialog that did not place itself over its owner, or the screen.
  void PlaceOverOwner();
  UINT m_templateId = 0;
  UINT m_defId = IDOK;
  int m_width = 320;
  int m_height = 200;
  bool m_modal = false;
  bool m_ended = false;
  int m_result = IDCANCEL;
};
}  // namespace mfc
