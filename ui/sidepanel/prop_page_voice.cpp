/*
 * Shows one group of voice settings and passes changes on to the speech side. A user's action goes
 * through WriteAndApply, which stores the value and applies it; a change from elsewhere reaches
 * OnPageSettingChanged, which moves the controls and then applies it too. ApplySetting, SpeakTest
 * and GetVoiceNames are virtual, so a derived page can reuse the controls with another speech
 * target. Settings are subscribed to only when the voice engine reports that it is ready.
 */
#include "ui/sidepanel/prop_page_voice.h"

#include <algorithm>

#include "foundation/app_messages.h"
#include "foundation/window_class.h"

using namespace mfc;

namespace {

struct Text {
  int id;
  const char* promptKey;
  const wchar_t* defaultText;
};

const Text kTexts[] = {
    {1033, "TTSMode", L"TTS voice mode:"},
    {1027, "mixed", L"Use TTS when needed"},
    {1028, "ttsOnly", L"Only use TTS voice"},
    {1034, "voice", L"Voice:"},
    {1036, "speed", L"Speed:"},
    {1037, "pitch", L"Pitch:"},
    {1038, "volume", L"Volume:"},
    {1082, "testDescription", L"Test tts settings:"},
    {1039, "btn_text", L"Test"},
};

// One slider with its label: key names the setting it edits within the page's group, low and high
// are the ends of its range, and y is its top in dialog units, with the label 13 units above.
struct Slider {
  int id;
  int labelId;
  const wchar_t* key;
  int low, high;
  int y;
};

const Slider kSliders[] = {
    {CPropPage_Voice::kSpeed, 1036, L"speed", -10, 10, 111},
    {CPropPage_Voice::kPitch, 1037, L"pitch", -10, 10, 146},
    {CPropPage_Voice::kVolume, 1038, L"volume", 0, 100, 180},
};

bool IsButtonClass(HWND hwnd) { return LowerClassName(hwnd) == L"button"; }

}  // namespace

