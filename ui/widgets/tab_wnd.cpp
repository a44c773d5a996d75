/*
 * Joins a tab strip, a close button and a set of property pages into a side panel that opens and
 * collapses. Each CTabItem owns one page and its drawing, and its index in m_items must match the
 * tab's index in the strip. Selection changes come from the strip into SelectPage, which hides the
 * pages and lays out the current one. Opening and closing set the panel state first and then the
 * width, and the resulting OnSize does the layout or, when the user drags the edge, itself opens
 * or closes the panel.
 */
#include "ui/widgets/tab_wnd.h"

using win::BOOL;
using win::DWORD;
using win::FALSE;
using win::MSG;
using win::POINT;
using win::RECT;
using win::SIZE;
using win::TRUE;
using win::UINT;

#include <algorithm>

#include "platform/gdi/gdi.h"

using gdi::CDC;
using gdi::CRect;

namespace {
constexpr DWORD kTabsOwnerDrawFixed = 0x2000, kTabsFixedWidth = 0x0400, kTabsVertical = 0x0080, kTabsMultiline = 0x0200;
}  // namespace

// ---- CTabItem ----------------------------------------------------------------------------

CTabItem::CTabItem(CGraphicalTabWnd* owner, mfc::CPropertyPage* page, CGraphicalTabItem* drawing)
    : m_page(page), m_drawing(drawing), m_owner(owner) {
  // The page gets a window only if the owner already has one; later code therefore checks the
  // page's handle before using it. It starts hidden and empty in size, and LayoutCurrentPage gives
  // it its place.
  if (m_page && m_owner && m_owner->GetSafeHwnd() && m_page->CreatePage(m_owner, RECT{0, 0, 0, 0})) {
    m_page->EnableWindow(TRUE);
    m_page->ShowWindow(win::SW_HIDE);
  }
}

CTabItem::~CTabItem() {
  // The window is destroyed while the page object is still whole, then both owned objects are
  // deleted.
  if (m_page && m_page->GetSafeHwnd()) m_page->DestroyWindow();
  delete m_page;
  delete m_drawing;
}

void CTabItem::SetRect(const RECT& r) {
  if (r.left == m_rect.left && r.top == m_rect.top && r.right == m_rect.right && r.bottom == m_rect.bottom) return;
  if (m_page && m_page->GetSafeHwnd()) {
    UINT flags = win::SWP_NOZORDER | win::SWP_NOACTIVATE;
    // Parts that stay the same are flagged, so a panel that only grows wider resizes the page
    // without moving it.
    if (r.left == m_rect.left && r.top == m_rect.top) flags |= win::SWP_NOMOVE;
    if (r.right - r.left == m_rect.right - m_rect.left && r.bottom - r.top == m_rect.bottom - m_rect.top)
      flags |= win::SWP_NOSIZE;
    m_page->SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
  }
  m_rect = r;
}

void CTabItem::Show() {
  if (!m_page || !m_page->GetSafeHwnd() || m_page->IsWindowVisible()) return;
  // Shows the page without activating it, so the focus stays where it is.
  m_page->SetWindowPos(nullptr, 0, 0, 0, 0,
                       win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE | win::SWP_SHOWWINDOW);
}

void CTabItem::Draw(CDC* dc, const RECT& rect, const CTabColorScheme& scheme, bool marked) {
  if (!m_drawing) return;
  // The mark is painted before the title and icon, so it lies behind them.
  if (marked) m_drawing->DrawFocus(dc, RECT{rect.left + 1, rect.top + 1, rect.right, rect.bottom}, scheme);
  m_drawing->Draw(dc, rect, scheme);
}

// ---- CGraphicalTabWnd --------------------------------------------------------------------

CGraphicalTabWnd::CGraphicalTabWnd() : CPromptAccessEntry("TabControl") {}

// The pages go first, while the strip, the button and the window base they were used with still
// exist.
CGraphicalTabWnd::~CGraphicalTabWnd() { m_items.clear(); }

// One flag shared by all instances. While it is set OnSize does nothing, so sizes passing through
// during creation can't collapse or open the panel.
bool& CGraphicalTabWnd::MainWindowBeingCreated() {
  static bool creating = false;
  return creating;
}

