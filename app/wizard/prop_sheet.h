#pragma once
// The wizards' common machinery: a sheet that keeps the pages the user came through, so
// Back returns along the path actually taken even when pages were skipped, and a page base
// whose Next step names the following page and can say that it is the last.
//
// The framework's property sheet is a tab strip; a wizard is a dialog of its own here: the
// page area above, Back, Next (Finish in its place on the last page) and Cancel below.
// Enter presses Next or Finish, Escape asks whether to cancel, Tab moves through the page's
// controls and the buttons.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/prompts.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/frame.h"

class CPropSheet;

// A page's answer to Next: 0 the next page in order, -1 stay, else the id of the page.
struct WizardStep {
  int nextPage = 0;
  bool finish = false;
};

struct WizardButtonTexts {
  std::wstring next, back, finish, cancel, caption;
};

// How the wizards ask a question or show a warning: a skinned message box unless a test
// puts another. Returns the id of the button chosen.
using WizardMessageBox =
    std::function<int(win::HWND owner, const std::wstring& text, const std::wstring& caption, win::UINT style)>;
void SetWizardMessageBox(WizardMessageBox box);
int ShowWizardMessageBox(win::HWND owner, const std::wstring& text, const std::wstring& caption, win::UINT style);

class CPropBase : public mfc::CPropertyPage, public CPromptAccessEntry {
 public:
  explicit CPropBase(mfc::UINT templateId);
  ~CPropBase() override;

  virtual void GetNextPage(WizardStep& step) = 0;
  virtual void OnLeaveBack() {}
  virtual void UpdatePage() = 0;
  virtual int GetTitleControlId() = 0;

  int GetPageId() const { return static_cast<int>(GetTemplateId()); }
  void SetControlFont(int id);
  CPropSheet* GetSheet() const { return m_sheet; }
  void SetSheet(CPropSheet* sheet) { m_sheet = sheet; }

  mfc::BOOL OnSetActive() override;
  // The framework's wizard notifications.
  mfc::LRESULT OnWizardNext();
  mfc::LRESULT OnWizardBack();
  mfc::BOOL OnQueryCancel();

 protected:
  mfc::BOOL OnInitDialog() override;
  // Makes the page's controls; called once, when the page is first shown.
  virtual void CreateControls() = 0;

  // Control makers: a text (wrapped when it has several lines' room), a radio button (the
  // first of its group starts a group), a push button, a drop-down list and an edit.
  mfc::CStatic* AddText(int id, const mfc::RECT& rect);
  mfc::CButton* AddRadio(int id, const mfc::RECT& rect, bool firstOfGroup);
  mfc::CButton* AddButton(int id, const mfc::RECT& rect);
  mfc::CComboBox* AddCombo(int id, const mfc::RECT& rect);
  mfc::CEdit* AddEdit(int id, const mfc::RECT& rect);
  void SetText(int id, const std::wstring& text);
  bool IsChecked(int id) const;
  void Check(int id, bool checked);
  // Checks one radio of the range and clears the others.
  void CheckRadioButton(int first, int last, int checked);
  // Tells the help that this page's topic is its template id.
  void SetHelpTopic();

 private:
  std::vector<std::unique_ptr<mfc::CWnd>> m_controls;
  gdi::CFont m_boldFont;
  CPropSheet* m_sheet = nullptr;
};

class CPropSheet : public mfc::CDialog {
 public:
  static constexpr int kBackId = 12323, kNextId = 12324, kFinishId = 12325;
  static constexpr win::DWORD PSWIZB_BACK = 1, PSWIZB_NEXT = 2, PSWIZB_FINISH = 4;

  CPropSheet();
  ~CPropSheet() override;

  void AddPage(CPropBase* page);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropBase* GetPage(int index) const;
  CPropBase* GetActivePage() const { return GetPage(m_active); }
  int GetActiveIndex() const { return m_active; }

  void PushHistory(int pageId);
  int PopHistory();
  int PeekHistory() const { return m_history.empty() ? 0 : m_history.back(); }
  bool IsHistoryEmpty() const { return m_history.empty(); }
  bool IsFinishState() const { return m_finishState == 2; }
  void SetFinishPending() { m_finishState = 1; }
  const std::vector<int>& History() const { return m_history; }

  void SetWizardButtons(win::DWORD flags);
  // The buttons, as pressing them does.
  void PressNext();
  void PressBack();
  void PressFinish();
  void PressCancel();

  virtual void GetButtonTexts(WizardButtonTexts& texts) = 0;
  virtual bool ConfirmCancel() = 0;

  static constexpr int kWidth = 560, kHeight = 420;

 protected:
  mfc::BOOL OnInitDialog() override;
  mfc::BOOL OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  bool ShowPage(int index);
  int IndexOfPage(int pageId) const;
  mfc::RECT PageRect() const;

  std::vector<CPropBase*> m_pages;
  std::vector<int> m_history;
  int m_finishState = 0;
  int m_active = -1;
  bool m_announcedCaption = false;
  mfc::CButton m_back, m_next, m_finish, m_cancel;
};

// The customer-feedback sheet's texts and cancel question.
class CCFSheet : public CPropSheet {
 public:
  void GetButtonTexts(WizardButtonTexts& texts) override;
  bool ConfirmCancel() override;
};

class CSWSheet : public CCFSheet {
 public:
  void GetButtonTexts(WizardButtonTexts& texts) override;
};
