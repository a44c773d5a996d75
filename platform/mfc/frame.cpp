/*
 * Keeps child windows fitted to the window that holds them, in three forms: a frame filled by one
 * pane, a splitter grid with draggable bars, and a tab strip with one page shown at a time. A size
 * message reaches OnSize, which moves the children to match the new client area. In the splitter,
 * the row and column tables hold the wanted sizes; creating a pane or dragging a bar changes those
 * tables, and RecalcLayout turns them into window positions. In the sheet, tab clicks and program
 * calls both end in SetActivePage.
 */
#include "platform/mfc/frame.h"

#include <QCursor>
#include <QWidget>

#include "platform/gdi/gdi.h"
#include "platform/mfc/widget_bridge.h"

namespace mfc {

// ---- Frame windows -----------------------------------------------------------------------

BOOL CFrameWnd::Create(const wchar_t* className, const wchar_t* title, DWORD style, const RECT& rect, CWnd* parent) {
  return CreateEx(WS_EX_CONTROLPARENT, className && *className ? className : L"TgFrame", title, style, rect, parent, 0);
}

// A return of -1 makes the window creation fail, so a FALSE from OnCreateClient means no frame at
// all. The base handler runs first, and the client is not attempted when it fails.
int CFrameWnd::OnCreate(CREATESTRUCTW* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  return OnCreateClient(cs) ? 0 : -1;
}

void CFrameWnd::RecalcLayout() {
  // The pane is found by its id, so a view or splitter made with another id is not resized with
  // the frame. CSplitterWnd::CreateStatic uses this id by default.
  CWnd* pane = GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST));
  if (!pane) return;
  CRect r;
  GetClientRect(&r);
  pane->MoveWindow(r);
}

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  RecalcLayout();
}

void CFrameWnd::PostNcDestroy() {
  // Only a frame allocated with new may set m_bAutoDelete. The object is gone after this line, so
  // an override must not touch its members after calling this one.
  if (m_bAutoDelete) delete this;
}

// ---- Splitter windows --------------------------------------------------------------------

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT id) {
  // Pane ids are the first id plus row * 16 + col, so the limit of 16 columns keeps them distinct:
  // row 0, column 15 gives offset 15 and row 1, column 0 gives offset 16.
  if (rows < 1 || cols < 1 || rows > 16 || cols > 16) return FALSE;
  m_rows = rows;
  m_cols = cols;
  // The tables are filled before the window is made, so a size message arriving during creation
  // finds them at their full size in RecalcLayout.
  m_rowInfo.assign(static_cast<std::size_t>(rows), Info{});
  m_colInfo.assign(static_cast<std::size_t>(cols), Info{});
  m_panes.assign(static_cast<std::size_t>(rows), std::vector<CWnd*>(static_cast<std::size_t>(cols), nullptr));
  CRect r;
  if (parent) parent->GetClientRect(&r);
  return CreateEx(WS_EX_CONTROLPARENT, L"TgSplitter", L"", style | WS_CHILD, r, parent, id);
}

