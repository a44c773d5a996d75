/*
 * Drives a wizard from a list of pages, a history of page ids and a small finish state. A button
 * press asks the active page for its step, the page records or takes back history on the sheet,
 * and ShowPage then creates and activates the target, sets the focus and speaks the page's lead
 * text. On activation the page chooses the buttons from the history and the finish state, so both
 * must be up to date before ShowPage runs. The derived sheets supply only the texts and the cancel
 * question.
 */
#include "app/wizard/prop_sheet.h"

#include <QLabel>

#include <cwctype>

#include "app/wizard/context_help.h"
#include "foundation/app_messages.h"
#include "foundation/window_class.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/self_voice.h"

using namespace mfc;

namespace {

// Holds the replacement set by SetWizardMessageBox; while it is empty, ShowWizardMessageBox uses
// the graphical box.
WizardMessageBox& Box() {
  static WizardMessageBox box;
  return box;
}

std::wstring WizardPrompt(const char* key, const wchar_t* text) {
  return CPromptAccessEntry("Wizard").GetPrompt(key, text);
}

// Without the ampersands that mark the accelerator keys.
std::wstring Spoken(std::wstring text) {
  // "&Next" becomes "Next". In "A && B" the first ampersand is kept because another follows, and
  // the second is dropped, which gives "A & B".
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size() && text[i + 1] != L'&') continue;
    out += text[i];
  }
  return out;
}

bool IsStatic(HWND window) { return LowerClassName(window) == L"static"; }

// Reads the window's own style bit, so a hidden parent does not make a control count as hidden.
bool IsShown(HWND window) { return (win::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

// What a page says before its first control: its heading and explanations, the statics
// from the top that are no control's label (a label is heard with its control).
std::wstring PageLead(HWND page) {
  std::wstring lead;
  HWND w = win::GetWindow(page, GW_CHILD);
  // Hidden windows are skipped. A shown control that comes before any shown static means that the
  // page has no lead, so the result is empty.
  while (w && (!IsShown(w) || !IsStatic(w))) {
    if (IsShown(w)) return lead;
    w = win::GetWindow(w, GW_HWNDNEXT);
  }
  while (w) {
    HWND next = win::GetWindow(w, GW_HWNDNEXT);
    while (next && !IsShown(next)) next = win::GetWindow(next, GW_HWNDNEXT);
    // A static directly before a shown control is that control's label and ends the lead. With a
    // heading, an explanation, a label and a list, the result is "heading, explanation".
    if (next && !IsStatic(next)) break;
    const std::wstring text = Spoken(mfc::GetWindowTextString(w));
    if (!text.empty()) lead += (lead.empty() ? L"" : L", ") + text;
    w = next;
  }
  return lead;
}

}  // namespace

void SetWizardMessageBox(WizardMessageBox box) { Box() = std::move(box); }

int ShowWizardMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style) {
  if (Box()) return Box()(owner, text, caption, style);
  return ShowGraphicalMessageBox(owner, text, caption, style);
}

// ---- The page -----------------------------------------------------------------------------

CPropBase::CPropBase(UINT templateId) : CPropertyPage(templateId), CPromptAccessEntry("Wizard") {
  m_boldFont.CreatePixelFont(16, L"Arial", true);
}

CPropBase::~CPropBase() {
  // An id of 0 removes the entry, so a later window that gets the same handle does not inherit
  // this page's topic.
  if (GetSafeHwnd()) SetWindowContextHelpId(GetSafeHwnd(), 0);
}

BOOL CPropBase::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  CreateControls();
  return TRUE;
}

void CPropBase::SetControlFont(int id) {
  if (CWnd* control = GetDlgItem(id)) control->SetFont(&m_boldFont, TRUE);
}

// Runs each time ShowPage brings the page up, after its controls exist. An empty history means
// there is nowhere to go back to, so only Next is offered; in the finish state Finish takes the
// place of Next.
BOOL CPropBase::OnSetActive() {
  if (m_sheet) {
    if (m_sheet->IsHistoryEmpty())
      m_sheet->SetWizardButtons(CPropSheet::PSWIZB_NEXT);
    else if (m_sheet->IsFinishState())
      m_sheet->SetWizardButtons(CPropSheet::PSWIZB_BACK | CPropSheet::PSWIZB_FINISH);
    else
      m_sheet->SetWizardButtons(CPropSheet::PSWIZB_BACK | CPropSheet::PSWIZB_NEXT);
  }
  SetControlFont(GetTitleControlId());
  UpdatePage();
  return TRUE;
}

