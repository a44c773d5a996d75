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

}  // namespace SelfVoice_TG_ExtendedControls

void RegisterHeadingTreeSelfVoice(win::HWND window);
void RegisterPageComboSelfVoice(win::HWND window);
void RegisterBookViewSelfVoice(win::HWND window);
void RegisterZoomResetSelfVoice(win::HWND window);
// The toolbar pane's controls.
void RegisterFindSelfVoice(win::HWND window);
void RegisterVolumeSelfVoice(win::HWND window);
void RegisterSpeedSelfVoice(win::HWND window);
