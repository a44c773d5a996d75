#pragma once
// The side panel's vertical strip of painted tabs, the frame joining the selected tab to
// its page, the page caption, and the items that draw one tab each. GUI thread only.

#include <string>
#include <vector>

#include "foundation/settings_access.h"
#include "platform/mfc/controls.h"
#include "ui/widgets/child_view.h"

// The colours, font and offsets of one kind of tab (copied by value).
struct CTabColorScheme {
  win::COLORREF MainBgColor = 0;
  win::COLORREF frameColor1 = 0;
  win::COLORREF frameColor2 = 0;
  win::COLORREF tabBgColor = 0;
  win::COLORREF textForeColor = 0;
  win::COLORREF textShadowColor = 0;
  std::wstring textFont = L"Tahoma";
  int textSize = 16;
  win::POINT textShadowOffset{0, 0};
  win::POINT textOffset{0, 0};

  // Takes the setting into the field of the same name; false when no field has the name.
  bool Apply(const CSetting& setting);
};

class CGraphicalTabItem {
 public:
  explicit CGraphicalTabItem(const std::wstring& title) : m_title(title) {}
  virtual ~CGraphicalTabItem() = default;
  virtual void Draw(gdi::CDC* dc, const win::RECT& rect, const CTabColorScheme& scheme);
  virtual void DrawFocus(gdi::CDC* dc, const win::RECT& rect, const CTabColorScheme& scheme);
  const std::wstring& GetTitle() const { return m_title; }
  // The space kept around the title inside the tab, as far as the title leaves room.
  static constexpr int kTitleMargin = 5;

 private:
  std::wstring m_title;
};

class CIconTabItem : public CGraphicalTabItem, public CSettingsAccess {
 public:
  CIconTabItem(const std::wstring& title, gdi::HICON icon, int width, int height);
  ~CIconTabItem() override { LeaveSettings(this); }
  void Draw(gdi::CDC* dc, const win::RECT& rect, const CTabColorScheme& scheme) override;

  std::vector<std::wstring> GetSettingGroups() override { return {L"IconTab"}; }
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  void RegisterDefaultSettings() override;

 private:
  gdi::HICON m_icon;
  int m_width, m_height;
  int m_centerX = 0, m_centerY = -9;
};

class CGraphicalTabWnd;

// Tab messages this control answers beyond the framework's tab control.
constexpr win::UINT TCM_GETITEMRECT = 0x130A, TCM_HITTEST = 0x130D, TCM_SETITEMSIZE = 0x1329;
struct TCHITTESTINFO {
  win::POINT pt{0, 0};
  win::UINT flags = 0;
};

class CGraphicalTabCtrl : public mfc::CTabCtrl, public CGraphicalSplitterDraw {
 public:
  static constexpr int kPanelOpen = 1, kPanelClosed = 2;

  void SetColorScheme(const CTabColorScheme& scheme);
  void SetTabColorScheme(const CTabColorScheme& scheme);
  void SetSelectedTabColorScheme(const CTabColorScheme& scheme);
  CTabColorScheme GetColorScheme() const { return m_base; }
  CTabColorScheme GetTabColorScheme() const { return m_tabs; }
  CTabColorScheme GetSelectedTabColorScheme() const { return m_selected; }

  int GetPanelState() const { return m_panelState; }
  void SetPanelState(int state) { m_panelState = state; }
  int GetHotTab() const { return m_hotTab; }
  win::COLORREF m_shadowColor = 0x808080;
  int m_bandOffset = 25;

  win::BOOL GetItemRect(int index, win::RECT* rect) const;
  // The least length down the strip at which a tab still shows its whole title under the
  // title's offset, in the tab font.
  int ShortestTabLength() const;
  int HitTest(win::POINT point) const;

  void DrawSplitter(gdi::CDC* dc) override;
  win::BOOL PreTranslateMessage(win::MSG* msg) override;

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  bool ToolkitPaints() const override { return false; }
  bool ControlDefault(win::UINT message, mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) override;
  void OnPaint() override;
  win::BOOL OnEraseBkgnd(gdi::CDC* dc) override;
  void OnMouseMove(win::UINT flags, gdi::CPoint point) override;
  void OnMouseLeave() override;
  void OnLButtonDown(win::UINT flags, gdi::CPoint point) override;
  void OnKeyDown(win::UINT vk, win::UINT repeat, win::UINT flags) override;
  void OnSetFocus(mfc::CWnd* old) override;
  void OnKillFocus(mfc::CWnd* next) override;

 private:
  CGraphicalTabWnd* TabWnd() const;
  void TakePaletteColors();
  void DrawPageFrame(gdi::CDC* dc, int offset);
  void DrawCaption(gdi::CDC* dc);
  void DrawBand(gdi::CDC* dc);
  void DrawTabs(gdi::CDC* dc);
  // Asks (TCN_SELCHANGING), selects and tells (TCN_SELCHANGE), as a user's move does.
  void MoveSelection(int index);
  void OnSelChanging();
  void OnSelChange();
  void AnnounceSelection();

  struct Item {
    std::wstring text;
    mfc::LPARAM param = 0;
  };
  std::vector<Item> m_items;
  int m_cur = -1;
  win::SIZE m_itemSize{100, 30};
  CTabColorScheme m_base, m_tabs, m_selected;
  int m_previous = -1;
  int m_hotTab = -1;
  win::COLORREF m_bandColor = 255;
  int m_panelState = kPanelOpen;
  bool m_tracking = false;
};
