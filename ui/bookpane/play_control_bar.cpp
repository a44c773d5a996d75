/*
 * Builds and runs the bar with the zoom buttons, the play controls and the page box, and paints
 * the shape behind them. Clicks arrive at the pane as commands and leave as routed messages;
 * notices from the book engine come back through OnRoutedMessage and change button states. The
 * page box is filled late: ForgetPages marks its list as pending, and a page reached meanwhile is
 * kept until FillPageBox runs. The outline functions and AlignPlayButtonBands use the same shape
 * values, so the colour bands of bar and buttons meet.
 */
#include "ui/bookpane/play_control_bar.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "foundation/usage_events.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/window_look.h"
#include "platform/shell/folders.h"
#include "platform/win/utf8.h"
#include "ui/widgets/paint_palette.h"

using namespace mfc;

namespace {

constexpr int kLeft = CControlPlacement::kCentreX;
constexpr int kCentred = CControlPlacement::kCentre | CControlPlacement::kCentreX;
constexpr int kRightEdge = CControlPlacement::kRight;

enum class Kind { kToolbar, kZoomReset, kPlayControl, kPlay };

// Shifts a curve's control point away from the plain corner: (10, 40) with a correction of (2, -3)
// gives (12, 37). A zero correction leaves it on the corner.
win::POINT Corrected(int x, int y, win::POINT correction) { return {x + correction.x, y + correction.y}; }

}  // namespace

// One button's whole description, read by MakeButton. A disabledIcon of 0 sets no separate
// disabled picture and a timer of 0 means no auto-repeat, as for the page buttons and play. The
// position, size and flags go on to the button's placement.
struct CPlayControlBar::ButtonRow {
  UINT id;
  Kind kind;
  int icon;
  int disabledIcon;
  const char* key;
  const wchar_t* caption;
  std::vector<CTooltipEntry> hints;
  int timer;
  const wchar_t* placement;
  int x, y, width, height, flags;
};

// Registers the pane's icons by number and returns how many files were there. MakeButton loads
// icons by these numbers, so this has to run before the buttons are made, and a new icon number
// has to be added to the list.
int RegisterBookPaneImages(const std::wstring& folder) {
  static const int kIds[] = {335, 337, 338, 339, 340, 343, 344, 358, 1117, 1118, 1119, 1120, 1073, 1074, 1075, 1076};
  const std::wstring base = folder.empty() ? shell::GetCommonDataFolder() + L"/icons" : folder;
  int found = 0;
  for (int id : kIds) {
    std::wstring path = base + L"/" + std::to_wstring(id) + L".svg";
    std::error_code ignored;
    // With the error code given, a path that cannot be examined throws nothing; it counts as
    // absent, and the remaining images are still tried.
    if (!std::filesystem::is_regular_file(win::PathFromWide(path), ignored)) continue;
    gdi::RegisterImageResource(id, path);
    ++found;
  }
  return found;
}