BOOL CGraphicalTabWnd::Create(const wchar_t* className, const wchar_t* name, DWORD style, const RECT& rect,
                              mfc::CWnd* parent, UINT id) {
  // The control parent style lets the Tab key move into the child windows. A null or empty class
  // name falls back to TgTabWnd.
  BOOL made = CreateEx(win::WS_EX_CONTROLPARENT, className && *className ? className : L"TgTabWnd", name,
                       style | win::WS_CHILD, rect, parent, id);
  if (!made) return FALSE;
  OnCommandMap(kCloseButtonId, [this] { ClosePanel(); });
  m_closeButton.SetColorSets(6, 7, 7);
  m_closeButton.Create(GetPrompt("bnHide", L""), RECT{0, 0, m_closeWidth, m_closeHeight}, this, kCloseButtonId);
  m_closeButton.SetTooltipText(GetPrompt("tooltip_closePropPage", L""));
  m_closeButton.Subscribe();
  m_closeButton.EnableWindow(TRUE);
  m_closeButton.ShowWindow(win::SW_SHOWNA);
  // The strip covers the whole client area and not just the tabs, because it also paints the page
  // frame and the caption.
  m_tabCtrl.Create(win::WS_CHILD | win::WS_TABSTOP | kTabsOwnerDrawFixed | kTabsFixedWidth | kTabsVertical,
                   RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top}, this, kTabCtrlId);
  m_tabCtrl.ModifyStyle(kTabsMultiline, 0);
  m_tabCtrl.EnableWindow(TRUE);
  m_tabCtrl.ShowWindow(win::SW_SHOWNA);
  return made;
}

CTabItem* CGraphicalTabWnd::GetTabItem(int index) const {
  if (index < 0 || index >= static_cast<int>(m_items.size())) return nullptr;
  return m_items[static_cast<std::size_t>(index)].get();
}

void CGraphicalTabWnd::InsertTabs() {
  if (m_items.empty()) return;
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    // The strip gets a plain pointer to an item that m_items goes on owning. Call this once, when
    // the items are in place, as a second call would insert the tabs again.
    m_tabCtrl.InsertItem(static_cast<int>(i), m_items[i]->GetTitle(), reinterpret_cast<mfc::LPARAM>(m_items[i].get()));
    // A page is known by its tab's title, to a screen reader as on the strip.
    mfc::CPropertyPage* page = m_items[i]->GetPage();
    if (page && page->GetSafeHwnd() && page->GetWindowText().empty()) page->SetWindowText(m_items[i]->GetTitle());
  }
  // The strip selects the first tab inserted, so the first page is the one to match it.
  m_items.front()->Show();
}

void CGraphicalTabWnd::SetTabItemSize(int length, int stripWidth) {
  m_tabLength = length;
  // The strip's width is also the width of the whole panel when closed, which ClosePanel and
  // OnSize rely on.
  m_stripWidth = stripWidth;
  m_tabCtrl.SendMessage(TCM_SETITEMSIZE, 0, mfc::MAKELPARAM(length, stripWidth));
  m_tabCtrl.Invalidate();
}

void CGraphicalTabWnd::PositionCloseButton() {
  CRect client;
  GetClientRect(&client);
  // The horizontal offset counts from the right edge, so a negative one places the button inside.
  m_closeButton.MoveWindow(client.right + m_closeX, client.top + m_closeY, m_closeWidth, m_closeHeight, TRUE);
}

void CGraphicalTabWnd::SizeTabControl(UINT flags) {
  CRect client;
  GetClientRect(&client);
  m_tabCtrl.SetWindowPos(nullptr, client.left, client.top, client.Width(), client.Height(), flags | win::SWP_NOZORDER);
}

void CGraphicalTabWnd::LayoutCurrentPage() {
  if (!m_tabCtrl.GetSafeHwnd()) return;
  CTabItem* item = GetTabItem(m_tabCtrl.GetCurSel());
  if (!item) return;
  CRect client;
  GetClientRect(&client);
  // Positive offsets push an edge outwards and negative ones pull it in: a left offset of -32
  // starts the page at x = 32, clear of a strip that wide. The place is set before the page is
  // shown, so it doesn't appear at its old one.
  item->SetRect(RECT{client.left - m_pageOffsets.left, client.top - m_pageOffsets.top,
                     client.right + m_pageOffsets.right, client.bottom + m_pageOffsets.bottom});
  item->Show();
}

void CGraphicalTabWnd::SelectPage(int index, bool focusFirst) {
  for (auto& item : m_items)
    if (item->GetPage() && item->GetPage()->GetSafeHwnd()) item->GetPage()->ShowWindow(win::SW_HIDE);
  // With -1 the pages are hidden but the strip keeps its selection.
  if (index == -1) return;
  m_tabCtrl.SetCurSel(index);
  LayoutCurrentPage();
  CTabItem* item = GetTabItem(index);
  if (!focusFirst || !item || !item->GetPage()) return;
  mfc::CWnd* target = nullptr;
  // Takes the page's first direct child that is a tab stop. If there is none, target ends as the
  // last child, and a page without children leaves the focus alone.
  for (mfc::CWnd* child = item->GetPage()->GetTopWindow(); child; child = child->GetWindow(win::GW_HWNDNEXT)) {
    target = child;
    if (child->GetStyle() & win::WS_TABSTOP) break;
  }
  if (target) target->SetFocus();
}

