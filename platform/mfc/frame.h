// Frame windows, splitter windows and property sheets.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/mfc/controls.h"
#include "platform/mfc/dialog.h"

namespace mfc {

constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

// A top-level window whose client area is filled by its first pane (the view or the
// splitter made in OnCreateClient).
class CFrameWnd : public CWnd {
 public:
  BOOL Create(const wchar_t* className, const wchar_t* title, DWORD style = WS_OVERLAPPEDWINDOW,
              const RECT& rect = RECT{0, 0, 800, 600}, CWnd* parent = nullptr);
  // Lays the pane with id AFX_IDW_PANE_FIRST over the whole client area.
  virtual void RecalcLayout();
  // A frame made with new may delete itself when its window is gone.
  BOOL m_bAutoDelete = FALSE;

 protected:
  virtual BOOL OnCreateClient(CREATESTRUCTW* cs) { return TRUE; }
  int OnCreate(CREATESTRUCTW* cs) override;
  void OnSize(UINT type, int cx, int cy) override;
  void PostNcDestroy() override;
};

// Panes in rows and columns with draggable bars between them. The bars are painted by
// OnDrawSplitter, which a skin overrides.
class CSplitterWnd : public CWnd {
 public:
  enum ESplitType { splitBox, splitBar, splitIntersection, splitBorder };

  BOOL CreateStatic(CWnd* parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE,
                    UINT id = AFX_IDW_PANE_FIRST);
  // Makes the pane object's window (a child of the splitter with the pane's id) unless it
  // exists, and places it at the row and column with the ideal size given.
  BOOL CreateView(int row, int col, CWnd* pane, SIZE size, const wchar_t* className = L"TgPane");
  CWnd* GetPane(int row, int col) const;
  int IdFromRowCol(int row, int col) const { return static_cast<int>(AFX_IDW_PANE_FIRST) + row * 16 + col; }
  void SetColumnInfo(int col, int ideal, int minimum);
  void SetRowInfo(int row, int ideal, int minimum);
  void GetColumnInfo(int col, int& ideal, int& minimum) const;
  void GetRowInfo(int row, int& ideal, int& minimum) const;
  int GetRowCount() const { return m_rows; }
  int GetColumnCount() const { return m_cols; }
  virtual void RecalcLayout();
  // The bar rectangles, in client coordinates.
  std::vector<CRect> GetBarRects() const;

  // Bar width and the gap the bar occupies.
  int m_cxSplitter = 7, m_cySplitter = 7;
  int m_cxSplitterGap = 7, m_cySplitterGap = 7;

 protected:
  virtual void OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect);
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override { return TRUE; }
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;

 private:
  struct Info {
    int ideal = 0;
    int minimum = 0;
  };
  int m_rows = 1, m_cols = 1;
  std::vector<Info> m_rowInfo, m_colInfo;
  std::vector<std::vector<CWnd*>> m_panes;
  // The bar being dragged: column bar index (>= 0) or row bar index (<= -1 as -1 - index).
  std::optional<int> m_dragging;
  // Where in the bar it was taken, so that it does not jump to the mouse.
  int m_dragOffset = 0;
};

class CPropertySheet;

// A page of a property sheet: a child dialog made when it is first shown.
class CPropertyPage : public CDialog {
 public:
  explicit CPropertyPage(UINT templateId = 0) : CDialog(templateId) {}
  virtual BOOL OnSetActive() { return TRUE; }
  virtual BOOL OnKillActive() { return TRUE; }
  virtual BOOL OnApply() { return TRUE; }
  // Makes the page as a hidden child of the parent over the rectangle.
  BOOL CreatePage(CWnd* parent, const RECT& rect);
  void SetTitle(const std::wstring& title) { m_title = title; }
  const std::wstring& GetTitle() const { return m_title; }

 protected:
  QWidget* CreateWidget(QWidget* parent) override;

 private:
  std::wstring m_title;
};

// Pages under a tab strip; a page leaves only when its OnKillActive agrees.
class CPropertySheet : public CWnd {
 public:
  explicit CPropertySheet(const std::wstring& caption = L"") : m_caption(caption) {}
  void AddPage(CPropertyPage* page) { m_pages.push_back(page); }
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int index) const;
  CPropertyPage* GetActivePage() const { return GetPage(m_active); }
  int GetActiveIndex() const { return m_active; }
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page);
  // Modeless, as a child of the parent.
  BOOL Create(CWnd* parent, DWORD style, const RECT& rect, UINT id = 0);
  CTabCtrl* GetTabControl() { return &m_tabs; }

 protected:
  int OnCreate(CREATESTRUCTW* cs) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  RECT PageRect() const;
  std::wstring m_caption;
  std::vector<CPropertyPage*> m_pages;
  CTabCtrl m_tabs;
  int m_active = -1;
};

}  // namespace mfc