// Gives the outline as points and matching types for PolyDraw, from the upper left side down,
// along the bottom, up the right side and back along the top. It has 25 points: the start, six
// lines and six curves of three points each. The last curve ends on the first point, which closes
// the shape. PlayControlLowerOutline picks points by position, so their order and number must
// stay.
CPolyPath PlayControlOutline(const CPlayControlShape& s, int width) {
  // The offset of 3 puts the middle xm at width / 2 - 3: at a width of 800 it is 397. The parts of
  // the sum cancel against those added up to xm below.
  const int x0 = width / 2 - (s.s_w + s.r_hw / 2 + s.c_w + 3);
  const int x1 = x0 + s.c_w, x2 = x1 + s.s_w, xm = x2 + s.r_hw / 2, x3 = x2 + s.r_hw, x4 = x3 + s.s_w, x5 = x4 + s.c_w;
  // The heights run downwards: the top bulge peaks towards 1, r_hh above y0, and the bottom one
  // reaches towards yb, r_hh below y3. The control points are not on the curve, so the drawn edge
  // stays short of them.
  const int y0 = s.r_hh + 1, y1 = s.r_hh + s.c_h + 1, y2 = s.r_hh + s.c_h + s.s_h + 1;
  const int y3 = s.r_hh + 2 * s.c_h + s.s_h + 1, yb = 2 * s.r_hh + 2 * s.c_h + s.s_h + 1;
  CPolyPath path;
  auto add = [&](win::POINT p, win::BYTE type) {
    path.points.push_back(p);
    path.types.push_back(type);
  };
  // The first control point passed is the curve's own start, so the corrected point alone bends
  // the line.
  auto curve = [&](win::POINT a, win::POINT b, win::POINT c) {
    add(a, gdi::PT_BEZIERTO);
    add(b, gdi::PT_BEZIERTO);
    add(c, gdi::PT_BEZIERTO);
  };
  add({x0, y1}, gdi::PT_MOVETO);
  add({x0, y2}, gdi::PT_LINETO);
  curve({x0, y2}, Corrected(x0, y3, s.t_lb), {x1, y3});
  add({x2, y3}, gdi::PT_LINETO);
  curve({x2, y3}, Corrected(xm, yb, s.t_bcl), {x3, y3});
  add({x4, y3}, gdi::PT_LINETO);
  curve({x4, y3}, Corrected(x5, y3, s.t_rb), {x5, y2});
  add({x5, y1}, gdi::PT_LINETO);
  curve({x5, y1}, Corrected(x5, y0, s.t_rt), {x4, y0});
  add({x3, y0}, gdi::PT_LINETO);
  curve({x3, y0}, Corrected(xm, 1, s.t_tcl), {x2, y0});
  add({x1, y0}, gdi::PT_LINETO);
  curve({x1, y0}, Corrected(x0, y0, s.t_lt), {x0, y1});
  return path;
}

// Cuts the outline off at the gradient line and keeps what lies below it. The line has to be above
// the point where the sides start to curve, or the first side would run upwards.
CPolyPath PlayControlLowerOutline(const CPlayControlShape& shape, int width) {
  CPolyPath full = PlayControlOutline(shape, width);
  const int g = shape.playCtrlGradientPos + 1;
  // The right edge: where step 7's curve ends (the outline's 13th point).
  const int x5 = full.points[12].x;
  CPolyPath lower;
  lower.points = {{full.points[0].x, g}};
  lower.types = {gdi::PT_MOVETO};
  // Steps 2 to 7 of the full outline: points 1 to 12.
  lower.points.insert(lower.points.end(), full.points.begin() + 1, full.points.begin() + 13);
  // Types and points have to be taken over the same range, as PolyDraw reads them in pairs. The
  // end position 13 is exclusive, so point 12 is the last; with the new first and last points the
  // lower shape has 14.
  lower.types.insert(lower.types.end(), full.types.begin() + 1, full.types.begin() + 13);
  lower.points.push_back({x5, g});
  lower.types.push_back(gdi::PT_LINETO | gdi::PT_CLOSEFIGURE);
  return lower;
}

CPlayControlBar::CPlayControlBar(CWnd* pane, CPlayControlWrapper* wrapper)
    : CPromptAccessEntry("BrioWindow"), m_pane(pane), m_wrapper(wrapper) {}

// The windows are destroyed while their C++ objects still live; the members holding those objects
// go only after this body.
CPlayControlBar::~CPlayControlBar() {
  for (auto& button : m_buttons)
    if (button->GetSafeHwnd()) button->DestroyWindow();
  if (m_pageBox && m_pageBox->GetSafeHwnd()) m_pageBox->DestroyWindow();
}