void CGraphicalTabWnd::SetPanelWidth(int width) {
  // Inside a splitter the panel is its first column; otherwise the parent window itself is
  // resized.
  if (m_splitter) {
    m_splitter->SetColumnInfo(0, width, 10);
    m_splitter->RecalcLayout();
  } else if (mfc::CWnd* parent = GetParent()) {
    CRect r;
    parent->GetClientRect(&r);
    parent->SetWindowPos(nullptr, 0, 0, width, r.Height(), win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  }
}

void CGraphicalTabWnd::OpenPanel(int index) {
  if (index != -1) m_tabCtrl.SetCurSel(index);
  if (m_tabCtrl.GetPanelState() == CGraphicalTabCtrl::kPanelOpen) return;
  // Set before the width changes, or the OnSize that follows would find a closed panel of the
  // wrong width and open it again.
  m_tabCtrl.SetPanelState(CGraphicalTabCtrl::kPanelOpen);
  // With -1 this just hides the pages; the current one returns through LayoutCurrentPage when the
  // new width reaches OnSize.
  SelectPage(index, false);
  m_closeButton.ShowWindow(win::SW_SHOWNA);
  SetPanelWidth(m_openWidth);
  PositionCloseButton();
  SizeTabControl(win::SWP_NOMOVE);
}

void CGraphicalTabWnd::ClosePanel() {
  if (m_tabCtrl.GetPanelState() == CGraphicalTabCtrl::kPanelClosed) return;
  CRect client;
  GetClientRect(&client);
  // The width is saved before the panel shrinks, for OpenPanel to restore.
  m_openWidth = client.Width();
  // Set before shrinking, so OnSize doesn't take the narrow width for an open panel dragged too
  // small.
  m_tabCtrl.SetPanelState(CGraphicalTabCtrl::kPanelClosed);
  m_closeButton.ShowWindow(win::SW_HIDE);
  SetPanelWidth(m_stripWidth);
}

bool CGraphicalTabWnd::IsCloseButtonFocused() const {
  win::HWND focus = win::GetFocus();
  // The handle is checked as well as the focus, so a button not yet created never counts as
  // focused.
  return focus && m_closeButton.GetSafeHwnd() && focus == m_closeButton.GetSafeHwnd();
}

void CGraphicalTabWnd::SetColorScheme(const CTabColorScheme& scheme) {
  m_scheme = scheme;
  m_tabCtrl.SetColorScheme(scheme);
  if (m_hWnd) Invalidate();
}

// Nothing is erased here because the strip covers the client area and paints its own background;
// erasing would add flicker.
BOOL CGraphicalTabWnd::OnEraseBkgnd(CDC*) { return TRUE; }

bool CGraphicalTabWnd::FocusInsideSelectedPage() const {
  win::HWND focus = win::GetFocus();
  if (!focus) return false;
  // The close button counts as inside, since a collapse hides it along with the page.
  if (focus == m_closeButton.GetSafeHwnd()) return true;
  CTabItem* item = GetTabItem(m_tabCtrl.GetCurSel());
  if (!item || !item->GetPage() || !item->GetPage()->GetSafeHwnd()) return false;
  for (win::HWND child = win::GetWindow(item->GetPage()->GetSafeHwnd(), win::GW_CHILD); child;
       child = win::GetWindow(child, win::GW_HWNDNEXT))
    if (child == focus) return true;
  return false;
}

void CGraphicalTabWnd::OnSize(UINT type, int cx, int cy) {
  if (MainWindowBeingCreated() || !m_tabCtrl.GetSafeHwnd()) return;
  CWnd::OnSize(type, cx, cy);
  if (m_tabCtrl.GetPanelState() == CGraphicalTabCtrl::kPanelOpen && cx < m_minWidth) {
    if (!GetTabItem(m_tabCtrl.GetCurSel())) return;
    // The focus must not stay on a control the collapse is about to hide.
    if (FocusInsideSelectedPage()) {
      m_tabCtrl.SetFocus();
      m_tabCtrl.SetCurFocus(m_tabCtrl.GetCurSel());
    }
    ClosePanel();
    // ClosePanel has just saved the width that was too small. With a minimum of 200 and a drag to
    // 150, it saved 150; putting 200 in its place afterwards keeps the next opening from
    // collapsing at once.
    m_openWidth = m_minWidth;
    return;
  }
  if (m_tabCtrl.GetPanelState() == CGraphicalTabCtrl::kPanelClosed && cx != m_stripWidth) {
    // Dragging a closed panel wider opens it, at its last open width or the dragged one, whichever
    // is larger: with 250 saved, a drag to 35 opens it at 250.
    m_openWidth = std::max(m_openWidth, cx);
    OpenPanel(-1);
  }
  PositionCloseButton();
  SizeTabControl(win::SWP_NOMOVE);
  LayoutCurrentPage();
}

BOOL CGraphicalTabWnd::OnNotify(mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) {
  auto* header = reinterpret_cast<mfc::NMHDR*>(lParam);
  // Tooltip text requests go to the handler shared with the child views, and other notifications
  // take the default route.
  if (header && header->code == mfc::TTN_NEEDTEXTW) return CChildView::OnToolTipNeedText(this, header, result);
  return CWnd::OnNotify(wParam, lParam, result);
}
