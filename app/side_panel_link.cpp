#include "app/side_panel_link.h"

#include "ui/sidepanel/tab_frm.h"

namespace {
CTabFrm& Panel(mfc::CWnd& panel) { return static_cast<CTabFrm&>(panel); }
}  // namespace

std::unique_ptr<mfc::CWnd> CreateSidePanel(mfc::CSplitterWnd& splitter, int row, int col, win::SIZE size) {
  auto panel = std::make_unique<CTabFrm>();
  if (!splitter.CreateView(row, col, panel.get(), size)) return nullptr;
  return panel;
}

void SubscribeSidePanel(mfc::CWnd& panel) { Panel(panel).Subscribe(); }

void ReleaseSidePanel(mfc::CWnd& panel) { LeaveSettings(&Panel(panel)); }

CGraphicalSplitterDraw* SidePanelSplitterDraw(mfc::CWnd& panel) { return &Panel(panel); }

CGraphicalTabWnd* GetSidePanelTabWnd(mfc::CWnd& panel) {
  CGraphicalTabWnd* tabs = Panel(panel).GetTabWnd();
  return tabs && tabs->GetSafeHwnd() ? tabs : nullptr;
}

int GetSidePanelMinTrackWidth(mfc::CWnd& panel) {
  CGraphicalTabWnd* tabs = GetSidePanelTabWnd(panel);
  if (!tabs) return 10;
  // Collapsed to its tab strip the panel cannot shrink: its present width is kept. Open, it
  // may be narrowed down to its own least width.
  if (tabs->GetTabCtrl().GetPanelState() != CGraphicalTabCtrl::kPanelOpen) {
    gdi::CRect rect;
    panel.GetWindowRect(&rect);
    return rect.Width();
  }
  return tabs->GetMinWidth();
}