// The order matters: SetFinishPending sets the state to 1, and PushHistory turns a 1 into 2, which
// makes the following page show Finish. A step of -1 pushes nothing, since the page stays.
LRESULT CPropBase::OnWizardNext() {
  WizardStep step;
  GetNextPage(step);
  if (step.finish && m_sheet) m_sheet->SetFinishPending();
  if (step.nextPage != -1 && m_sheet) m_sheet->PushHistory(GetPageId());
  return step.nextPage;
}

LRESULT CPropBase::OnWizardBack() {
  OnLeaveBack();
  return m_sheet ? m_sheet->PopHistory() : 0;
}

// TRUE lets the cancel go on. A page without a sheet refuses it.
BOOL CPropBase::OnQueryCancel() { return m_sheet && m_sheet->ConfirmCancel() ? TRUE : FALSE; }

// The sheet gets the page's topic too, so help opens on it whether it is asked from the page or
// from the sheet around it.
void CPropBase::SetHelpTopic() {
  SetWindowContextHelpId(GetSafeHwnd(), static_cast<DWORD>(GetPageId()));
  if (m_sheet) SetWindowContextHelpId(m_sheet->GetSafeHwnd(), static_cast<DWORD>(GetPageId()));
}

// The text starts empty and is filled in later by id. A rectangle more than 30 high wraps: one of
// 60 does, one of 20 stays on a single line. The page owns the control through m_controls; the
// returned pointer is only borrowed, as with the other makers.
CStatic* CPropBase::AddText(int id, const RECT& rect) {
  auto control = std::make_unique<CStatic>();
  control->Create(L"", WS_CHILD | WS_VISIBLE, rect, this, static_cast<UINT>(id));
  if (auto* label = qobject_cast<QLabel*>(control->GetWidget())) {
    label->setWordWrap(rect.bottom - rect.top > 30);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  auto* raw = control.get();
  m_controls.push_back(std::move(control));
  return raw;
}

CButton* CPropBase::AddRadio(int id, const RECT& rect, bool firstOfGroup) {
  auto control = std::make_unique<CButton>();
  // WS_GROUP marks where a group begins; the radios made after it without the flag belong to the
  // same group, so they must be added in order.
  control->Create(L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | (firstOfGroup ? WS_GROUP : 0), rect,
                  this, static_cast<UINT>(id));
  auto* raw = control.get();
  m_controls.push_back(std::move(control));
  return raw;
}

CButton* CPropBase::AddButton(int id, const RECT& rect) {
  auto control = std::make_unique<CButton>();
  control->Create(L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, rect, this, static_cast<UINT>(id));
  auto* raw = control.get();
  m_controls.push_back(std::move(control));
  return raw;
}

CComboBox* CPropBase::AddCombo(int id, const RECT& rect) {
  auto control = std::make_unique<CComboBox>();
  control->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, rect, this,
                  static_cast<UINT>(id));
  auto* raw = control.get();
  m_controls.push_back(std::move(control));
  return raw;
}

CEdit* CPropBase::AddEdit(int id, const RECT& rect) {
  auto control = std::make_unique<CEdit>();
  control->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, rect, this, static_cast<UINT>(id));
  auto* raw = control.get();
  m_controls.push_back(std::move(control));
  return raw;
}

void CPropBase::SetText(int id, const std::wstring& text) {
  if (CWnd* control = GetDlgItem(id)) control->SetWindowText(text);
}

bool CPropBase::IsChecked(int id) const {
  return SendDlgItemMessage(id, BM_GETCHECK) == static_cast<LRESULT>(BST_CHECKED);
}

void CPropBase::Check(int id, bool checked) {
  SendDlgItemMessage(id, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED);
}

// The ids from first to last must be consecutive and all belong to the group. A checked id outside
// the range clears them all.
void CPropBase::CheckRadioButton(int first, int last, int checked) {
  for (int id = first; id <= last; ++id) Check(id, id == checked);
}

// ---- The sheet ----------------------------------------------------------------------------

CPropSheet::CPropSheet() : CDialog(0, nullptr) {
  SetInitialSize(kWidth, kHeight);
  // The sheet speaks for itself: its caption, then each page's heading and explanations
  // with the control that has the focus (see ShowPage).
  OnMessageMap(ZEP_SELFVOICE_BLOCK_DLG, [](WPARAM, LPARAM) -> LRESULT { return ZEP_RETVAL_SELFVOICE_DO_BLOCK; });
}

