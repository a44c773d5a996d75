/*
 * Refines the standard adapters for single controls: a subclass puts a spoken name before the base
 * description, or replaces the value with a more telling one, such as a heading's level or the
 * zoom in percent. The Register functions create a new adapter for the given window and hand it to
 * the self-voice hook, which has to exist by then, or the adapter is discarded.
 */
#include "ui/selfvoice/extended_adapters.h"

#include "foundation/global_settings.h"
#include "platform/mfc/controls.h"
#include "ui/widgets/child_view.h"

namespace SelfVoice_TG_ExtendedControls {

// The base call also remembers the text, so the next typed change is compared with it.
std::wstring CSVEC_Find::DescribeControl(win::HWND window) {
  return GetPrompt("find_preText", L"Find") + L", " + CSVC_Edit::DescribeControl(window);
}

std::wstring CSVEC_Volume::DescribeControl(win::HWND window) {
  return GetPrompt("volume_preText", L"Volume") + L", " + CSVC_Slider::DescribeControl(window);
}

std::wstring CSVEC_Speed::DescribeControl(win::HWND window) {
  return GetPrompt("speed_preText", L"Speed") + L", " + CSVC_Slider::DescribeControl(window);
}

std::wstring CSVEC_HeadingTree::Name(win::HWND window) {
  auto item = reinterpret_cast<mfc::HTREEITEM>(win::SendMessageW(window, mfc::TVM_GETNEXTITEM, mfc::TVGN_CARET, 0));
  // An empty tree has no heading to place: it says what it is.
  if (!item) return GetWindowTextString(window);
  const std::wstring text = CSVC_TreeCtrl::Name(window);
  // The item itself counts as 1 and each parent adds 1, so a top heading is level 1 and a heading
  // two below it is level 3.
  int depth = 0;
  while (item) {
    ++depth;
    item = reinterpret_cast<mfc::HTREEITEM>(
        win::SendMessageW(window, mfc::TVM_GETNEXTITEM, mfc::TVGN_PARENT, reinterpret_cast<win::LPARAM>(item)));
  }
  return text + L", " + GetPrompt("headingTreeLevel", L"Level") + L" " + std::to_wstring(depth);
}

std::wstring CSVEC_PageComboBox::DescribeControl(win::HWND window) {
  // The remembered text stays that of the last change, so the first change compares with it.
  return GetPrompt("page_preText", L"Page") + L", " + GetWindowTextString(window) + L" " +
         GetPrompt("combobox", L"Combo box");
}

std::wstring CSVEC_ResetZoomButton::DescribeControl(win::HWND window) {
  // BS_OWNERDRAW is 11, which contains the bits of both 3 and 9, so both tests exclude it by name
  // and it goes on to the zoom text. A stored 125 is then spoken as "125%" before the caption.
  const win::DWORD type = WindowStyle(window) & mfc::BS_TYPEMASK;
  if (type != mfc::BS_OWNERDRAW && (type & 3) == 3) return CheckBoxText(window);
  if (type != mfc::BS_OWNERDRAW && (type & 9) == 9) return RadioButtonText(window);
  std::wstring zoom = CGlobalSettings::Instance().GetSetting(L"Zoom", L"zoomFactor").GetValue();
  // Until a zoom is first chosen and stored the view is at its natural size.
  if (zoom.empty()) zoom = L"100";
  return zoom + L"%, " + GetWindowTextString(window) + L" " + GetPrompt("button", L"Button");
}

std::wstring CSVEC_ValueTextSlider::DescribeChange(win::HWND window) {
  // The label may be destroyed before the adapter, or be empty; the slider's position is spoken
  // instead.
  const std::wstring text = win::IsWindow(m_valueLabel) ? GetWindowTextString(m_valueLabel) : std::wstring();
  return text.empty() ? CSVC_Slider::DescribeChange(window) : text;
}

std::wstring CSVEC_ValueTextSlider::DescribeControl(win::HWND window) {
  return GetLabelText(window) + L" " + DescribeChange(window) + L" " + GetPrompt("slider", L"Horizontal slider");
}

}  // namespace SelfVoice_TG_ExtendedControls

namespace {
void RegisterFor(win::HWND window, CSelfVoiceControl* adapter) {
  // Owns the adapter until the hook takes it over: without a hook release() is not reached and the
  // adapter is deleted here.
  std::unique_ptr<CSelfVoiceControl> owned(adapter);
  if (CSelfVoiceHook* hook = GetSelfVoiceHook()) hook->RegisterControl(owned.release(), window);
}
}  // namespace

using namespace SelfVoice_TG_ExtendedControls;

void RegisterHeadingTreeSelfVoice(win::HWND window) { RegisterFor(window, new CSVEC_HeadingTree); }
void RegisterPageComboSelfVoice(win::HWND window) { RegisterFor(window, new CSVEC_PageComboBox); }
void RegisterBookViewSelfVoice(win::HWND window) { RegisterFor(window, new CSVEC_BRIO); }
void RegisterZoomResetSelfVoice(win::HWND window) { RegisterFor(window, new CSVEC_ResetZoomButton); }
void RegisterFindSelfVoice(win::HWND window) { RegisterFor(window, new CSVEC_Find); }
void RegisterVolumeSelfVoice(win::HWND window) { RegisterFor(window, new CSVEC_Volume); }
void RegisterSpeedSelfVoice(win::HWND window) { RegisterFor(window, new CSVEC_Speed); }
void RegisterValueTextSliderSelfVoice(win::HWND slider, win::HWND valueLabel) {
  RegisterFor(slider, new CSVEC_ValueTextSlider(valueLabel));
}