void SelectRadioButton(CWnd* button) {
  if (!button || !button->GetSafeHwnd()) return;
  if (button->SendMessage(BM_GETCHECK) != BST_CHECKED) button->SendMessage(BM_SETCHECK, BST_CHECKED);
  // These radio buttons do not clear each other by themselves, so the neighbours are walked both
  // ways. For kTtsOnly the walk back unchecks kMixed, and the walk forward stops at once at the
  // voice label.
  for (UINT direction : {static_cast<UINT>(win::GW_HWNDPREV), static_cast<UINT>(win::GW_HWNDNEXT)})
    for (HWND sibling = win::GetWindow(button->GetSafeHwnd(), direction); sibling && IsButtonClass(sibling);
         sibling = win::GetWindow(sibling, direction))
      if (win::SendMessageW(sibling, BM_GETCHECK, 0, 0) == BST_CHECKED)
        win::SendMessageW(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
}

// The base is initialised before m_group, so group is copied into the list of observed groups
// before it is moved from.
CPropPage_Voice::CPropPage_Voice(int templateId, std::wstring group)
    : CSidePanelPage(static_cast<UINT>(templateId), "Tab_Voice", {group, L"MasterVolume"}), m_group(std::move(group)) {
  OnMessageMap(ZEP_ON_BRIOWINDOW_INIT_COMPLETE, [this](WPARAM, LPARAM) -> LRESULT {
    OnVoiceEngineReady();
    return 0;
  });
}

MessageSubscriptions CPropPage_Voice::GetSubscriptions() { return {{ZEP_ON_BRIOWINDOW_INIT_COMPLETE, DELIVERY_SEND}}; }

// Unlike a page that is complete here, this one leaves out Subscribe: a stored voice index selects
// nothing while the voice list is still empty, so OnVoiceEngineReady subscribes after filling it.
BOOL CPropPage_Voice::OnInitDialog() {
  JoinRouter();
  CSidePanelPage::OnInitDialog();
  AddLabel(1033, Dlu(0, 0, 127, 16));
  // The mode pair is a group of its own: the voice label after it ends the run of buttons.
  AddButton(kMixed, BS_RADIOBUTTON, Dlu(0, 18, 197, 10));
  AddButton(kTtsOnly, BS_RADIOBUTTON, Dlu(0, 30, 197, 10));
  for (int id : {kMixed, kTtsOnly})
    OnCommandMap(
        static_cast<UINT>(id), [this, id] { OnModeClicked(id); }, BN_CLICKED);
  AddLabel(1034, Dlu(0, 60, 145, 8));
  AddDropList(kVoiceList, Dlu(0, 71, 143, 14));
  OnCommandMap(
      kVoiceList,
      [this] {
        CWnd* list = Control(kVoiceList);
        LRESULT index = list ? list->SendMessage(CB_GETCURSEL) : CB_ERR;
        if (index != CB_ERR) WriteAndApply(CSetting(L"voice", static_cast<int>(index)));
      },
      CBN_SELENDOK);
  for (const Slider& s : kSliders) {
    AddLabel(s.labelId, Dlu(0, s.y - 13, 113, 8));
    AddSlider(s.id, Dlu(0, s.y, 143, 15))->SetRange(s.low, s.high, TRUE);
  }
  AddLabel(1082, Dlu(0, 206, 149, 8));
  Add(std::make_unique<CEdit>(), L"edit", L"", WS_TABSTOP | ES_AUTOHSCROLL, Dlu(0, 217, 144, 14), kTestEdit);
  AddButton(kTestButton, BS_PUSHBUTTON, Dlu(0, 233, 50, 14));
  OnCommandMap(
      kTestButton,
      [this] {
        if (CWnd* edit = Control(kTestEdit); edit && m_book) SpeakTest(edit->GetWindowText());
      },
      BN_CLICKED);

  for (const Text& t : kTexts) SetPromptText(t.id, t.promptKey, t.defaultText);
  if (CWnd* edit = Control(kTestEdit)) edit->SetWindowText(GetPrompt("testString", L"This is a sample text."));
  NameAfter(kVoiceList, 1034);
  NameAfter(kTestEdit, 1082);
  for (const Slider& s : kSliders) {
    NameAfter(s.id, s.labelId);
    RECT r;
    Control(s.id)->GetWindowRect(&r);
    // The width laid out here becomes the upper limit for the slider in OnSize.
    m_sliderWidths[s.id] = r.right - r.left;
  }
  return TRUE;
}

std::vector<std::wstring> CPropPage_Voice::GetVoiceNames() {
  return m_book ? m_book->GetVoiceNames() : std::vector<std::wstring>{};
}

void CPropPage_Voice::OnVoiceEngineReady() {
  RequestBook();
  // The message may come more than once: the names are added only to an empty list, so a call that
  // found no voices can be made up for by a later one, and the subscription is made once.
  if (auto* list = static_cast<CComboBox*>(Control(kVoiceList)); list && list->GetCount() == 0)
    for (const auto& name : GetVoiceNames()) list->AddString(name);
  if (!m_subscribed) {
    m_subscribed = true;
    Subscribe();
  }
}

void CPropPage_Voice::OnPageSettingChanged(const std::wstring& group, const CSetting& setting) {
  if (group == m_group) {
    const std::wstring key = setting.GetName();
    if (key == L"mode") {
      std::wstring value = setting.GetValue();
      SelectRadioButton(Control(value == L"1" || value == L"True" ? kTtsOnly : kMixed));
    } else if (key == L"voice") {
      // Neither CB_SETCURSEL nor SetPos sends the notification of a user's change, so updating the
      // controls does not write the setting again.
      if (CWnd* list = Control(kVoiceList)) list->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(setting.GetInt()));
    } else {
      for (const Slider& s : kSliders)
        if (key == s.key)
          if (auto* slider = static_cast<CSliderCtrl*>(Control(s.id))) slider->SetPos(setting.GetInt());
    }
  }
  // Runs for MasterVolume as well, although that group moves no control on this page.
  ApplySetting(group, setting);
}