// Makes one button from its row: the object by kind, then its window, texts, placement and click
// handler. The placement keeps a plain pointer to the button, which m_buttons owns; moving the
// unique_ptr at the end does not move the button itself.
void CPlayControlBar::MakeButton(const ButtonRow& row) {
  std::unique_ptr<CGraphicalButton> button;
  gdi::HICON icon = gdi::LoadIconResource(row.icon, 32, 32);
  switch (row.kind) {
    case Kind::kToolbar: button = std::make_unique<CDefaultToolbarButton>(icon); break;
    case Kind::kZoomReset: button = std::make_unique<CZoomResetToolbarButton>(icon); break;
    case Kind::kPlayControl: button = std::make_unique<CPlayControlButton>(icon); break;
    case Kind::kPlay:
      button = std::make_unique<CPlayButton>(gdi::LoadIconResource(335, 48, 48), gdi::LoadIconResource(358, 48, 48));
      break;
  }
  if (row.disabledIcon) button->SetDisabledIcon(gdi::LoadIconResource(row.disabledIcon, 32, 32));
  // Every kind must derive from CDefaultToolbarButton, since this cast checks nothing at run time.
  // A new kind also needs a case above, or button is still null here.
  auto* made = static_cast<CDefaultToolbarButton*>(button.get());
  const std::wstring caption = GetPrompt(row.key, row.caption);
  made->Create(caption, RECT{row.x, row.y, row.width, row.height}, m_pane, row.id);
  // The prompt key is built from the row's key, as "tooltip_zoomOut", except for play, whose one
  // tooltip "tooltip_playpause" serves both of its states.
  made->SetTooltipText(GetPrompt(std::string("tooltip_") + (row.id == kPlay ? "playpause" : row.key), L""));
  for (const CTooltipEntry& hint : row.hints) made->AddEntry(hint);
  made->EnableWindow(TRUE);
  made->ShowWindow(SW_SHOWNORMAL);
  made->SetColorSets(4, 5, 5);
  if (row.timer) made->SetAutoRepeat(row.timer, 500, 100);
  made->Subscribe();
  if (auto* play = dynamic_cast<CPlayButton*>(made)) {
    play->SetPlayText(caption);
    play->SetPauseText(GetPrompt("pause", L"Pause"));
  }
  auto placement = std::make_unique<CControlPlacement>();
  placement->Init(made, row.placement, row.x, row.y, row.width, row.height, row.flags, m_pane);
  m_placements.push_back(std::move(placement));
  // The id is copied into the handler because row refers to a local table of the calling method,
  // which is gone when the first click comes.
  m_pane->OnCommandMap(
      row.id, [this, id = row.id] { OnPlayControlCommand(id); }, BN_CLICKED);
  m_buttons.push_back(std::move(button));
}

void CPlayControlBar::CreateZoomButtons() {
  const ButtonRow rows[] = {
      {kZoomOut,
       Kind::kToolbar,
       344,
       0,
       "zoomOut",
       L"Zoom out",
       {{2, L"key109", true}},
       5091,
       L"zoom out",
       5,
       19,
       40,
       40,
       kLeft},
      {kZoomIn,
       Kind::kToolbar,
       343,
       0,
       "zoomIn",
       L"Zoom in",
       {{2, L"key107", true}},
       5092,
       L"zoom in",
       45,
       19,
       40,
       40,
       kLeft},
      {kZoomReset,
       Kind::kZoomReset,
       343,
       0,
       "zoomReset",
       L"Reset zoom",
       {{2, L"0", false}},
       0,
       L"zoom restore",
       85,
       19,
       40,
       40,
       kLeft},
  };
  for (const ButtonRow& row : rows) MakeButton(row);
}

// The x values are offsets passed with the kCentred flags. The row runs from -116 to 76 + 36 =
// 112, and play, from -27 to 25, is larger and starts 7 higher than its neighbours. A changed
// width therefore means moving the buttons beside it.
void CPlayControlBar::CreatePlayControlButtons() {
  const ButtonRow rows[] = {
      {kPrevPage,
       Kind::kPlayControl,
       340,
       1120,
       "prevPage",
       L"Previous Page",
       {{2, L"key33", true}},
       0,
       L"prev. page",
       -116,
       12,
       36,
       36,
       kCentred},
      {kPrevSync,
       Kind::kPlayControl,
       338,
       1118,
       "prevSync",
       L"Previous sync",
       {{0, L"F4", false}, {0, L"key37", true}},
       5093,
       L"prev. sync",
       -71,
       12,
       36,
       36,
       kCentred},
      {kPlay,
       Kind::kPlay,
       335,
       0,
       "play",
       L"Play",
       {{0, L"F5", false}, {0, L"key32", true}},
       0,
       L"play",
       -27,
       5,
       52,
       52,
       kCentred},
      {kNextSync,
       Kind::kPlayControl,
       337,
       1117,
       "nextSync",
       L"Next sync",
       {{0, L"F6", false}, {0, L"key39", true}},
       5094,
       L"next sync",
       31,
       12,
       36,
       36,
       kCentred},
      {kNextPage,
       Kind::kPlayControl,
       339,
       1119,
       "nextPage",
       L"Next Page",
       {{2, L"key34", true}},
       0,
       L"next page",
       76,
       12,
       36,
       36,
       kCentred},
  };
  for (const ButtonRow& row : rows) MakeButton(row);
}

