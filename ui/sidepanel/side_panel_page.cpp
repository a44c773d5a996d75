/*
 * Supplies what the side panel's pages share: controls looked up by id, settings split between
 * page and base class, routed messages and access to the open book. A derived page creates its
 * controls through Add and its helpers, which leave ownership in m_controls, and reaches them
 * later through Control. RequestBook sends out the page's window handle, and the answer comes in
 * through the handler set in the constructor, which fills m_book. JoinRouter needs the window to
 * exist, as it takes m_hWnd for the routed messages.
 */
#include "ui/sidepanel/side_panel_page.h"

#include <algorithm>

#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "ui/widgets/child_view.h"

using namespace mfc;

CSidePanelPage::CSidePanelPage(UINT templateId, const std::string& promptGroup, std::vector<std::wstring> ownGroups)
    : CBackgroundClrPropertyPage(templateId), CPromptAccessEntry(promptGroup), m_ownGroups(std::move(ownGroups)) {
  m_contextHelpId = static_cast<int>(templateId);
  OnMessageMap(ZEP_BRIOWND_SENDWRAPPER, [this](WPARAM, LPARAM lParam) -> LRESULT {
    // An answer that resolves to null leaves the book already held in place.
    if (ISidePanelBook* book = ResolveSidePanelBook(lParam)) m_book = book;
    return 0;
  });
}

CSidePanelPage::~CSidePanelPage() {
  // Settings and router let go first, so neither can call into a page whose window and controls
  // are being taken down.
  LeaveSettings(this);
  if (m_inRouter) CMessageRouter::GetRouter().RemoveTarget(this);
  // The controls go before the page's window, as children do.
  if (GetSafeHwnd()) DestroyWindow();
  m_controls.clear();
}

LRESULT CSidePanelPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = CBackgroundClrPropertyPage::WindowProc(message, wParam, lParam);
  // Last of the initialisation, after the page's own: a page may still change its topic.
  if (message == win::WM_INITDIALOG && m_hWnd) win::SetContextHelpId(m_hWnd, static_cast<win::DWORD>(m_contextHelpId));
  return result;
}

std::vector<std::wstring> CSidePanelPage::GetSettingGroups() {
  // Remembered for OnSettingChanged, which tells by this list what the base class wants. Own
  // groups {A, B} with base groups {B, C} give {A, B, C}: own order first, no group twice.
  m_baseGroups = CBackgroundClrPropertyPage::GetSettingGroups();
  std::vector<std::wstring> groups = m_ownGroups;
  for (const auto& group : m_baseGroups)
    if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
  return groups;
}

void CSidePanelPage::OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) {
  // A group in both lists reaches the base class first and then the page's own hook.
  if (std::find(m_baseGroups.begin(), m_baseGroups.end(), group) != m_baseGroups.end())
    CBackgroundClrPropertyPage::OnSettingChanged(group, oldSetting, newSetting);
  if (std::find(m_ownGroups.begin(), m_ownGroups.end(), group) != m_ownGroups.end())
    OnPageSettingChanged(group, newSetting);
}

CWnd* CSidePanelPage::Control(int id) const {
  auto it = m_controls.find(id);
  // A control whose window is gone counts as missing, so callers need to test only for null.
  return it == m_controls.end() || !it->second->GetSafeHwnd() ? nullptr : it->second.get();
}

void CSidePanelPage::WriteCheckSetting(int id, const std::wstring& key, const std::wstring& group) {
  CWnd* box = Control(id);
  if (!box) return;
  LRESULT state = box->SendMessage(BM_GETCHECK);
  // An indeterminate box leaves the stored setting alone.
  if (state != BST_CHECKED && state != BST_UNCHECKED) return;
  SetSetting(group, CSetting(key, state == BST_CHECKED));
}

bool CSidePanelPage::IsChecked(int id) const {
  CWnd* box = Control(id);
  return box && box->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

void CSidePanelPage::SetChecked(int id, bool checked) {
  if (CWnd* box = Control(id)) box->SendMessage(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED);
}

void CSidePanelPage::JoinRouter() {
  // The flag prevents a second registration, while the target window is refreshed on every call.
  if (!m_inRouter) m_inRouter = CMessageRouter::GetRouter().AddTarget(this);
  m_hTargetWnd = m_hWnd;
}

LRESULT CSidePanelPage::Route(unsigned message, WPARAM wParam, LPARAM lParam) {
  return CMessageRouter::GetRouter().RouteMessage(message, wParam, lParam);
}

void CSidePanelPage::RequestBook() {
  if (!m_book) Route(ZEP_BRIOWND_GETWRAPPER, 0, reinterpret_cast<LPARAM>(m_hWnd));
}

RECT CSidePanelPage::Dlu(int x, int y, int width, int height) {
  // The dialog font's base units: 6 x 13 pixels for 4 x 8 dialog units.
  auto cx = [](int v) { return v * 6 / 4; };
  auto cy = [](int v) { return v * 13 / 8; };
  // Right and bottom are converted from the sums, so neighbouring controls meet without a rounding
  // gap. With x 7 and width 7, left is 42 / 4 = 10 and right is 84 / 4 = 21; adding a separately
  // converted width would give 20.
  return RECT{cx(x), cy(y), cx(x + width), cy(y + height)};
}

CButton* CSidePanelPage::AddButton(int id, DWORD buttonStyle, const RECT& place) {
  // A group box only frames the controls in it: Tab never stops there.
  const DWORD tabStop = (buttonStyle & BS_TYPEMASK) == BS_GROUPBOX ? 0 : WS_TABSTOP;
  return Add(std::make_unique<CKeyedControl<CButton>>(), L"button", L"", buttonStyle | tabStop, place, id);
}

CStatic* CSidePanelPage::AddLabel(int id, const RECT& place, DWORD style) {
  return Add(std::make_unique<CStatic>(), L"static", L"", style, place, id);
}

CComboBox* CSidePanelPage::AddDropList(int id, const RECT& place) {
  return Add(std::make_unique<CComboBox>(), L"combobox", L"", CBS_DROPDOWNLIST | WS_TABSTOP, place, id);
}

CSliderCtrl* CSidePanelPage::AddSlider(int id, const RECT& place, DWORD style) {
  return Add(std::make_unique<CSliderCtrl>(), L"msctls_trackbar32", L"", style | WS_TABSTOP, place, id);
}

void CSidePanelPage::SetPromptText(int id, const std::string& key, const std::wstring& defaultText) {
  CWnd* control = Control(id);
  if (!control) return;
  std::wstring text = GetPrompt(key, defaultText);
  control->SetWindowText(text);
  // The ampersand only marks the access key on screen, so "&Find" gets the accessible name "Find".
  std::wstring spoken;
  for (wchar_t c : text)
    if (c != L'&') spoken += c;
  control->SetAccessibleName(spoken);
}

void CSidePanelPage::NameAfter(int id, int labelId) {
  CWnd* control = Control(id);
  CWnd* label = Control(labelId);
  // Copies the label's text as it is now, so the label must have its text before this call.
  if (control && label) control->SetAccessibleName(label->GetWindowText());
}

std::wstring JoinSpoken(std::initializer_list<std::wstring> parts) {
  std::wstring text;
  for (const auto& part : parts) {
    // Skipping empty parts avoids double blanks: {"Rate", "", "Slider"} gives "Rate Slider".
    if (part.empty()) continue;
    if (!text.empty()) text += L' ';
    text += part;
  }
  return text;
}
