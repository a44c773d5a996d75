/*
 * Builds the side panel's frame: a tab window with nine pages whose look, size and open state
 * follow the settings. OnCreateClient creates the tab window and fills it with pages; FitTabs and
 * OnOpenPropPage do nothing before that. RegisterDefaultSettings supplies starting values, some
 * widened to suit the translated titles, and OnSettingChanged passes each change on to the tab
 * window. Requests to open a page arrive as ZEP_DO_OPENPROPPAGE and end in OnOpenPropPage, which
 * chooses the page, speaks its title and selects it, or closes the panel.
 */
#include "ui/sidepanel/tab_frm.h"

#include <algorithm>

#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "foundation/text_functions.h"
#include "foundation/window_class.h"
#include "platform/gdi/gdi.h"
#include "ui/sidepanel/prop_page_bookmarks.h"
#include "ui/sidepanel/prop_page_headings.h"
#include "ui/sidepanel/prop_page_highlight.h"
#include "ui/sidepanel/prop_page_navpoints.h"
#include "ui/sidepanel/prop_page_pref.h"
#include "ui/sidepanel/prop_page_search.h"
#include "ui/sidepanel/prop_page_selfvoice.h"
#include "ui/sidepanel/prop_page_style.h"
#include "ui/sidepanel/side_panel_images.h"
#include "ui/widgets/paint_palette.h"
#include "ui/widgets/self_voice.h"

using namespace mfc;

// The position is the page index, so this order must match the cases in MakePage and the icons in
// kTabs: index 3 is "Search", CPropPage_Search and image 351. Each key also serves as the title
// when the prompts have none.
const char* const kSidePanelTitleKeys[CTabFrm::kPageCount] = {
    "Headings", "NavPoints", "Bookmarks", "Search", "Highlight", "Style", "Voice", "Self-Voice", "Settings"};

namespace {

std::unique_ptr<CPropertyPage> MakePage(int index) {
  switch (index) {
    case 0: return std::make_unique<CPropPage_Headings>();
    case 1: return std::make_unique<CPropPage_NavPoints>();
    case 2: return std::make_unique<CPropPage_Bookmarks>();
    case 3: return std::make_unique<CPropPage_Search>();
    case 4: return std::make_unique<CPropPage_Highlight>();
    case 5: return std::make_unique<CPropPage_Style>();
    case 6: return std::make_unique<CPropPage_Voice>();
    case 7: return std::make_unique<CPropPage_SelfVoice>();
    // Index 8 lands here, as would any index without a case of its own.
    default: return std::make_unique<CPropPage_Pref>();
  }
}

}  // namespace

CTabFrm::CTabFrm() : CPromptAccessEntry("TabControl") {
  OnMessageMap(ZEP_DO_OPENPROPPAGE, [this](WPARAM w, LPARAM l) { return OnOpenPropPage(w, l); });
  OnMessageMap(ZEP_BRIOWND_SENDWRAPPER, [this](WPARAM, LPARAM l) -> LRESULT {
    if (ISidePanelBook* book = ResolveSidePanelBook(l)) m_book = book;
    return 0;
  });
}

CTabFrm::~CTabFrm() {
  // The frame leaves the settings and the router before the tab window goes, so no change or
  // message reaches it half taken down.
  LeaveSettings(this);
  if (m_inRouter) CMessageRouter::GetRouter().RemoveTarget(this);
  // The pages leave the router and the store with the tab window's items.
  if (m_tabWnd.GetSafeHwnd()) m_tabWnd.DestroyWindow();
}

MessageSubscriptions CTabFrm::GetSubscriptions() { return {{ZEP_DO_OPENPROPPAGE, DELIVERY_SEND}}; }

CPropertyPage* CTabFrm::GetPage(int index) const {
  CTabItem* item = m_tabWnd.GetTabItem(index);
  return item ? item->GetPage() : nullptr;
}

HWND CTabFrm::GetFirstControl() { return m_tabWnd.GetSafeHwnd() ? m_tabWnd.GetCloseButton().GetSafeHwnd() : nullptr; }
HWND CTabFrm::GetLastControl() { return m_tabWnd.GetSafeHwnd() ? m_tabWnd.GetTabCtrl().GetSafeHwnd() : nullptr; }