CPropSheet::~CPropSheet() {
  if (GetSafeHwnd()) SetWindowContextHelpId(GetSafeHwnd(), 0);
}

// The sheet does not own the page: the caller keeps it alive while the sheet runs. The order of
// the calls is the order a step of 0 follows.
void CPropSheet::AddPage(CPropBase* page) {
  page->SetSheet(this);
  m_pages.push_back(page);
}

// Null for an index out of range. The active index starts at -1, so there is no active page until
// ShowPage has run.
CPropBase* CPropSheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

// The finish state is 0 normally, 1 when the page being left has announced the end, and 2 while
// the last page shows.
void CPropSheet::PushHistory(int pageId) {
  m_history.push_back(pageId);
  if (m_finishState == 1) m_finishState = 2;
}

// Going back leaves the finish state, so the earlier page offers Next again. An empty history
// gives 0, which PressBack takes as the page before in order.
int CPropSheet::PopHistory() {
  if (m_history.empty()) return 0;
  if (m_finishState > 0) m_finishState = 0;
  const int id = m_history.back();
  m_history.pop_back();
  return id;
}

// Leaves the lowest 56 of the 420 units of height to the buttons, which start at 376, below the
// page's end at 364.
RECT CPropSheet::PageRect() const { return RECT{0, 0, kWidth, kHeight - 56}; }

BOOL CPropSheet::OnInitDialog() {
  CDialog::OnInitDialog();
  WizardButtonTexts texts;
  GetButtonTexts(texts);
  SetWindowText(texts.caption);
  // Each button takes 96 and a gap of 10. At a width of 560 Back spans 242 to 338, Next 348 to 444
  // and Cancel 454 to 550. Finish has the same place as Next and starts hidden.
  const int y = kHeight - 44, w = 96, h = 30;
  m_back.Create(texts.back.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                RECT{kWidth - 3 * (w + 10), y, kWidth - 2 * (w + 10) - 10, y + h}, this, kBackId);
  m_next.Create(texts.next.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                RECT{kWidth - 2 * (w + 10), y, kWidth - (w + 10) - 10, y + h}, this, kNextId);
  m_finish.Create(texts.finish.c_str(), WS_CHILD | WS_TABSTOP | BS_DEFPUSHBUTTON,
                  RECT{kWidth - 2 * (w + 10), y, kWidth - (w + 10) - 10, y + h}, this, kFinishId);
  m_cancel.Create(texts.cancel.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                  RECT{kWidth - (w + 10), y, kWidth - 10, y + h}, this, IDCANCEL);
  // Must come after the buttons are made: the page sets them as it becomes active, and
  // SetWizardButtons does nothing while Back has no window.
  if (!m_pages.empty()) ShowPage(0);
  return FALSE;  // the page has given the focus
}

// Finish and Next share one place, so exactly one of them is shown. The finish flags carry no
// PSWIZB_NEXT, so Next is then disabled as well as hidden.
void CPropSheet::SetWizardButtons(DWORD flags) {
  if (!m_back.GetSafeHwnd()) return;
  m_back.EnableWindow((flags & PSWIZB_BACK) ? TRUE : FALSE);
  const bool finish = (flags & PSWIZB_FINISH) != 0;
  m_finish.ShowWindow(finish ? SW_SHOW : SW_HIDE);
  m_next.ShowWindow(finish ? SW_HIDE : SW_SHOW);
  m_next.EnableWindow((flags & PSWIZB_NEXT) ? TRUE : FALSE);
  SetDefID(finish ? kFinishId : kNextId);
}

// Gives -1 for an id that no page has; ShowPage refuses that index.
int CPropSheet::IndexOfPage(int pageId) const {
  for (int i = 0; i < GetPageCount(); ++i)
    if (m_pages[static_cast<std::size_t>(i)]->GetPageId() == pageId) return i;
  return -1;
}