// m_pageBoxHolder owns the combo, while m_pageBox is the pointer the other methods test for null
// to learn whether the box was made.
void CPlayControlBar::CreatePageBox() {
  m_pageBoxHolder = std::make_unique<CPageNumberCombo>();
  m_pageBox = m_pageBoxHolder.get();
  m_pageBox->Create(WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN, RECT{0, 0, 32, 32}, m_pane, kPageBox);
  const std::wstring tooltip = GetPrompt("tooltip_pagelist", L"");
  m_pageBox->SetText(tooltip);
  m_pageBox->AddEntry({2, L"G", false});
  // The box has no caption: a screen reader hears its tooltip, else what it is.
  m_pageBox->SetAccessibleName(tooltip.empty() ? GetPrompt("pageList", L"Page") : tooltip);
  m_pageBox->ShowWindow(SW_SHOWNORMAL);
  m_pageBox->SetFont(GetPaletteFont(L"editbox"), TRUE);
  auto placement = std::make_unique<CControlPlacement>();
  placement->Init(m_pageBox, L"pageList", -110, 25, 100, 32, kRightEdge, m_pane);
  m_placements.push_back(std::move(placement));
  // Picking from the list and pressing Enter in the edit field come as different messages, but
  // both end in GoToSelectedPage, which reads the selection back from the combo.
  m_pane->OnCommandMap(
      kPageBox, [this] { GoToSelectedPage(); }, CBN_SELENDOK);
  m_pane->OnCommandMap(
      kPageBox, [this] { m_pageBox->OnEditUpdate(); }, CBN_EDITUPDATE);
  m_pane->OnMessageMap(ZEP_TOOLBAR_PAGE_COMBO_EDIT_OK, [this](WPARAM, LPARAM) -> LRESULT {
    GoToSelectedPage();
    return 0;
  });
}

void CPlayControlBar::ApplyPlacements() {
  for (const auto& placement : m_placements) placement->Apply();
  // The round button paints only its disc: shaped to it, the bar shows around it.
  if (CPlayButton* play = GetPlayButton()) {
    CRect client;
    play->GetClientRect(&client);
    // The ellipse goes 2 beyond the client area on each side, so a 52 by 52 button gets one from
    // -2 to 54 and the disc's edge is not clipped. The window owns the region once it is set, so
    // it is not deleted here.
    mfc::SetWindowRgn(play->GetSafeHwnd(), gdi::CreateEllipticRgn(-2, -2, client.right + 2, client.bottom + 2), TRUE);
  }
}

// Finds a button by the id of its living window. Buttons whose window is gone are passed over, so
// callers must expect null.
CGraphicalButton* CPlayControlBar::GetButton(UINT id) const {
  for (const auto& button : m_buttons)
    if (button->GetSafeHwnd() && static_cast<UINT>(button->GetDlgCtrlID()) == id) return button.get();
  return nullptr;
}

CPlayButton* CPlayControlBar::GetPlayButton() const { return dynamic_cast<CPlayButton*>(GetButton(kPlay)); }

HWND CPlayControlBar::GetFirstControl() const {
  CGraphicalButton* button = GetButton(kZoomOut);
  return button ? button->GetSafeHwnd() : nullptr;
}

HWND CPlayControlBar::GetLastControl() const { return m_pageBox ? m_pageBox->GetSafeHwnd() : nullptr; }

void CPlayControlBar::Route(unsigned int message, WPARAM wParam, LPARAM lParam) {
  CMessageRouter::GetRouter().RouteMessage(message, wParam, lParam);
}