BOOL CTabFrm::OnCreateClient(win::CREATESTRUCTW* cs) {
  // Set before AddTarget, so the window is in place once the router knows this object.
  m_hTargetWnd = m_hWnd;
  if (!m_inRouter) m_inRouter = CMessageRouter::GetRouter().AddTarget(this);
  // Lets dialog-style Tab navigation go into the child windows instead of treating the frame as
  // one control.
  ModifyStyleEx(0, WS_EX_CONTROLPARENT);
  RECT client;
  GetClientRect(&client);
  if (!m_tabWnd.Create(nullptr, L"", WS_VISIBLE, client, this, kTabWndId)) return FALSE;
  m_tabWnd.EnableWindow(TRUE);
  // Must come before the loop, which loads each tab's icon by its registered number.
  EnsureSidePanelImages();
  for (int i = 0; i < kPageCount; ++i) {
    std::wstring title = GetPrompt(kSidePanelTitleKeys[i], ToWide(kSidePanelTitleKeys[i]));
    auto* icon = new CIconTabItem(
        title, gdi::LoadIconResource(sidepanel_images::kTabs[static_cast<std::size_t>(i)], 32, 32), 32, 32);
    icon->Subscribe();
    // release() gives up the page, and the item takes it and the icon as raw pointers; nothing in
    // this function frees them afterwards.
    m_tabWnd.AppendTabItem(new CTabItem(&m_tabWnd, MakePage(i).release(), icon));
  }
  if (auto* splitter = dynamic_cast<CSplitterWnd*>(GetParent())) m_tabWnd.SetSplitter(splitter);
  BOOL result = CChildView::OnCreateClient(cs);
  m_tabWnd.InsertTabs();
  m_tabWnd.ModifyStyle(0, win::WS_CLIPSIBLINGS);
  return result;
}