// Returns false when there is no page at the index, and then the current page stays as it was.
bool CPropSheet::ShowPage(int index) {
  CPropBase* next = GetPage(index);
  if (!next) return false;
  if (CPropBase* current = GetActivePage(); current && current != next) current->ShowWindow(SW_HIDE);
  if (!next->CreatePage(this, PageRect())) return false;
  // Set before OnSetActive, so code run from there already sees the new page as the active one.
  // The page is made visible only after its buttons and texts are up to date.
  m_active = index;
  next->OnSetActive();
  next->ShowWindow(SW_SHOW);
  // The first control of the page that takes the focus gets it, else the default button.
  HWND first = win::GetNextDlgTabItem(next->GetSafeHwnd(), nullptr, FALSE);
  // A page of plain text has no control that takes the focus; the default button gets it, so Enter
  // and Tab still work.
  if (first && win::IsChild(next->GetSafeHwnd(), first))
    win::SetFocus(first);
  else
    win::SetFocus(GetDefID() == static_cast<UINT>(kFinishId) ? m_finish.GetSafeHwnd() : m_next.GetSafeHwnd());
  // A screen reader knows the page by its heading.
  if (CWnd* title = next->GetDlgItem(next->GetTitleControlId()))
    next->SetAccessibleName(Spoken(title->GetWindowText()));
  // Read after OnSetActive, because UpdatePage may change the texts and which controls are shown.
  std::wstring lead = PageLead(next->GetSafeHwnd());
  // Only the first page shown is announced with the sheet's caption in front, as "caption,
  // heading, explanation"; later ones start with the heading.
  if (!m_announcedCaption) {
    m_announcedCaption = true;
    lead = Spoken(GetWindowText()) + (lead.empty() ? L"" : L", ") + lead;
  }
  SelfVoiceAnnounceFocus(lead, 2);
  return true;
}

// Enter also leads here through OnOK, so a hidden or disabled Next must be refused. On the last
// page in order a step of 0 asks for an index past the end, and ShowPage does nothing.
void CPropSheet::PressNext() {
  CPropBase* page = GetActivePage();
  if (!page || !m_next.IsWindowVisible() || !m_next.IsWindowEnabled()) return;
  const LRESULT step = page->OnWizardNext();
  if (step == -1) return;
  ShowPage(step == 0 ? m_active + 1 : IndexOfPage(static_cast<int>(step)));
}

// If Next jumped from index 1 to index 4, the history holds the id of page 1, so Back shows that
// page and not index 3.
void CPropSheet::PressBack() {
  CPropBase* page = GetActivePage();
  if (!page || !m_back.IsWindowEnabled()) return;
  const LRESULT step = page->OnWizardBack();
  ShowPage(step == 0 ? m_active - 1 : IndexOfPage(static_cast<int>(step)));
}

void CPropSheet::PressFinish() {
  if (!m_finish.IsWindowVisible()) return;
  // Any result but IDCANCEL counts as completed for RunSheet. The page's Next step is not run
  // here, so nothing is pushed to the history.
  EndDialog(kFinishId);
}

// With no active page there is nobody to ask, and the sheet closes at once.
void CPropSheet::PressCancel() {
  CPropBase* page = GetActivePage();
  if (page && !page->OnQueryCancel()) return;
  EndDialog(IDCANCEL);
}

BOOL CPropSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case kBackId: PressBack(); return TRUE;
      case kNextId: PressNext(); return TRUE;
      case kFinishId: PressFinish(); return TRUE;
      // Cancel has the id IDCANCEL, which the base dialog turns into OnCancel and so into
      // PressCancel.
      default: break;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CPropSheet::OnOK() {
  if (m_finish.IsWindowVisible())
    PressFinish();
  else
    PressNext();
}

void CPropSheet::OnCancel() { PressCancel(); }

// ---- The two sheets -------------------------------------------------------------------

void CCFSheet::GetButtonTexts(WizardButtonTexts& texts) {
  texts.next = WizardPrompt("btnNext", L"&Next");
  texts.back = WizardPrompt("btnPrev", L"&Back");
  texts.finish = WizardPrompt("btnFinish", L"&Finish");
  texts.cancel = WizardPrompt("btnCancel", L"&Cancel");
  texts.caption = WizardPrompt("Caption", L"Customer Feedback Options");
}

// Only Yes confirms; any other answer keeps the wizard open.
bool CCFSheet::ConfirmCancel() {
  return ShowWizardMessageBox(GetSafeHwnd(), WizardPrompt("msgCancel", L"Are you sure you want to cancel the wizard?"),
                              WizardPrompt("titleCancel", L"Cancel Wizard"), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CSWSheet::GetButtonTexts(WizardButtonTexts& texts) {
  // The base comes first because it sets every text, the caption included, which is then replaced.
  CCFSheet::GetButtonTexts(texts);
  texts.caption = WizardPrompt("SetupWizard_Caption", L"Tomeglider Setup Wizard");
}
