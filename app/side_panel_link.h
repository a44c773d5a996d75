#pragma once
// The main frame's side of the side panel, as free functions over the pane's window
// object. GUI thread only.

#include <memory>

#include "platform/mfc/frame.h"

class CGraphicalSplitterDraw;
class CGraphicalTabWnd;

// Makes the side panel with its nine pages (hidden until chosen) as the pane at the
// splitter's row and column; null when it cannot be made.
std::unique_ptr<mfc::CWnd> CreateSidePanel(mfc::CSplitterWnd& splitter, int row, int col, win::SIZE size);
// Its listeners join the settings store and it subscribes at the router; called once.
void SubscribeSidePanel(mfc::CWnd& panel);
// Leaves the store and the router before the panel goes.
void ReleaseSidePanel(mfc::CWnd& panel);
CGraphicalSplitterDraw* SidePanelSplitterDraw(mfc::CWnd& panel);
// The tab window (for the focus hook and the splitter); null when there is none.
CGraphicalTabWnd* GetSidePanelTabWnd(mfc::CWnd& panel);
// The width the main window keeps for the panel: its present width when the panel is in
// its fixed state, else its own least width.
int GetSidePanelMinTrackWidth(mfc::CWnd& panel);
