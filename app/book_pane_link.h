#pragma once
// The main frame's side of the book pane: what the frame asks of it, as free functions
// over the pane's window object, so that the frame does not depend on the pane's class.
// GUI thread only.

#include <memory>
#include <string>

#include "platform/mfc/frame.h"

class CBRIOWrapperSA;
class CGraphicalSplitterDraw;

// The pane's least width.
constexpr int kBookPaneMinWidth = 485;
// The control id of the pane's Play button.
constexpr win::UINT kBookPanePlayButtonId = 2403;

// Makes the book pane (and with it the engine wrapper and the engine thread) as the pane
// at the splitter's row and column; null when it cannot be made.
std::unique_ptr<mfc::CWnd> CreateBookPane(mfc::CSplitterWnd& splitter, int row, int col, win::SIZE size);
// Its settings listeners join the store; called once, after the frame's own.
void SubscribeBookPane(mfc::CWnd& pane);
// Leaves the store and the router before the pane goes.
void ReleaseBookPane(mfc::CWnd& pane);
// What paints the pane's share of the splitter bar beside it.
CGraphicalSplitterDraw* BookPaneSplitterDraw(mfc::CWnd& pane);
// Starts opening the book at the path (kept as given); 0 when the opening has started.
int OpenBookFile(mfc::CWnd& pane, const std::wstring& path, int flag);
// The page whose program links are obeyed.
void SetStartPage(mfc::CWnd& pane, const std::wstring& path);
// Opens Settings/lastBookPath when Settings/loadLastBook is on or force is true; non-zero
// when no book was opened.
int LoadLastBook(mfc::CWnd& pane, bool force);
// The engine wrapper; null before it exists or after it failed to start.
CBRIOWrapperSA* GetBookPaneWrapper(mfc::CWnd& pane);
// The book view's zoom in percent; 100 when there is no wrapper or conductor.
int GetBookZoomPercent(mfc::CWnd& pane);
// The Play button; null when the pane has none.
win::HWND GetBookPanePlayButton(mfc::CWnd& pane);
// The pane's windows that speak through adapters of their own (null where missing).
struct BookPaneVoicedWindows {
  win::HWND zoomReset = nullptr;
  win::HWND pageBox = nullptr;
  win::HWND bookView = nullptr;
};
BookPaneVoicedWindows GetBookPaneVoicedWindows(mfc::CWnd& pane);
