#pragma once
// The bar above the book text: zoom out, zoom in and zoom reset at the top left; previous
// page, previous phrase, play/pause, next phrase and next page centred in a painted
// rounded shape; the page box at the top right. Clicks become routed messages; the
// wrapper's notices switch the play button, follow the page and disable the navigation
// buttons at the ends of the book. The book pane owns one bar, hands it its erase, and
// forwards the routed messages the bar subscribes to. GUI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/message_target.h"
#include "foundation/prompts.h"
#include "ui/bookpane/page_box.h"
#include "ui/widgets/toolbar_button.h"
#include "ui/widgets/toolbar_pane.h"

// One entry of a navigation list: what the page box shows and the id the engine goes to.
struct CNavListEntry {
  std::wstring label;
  std::wstring id;
};

// What the bar asks of the book pane's wrapper.
class CPlayControlWrapper {
 public:
  virtual ~CPlayControlWrapper() = default;
  // True when the wrapper's conductor exists and plays.
  virtual bool IsConductorPlaying() = 0;
  // The navigation list of that name in book order; empty when the book has none.
  virtual std::vector<CNavListEntry> FindNavList(const std::wstring& name) = 0;
};

// The bar's shape: the values of the settings group BRIOView_PLAYCTRL, which the pane
// keeps (defaults as registered there).
struct CPlayControlShape {
  int r_hh = 9, r_hw = 47, c_h = 10, c_w = 11, s_h = 19, s_w = 91;
  win::POINT t_lb{0, 0}, t_bcl{-2, 14}, t_bcr{1, -5}, t_rb{0, 0}, t_rt{0, 0}, t_tcr{0, 0}, t_tcl{2, -14}, t_lt{0, 0};
  int playCtrlGradientPos = 26;
};

// A path as PolyDraw takes it.
struct CPolyPath {
  std::vector<win::POINT> points;
  std::vector<win::BYTE> types;
};
// The bar's full outline (25 points) and its lower part below the band edge (14 points)
// for a pane of the client width.
CPolyPath PlayControlOutline(const CPlayControlShape& shape, int width);
CPolyPath PlayControlLowerOutline(const CPlayControlShape& shape, int width);

// The icons of the bar and the built-in book pictures, registered as numbered images from
// the shared data folder's "icons" folder (or the folder given); how many were found.
int RegisterBookPaneImages(const std::wstring& folder = std::wstring());

class CPlayControlBar : public CPromptAccessEntry {
 public:
  enum : win::UINT {
    kPrevSync = 2402,
    kPlay = 2403,
    kNextSync = 2404,
    kPrevPage = 2405,
    kNextPage = 2406,
    kPageBox = 2407,
    kZoomIn = 2408,
    kZoomOut = 2409,
    kZoomReset = 2410,
  };
  static constexpr const wchar_t* kPageListName = L"pagenum";

  // The pane's prompt group ("BrioWindow") gives the texts.
  CPlayControlBar(mfc::CWnd* pane, CPlayControlWrapper* wrapper);
  ~CPlayControlBar();
  CPlayControlBar(const CPlayControlBar&) = delete;
  CPlayControlBar& operator=(const CPlayControlBar&) = delete;

  // The pane's OnCreate calls these in this order; the bar handles the pane's WM_COMMAND of
  // its controls from then on (through the pane's command map).
  void CreateZoomButtons();
  void CreatePlayControlButtons();
  void CreatePageBox();
  // Places every control again (the pane's size handler).
  void ApplyPlacements();
  const std::vector<std::unique_ptr<CControlPlacement>>& GetPlacements() const { return m_placements; }

  // The routed messages the pane subscribes to for the bar, and their handling (0).
  MessageSubscriptions GetSubscriptions() const;
  bool OnRoutedMessage(unsigned int message, win::WPARAM wParam, win::LPARAM lParam);

  void OnPlayControlCommand(win::UINT id);
  void FillPageBox();
  // A book was opened: the box lets go of the last book's pages and is filled once the
  // book's lists are due (a long list is not built while the reading starts).
  void ForgetPages();
  bool IsPageBoxPending() const { return m_pagesPending; }
  void GoToSelectedPage();
  void AlignPlayButtonBands();
  void MoveFocusFromControl(win::UINT id);

  void SetShape(const CPlayControlShape& shape) { m_shape = shape; }
  const CPlayControlShape& GetShape() const { return m_shape; }
  // The frame around the book view and the bar's shape, over the pane's background.
  void DrawFrame(gdi::CDC* dc, const win::RECT& frameOffsets);
  void DrawPlayControlShape(gdi::CDC* dc);

  win::HWND GetFirstControl() const;
  win::HWND GetLastControl() const;
  CGraphicalButton* GetButton(win::UINT id) const;
  CPlayButton* GetPlayButton() const;
  CPageNumberCombo* GetPageBox() const { return m_pageBox; }
  const std::vector<std::wstring>& GetPageIds() const { return m_pageIds; }

 private:
  struct ButtonRow;
  void MakeButton(const ButtonRow& row);
  void DisableWithFocusMoved(win::UINT id);
  void EnableAndRedraw(win::UINT id);
  void OnNavigateNavList(const wchar_t* listName, const wchar_t* itemId);
  void ClearPageBox(bool pending);
  void Route(unsigned int message, win::WPARAM wParam = 0, win::LPARAM lParam = 0);

  mfc::CWnd* m_pane;
  CPlayControlWrapper* m_wrapper;
  CPlayControlShape m_shape;
  std::vector<std::unique_ptr<CControlPlacement>> m_placements;
  std::vector<std::unique_ptr<CGraphicalButton>> m_buttons;
  std::unique_ptr<CPageNumberCombo> m_pageBoxHolder;
  CPageNumberCombo* m_pageBox = nullptr;
  std::vector<std::wstring> m_pageIds;
  bool m_pagesPending = false;
  // The page the reading reached while the box waited to be filled.
  std::optional<std::wstring> m_pageReachedMeanwhile;
};