// Turns a button's id into its routed message and a usage event. Previous sync and play are
// handled on their own, the others through the table; an id found in neither does nothing.
void CPlayControlBar::OnPlayControlCommand(UINT id) {
  struct Command {
    UINT id;
    // A pointer, since the message identifiers are variables; the value is read when the command
    // is sent.
    const unsigned int* message;
    WPARAM wParam;
    LPARAM lParam;
    const wchar_t* event;
  };
  const Command commands[] = {
      {kNextSync, &ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT, 0, 0, L"Button(NavSyncNext(Pressed))"},
      {kPrevPage, &ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_PAGE, 0, 0, L"Button(NavPagePrev(Pressed))"},
      {kNextPage, &ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_PAGE, 0, 0, L"Button(NavPageNext(Pressed))"},
      {kZoomIn, &ZEP_GUI_ZOOM, 1, 0, L"Button(ZoomIn(Pressed))"},
      {kZoomOut, &ZEP_GUI_ZOOM, 0, 0, L"Button(ZoomOut(Pressed))"},
      {kZoomReset, &ZEP_GUI_ZOOM, 0, 100, L"Button(ZoomReset(Pressed))"},
  };
  if (id == kPrevSync) {
    Route(ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV);
    CountUsageEvent(L"Button(NavSyncPrev(Pressed))");
    return;
  }
  if (id == kPlay) {
    CountUsageEvent(L"Button(Play(Pressed))");
    // The button shows the coming state at once, before the wrapper's notice.
    if (CPlayButton* play = GetPlayButton()) {
      // The state has to be read before the message below is routed, as that may change it. If the
      // book is playing, the click will pause it, so the button offers Play next. Without a
      // wrapper it counts as not playing.
      if (m_wrapper && m_wrapper->IsConductorPlaying())
        play->ShowPlay();
      else
        play->ShowPause();
    }
    Route(ZEP_GUI_PLAYPAUSE);
    return;
  }
  for (const Command& command : commands) {
    if (command.id != id) continue;
    CountUsageEvent(command.event);
    Route(*command.message, command.wParam, command.lParam);
    return;
  }
}

// These six are the messages OnRoutedMessage handles; a new branch there needs its entry here.
MessageSubscriptions CPlayControlBar::GetSubscriptions() const {
  return {{ZEP_ON_BRIOWRAPPER_PLAY, DELIVERY_DIRECT},
          {ZEP_ON_BRIOWRAPPER_PAUSE, DELIVERY_DIRECT},
          {ZEP_ON_BRIOWRAPPER_NAVIGATENAVLIST, DELIVERY_DIRECT},
          {ZEP_ON_BRIOWRAPPER_BOOKLIMIT, DELIVERY_DIRECT},
          {ZEP_ON_BRIOWRAPPER_LEAVEBOOKLIMIT, DELIVERY_DIRECT},
          {ZEP_ON_BRIOWRAPPER_BOOKLISTSDUE, DELIVERY_DIRECT}};
}

bool CPlayControlBar::OnRoutedMessage(unsigned int message, WPARAM wParam, LPARAM lParam) {
  // An identifier that still held zero would match a zero message in the comparisons below.
  if (message == 0) return false;
  if (message == ZEP_ON_BRIOWRAPPER_PLAY || message == ZEP_ON_BRIOWRAPPER_PAUSE) {
    if (CPlayButton* play = GetPlayButton()) {
      if (message == ZEP_ON_BRIOWRAPPER_PLAY)
        play->ShowPause();
      else
        play->ShowPlay();
    }
  } else if (message == ZEP_ON_BRIOWRAPPER_NAVIGATENAVLIST) {
    OnNavigateNavList(reinterpret_cast<const wchar_t*>(wParam), reinterpret_cast<const wchar_t*>(lParam));
  } else if (message == ZEP_ON_BRIOWRAPPER_BOOKLIMIT) {
    // A wParam of 1 stands for the end of the book and stops next sync; other values stop previous
    // sync. Leaving the limit uses the same rule to undo it.
    DisableWithFocusMoved(wParam == 1 ? kNextSync : kPrevSync);
  } else if (message == ZEP_ON_BRIOWRAPPER_LEAVEBOOKLIMIT) {
    EnableAndRedraw(wParam == 1 ? kNextSync : kPrevSync);
  } else if (message == ZEP_ON_BRIOWRAPPER_BOOKLISTSDUE) {
    // Only a list marked as pending is filled, so a repeated notice does not empty the box and
    // lose the selection.
    if (m_pagesPending) FillPageBox();
  } else {
    return false;
  }
  return true;
}

void CPlayControlBar::MoveFocusFromControl(UINT id) {
  CWnd* control = m_pane->GetDlgItem(static_cast<int>(id));
  // The focus moves on only if this very control has it, so disabling a button never takes the
  // focus from elsewhere.
  if (!control || CWnd::GetFocus() != control) return;
  if (CWnd* next = m_pane->GetNextDlgTabItem(control, FALSE)) next->SetFocus();
}

