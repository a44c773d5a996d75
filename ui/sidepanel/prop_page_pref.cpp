/*
 * Shows general preferences as checkboxes and the pause between phrases as a slider with a text
 * label. Slider moves and the four routed pause commands both end in ApplyPausePosition, which
 * stores the new position, while a changed "delay" setting moves the slider without storing
 * anything. The slider's two ends are special: 0 reads as disabled and the maximum as automatic
 * stop, with seconds in between. The page listens to two setting groups, so checkboxes are matched
 * by group and key together.
 */
#include "ui/sidepanel/prop_page_pref.h"

#include "foundation/app_messages.h"

using namespace mfc;

namespace {

struct Box {
  int id;
  const char* promptKey;
  const wchar_t* defaultText;
  const wchar_t* group;
  const wchar_t* key;
  RECT place;
};

const Box kBoxes[] = {
    {1040, "loadLastBook", L"Load last book at start up", L"Settings", L"loadLastBook",
     CSidePanelPage::Dlu(0, 0, 152, 10)},
    {1056, "respectWindowsColors", L"Respect Windows color settings", L"PaintPalette", L"useSystemColors",
     CSidePanelPage::Dlu(0, 15, 152, 10)},
    {1121, "useStandardFileOpen", L"Use standard File Open", L"Settings", L"useStandardFileOpen",
     CSidePanelPage::Dlu(0, 30, 152, 10)},
    {1041, "startPlayback", L"Start playback when navigating", L"Settings", L"startPlayback",
     CSidePanelPage::Dlu(6, 54, 115, 18)},
    {1044, "bmAudio", L"Play sound on bookmark", L"Settings", L"bmAudio", CSidePanelPage::Dlu(6, 70, 115, 18)},
    {1043, "hyperlinkAudio", L"Hyperlink audio indicator", L"Settings", L"hyperlinkAudio",
     CSidePanelPage::Dlu(6, 87, 115, 18)},
};

constexpr DWORD kGroupBoxStyle = 0x7, kCentered = 0x1, kMultiline = 0x2000;

}  // namespace

// The lambdas pass a code to MovePause: -2 and 2 jump to the ends of the slider, -1 and 1 move it
// one step. Their messages are listed again in GetSubscriptions, and the two lists must agree.
CPropPage_Pref::CPropPage_Pref() : CSidePanelPage(kTemplateId, "Tab_Preferences", {L"Settings", L"PaintPalette"}) {
  OnMessageMap(ZEP_DO_GUI_DISABLEPAUSE, [this](WPARAM, LPARAM) -> LRESULT {
    MovePause(-2);
    return 0;
  });
  OnMessageMap(ZEP_DO_GUI_DECREASE1SECOND, [this](WPARAM, LPARAM) -> LRESULT {
    MovePause(-1);
    return 0;
  });
  OnMessageMap(ZEP_DO_GUI_INCREASE1SECOND, [this](WPARAM, LPARAM) -> LRESULT {
    MovePause(1);
    return 0;
  });
  OnMessageMap(ZEP_DO_GUI_AUTOMATICSTOP, [this](WPARAM, LPARAM) -> LRESULT {
    MovePause(2);
    return 0;
  });
}

MessageSubscriptions CPropPage_Pref::GetSubscriptions() {
  return {{ZEP_DO_GUI_DISABLEPAUSE, DELIVERY_SEND},
          {ZEP_DO_GUI_DECREASE1SECOND, DELIVERY_SEND},
          {ZEP_DO_GUI_INCREASE1SECOND, DELIVERY_SEND},
          {ZEP_DO_GUI_AUTOMATICSTOP, DELIVERY_SEND}};
}

BOOL CPropPage_Pref::OnInitDialog() {
  JoinRouter();
  CSidePanelPage::OnInitDialog();
  AddButton(kGroupBox, kGroupBoxStyle, Dlu(0, 45, 128, 101));
  for (const Box& box : kBoxes) {
    // A box taller than 20, in the units Dlu returns, may wrap its text over several lines.
    AddButton(box.id, BS_AUTOCHECKBOX | (box.place.bottom - box.place.top > 20 ? kMultiline : 0), box.place);
    std::wstring group = box.group, key = box.key;
    OnCommandMap(
        static_cast<UINT>(box.id), [this, id = box.id, group, key] { WriteCheckSetting(id, key, group); }, BN_CLICKED);
  }
  AddLabel(1118, Dlu(6, 113, 115, 8));
  CSliderCtrl* slider = AddSlider(kPauseSlider, Dlu(1, 125, 72, 15), TBS_AUTOTICKS);
  AddLabel(kPauseLabel, Dlu(74, 127, 51, 8), kCentered);
  // Positions 1 to 10 are seconds and 11 is the automatic stop. A tick frequency of 11 over this
  // range marks just the two ends.
  slider->SetRange(0, 11, TRUE);
  slider->SetTicFreq(11);

  for (const Box& box : kBoxes) SetPromptText(box.id, box.promptKey, box.defaultText);
  SetPromptText(kGroupBox, "playbackSettings", L"Pause playback:");
  SetPromptText(1118, "delay", L"Pause playback:");
  NameAfter(kPauseSlider, 1118);
  // Gives the label a text before any stored delay arrives. The 11 must match the range set above.
  UpdatePauseLabel(0, 11);
  // The Japanese edition always opens books through the standard dialog.
  if (CPrompts::Instance().GetDefaultLanguage() == 81)
    if (CWnd* box = Control(kStandardFileOpen)) box->ShowWindow(win::SW_HIDE);
  RECT r;
  if (CWnd* group = Control(kGroupBox)) {
    // The width at creation is kept as the smallest width OnSize may give the group box.
    group->GetWindowRect(&r);
    m_groupBoxWidth = r.right - r.left;
  }
  Subscribe();
  return TRUE;
}

