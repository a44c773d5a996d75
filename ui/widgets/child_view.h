#pragma once
// The pane base of the main window and the painted splitters between the panes. Every pane
// shares one background (a band in the toolbar colour, two shadow lines, dark below) and
// paints its share of the splitter bar beside it, so the band runs on across the bar.
// GUI thread only.

#include <string>
#include <vector>

#include <optional>
#include "foundation/prompts.h"
#include "foundation/settings_access.h"

#include "platform/mfc/frame.h"
#include "ui/widgets/graphical_button.h"

// A pane's (or tab control's) share of a splitter bar.
class CGraphicalSplitterDraw {
 public:
  virtual ~CGraphicalSplitterDraw() = default;
  virtual void DrawSplitter(gdi::CDC* dc) = 0;
  // Half the bar width; set by whoever wires the object to its splitter.
  int m_halfBarWidth = 0;
};

class CChildView : public mfc::CFrameWnd, public CSettingsAccess, public CGraphicalSplitterDraw {
 public:
  CChildView() = default;
  ~CChildView() override;

  virtual win::HWND GetLastControl() { return nullptr; }
  virtual win::HWND GetFirstControl() { return nullptr; }

  std::vector<std::wstring> GetSettingGroups() override { return {L"UIColors"}; }
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  void RegisterDefaultSettings() override {}

  void DrawSplitter(gdi::CDC* dc) override;
  int GetLinesOfTopColor() const { return m_linesOfTopColor; }

  // The tooltip text of the child named by a TTN_NEEDTEXTW request; false when the request
  // is not handled. The tab window answers with the same.
  static bool OnToolTipNeedText(mfc::CWnd* owner, mfc::NMHDR* header, mfc::LRESULT* result);

 protected:
  win::BOOL OnEraseBkgnd(gdi::CDC* dc) override;
  win::BOOL OnNotify(mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) override;

 private:
  int m_linesOfTopColor = 3;
  win::COLORREF m_mainBgColorTop = 0, m_mainBgColor = 0, m_lineSeparator[3] = {};
};

// Paints the pane background's band and shadow lines over the rectangle (width across,
// L = band height); with dark true also the dark area below them down to bottom.
void DrawPaneBackground(gdi::CDC* dc, int left, int right, int lines, bool dark, int bottom);

class CGraphicalTabWnd;

// The side-panel pane, as the splitter sees it: the tab window whose page or tab control
// gets the focus when the column bar is clicked.
class CSidePanelPane {
 public:
  virtual ~CSidePanelPane() = default;
  virtual CGraphicalTabWnd* GetTabWnd() = 0;
};

class CGraphicalSplitter : public mfc::CSplitterWnd, public CSettingsAccess {
 public:
  // The book pane's least width: a drag never makes the pane in column 1 narrower.
  static constexpr int kBookPaneMinWidth = 485;

  CGraphicalSplitter();
  ~CGraphicalSplitter() override;

  void SetBarColorName(const std::wstring& name) { m_barColorName = name; }
  const std::wstring& GetBarColorName() const { return m_barColorName; }
  void SetFirstDrawer(CGraphicalSplitterDraw* drawer) { m_firstDrawer = drawer; }
  void SetSecondDrawer(CGraphicalSplitterDraw* drawer) { m_secondDrawer = drawer; }

  std::vector<std::wstring> GetSettingGroups() override { return {L"UIColors", L"Splitter"}; }
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  void RegisterDefaultSettings() override;

 protected:
  void OnDrawSplitter(gdi::CDC* dc, ESplitType type, const gdi::CRect& rect) override;
  win::BOOL OnEraseBkgnd(gdi::CDC* dc) override;
  void OnLButtonDown(win::UINT flags, gdi::CPoint point) override;
  void OnMouseMove(win::UINT flags, gdi::CPoint point) override;
  void OnLButtonUp(win::UINT flags, gdi::CPoint point) override;

 private:
  CGraphicalSplitterDraw* m_firstDrawer = nullptr;
  CGraphicalSplitterDraw* m_secondDrawer = nullptr;
  std::wstring m_barColorName;
  // The widest column 0 may be dragged to, while a drag runs.
  std::optional<int> m_trackLimit;
};

// The toolbar row's splitter: its bar never follows the mouse.
class CGraphicalToolBarSplitter : public CGraphicalSplitter {
 protected:
  void OnMouseMove(win::UINT, gdi::CPoint) override {}
};

// Cuts every visible child of the window out of the DC's clip region.
void ExcludeVisibleChildren(gdi::CDC* dc, win::HWND window);
// A listener leaves the settings store before it is destroyed.
void LeaveSettings(CSettingsAccess* listener);

CPrompts& GetPrompts();
// The window's text, at most 5554 characters.
std::wstring GetWindowTextString(win::HWND hwnd);
// The text of the nearest preceding static sibling; empty when there is none.
std::wstring GetLabelText(win::HWND hwnd);
// "Ctrl+", "Shift+", "Ctrl+Shift+", "Alt+" or empty, from the prompts of "Main".
std::wstring FormatHotkeyModifiers(int mask);
std::wstring GetTooltipEntryKeyText(const CTooltipEntry& entry);
