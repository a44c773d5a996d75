#pragma once
// Adapters for particular controls of the main window, registered for one window each so
// that they take precedence over the adapter of the window's class.

#include "ui/selfvoice/control_adapters.h"

namespace SelfVoice_TG_ExtendedControls {

class CSVEC_Find : public CSVC_Edit {
 public:
  std::wstring DescribeControl(win::HWND window) override;
};

class CSVEC_Volume : public CSVC_Slider {
 public:
  std::wstring DescribeControl(win::HWND window) override;
};

class CSVEC_Speed : public CSVC_Slider {
 public:
  std::wstring DescribeControl(win::HWND window) override;
};

class CSVEC_HeadingTree : public CSVC_TreeCtrl {
 public:
  std::wstring Name(win::HWND window) override;
};

class CSVEC_PageComboBox : public CSVC_Edit {
 public:
  std::wstring DescribeControl(win::HWND window) override;
};

class CSVEC_BRIO : public CSelfVoiceControl {
 public:
  std::wstring DescribeControl(win::HWND) override { return GetPrompt("bookContent", L"Book content"); }
  std::wstring DescribeChange(win::HWND) override { return {}; }
};

class CSVEC_ResetZoomButton : public CSVC_Button {
 public:
  std::wstring DescribeControl(win::HWND window) override;
  std::wstring DescribeChange(win::HWND) override { return {}; }
};

// A slider whose value is shown as words in a label beside it ("Disabled", "3 sec",
// "Auto Stop"): it speaks the label, as the screen shows it, not the bare position.
class CSVEC_ValueTextSlider : public CSVC_Slider {
 public:
  explicit CSVEC_ValueTextSlider(win::HWND valueLabel) : m_valueLabel(valueLabel) {}
  std::wstring DescribeControl(win::HWND window) override;
  std::wstring DescribeChange(win::HWND window) override;

 private:
  win::HWND m_valueLabel;
};

}  // namespace SelfVoice_TG_ExtendedControls

void RegisterHeadingTreeSelfVoice(win::HWND window);
void RegisterPageComboSelfVoice(win::HWND window);
void RegisterBookViewSelfVoice(win::HWND window);
void RegisterZoomResetSelfVoice(win::HWND window);
// The toolbar pane's controls.
void RegisterFindSelfVoice(win::HWND window);
void RegisterVolumeSelfVoice(win::HWND window);
void RegisterSpeedSelfVoice(win::HWND window);
// A slider whose value a label shows as words.
void RegisterValueTextSliderSelfVoice(win::HWND slider, win::HWND valueLabel);