void CPropPage_Pref::OnPageSettingChanged(const std::wstring& group, const CSetting& setting) {
  const std::wstring key = setting.GetName();
  for (const Box& box : kBoxes)
    if (group == box.group && key == box.key) return SetChecked(box.id, setting.GetBool());
  if (group == L"Settings" && key == L"delay") UpdatePauseSlider(setting.GetInt());
}

void CPropPage_Pref::UpdatePauseSlider(int position) {
  auto* slider = static_cast<CSliderCtrl*>(Control(kPauseSlider));
  if (!slider) return;
  slider->SetPos(position);
  UpdatePauseLabel(position, static_cast<int>(slider->SendMessage(TBM_GETRANGEMAX)));
}

void CPropPage_Pref::UpdatePauseLabel(int position, int maximum) {
  CWnd* label = Control(kPauseLabel);
  if (!label) return;
  std::wstring text;
  if (position == 0)
    text = GetPrompt("pauseDisabled", L"Disabled");
  else if (position == maximum)
    text = GetPrompt("pauseStop", L"Auto Stop");
  else
    text = std::to_wstring(position) + L" " + GetPrompt("pauseSec", L"sec");
  label->SetWindowText(text);
}

// An unchanged position returns early, so the repeated scroll messages of one drag don't store the
// same value again. pauseAfterSentence is true just at the maximum: position 11 of 11 sets it, 10
// clears it.
void CPropPage_Pref::ApplyPausePosition(int position, int maximum) {
  if (position == GetSetting(L"Settings", L"delay").GetInt()) return;
  SetSetting(L"Settings", CSetting(L"delay", position));
  SetSetting(L"Settings", CSetting(L"pauseAfterSentence", position == maximum));
}

void CPropPage_Pref::OnHScroll(UINT code, UINT pos, CWnd* scrollBar) {
  auto* slider = static_cast<CSliderCtrl*>(Control(kPauseSlider));
  if (!slider || !scrollBar || scrollBar->GetSafeHwnd() != slider->GetSafeHwnd())
    return CSidePanelPage::OnHScroll(code, pos, scrollBar);
  int maximum = static_cast<int>(slider->SendMessage(TBM_GETRANGEMAX));
  // The position is read from the slider because the pos argument is filled in for thumb movements
  // and not for keys or clicks on the track.
  int position = slider->GetPos();
  ApplyPausePosition(position, maximum);
  UpdatePauseLabel(position, maximum);
}

void CPropPage_Pref::MovePause(int how) {
  auto* slider = static_cast<CSliderCtrl*>(Control(kPauseSlider));
  if (!slider) return;
  int minimum = static_cast<int>(slider->SendMessage(TBM_GETRANGEMIN));
  int maximum = static_cast<int>(slider->SendMessage(TBM_GETRANGEMAX));
  int position = slider->GetPos();
  // A step past either end is dropped: at 11, a step of 1 gives 12 and nothing changes.
  int target = how == -2 ? minimum : how == 2 ? maximum : position + how;
  if (target < minimum || target > maximum) return;
  // Moving the slider from code sends no WM_HSCROLL, so the new position has to be stored by the
  // next call.
  UpdatePauseSlider(target);
  ApplyPausePosition(target, maximum);
}

void CPropPage_Pref::OnSize(UINT type, int cx, int cy) {
  CSidePanelPage::OnSize(type, cx, cy);
  CWnd* group = Control(kGroupBox);
  if (!group || m_groupBoxWidth < 0) return;
  RECT r;
  group->GetWindowRect(&r);
  ScreenToClient(&r);
  // The box grows with the panel but doesn't shrink below its first width. With a left edge of 0
  // and a first width of 200, cx 300 gives 300 and cx 180 gives 200.
  group->SetWindowPos(nullptr, 0, 0, std::max(cx - r.left, m_groupBoxWidth), r.bottom - r.top,
                      win::SWP_NOZORDER | win::SWP_NOMOVE | win::SWP_NOACTIVATE);
}