void CTabFrm::OnSize(UINT type, int cx, int cy) {
  CChildView::OnSize(type, cx, cy);
  if (!m_tabWnd.GetSafeHwnd()) return;
  // m_placement holds a distance for each edge, with right and bottom negative to move inwards.
  // With {0, 15, 0, -5} and a client area of 300 x 600, the tab window starts at y 15 and is 300
  // wide and 600 - 5 - 15 = 580 high, ending 5 pixels above the foot.
  m_tabWnd.SetWindowPos(nullptr, m_placement.left, m_placement.top, cx + m_placement.right - m_placement.left,
                        cy + m_placement.bottom - m_placement.top, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  FitTabs();
}

void CTabFrm::FitTabs() {
  // m_tabSize is filled by the tabs_Size setting; until then there is no length to fit.
  if (m_tabSize.cx <= 0 || !m_tabWnd.GetSafeHwnd()) return;
  CRect strip;
  m_tabWnd.GetTabCtrl().GetClientRect(&strip);
  // Below the length that shows a tab's whole title the last tabs are cut off instead: a
  // short strip (the main window laid out small behind the first start's wizard) would
  // otherwise cut every title at its foot.
  const int fitting = (strip.Height() - 2) / kPageCount;
  // The inner min keeps the lower bound from exceeding the configured length. With a configured
  // length of 62 and a shortest of 40, a strip 452 high gives (452 - 2) / 9 = 50 and uses 50; a
  // height of 200 gives 22 and uses 40; a height of 700 gives 77 and uses 62.
  const int shortest = std::min<int>(m_tabSize.cx, m_tabWnd.GetTabCtrl().ShortestTabLength());
  const int length = std::max(shortest, std::min<int>(m_tabSize.cx, fitting));
  m_tabWnd.SetTabItemSize(length, m_tabSize.cy);
}

std::vector<std::wstring> CTabFrm::GetSettingGroups() {
  // Kept so that OnSettingChanged can tell which groups the base class asked for; groups named by
  // both are listed once.
  m_childViewGroups = CChildView::GetSettingGroups();
  std::vector<std::wstring> groups{L"UIColors", L"TabCtrl", L"UI_TABColors", L"Sel_UI_TABColors"};
  for (const auto& group : m_childViewGroups)
    if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
  return groups;
}

int CTabFrm::TitleWidening(int widest) {
  // Titles up to 75 pixels wide need no widening, and the growth stops at 50: 75 gives 0, 76 gives
  // 16, 95 gives 35 and 130 gives 50.
  int e = widest - 60;
  if (e < 16) return 0;
  return std::min(e, 50);
}

int CTabFrm::MeasureWidestTitle() {
  gdi::CClientDC dc(m_hWnd);
  CPaletteSelection selection;
  // Measured in the palette's tab font, and the selection is restored before the device context
  // goes out of scope.
  SelectPaletteFont(L"tab_item", selection, &dc);
  int widest = 0;
  for (const char* key :
       {"Headings", "NavPoints", "Bookmarks", "Search", "Style", "Highlight", "Voice", "Self-Voice", "Settings"})
    widest = std::max(widest, static_cast<int>(dc.GetTextExtent(GetPrompt(key, ToWide(key))).cx));
  RestorePaletteSelection(selection, &dc);
  return widest;
}

void CTabFrm::RegisterDefaultSettings() {
  CChildView::RegisterDefaultSettings();
  auto tab = [this](const CSetting& s) { RegisterDefault(L"TabCtrl", s); };
  tab(CSetting(L"bn_TopRightOffset", POINT{-20, 10}));
  tab(CSetting(L"bn_Size", POINT{20, 20}));
  // One widening feeds three defaults, so tab, page and panel grow together: e = 35 makes the tab
  // 111 across, the page's left offset -120 and the minimum size 315.
  int e = TitleWidening(MeasureWidestTitle());
  tab(CSetting(L"tabs_Size", SIZE{62, 76 + e}));
  tab(CSetting(L"openIndex", 0));
  tab(CSetting(L"tabOpen", true));
  tab(CSetting(L"propPageOffset", RECT{-85 - e, -62, -3, 0}));
  tab(CSetting(L"minSize", 280 + e));
  tab(CSetting(L"tabOffset", RECT{0, 15, 0, -5}));
  struct Scheme {
    const wchar_t* group;
    win::COLORREF frame1, frame2, bg, fore, shadow;
    POINT shadowOffset, textOffset;
  };
  // The rows are filled by position, so their values must keep the order of the Scheme fields.
  const Scheme schemes[] = {
      {L"UIColors",
       gdi::RGB(255, 255, 255),
       gdi::RGB(233, 233, 233),
       gdi::RGB(228, 228, 237),
       gdi::RGB(30, 33, 114),
       gdi::RGB(228, 228, 237),
       {2, 2},
       {0, 10}},
      {L"UI_TABColors",
       gdi::RGB(128, 128, 128),
       gdi::RGB(62, 62, 62),
       gdi::RGB(86, 86, 86),
       gdi::RGB(250, 250, 250),
       gdi::RGB(130, 130, 130),
       {2, 2},
       {0, 35}},
      {L"Sel_UI_TABColors",
       gdi::RGB(128, 128, 128),
       gdi::RGB(62, 62, 62),
       gdi::RGB(86, 86, 86),
       gdi::RGB(10, 13, 10),
       gdi::RGB(0, 0, 0),
       {0, 0},
       {0, 35}},
  };
  for (const Scheme& s : schemes) {
    RegisterDefault(s.group, CSetting(L"frameColor1", s.frame1));
    RegisterDefault(s.group, CSetting(L"frameColor2", s.frame2));
    RegisterDefault(s.group, CSetting(L"tabBgColor", s.bg));
    RegisterDefault(s.group, CSetting(L"textForeColor", s.fore));
    RegisterDefault(s.group, CSetting(L"textShadowColor", s.shadow));
    RegisterDefault(s.group, CSetting(L"textShadowOffset", s.shadowOffset));
    RegisterDefault(s.group, CSetting(L"textFont", L"Tahoma"));
    RegisterDefault(s.group, CSetting(L"textSize", 16));
    RegisterDefault(s.group, CSetting(L"textOffset", s.textOffset));
  }
  RegisterDefault(L"Sel_UI_TABColors", CSetting(L"shadowColor", gdi::RGB(128, 128, 128)));
  RegisterDefault(L"Sel_UI_TABColors", CSetting(L"tabGradientY", 42));
  RegisterDefault(L"Sel_UI_TABColors", CSetting(L"tabGradientColor", gdi::RGB(190, 202, 224)));
}

void CTabFrm::OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) {
  // No return follows, because a group such as UIColors may concern both the base class and the
  // tab window.
  if (std::find(m_childViewGroups.begin(), m_childViewGroups.end(), group) != m_childViewGroups.end())
    CChildView::OnSettingChanged(group, oldSetting, newSetting);
  const std::wstring key = newSetting.GetName();
  if (group == L"UIColors" || group == L"UI_TABColors" || group == L"Sel_UI_TABColors") {
    // Works on a copy: the setting is applied to it, and the whole scheme is handed back below
    // only if Apply accepted the key.
    CTabColorScheme scheme = group == L"UIColors"       ? m_tabWnd.GetColorScheme()
                             : group == L"UI_TABColors" ? m_tabWnd.GetTabColorScheme()
                                                        : m_tabWnd.GetSelectedTabColorScheme();
    if (group == L"Sel_UI_TABColors" &&
        (key == L"shadowColor" || key == L"tabGradientY" || key == L"tabGradientColor")) {
      // These values go straight into fields of the tab control, so the branch repaints and
      // returns before the scheme is touched.
      if (key == L"shadowColor") m_tabWnd.GetTabCtrl().m_shadowColor = newSetting.GetColor();
      if (key == L"tabGradientY") m_tabWnd.GetTabCtrl().m_bandOffset = newSetting.GetInt();
      if (m_tabWnd.GetSafeHwnd()) {
        m_tabWnd.GetTabCtrl().Invalidate();
        m_tabWnd.Invalidate();
      }
      return;
    }
    if (!scheme.Apply(newSetting)) return;
    if (key == L"MainBgColor" && m_hWnd) Invalidate();
    if (group == L"UIColors")
      m_tabWnd.SetColorScheme(scheme);
    else if (group == L"UI_TABColors")
      m_tabWnd.SetTabColorScheme(scheme);
    else
      m_tabWnd.SetSelectedTabColorScheme(scheme);
    return;
  }
  if (group != L"TabCtrl") return;
  if (key == L"bn_TopRightOffset" || key == L"bn_Size") {
    // Offset and size are set together, so the unchanged one is read from the store. The changed
    // one comes from newSetting, which makes the result independent of when the store is updated.
    POINT offset = GetSetting(L"TabCtrl", L"bn_TopRightOffset").GetPoint();
    POINT size = GetSetting(L"TabCtrl", L"bn_Size").GetPoint();
    if (key == L"bn_TopRightOffset")
      offset = newSetting.GetPoint();
    else
      size = newSetting.GetPoint();
    m_tabWnd.SetCloseButtonPlace(offset.x, offset.y, size.x, size.y);
    if (m_tabWnd.GetSafeHwnd()) m_tabWnd.PositionCloseButton();
  } else if (key == L"tabs_Size") {
    SIZE size = newSetting.GetSize();
    // Stored before FitTabs, which takes it as the upper limit and may shorten the full length set
    // just below.
    m_tabSize = size;
    // Down the strip by cx; across it by cy, which the title widening has grown.
    m_tabWnd.SetTabItemSize(size.cx, size.cy);
    FitTabs();
    m_tabWnd.GetTabCtrl().SendMessage(TCM_SETMINTABWIDTH, 0, size.cx);
  } else if (key == L"openIndex") {
    if (m_tabWnd.GetSafeHwnd()) m_tabWnd.OpenPanel(newSetting.GetInt());
  } else if (key == L"tabOpen") {
    if (!m_tabWnd.GetSafeHwnd()) return;
    if (newSetting.GetBool())
      m_tabWnd.OpenPanel(-1);
    else
      m_tabWnd.ClosePanel();
  } else if (key == L"propPageOffset") {
    RECT r = newSetting.GetRect();
    m_tabWnd.SetPageOffsets(r.left, r.top, r.right, r.bottom);
    m_tabWnd.LayoutCurrentPage();
  } else if (key == L"minSize") {
    m_tabWnd.SetMinWidth(newSetting.GetInt());
  } else if (key == L"tabOffset") {
    // Only stored here; OnSize uses it at the next resize.
    m_placement = newSetting.GetRect();
  }
}

