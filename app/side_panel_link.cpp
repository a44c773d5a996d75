// Over a placeholder pane until the side panel joins the program.
#include "app/side_panel_link.h"

#include "app/placeholder_pane.h"

namespace {
CPlaceholderPane& Panel(mfc::CWnd& panel) { return static_cast<CPlaceholderPane&>(panel); }
}  // namespace

std::unique_ptr<mfc::CWnd> CreateSidePanel(mfc::CSplitterWnd& splitter, int row, int col, win::SIZE size) {
  auto panel = std::make_unique<CPlaceholderPane>(L"");
  if (!splitter.CreateView(row, col, panel.get(), size)) return nullptr;
  return panel;
}

void SubscribeSidePanel(mfc::CWnd& panel) { Panel(panel).Subscribe(); }

void ReleaseSidePanel(mfc::CWnd& panel) { LeaveSettings(&Panel(panel)); }

CGraphicalSplitterDraw* SidePanelSplitterDraw(mfc::CWnd& panel) { return &Panel(panel); }

CGraphicalTabWnd* GetSidePanelTabWnd(mfc::CWnd&) { return nullptr; }

int GetSidePanelMinTrackWidth(mfc::CWnd&) { return 10; }