// The focus has to leave first: a disabled window that kept it would take no keys, and the
// keyboard user would be stuck.
void CPlayControlBar::DisableWithFocusMoved(UINT id) {
  MoveFocusFromControl(id);
  if (CWnd* control = m_pane->GetDlgItem(static_cast<int>(id))) {
    control->EnableWindow(FALSE);
    control->Invalidate(TRUE);
    control->UpdateWindow();
  }
}

void CPlayControlBar::EnableAndRedraw(UINT id) {
  if (CWnd* control = m_pane->GetDlgItem(static_cast<int>(id))) {
    control->EnableWindow(TRUE);
    control->Invalidate(TRUE);
    control->UpdateWindow();
  }
}

// The combo's rows and m_pageIds are parallel, row 4 belonging to m_pageIds[4], so both are
// emptied together. Both callers have checked that the box exists.
void CPlayControlBar::ClearPageBox(bool pending) {
  m_pageBox->SendMessage(WM_CLEAR);
  m_pageBox->SendMessage(CB_RESETCONTENT);
  m_pageIds.clear();
  m_pagesPending = pending;
}

void CPlayControlBar::ForgetPages() {
  if (!m_pageBox) return;
  ClearPageBox(true);
  // A page kept from the earlier list must not be selected in the next one.
  m_pageReachedMeanwhile.reset();
}

// Reads the page list anew and sets the box and both page buttons by whether there are pages. The
// pending mark is cleared at the start, so that the kept page is applied at the end and not stored
// once more.
void CPlayControlBar::FillPageBox() {
  if (!m_pageBox) return;
  ClearPageBox(false);
  std::vector<CNavListEntry> pages = m_wrapper ? m_wrapper->FindNavList(kPageListName) : std::vector<CNavListEntry>();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Inserting at an explicit index keeps book order and does not sort, which holds row i to
    // m_pageIds[i].
    m_pageBox->SendMessage(CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(pages[i].label.c_str()));
    m_pageIds.push_back(pages[i].id);
  }
  if (!pages.empty()) {
    for (UINT id : {static_cast<UINT>(kPageBox), static_cast<UINT>(kPrevPage), static_cast<UINT>(kNextPage)})
      EnableAndRedraw(id);
  } else {
    for (UINT id : {static_cast<UINT>(kPageBox), static_cast<UINT>(kPrevPage), static_cast<UINT>(kNextPage)})
      DisableWithFocusMoved(id);
  }
  if (std::optional<std::wstring> reached = std::exchange(m_pageReachedMeanwhile, std::nullopt))
    OnNavigateNavList(kPageListName, reached->c_str());
}

void CPlayControlBar::GoToSelectedPage() {
  if (!m_pageBox) return;
  const int index = static_cast<int>(m_pageBox->SendMessage(CB_GETCURSEL));
  // With nothing selected CB_GETCURSEL gives -1, which is dropped here like an index past the ids.
  if (index < 0 || index >= static_cast<int>(m_pageIds.size())) return;
  CountUsageEvent(L"NavTo(Page(PageCombo)))");
  const std::wstring list = kPageListName;
  // A copy, because a handler reached by the message may empty or refill m_pageIds while the
  // pointer is in use. Both pointers are good only until Route returns.
  const std::wstring id = m_pageIds[static_cast<std::size_t>(index)];
  Route(ZEP_DO_BRIOWRAPPER_NAVIGATENAVLIST, reinterpret_cast<WPARAM>(list.c_str()),
        reinterpret_cast<LPARAM>(id.c_str()));
}

// Follows the reader's position: selects the page reached and sets the page buttons for it. With
// 10 pages, index 0 disables previous, 9 disables next, and 1 to 8 enable whichever is off. Other
// lists and unknown page ids change nothing.
void CPlayControlBar::OnNavigateNavList(const wchar_t* listName, const wchar_t* itemId) {
  if (!listName || !itemId || std::wstring(listName) != kPageListName || !m_pageBox) return;
  if (m_pagesPending) {
    m_pageReachedMeanwhile = itemId;
    return;
  }
  auto found = std::find(m_pageIds.begin(), m_pageIds.end(), std::wstring(itemId));
  if (found == m_pageIds.end()) return;
  const auto k = static_cast<std::size_t>(found - m_pageIds.begin());
  m_pageBox->SendMessage(CB_SETCURSEL, k);
  if (k == 0) {
    DisableWithFocusMoved(kPrevPage);
  } else if (k == m_pageIds.size() - 1) {
    DisableWithFocusMoved(kNextPage);
  } else {
    for (UINT id : {static_cast<UINT>(kPrevPage), static_cast<UINT>(kNextPage)}) {
      CWnd* control = m_pane->GetDlgItem(static_cast<int>(id));
      // Buttons already enabled are left alone, which saves a redraw at each page turned.
      if (control && !control->IsWindowEnabled()) EnableAndRedraw(id);
    }
  }
}

