/*
 * Declares a tabbed panel made of a tab control, a close button and a list of CTabItem objects,
 * each of which pairs a page with the object that draws its tab. Items enter through AppendTabItem
 * and belong to the panel from then on, since m_items holds them by unique_ptr. The panel's own
 * colours are kept in m_scheme, while the colours of normal and selected tabs live in the tab
 * control and are only passed through. Widths, page offsets and the close button's place are plain
 * stored values, and their inline setters move no window.
 */
#pragma once
// The side panel's collapsible tabbed panel: the tab strip, the page of the selected tab
// beside it and a close button that collapses the panel to the strip. GUI thread only.

#include <memory>
#include <vector>

#include "foundation/prompts.h"
#include "ui/widgets/tab_ctrl.h"
#include "ui/widgets/toolbar_button.h"

class CGraphicalTabWnd;

// One page of the panel with the item that draws its tab.
class CTabItem {
 public:
  // Makes the page as a hidden child of the owner.
  CTabItem(CGraphicalTabWnd* owner, mfc::CPropertyPage* page, CGraphicalTabItem* drawing);
  virtual ~CTabItem();
  // A copy would point at the same page and drawing as its source, so items are handled by
  // pointer.
  CTabItem(const CTabItem&) = delete;
  CTabItem& operator=(const CTabItem&) = delete;

  void SetRect(const win::RECT& rect);
  void Show();
  // An item without a drawing has an empty title, so callers need no null test of their own.
  std::wstring GetTitle() const { return m_drawing ? m_drawing->GetTitle() : std::wstring(); }
  void Draw(gdi::CDC* dc, const win::RECT& rect, const CTabColorScheme& scheme, bool marked);
  mfc::CPropertyPage* GetPage() const { return m_page; }

 private:
  mfc::CPropertyPage* m_page;
  CGraphicalTabItem* m_drawing;
  // Once appended, the item is owned by this panel, so the pointer back is a plain one.
  CGraphicalTabWnd* m_owner;
  win::RECT m_rect{0, 0, 0, 0};
};

class CGraphicalTabWnd : public mfc::CWnd, public CPromptAccessEntry {
 public:
  static constexpr win::UINT kCloseButtonId = 15002, kTabCtrlId = 15003;

  CGraphicalTabWnd();
  ~CGraphicalTabWnd() override;

  win::BOOL Create(const wchar_t* className, const wchar_t* name, win::DWORD style, const win::RECT& rect,
                   mfc::CWnd* parent, win::UINT id);

  CTabItem* GetTabItem(int index) const;
  int GetTabItemCount() const { return static_cast<int>(m_items.size()); }
  // The panel takes ownership.
  void AppendTabItem(CTabItem* item) { m_items.emplace_back(item); }
  // AppendTabItem only stores the item in m_items and leaves the tab control untouched.
  void InsertTabs();
  void SetTabItemSize(int length, int stripWidth);
  void PositionCloseButton();
  void SizeTabControl(win::UINT flags);
  void LayoutCurrentPage();
  void SelectPage(int index, bool focusFirst);
  void OpenPanel(int index);
  void ClosePanel();
  bool IsCloseButtonFocused() const;

  void SetColorScheme(const CTabColorScheme& scheme);
  CTabColorScheme GetColorScheme() const { return m_scheme; }
  // This and the selected-tab setter go to the tab control alone; m_scheme stays as it is, so
  // GetColorScheme does not report them.
  void SetTabColorScheme(const CTabColorScheme& scheme) { m_tabCtrl.SetTabColorScheme(scheme); }
  CTabColorScheme GetTabColorScheme() const { return m_tabCtrl.GetTabColorScheme(); }
  void SetSelectedTabColorScheme(const CTabColorScheme& scheme) { m_tabCtrl.SetSelectedTabColorScheme(scheme); }
  CTabColorScheme GetSelectedTabColorScheme() const { return m_tabCtrl.GetSelectedTabColorScheme(); }

  CGraphicalTabCtrl& GetTabCtrl() { return m_tabCtrl; }
  CDefaultToolbarButton& GetCloseButton() { return m_closeButton; }

  void SetCloseButtonPlace(int x, int y, int width, int height) {
    m_closeX = x, m_closeY = y, m_closeWidth = width, m_closeHeight = height;
  }
  void SetPageOffsets(int left, int top, int right, int bottom) { m_pageOffsets = win::RECT{left, top, right, bottom}; }
  void SetMinWidth(int width) { m_minWidth = width; }
  int GetMinWidth() const { return m_minWidth; }
  void SetOpenWidth(int width) { m_openWidth = width; }
  int GetOpenWidth() const { return m_openWidth; }
  int GetTabStripWidth() const { return m_stripWidth; }
  // The pointer stays null until this is called, so code that uses m_splitter has to allow for a
  // panel without one.
  void SetSplitter(mfc::CSplitterWnd* splitter) { m_splitter = splitter; }

  // While the main window is being made, size changes are left alone.
  static bool& MainWindowBeingCreated();

 protected:
  win::BOOL OnEraseBkgnd(gdi::CDC* dc) override;
  void OnSize(win::UINT type, int cx, int cy) override;
  win::BOOL OnNotify(mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) override;

 private:
  void SetPanelWidth(int width);
  bool FocusInsideSelectedPage() const;

  CDefaultToolbarButton m_closeButton;
  int m_closeX = -20, m_closeY = 4, m_closeWidth = 16, m_closeHeight = 16;
  CGraphicalTabCtrl m_tabCtrl;
  int m_tabLength = 100, m_stripWidth = 30;
  // Declared after m_tabCtrl and m_closeButton, so as members are destroyed in reverse order, the
  // items go before those two controls.
  std::vector<std::unique_ptr<CTabItem>> m_items;
  CTabColorScheme m_scheme;
  int m_openWidth = 0;
  win::RECT m_pageOffsets{0, 0, 0, 0};
  int m_minWidth = 0;
  mfc::CSplitterWnd* m_splitter = nullptr;
};
