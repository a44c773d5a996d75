#pragma once
// The pattern every side-panel page follows: a skinned property page with its own prompt
// group, its setting groups ahead of the base page's, controls placed in dialog units, one
// setting written per control change, routed messages delivered by send, and (for the
// pages that follow the book) the wrapper handshake with the book window.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/message_target.h"
#include "foundation/prompts.h"
#include "platform/mfc/controls.h"
#include "ui/sidepanel/side_panel_book.h"
#include "ui/widgets/property_pages.h"

// A control that offers its key presses to a handler first; a handler that returns true
// consumes the key.
template <class Control>
class CKeyedControl : public Control {
 public:
  std::function<bool(win::UINT vk)> onKey;

  mfc::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
    if (message == win::WM_KEYDOWN && onKey && onKey(static_cast<win::UINT>(wParam))) return 0;
    return Control::WindowProc(message, wParam, lParam);
  }
};

class CSidePanelPage : public CBackgroundClrPropertyPage, public CPromptAccessEntry, public CMessageTarget {
 public:
  CSidePanelPage(mfc::UINT templateId, const std::string& promptGroup, std::vector<std::wstring> ownGroups);
  ~CSidePanelPage() override;

  std::vector<std::wstring> GetSettingGroups() override;
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  MessageSubscriptions GetSubscriptions() override { return {}; }

  // Controls at dialog-unit places ("MS Shell Dlg" 8).
  static win::RECT Dlu(int x, int y, int width, int height);

  // The help topic of the page; its window gives it to the help key once initialised.
  int GetContextHelpId() const { return m_contextHelpId; }
  ISidePanelBook* GetBook() const { return m_book; }
  // The control of the id made by the page; null when there is none.
  mfc::CWnd* Control(int id) const;

  // Writes the check box's state as a Bool setting: checked True, unchecked False; any
  // other state, or no such control, writes nothing.
  void WriteCheckSetting(int id, const std::wstring& key, const std::wstring& group);
  bool IsChecked(int id) const;
  void SetChecked(int id, bool checked);

 protected:
  mfc::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
  // A change of one of the page's own groups (replays included).
  virtual void OnPageSettingChanged(const std::wstring& group, const CSetting& setting) {}

  // Registers with the router; the page's window takes the routed messages.
  void JoinRouter();
  win::LRESULT Route(unsigned message, win::WPARAM wParam = 0, win::LPARAM lParam = 0);
  // Asks the book window for the wrapper while the page has none.
  void RequestBook();

  template <class T>
  T* Add(std::unique_ptr<T> control, const wchar_t* className, const std::wstring& text, win::DWORD style,
         const win::RECT& place, int id) {
    T* raw = control.get();
    raw->CreateEx(0, className, text.c_str(), style | win::WS_CHILD | win::WS_VISIBLE, place, this,
                  static_cast<win::UINT>(id));
    m_controls[id] = std::move(control);
    return raw;
  }
  mfc::CButton* AddButton(int id, win::DWORD buttonStyle, const win::RECT& place);
  mfc::CStatic* AddLabel(int id, const win::RECT& place, win::DWORD style = 0);
  mfc::CComboBox* AddDropList(int id, const win::RECT& place);
  mfc::CSliderCtrl* AddSlider(int id, const win::RECT& place, win::DWORD style = 0);

  // The control's text from the page's prompts; it is also its accessible name.
  void SetPromptText(int id, const std::string& key, const std::wstring& defaultText);
  // A control without a text of its own is named after its label.
  void NameAfter(int id, int labelId);

  int m_contextHelpId = 0;
  ISidePanelBook* m_book = nullptr;

 private:
  std::vector<std::wstring> m_ownGroups;
  std::vector<std::wstring> m_baseGroups;
  std::map<int, std::unique_ptr<mfc::CWnd>> m_controls;
  bool m_inRouter = false;
};

// Joins the page's texts: label, value and role word with single blanks.
std::wstring JoinSpoken(std::initializer_list<std::wstring> parts);