BOOL CSplitterWnd::CreateView(int row, int col, CWnd* pane, SIZE size, const wchar_t* className) {
  if (!pane || row < 0 || col < 0 || row >= m_rows || col >= m_cols) return FALSE;
  // A pane that already has a window keeps it, with the id and parent it has; only its cell and
  // sizes are recorded below.
  if (!pane->GetSafeHwnd() && !pane->CreateEx(0, className, L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, size.cx, size.cy},
                                              this, static_cast<UINT>(IdFromRowCol(row, col))))
    return FALSE;
  m_panes[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = pane;
  // The ideal size belongs to the whole column or row, so the last pane created in it decides. A
  // minimum set earlier stays.
  m_colInfo[static_cast<std::size_t>(col)].ideal = size.cx;
  m_rowInfo[static_cast<std::size_t>(row)].ideal = size.cy;
  RecalcLayout();
  return TRUE;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const {
  if (row < 0 || col < 0 || row >= m_rows || col >= m_cols) return nullptr;
  return m_panes[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void CSplitterWnd::SetColumnInfo(int col, int ideal, int minimum) {
  if (col < 0 || col >= m_cols) return;
  // Only the table changes here; the panes move at the next RecalcLayout.
  m_colInfo[static_cast<std::size_t>(col)] = Info{ideal, minimum};
}

void CSplitterWnd::SetRowInfo(int row, int ideal, int minimum) {
  if (row < 0 || row >= m_rows) return;
  m_rowInfo[static_cast<std::size_t>(row)] = Info{ideal, minimum};
}

void CSplitterWnd::GetColumnInfo(int col, int& ideal, int& minimum) const {
  ideal = minimum = 0;
  if (col < 0 || col >= m_cols) return;
  ideal = m_colInfo[static_cast<std::size_t>(col)].ideal;
  minimum = m_colInfo[static_cast<std::size_t>(col)].minimum;
}

void CSplitterWnd::GetRowInfo(int row, int& ideal, int& minimum) const {
  ideal = minimum = 0;
  if (row < 0 || row >= m_rows) return;
  ideal = m_rowInfo[static_cast<std::size_t>(row)].ideal;
  minimum = m_rowInfo[static_cast<std::size_t>(row)].minimum;
}

namespace {

// Sizes along one axis: every part but the last takes its ideal size (at least its
// minimum); the last takes the rest.
std::vector<int> Lay(const std::vector<int>& ideal, const std::vector<int>& minimum, int total, int gap) {
  std::vector<int> sizes(ideal.size(), 0);
  int left = total;
  for (std::size_t i = 0; i + 1 < ideal.size(); ++i) {
    // The minimum is applied first, then the cut to the space left, so a minimum gives way in a
    // small window. With ideals 200 and 0 and a gap of 7, a total of 500 gives 200 and 293; a
    // total of 150 gives 143 and 0.
    sizes[i] = std::max(0, std::min(std::max(ideal[i], minimum[i]), left - gap));
    left -= sizes[i] + gap;
  }
  if (!sizes.empty()) sizes.back() = std::max(0, left);
  return sizes;
}

}  // namespace

void CSplitterWnd::RecalcLayout() {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  std::vector<int> colIdeal, colMin, rowIdeal, rowMin;
  for (const Info& i : m_colInfo) colIdeal.push_back(i.ideal), colMin.push_back(i.minimum);
  for (const Info& i : m_rowInfo) rowIdeal.push_back(i.ideal), rowMin.push_back(i.minimum);
  std::vector<int> widths = Lay(colIdeal, colMin, client.Width(), m_cxSplitterGap);
  std::vector<int> heights = Lay(rowIdeal, rowMin, client.Height(), m_cySplitterGap);
  int y = 0;
  for (int row = 0; row < m_rows; ++row) {
    int x = 0;
    for (int col = 0; col < m_cols; ++col) {
      if (CWnd* pane = GetPane(row, col))
        pane->MoveWindow(x, y, widths[static_cast<std::size_t>(col)], heights[static_cast<std::size_t>(row)]);
      // An empty cell still takes up its width, so the panes after it stay in their columns.
      x += widths[static_cast<std::size_t>(col)] + m_cxSplitterGap;
    }
    y += heights[static_cast<std::size_t>(row)] + m_cySplitterGap;
  }
  Invalidate();
}

// Column bars come first and row bars after them; OnLButtonDown relies on this order to tell them
// apart. Positions are read from the pane windows in the first row and first column, so they show
// the sizes really laid out, not the ideal ones.
std::vector<CRect> CSplitterWnd::GetBarRects() const {
  std::vector<CRect> bars;
  CRect client;
  GetClientRect(&client);
  int x = 0;
  for (int col = 0; col + 1 < m_cols; ++col) {
    CRect pane;
    if (CWnd* p = GetPane(0, col)) {
      p->GetWindowRect(&pane);
      ScreenToClient(&pane);
      x = pane.right;
    }
    bars.emplace_back(x, 0, x + m_cxSplitterGap, client.Height());
  }
  int y = 0;
  for (int row = 0; row + 1 < m_rows; ++row) {
    CRect pane;
    if (CWnd* p = GetPane(row, 0)) {
      p->GetWindowRect(&pane);
      ScreenToClient(&pane);
      y = pane.bottom;
    }
    bars.emplace_back(0, y, client.Width(), y + m_cySplitterGap);
  }
  return bars;
}

void CSplitterWnd::OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect) {
  if (!dc || type != splitBar) return;
  gdi::HBRUSH face = gdi::CreateSolidBrush(gdi::GetSysColor(gdi::COLOR_BTNFACE));
  gdi::FillRect(dc->GetSafeHdc(), &rect, face);
  gdi::DeleteObject(face);
}

void CSplitterWnd::OnPaint() {
  CPaintDC dc(this);
  for (const CRect& bar : GetBarRects()) OnDrawSplitter(&dc, splitBar, bar);
}

void CSplitterWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  RecalcLayout();
}

void CSplitterWnd::OnLButtonDown(UINT flags, CPoint point) {
  auto bars = GetBarRects();
  for (std::size_t i = 0; i < bars.size(); ++i) {
    if (!bars[i].PtInRect(point)) continue;
    int columnBars = m_cols - 1;
    // With 3 columns and 3 rows, bars 0 and 1 are column bars, bar 2 becomes -1 (row bar 0) and
    // bar 3 becomes -2 (row bar 1). Where two bars cross, the column bar is taken because it is
    // found first.
    m_dragging = static_cast<int>(i) < columnBars ? static_cast<int>(i) : -1 - (static_cast<int>(i) - columnBars);
    m_dragOffset = *m_dragging >= 0 ? point.x - bars[i].left : point.y - bars[i].top;
    // The capture keeps mouse moves coming to the splitter when the pointer runs over a pane or
    // out of the window.
    SetCapture(m_hWnd);
    return;
  }
  CWnd::OnLButtonDown(flags, point);
}

void CSplitterWnd::OnMouseMove(UINT flags, CPoint point) {
  if (m_widget) {
    bool overBar = false;
    for (const CRect& bar : GetBarRects()) overBar = overBar || bar.PtInRect(point);
    if (m_dragging || overBar)
      m_widget->setCursor((m_dragging ? *m_dragging >= 0 : m_cols > 1) ? Qt::SplitHCursor : Qt::SplitVCursor);
    else
      m_widget->unsetCursor();
  }
  if (!m_dragging) return CWnd::OnMouseMove(flags, point);
  // The part before the bar takes the size up to the mouse; the layout keeps the minimums.
  if (*m_dragging >= 0) {
    int col = *m_dragging;
    int start = 0;
    for (int c = 0; c < col; ++c) start += m_colInfo[static_cast<std::size_t>(c)].ideal + m_cxSplitterGap;
    // If column 0 has an ideal of 200 and the gap is 7, column 1 starts at 207; a mouse at 360
    // with an offset of 3 gives it 150.
    m_colInfo[static_cast<std::size_t>(col)].ideal =
        std::max(point.x - m_dragOffset - start, m_colInfo[static_cast<std::size_t>(col)].minimum);
  } else {
    // Undoes the encoding made in OnLButtonDown: -1 is row 0, -2 is row 1.
    int row = -1 - *m_dragging;
    int start = 0;
    for (int r = 0; r < row; ++r) start += m_rowInfo[static_cast<std::size_t>(r)].ideal + m_cySplitterGap;
    m_rowInfo[static_cast<std::size_t>(row)].ideal =
        std::max(point.y - m_dragOffset - start, m_rowInfo[static_cast<std::size_t>(row)].minimum);
  }
  RecalcLayout();
}

void CSplitterWnd::OnLButtonUp(UINT flags, CPoint point) {
  if (!m_dragging) return CWnd::OnLButtonUp(flags, point);
  m_dragging.reset();
  ReleaseCapture();
}

// ---- Property pages and sheets -----------------------------------------------------------

QWidget* CPropertyPage::CreateWidget(QWidget* parent) { return new FrameworkWidget(parent); }

// Calling this again for a page that has its window does nothing, so OnInitDialog runs once per
// window. The style lacks WS_VISIBLE, and the page stays hidden until SetActivePage shows it.
// WM_INITDIALOG is sent here because a page does not go through CDialog::MakeWindow.
BOOL CPropertyPage::CreatePage(CWnd* parent, const RECT& rect) {
  if (GetSafeHwnd()) return TRUE;
  if (!CreateEx(WS_EX_CONTROLPARENT, L"#32770", m_title.c_str(), WS_CHILD, rect, parent, 0)) return FALSE;
  SendMessage(WM_INITDIALOG, 0, 0);
  return TRUE;
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  if (index < 0 || index >= static_cast<int>(m_pages.size())) return nullptr;
  return m_pages[static_cast<std::size_t>(index)];
}

BOOL CPropertySheet::Create(CWnd* parent, DWORD style, const RECT& rect, UINT id) {
  return CreateEx(WS_EX_CONTROLPARENT, L"TgPropertySheet", m_caption.c_str(), style | WS_CHILD, rect, parent, id);
}

int CPropertySheet::OnCreate(CREATESTRUCTW* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  RECT strip{0, 0, cs->cx, 28};
  if (!m_tabs.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, strip, this, 1)) return -1;
  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    std::wstring title = m_pages[i]->GetTitle();
    // A page without a title is labelled with its position counted from 1, so the third one shows
    // 3.
    m_tabs.InsertItem(static_cast<int>(i), title.empty() ? std::to_wstring(i + 1) : title);
  }
  if (!m_pages.empty()) SetActivePage(0);
  return 0;
}