bool CTabFrm::IsOpen() { return m_tabWnd.GetTabCtrl().GetPanelState() == CGraphicalTabCtrl::kPanelOpen; }

void CTabFrm::Announce(int index) {
  CTabItem* item = m_tabWnd.GetTabItem(index);
  if (!item) return;
  CPromptAccessEntry selfvoice("selfvoice");
  // With the default role word, the search page is announced as its title followed by "Tab".
  SelfVoiceSpeak(item->GetTitle() + L" " + selfvoice.GetPrompt("tab", L"Tab"), 2);
}

void CTabFrm::ProposeSearchText() {
  CPropertyPage* page = GetPage(kSearchPage);
  CWnd* box = page ? page->GetDlgItem(CPropPage_Search::kSearchBox) : nullptr;
  if (!box) return;
  // The answer comes through this frame's SENDWRAPPER handler. m_book is tested right after, so
  // the proposal depends on the answer arriving during this call.
  if (!m_book) CMessageRouter::GetRouter().RouteMessage(ZEP_BRIOWND_GETWRAPPER, 0, reinterpret_cast<LPARAM>(m_hWnd));
  if (m_book) {
    std::wstring proposal = m_book->GetDefaultFindText();
    // An empty proposal leaves the user's earlier search text in the box.
    if (!proposal.empty()) box->SetWindowText(proposal);
  }
  // Selects the whole text, so that typing replaces it.
  box->SendMessage(EM_SETSEL, 0, -1);
  box->SendMessage(EM_SCROLLCARET);
}

