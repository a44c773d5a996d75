/*
 * An adapter answers two questions about a window: DescribeControl gives the whole description,
 * DescribeChange what to say once its content has changed. Lists, trees and tabs split out a
 * virtual Name, the text of the current entry, which a subclass can replace without touching the
 * rest; buttons and dialogs split out their parts in the same way. The window is passed in with
 * each call, so one adapter can serve several windows.
 */
#pragma once
// Adapters that describe the standard controls: label, value or selected item, state and
// a role word, each word a prompt of the "selfvoice" group.

#include <string>

#include "ui/selfvoice/self_voice_hook.h"

class CSVC_Edit : public CSelfVoiceControl {
 public:
  std::wstring DescribeControl(win::HWND window) override;
  std::wstring DescribeChange(win::HWND window) override;

 protected:
  std::wstring Label(win::HWND window);
  // The edit's description without remembering its text.
  std::wstring Describe(win::HWND window);
  void Remember(win::HWND window, const std::wstring& text);

  // The window m_text was read from; the text is a base for comparison only while the same window
  // asks again.
  win::HWND m_window = nullptr;
  std::wstring m_text;
};

// The full description calls the virtual DescribeChange for the value, so overriding that alters
// both.
class CSVC_Slider : public CSelfVoiceControl {
 public:
  std::wstring DescribeControl(win::HWND window) override;
  std::wstring DescribeChange(win::HWND window) override;
};

class CSVC_TreeCtrl : public CSelfVoiceControl {
 public:
  std::wstring DescribeControl(win::HWND window) override;
  std::wstring DescribeChange(win::HWND window) override { return Name(window); }
  virtual std::wstring Name(win::HWND window);
};

class CSVC_Button : public CSelfVoiceControl {
 public:
  // With plainButton set the style bits do not choose the description: the window is told as a
  // push button, even if it is a check box by style.
  explicit CSVC_Button(bool plainButton = false) : m_plainButton(plainButton) {}
  std::wstring DescribeControl(win::HWND window) override;
  // The state is spoken within the full description, so a change repeats all of it.
  std::wstring DescribeChange(win::HWND window) override { return DescribeControl(window); }
  virtual std::wstring CheckBoxText(win::HWND window);
  virtual std::wstring RadioButtonText(win::HWND window);

 protected:
  std::wstring PushButtonText(win::HWND window);
  bool m_plainButton;
};

class CSVC_Listbox : public CSelfVoiceControl {
 public:
  std::wstring DescribeControl(win::HWND window) override;
  std::wstring DescribeChange(win::HWND window) override { return Name(window); }
  virtual std::wstring Name(win::HWND window);
};

class CSVC_TabCtrl : public CSelfVoiceControl {
 public:
  std::wstring DescribeControl(win::HWND window) override;
  std::wstring DescribeChange(win::HWND window) override { return Name(window); }
  virtual std::wstring Name(win::HWND window);
};

class CSVC_DropDown : public CSelfVoiceControl {
 public:
  std::wstring DescribeControl(win::HWND window) override;
  std::wstring DescribeChange(win::HWND window) override { return Name(window); }
  virtual std::wstring Name(win::HWND window);
};

class CSVC_Dialog : public CSelfVoiceControl {
 public:
  std::wstring DescribeControl(win::HWND window) override;
  // Leaves out the title and the role word and tells only the static texts, those after the last
  // control before those at the start.
  std::wstring DescribeChange(win::HWND window) override;
  virtual std::wstring TrailingTexts(win::HWND window);
  virtual std::wstring LeadingTexts(win::HWND window);
  virtual std::wstring CollectTexts(win::HWND window);
};

class CSVC_ListView : public CSelfVoiceControl {
 public:
  std::wstring DescribeControl(win::HWND window) override;
  std::wstring DescribeChange(win::HWND window) override { return Name(window); }
  // DescribeControl reads FocusedItemText directly, so overriding Name alters only what a change
  // says.
  virtual std::wstring Name(win::HWND window) { return FocusedItemText(window); }

 protected:
  std::wstring FocusedItemText(win::HWND window);
};

// Windows described by a role word alone.
class CSVC_RoleOnly : public CSelfVoiceControl {
 public:
  CSVC_RoleOnly(const char* key, const wchar_t* text) : m_key(key), m_text(text) {}
  std::wstring DescribeControl(win::HWND) override { return GetPrompt(m_key, m_text); }
  std::wstring DescribeChange(win::HWND) override { return {}; }

 private:
  // The pointers are kept, not the characters, so both strings must outlive the adapter; the
  // subclasses below pass literals.
  const char* m_key;
  const wchar_t* m_text;
};

class CSVC_Toolbar : public CSVC_RoleOnly {
 public:
  CSVC_Toolbar() : CSVC_RoleOnly("toolbar", L"Toolbar") {}
};
class CSVC_SysHeader32 : public CSVC_RoleOnly {
 public:
  CSVC_SysHeader32() : CSVC_RoleOnly("sysHeader", L"sysHeader") {}
};
class CSVC_DirectUIHWND : public CSVC_RoleOnly {
 public:
  CSVC_DirectUIHWND() : CSVC_RoleOnly("unknown", L"Unknown window type") {}
};

// Registers one adapter of each family by class name on the process's self-voice hook.
void RegisterSelfVoiceControlClasses();
// The window's style bits.
win::DWORD WindowStyle(win::HWND window);