// Only the volume is passed on here. A change of the master volume sends this group's own stored
// volume again, not the master value.
void CPropPage_Voice::ApplySetting(const std::wstring& group, const CSetting& setting) {
  if (setting.GetName() != L"volume") return;
  if (group == m_group)
    Route(ZEP_ON_BRIOWRAPPER_TTSVOLUME, static_cast<WPARAM>(setting.GetInt()));
  else if (group == L"MasterVolume")
    Route(ZEP_ON_BRIOWRAPPER_TTSVOLUME, static_cast<WPARAM>(GetSetting(m_group, L"volume").GetInt()));
}

void CPropPage_Voice::SpeakTest(const std::wstring& text) {
  if (m_book) m_book->SpeakTestText(text);
}

void CPropPage_Voice::WriteAndApply(const CSetting& setting) {
  // The value is stored before it is applied, so whatever reads the group while it is being
  // applied can find the new one.
  SetSetting(m_group, setting);
  ApplySetting(m_group, setting);
}

void CPropPage_Voice::OnModeClicked(int id) {
  SelectRadioButton(Control(id));
  WriteAndApply(CSetting(L"mode", m_modes[id]));
}

void CPropPage_Voice::OnHScroll(UINT code, UINT pos, CWnd* scrollBar) {
  // Acting at the end of a scroll stores one value per drag or key press instead of one for each
  // position passed on the way.
  if (code != SB_ENDSCROLL || !scrollBar) return CSidePanelPage::OnHScroll(code, pos, scrollBar);
  const Slider* which = nullptr;
  for (const Slider& s : kSliders)
    if (Control(s.id) && Control(s.id)->GetSafeHwnd() == scrollBar->GetSafeHwnd()) which = &s;
  if (!which) return;
  auto* slider = static_cast<CSliderCtrl*>(Control(which->id));
  int position = slider->GetPos();
  int stored = GetSetting(m_group, which->key).GetInt();
  if (which->id == kSpeed && Route(ZEP_GET_BRIOWRAPPER_ISDOINGSYNCHSTOPPLAY) == 1) {
    // A speed change now would break the synchronised stop-and-play under way.
    slider->SetPos(stored);
    return;
  }
  // Turning the volume up while muted ends the muting; turning it down does not. With 40 stored, a
  // move to 60 unmutes and a move to 30 leaves the sound muted.
  if (which->id == kVolume && Route(ZEP_GET_BRIOWRAPPER_ISMUTED) == 1 && stored >= 0 && position > stored)
    SetSetting(L"MasterVolume", CSetting(L"mute", false));
  if (position != stored) WriteAndApply(CSetting(which->key, position));
}

void CPropPage_Voice::OnSize(UINT type, int cx, int cy) {
  CSidePanelPage::OnSize(type, cx, cy);
  // A limit of 0 means no upper bound, as for the voice list and the test box. A slider stops at
  // its first width: one of 214 pixels at the left edge stays 214 on a page 300 wide and shrinks
  // to 150 on a page of 150.
  auto stretch = [&](int id, int limit) {
    CWnd* control = Control(id);
    if (!control) return;
    RECT r;
    control->GetWindowRect(&r);
    ScreenToClient(&r);
    int width = std::max(cx - static_cast<int>(r.left), 1);
    if (limit > 0) width = std::min(width, limit);
    control->SetWindowPos(nullptr, 0, 0, width, r.bottom - r.top,
                          win::SWP_NOZORDER | win::SWP_NOMOVE | win::SWP_NOACTIVATE);
  };
  stretch(kVoiceList, 0);
  stretch(kTestEdit, 0);
  for (const auto& [id, width] : m_sliderWidths) stretch(id, width);
}
