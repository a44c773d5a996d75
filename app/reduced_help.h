#pragma once
// The reduced edition's help and information windows: a resizable skinned dialog with a
// page area above its Close button. Pages of the maker's web site are never fetched
// (there is no such site to reach from here): the information window treats its web
// address as unreachable and shows the local page of the language file, exactly as it
// would without a network. Links in a page leave the program only for web and mail
// addresses, through the desktop's opener, after the user has been told.

#include <functional>
#include <string>
#include <vector>

#include "foundation/prompts.h"
#include "foundation/settings_access.h"
#include "ui/widgets/resize_dialog.h"

class QTextBrowser;

class CDlgBriskHelp : public CGraphicalResizeDialog, public CPromptAccessEntry, public CSettingsAccess {
 public:
  static constexpr int kBrowserId = 2001;
  static constexpr int kDefaultWidth = 560, kDefaultHeight = 496;

  explicit CDlgBriskHelp(mfc::CWnd* parent = nullptr);
  ~CDlgBriskHelp() override;

  std::vector<std::wstring> GetSettingGroups() override { return {}; }
  void OnSettingChanged(std::wstring, CSetting, CSetting) override {}
  void RegisterDefaultSettings() override {}

  // Shows the page of the address, or the local page when there is none or it cannot be
  // reached.
  virtual void Navigate();

  // How links leave the program; the desktop's opener unless a test puts another.
  std::function<bool(const std::wstring& target)> linkOpener;

  // What the page area shows, as plain text; and the address asked for.
  std::wstring PageText() const;
  const std::wstring& PageAddress() const { return m_pageAddress; }
  // Places the page area and the Close button for a client area of that size.
  void Layout(int cx, int cy);

 protected:
  mfc::BOOL OnInitDialog() override;
  void OnSize(mfc::UINT type, int cx, int cy) override;
  void OnDestroy() override;
  void OnShowWindow(mfc::BOOL show, mfc::UINT status) override;

  // The local page written when the view shows a blank page.
  virtual std::wstring LocalPage();
  void ShowHtml(const std::wstring& html);
  void NamePageArea();

  std::wstring m_pageAddress;
  int m_bottomMargin = 62;
  std::wstring m_positionKey = L"windowPosTGBriskHelp";
  mfc::CWnd m_browserHost;
  QTextBrowser* m_browser = nullptr;

 private:
  void PlaceWindow();
  void SpeakPage();
  void OnLink(const std::wstring& target);
};

// The information window; from its second showing on it offers to stay away.
class CDlgBriskInfo : public CDlgBriskHelp {
 public:
  static constexpr int kCheckBoxId = 1001;
  // Stands for the maker's information page; it is never fetched.
  static constexpr const wchar_t* kInfoPageAddress = L"https://www.brennix.example/tomeglider/info";

  explicit CDlgBriskInfo(mfc::CWnd* parent = nullptr);
  ~CDlgBriskInfo() override;

  void Navigate() override;
  mfc::CButton* CheckBox() { return m_checkBox.GetSafeHwnd() ? &m_checkBox : nullptr; }

 protected:
  mfc::BOOL OnInitDialog() override;
  void OnSize(mfc::UINT type, int cx, int cy) override;
  void OnOK() override;
  void OnCancel() override;
  std::wstring LocalPage() override;

 private:
  void StoreChoice();
  mfc::CButton m_checkBox;
};

// Where the window opens: nothing stored keeps the current place at the default size; a
// stored rectangle on none of the screens gives way to the current one; either is at
// least one pixel wider and taller than the minimum.
win::RECT BriskWindowRect(const win::RECT& stored, const win::RECT& current, const win::SIZE& minimum,
                          const std::vector<win::RECT>& screens);

// The page with the text put inside the element whose id is "version" (the page as it was
// when it has none).
std::wstring FillVersionElement(const std::wstring& html, const std::wstring& text);