// wParam picks the action: -1 steps to the previous page, 1 to the next, 2 shows the page in
// lParam, and other values toggle that page, closing the panel if it is already showing.
LRESULT CTabFrm::OnOpenPropPage(WPARAM wParam, LPARAM lParam) {
  if (!m_tabWnd.GetSafeHwnd()) return 0;
  CGraphicalTabCtrl& tabs = m_tabWnd.GetTabCtrl();
  bool open = IsOpen();
  int cur = tabs.GetCurSel();
  int n = m_tabWnd.GetTabItemCount();
  // Going through the signed pointer-sized type brings a -1 sent in the unsigned WPARAM back as
  // -1.
  int how = static_cast<int>(static_cast<std::intptr_t>(wParam));
  int index = static_cast<int>(lParam);
  // This mode never closes the panel, even when the page asked for is already the current one.
  if (how == 2) {
    if (!open) m_tabWnd.OpenPanel(-1);
    if (!m_tabWnd.GetTabItem(index)) return 0;
    Announce(index);
    if (index == kSearchPage) ProposeSearchText();
    m_tabWnd.SelectPage(index, true);
    Invalidate(TRUE);
    return 0;
  }
  // Stepping wraps at both ends: with nine pages, back from 0 gives 8 and forward from 8 gives 0.
  // With nothing selected (cur -1), back gives 8 and forward gives 0.
  int target = how == -1 ? (cur <= 0 ? n - 1 : cur - 1) : how == 1 ? (cur >= n - 1 ? 0 : cur + 1) : index;
  if (target == cur && open) {
    // A step that lands on the current page, as with a single tab, selects it again instead of
    // closing the panel.
    if (how != -1 && how != 1) {
      CTabItem* item = m_tabWnd.GetTabItem(target);
      HWND focus = win::GetFocus();
      // Only a control placed directly on the page matches, since just the immediate parent of the
      // focus window is compared.
      bool inPage = item && item->GetPage() && focus && win::GetParent(focus) == item->GetPage()->GetSafeHwnd();
      // The focus must not stay on a control the panel is about to hide.
      if (m_tabWnd.IsCloseButtonFocused() || inPage) {
        tabs.SetCurFocus(target);
        tabs.SetFocus();
      }
      m_tabWnd.ClosePanel();
      return 0;
    }
  } else if (!open) {
    m_tabWnd.OpenPanel(-1);
  }
  // An index given by the sender can lie outside the tabs; it is dropped before anything is spoken
  // or selected.
  if (target < 0 || target >= n || !m_tabWnd.GetTabItem(target)) return 0;
  Announce(target);
  m_tabWnd.SelectPage(target, true);
  Invalidate(TRUE);
  return 0;
}

BOOL CTabFrm::PreTranslateMessage(win::MSG* msg) {
  if (CChildView::PreTranslateMessage(msg)) return TRUE;
  if (msg->message == win::WM_KEYDOWN && msg->wParam == static_cast<WPARAM>(win::VK_RETURN)) {
    std::wstring cls = LowerClassName(msg->hwnd);
    DWORD style = static_cast<DWORD>(win::GetWindowLongPtrW(msg->hwnd, win::GWL_STYLE));
    // Values 0 and 1 of the low four bits are the plain and the default push button, so check
    // boxes, radio buttons and group boxes keep their own handling of Enter.
    if (cls == L"button" && (style & 0x0F) <= BS_DEFPUSHBUTTON && !(style & 0x20)) {
      win::SendMessageW(msg->hwnd, BM_CLICK, 0, 0);
      return TRUE;
    }
    // Enter on the tab strip toggles the panel but is not consumed: the function still returns
    // FALSE and the key goes on to the control.
    if (cls == L"systabcontrol32" && m_tabWnd.GetSafeHwnd()) {
      if (IsOpen())
        m_tabWnd.ClosePanel();
      else
        m_tabWnd.OpenPanel(-1);
    }
  }
  return FALSE;
}