RECT CPropertySheet::PageRect() const {
  CRect client;
  GetClientRect(&client);
  // The page starts 2 pixels below the 28 pixel tab strip. The bottom is never less than 30, so a
  // client height of 20 gives a page of height 0, not a negative one.
  return RECT{0, 30, client.Width(), std::max(30, client.Height())};
}

void CPropertySheet::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // A size message can come before OnCreate has made the tab strip, hence the check.
  if (m_tabs.GetSafeHwnd()) m_tabs.MoveWindow(0, 0, cx, 28);
  if (CPropertyPage* page = GetActivePage(); page && page->GetSafeHwnd()) page->MoveWindow(PageRect());
}

BOOL CPropertySheet::SetActivePage(int index) {
  CPropertyPage* next = GetPage(index);
  if (!next) return FALSE;
  if (index == m_active) return TRUE;
  if (CPropertyPage* current = GetActivePage()) {
    // The current page is asked before anything changes, so a refusal leaves it shown and active.
    if (!current->OnKillActive()) return FALSE;
    current->ShowWindow(SW_HIDE);
  }
  if (!next->CreatePage(this, PageRect())) return FALSE;
  // The index moves only once the new page has a window, so a failed creation does not make that
  // page the active one.
  m_active = index;
  next->MoveWindow(PageRect());
  next->OnSetActive();
  // SW_SHOWNA shows the page without activating it.
  next->ShowWindow(SW_SHOWNA);
  // Brings the strip into line when the program switched the page; after a click on a tab the
  // selection already matches.
  if (m_tabs.GetSafeHwnd() && m_tabs.GetCurSel() != index) m_tabs.SetCurSel(index);
  return TRUE;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) {
  for (std::size_t i = 0; i < m_pages.size(); ++i)
    if (m_pages[i] == page) return SetActivePage(static_cast<int>(i));
  return FALSE;
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header && header->hwndFrom == m_tabs.GetSafeHwnd()) {
    if (header->code == TCN_SELCHANGING) {
      // A page that will not let go keeps its tab.
      CPropertyPage* current = GetActivePage();
      *result = current && !current->OnKillActive() ? TRUE : FALSE;
      return TRUE;
    }
    if (header->code == TCN_SELCHANGE) {
      int wanted = m_tabs.GetCurSel();
      // The strip has already moved to the new tab by now, so a failed switch puts the selection
      // back on the active page.
      if (!SetActivePage(wanted)) m_tabs.SetCurSel(m_active);
      return TRUE;
    }
  }
  return CWnd::OnNotify(wParam, lParam, result);
}

}  // namespace mfc