void CPlayControlBar::AlignPlayButtonBands() {
  CRect pane;
  m_pane->GetWindowRect(&pane);
  for (UINT id : {kPrevSync, kPlay, kNextSync, kPrevPage, kNextPage}) {
    auto* button = dynamic_cast<CPlayControlButton*>(GetButton(id));
    if (!button) continue;
    CRect rect;
    button->GetWindowRect(&rect);
    // Converts the band's height from the pane to the button. With a gradient position of 30 and a
    // button 12 below the pane's top, it is 30 - 12 + 1 = 19, the same line where the lower
    // outline begins. It has to be worked out again after the buttons move.
    button->SetBandTop(m_shape.playCtrlGradientPos - (rect.top - pane.top) + 1);
    button->Invalidate(TRUE);
  }
}

void CPlayControlBar::DrawFrame(gdi::CDC* dc, const RECT& offsets) {
  CRect client;
  m_pane->GetClientRect(&client);
  // The offsets are added on all sides, so the right and bottom ones must be negative to draw the
  // frame in from the edge.
  CRect frame(client.left + offsets.left, offsets.top + 2, client.right + offsets.right,
              client.bottom + offsets.bottom);
  struct Ring {
    int inset;
    const wchar_t* pen;
    const wchar_t* brush;
    int corner;
  };
  // From the outside in, each ring lies 1 further inside: a frame from 0 to 200 gives 0 to 200, 1
  // to 199 and 2 to 198. Only the last has a brush and fills the inside; the two shadow rings are
  // bare lines.
  const Ring rings[] = {
      {0, L"LtoDShadowOuter", nullptr, 14}, {1, L"LtoDShadowInner", nullptr, 10}, {2, L"bgLight", L"bgLight", 8}};
  for (const Ring& ring : rings) {
    gdi::CPen* oldPen = dc->SelectObject(GetPalettePen(ring.pen));
    gdi::CGdiObject* oldBrush = ring.brush
                                    ? dc->SelectObject(static_cast<gdi::CGdiObject*>(GetPaletteBrush(ring.brush)))
                                    : dc->SelectStockObject(gdi::NULL_BRUSH);
    dc->RoundRect(frame.left + ring.inset, frame.top + ring.inset, frame.right - ring.inset, frame.bottom - ring.inset,
                  ring.corner, ring.corner);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
  }
}

// Paints in layers: the whole shape, the darker part below the gradient line over it, and the
// border last so that neither fill covers it. The outline is computed from the current client
// width, so it follows the pane when that is resized.
void CPlayControlBar::DrawPlayControlShape(gdi::CDC* dc) {
  CRect client;
  m_pane->GetClientRect(&client);
  const CPolyPath full = PlayControlOutline(m_shape, client.Width());
  const CPolyPath lower = PlayControlLowerOutline(m_shape, client.Width());
  auto fill = [&](const CPolyPath& path, const wchar_t* name) {
    gdi::CPen* oldPen = dc->SelectObject(GetPalettePen(name));
    gdi::CBrush* oldBrush = dc->SelectObject(GetPaletteBrush(name));
    // Between BeginPath and EndPath PolyDraw only records the shape. FillPath then fills it with
    // the selected brush and discards the path, so each call starts afresh.
    dc->BeginPath();
    dc->PolyDraw(path.points.data(), path.types.data(), static_cast<int>(path.points.size()));
    dc->EndPath();
    dc->FillPath();
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
  };
  fill(full, L"bgLight");
  fill(lower, L"playCtrl_gradientColor");
  gdi::CPen* oldPen = dc->SelectObject(GetPalettePen(L"playCtrl_border"));
  gdi::CGdiObject* oldBrush = dc->SelectStockObject(gdi::NULL_BRUSH);
  // Outside a path PolyDraw draws at once with the selected pen, which gives the border line.
  dc->PolyDraw(full.points.data(), full.types.data(), static_cast<int>(full.points.size()));
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
}
