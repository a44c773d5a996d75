/*
 * Paints a vertical strip of tabs with the frame and caption of the selected page, and keeps the
 * list of tabs and the selection behind it. Tab control messages arrive in ControlDefault, while
 * clicks and keys go through MoveSelection, which asks the parent, changes m_cur, has the owning
 * CGraphicalTabWnd switch pages and then tells the parent. Painting reads the palette afresh and
 * draws in layers, from the frame up to the tab items. GetItemRect is the one source of tab
 * geometry for painting, hit testing and invalidation.
 */
#include "ui/widgets/tab_ctrl.h"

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
#include "ui/widgets/paint_palette.h"
#include "ui/widgets/tab_wnd.h"

using gdi::CDC;
using gdi::CPoint;
using gdi::CRect;

// ---- Colour schemes and tab items --------------------------------------------------------

bool CTabColorScheme::Apply(const CSetting& s) {
  // Names are compared exactly, case included. An unknown one changes nothing, so a caller can
  // offer the setting elsewhere on false.
  const std::wstring name = s.GetName();
  if (name == L"MainBgColor")
    MainBgColor = s.GetColor();
  else if (name == L"frameColor1")
    frameColor1 = s.GetColor();
  else if (name == L"frameColor2")
    frameColor2 = s.GetColor();
  else if (name == L"tabBgColor")
    tabBgColor = s.GetColor();
  else if (name == L"textForeColor")
    textForeColor = s.GetColor();
  else if (name == L"textShadowColor")
    textShadowColor = s.GetColor();
  else if (name == L"textFont")
    textFont = s.GetString();
  else if (name == L"textSize")
    textSize = s.GetInt();
  else if (name == L"textShadowOffset")
    textShadowOffset = s.GetPoint();
  else if (name == L"textOffset")
    textOffset = s.GetPoint();
  else
    return false;
  return true;
}

namespace {

// Text with an optional shadow; the shadow moves right by the offset's y and down by its x,
// as the skin's settings have always read it.
void DrawShadowedText(CDC* dc, const std::wstring& text, RECT r, const CTabColorScheme& scheme, UINT format) {
  int oldMode = dc->SetBkMode(gdi::TRANSPARENT);
  gdi::COLORREF oldColor = dc->GetTextColor();
  // The shadow goes first so that the text covers it, and is left out under system colours. An
  // offset of {1, 2} puts it 2 pixels right and 1 down.
  if (!GetGraphicalPaintPalette().GetUseSystemColors()) {
    RECT shadow{r.left + scheme.textShadowOffset.y, r.top + scheme.textShadowOffset.x,
                r.right + scheme.textShadowOffset.y, r.bottom + scheme.textShadowOffset.x};
    dc->SetTextColor(scheme.textShadowColor);
    dc->DrawText(text, &shadow, format);
  }
  dc->SetTextColor(scheme.textForeColor);
  dc->DrawText(text, &r, format);
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldMode);
}

// The closed figure that opens the selected tab T into the page area R.
void FrameShapePath(CDC* dc, const RECT& R, const RECT& T, int c, int k, int o) {
  // Each corner is a Bezier curve that starts and ends c pixels from the corner point, with its
  // control points k pixels from it; c = 7 and k = 3 give the outer frame its rounding. The path
  // runs from the page's top right corner to the left, round the tab, and back along the page's
  // bottom and up its right side.
  dc->BeginPath();
  dc->MoveTo(R.right - 1, R.top + c);
  auto curve = [dc](POINT a, POINT b, POINT end) {
    POINT points[3] = {a, b, end};
    dc->PolyBezierTo(points, 3);
  };
  curve({R.right - 1, R.top + k}, {R.right - 1 - k, R.top}, {R.right - 1 - c, R.top});
  // When tab and page start at the same height, the page's top edge runs straight on into the
  // tab's, so the page has no top left corner to round. That is the case for the first tab in
  // OnPaint, where both tops are 2.
  if (R.top != T.top) {
    dc->LineTo(R.left + c, R.top);
    curve({R.left + k, R.top}, {R.left, R.top + k}, {R.left, R.top + c});
  }
  // o carries the tab's edges to the right, into the page. Once both rectangles are shrunk by 1,
  // T.right lies 2 pixels left of R.left, and o = 2 closes that gap.
  dc->LineTo(T.right + o, T.top);
  dc->LineTo(T.left + c, T.top);
  curve({T.left + k, T.top}, {T.left, T.top + k}, {T.left, T.top + c});
  dc->LineTo(T.left, T.bottom - 1 - c);
  curve({T.left, T.bottom - 1 - k}, {T.left + k, T.bottom - 1}, {T.left + c, T.bottom - 1});
  dc->LineTo(T.right + o, T.bottom - 1);
  dc->LineTo(R.left, R.bottom - 1 - c);
  curve({R.left, R.bottom - 1 - k}, {R.left + k, R.bottom - 1}, {R.left + c, R.bottom - 1});
  dc->LineTo(R.right - 1 - c, R.bottom - 1);
  curve({R.right - 1 - k, R.bottom - 1}, {R.right - 1, R.bottom - 1 - k}, {R.right - 1, R.bottom - 1 - c});
  dc->CloseFigure();
  dc->EndPath();
}

void OutlineFrameShape(CDC* dc, const RECT& R, const RECT& T, int c, int k, int o, gdi::COLORREF color) {
  gdi::CPen pen(gdi::PS_SOLID, 1, color);
  gdi::CPen* oldPen = dc->SelectObject(&pen);
  gdi::CGdiObject* oldBrush = dc->SelectStockObject(gdi::NULL_BRUSH);
  // Stroking or filling uses up the path, so the outline and the fill each build it anew.
  FrameShapePath(dc, R, T, c, k, o);
  dc->StrokePath();
  // The old objects go back before the pen leaves scope, so the DC isn't left holding a destroyed
  // one.
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
}

void FillFrameShape(CDC* dc, const RECT& R, const RECT& T, int c, int k, int o, gdi::COLORREF color) {
  gdi::CBrush brush(color);
  gdi::CBrush* oldBrush = dc->SelectObject(&brush);
  FrameShapePath(dc, R, T, c, k, o);
  dc->FillPath();
  dc->SelectObject(oldBrush);
}

// A negative amount shrinks the rectangle.
RECT Inflated(RECT r, int by) { return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

}  // namespace

void CGraphicalTabItem::Draw(CDC* dc, const RECT& rect, const CTabColorScheme& scheme) {
  // The offset moves the left and top edges alone, so it also narrows the room left for the title.
  RECT r{rect.left + scheme.textOffset.x, rect.top + scheme.textOffset.y, rect.right, rect.bottom};
  CPaletteSelection selection;
  SelectPaletteFont(L"tab_item", selection, dc);
  // The title is one line under the icon. Its margins give way to a title wider than the
  // space between them; one wider than the whole tab ends in an ellipsis rather than
  // losing letters at both ends.
  const int room = static_cast<int>(r.right - r.left);
  // The width must be measured after the tab font is selected, or the margin would be worked out
  // for another font.
  const int width = static_cast<int>(dc->GetTextExtent(m_title).cx);
  // With 100 pixels of room, a title 60 wide keeps the full margin of 5, one 94 wide gets 3, and
  // one 110 wide gets 0 and is cut with an ellipsis.
  const int margin = std::clamp((room - width) / 2, 0, kTitleMargin);
  r = RECT{r.left + margin, r.top + kTitleMargin, r.right - margin, r.bottom - kTitleMargin};
  DrawShadowedText(dc, m_title, r, scheme, gdi::DT_CENTER | gdi::DT_SINGLELINE | gdi::DT_END_ELLIPSIS);
  RestorePaletteSelection(selection, dc);
}

void CGraphicalTabItem::DrawFocus(CDC* dc, const RECT& rect, const CTabColorScheme& scheme) {
  // The outline stands 3 pixels inside the given rectangle and isn't filled, so what was painted
  // beneath stays visible.
  RECT r = Inflated(rect, -3);
  gdi::CPen pen(gdi::PS_SOLID, 1, scheme.frameColor1);
  gdi::CPen* oldPen = dc->SelectObject(&pen);
  gdi::CGdiObject* oldBrush = dc->SelectStockObject(gdi::NULL_BRUSH);
  dc->RoundRect(r.left, r.top, r.right, r.bottom, 10, 10);
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
}

CIconTabItem::CIconTabItem(const std::wstring& title, gdi::HICON icon, int width, int height)
    : CGraphicalTabItem(title), m_icon(icon), m_width(width), m_height(height) {
  // The destructor leaves the settings again, so they don't keep a pointer to a deleted item.
  Subscribe();
}

void CIconTabItem::RegisterDefaultSettings() {
  // The same value as the initial m_centerX and m_centerY, so the icon has its default place even
  // before a setting arrives.
  RegisterDefault(L"IconTab", CSetting(L"icoCenterOffset", POINT{0, -9}));
}

void CIconTabItem::OnSettingChanged(std::wstring group, CSetting, CSetting newSetting) {
  if (group != L"IconTab" || newSetting.GetName() != L"icoCenterOffset") return;
  POINT p = newSetting.GetPoint();
  m_centerX = p.x;
  m_centerY = p.y;
}

void CIconTabItem::Draw(CDC* dc, const RECT& rect, const CTabColorScheme& scheme) {
  CGraphicalTabItem::Draw(dc, rect, scheme);
  if (!m_icon) return;
  // The icon is centred and then moved by the offset. In a tab of {0, 2, 30, 102}, a 24 by 24 icon
  // with the offset {0, -9} lands at x = 15 - 12 + 0 = 3 and y = 52 - 12 - 9 = 31.
  int x = (rect.left + rect.right) / 2 - m_width / 2 + m_centerX;
  int y = (rect.top + rect.bottom) / 2 - m_height / 2 + m_centerY;
  dc->DrawIconEx(x, y, m_icon, m_width, m_height);
}

// ---- The tab control ---------------------------------------------------------------------

QWidget* CGraphicalTabCtrl::CreateWidget(QWidget* parent) { return CWnd::CreateWidget(parent); }

// Null when the parent is of another class or there is none, so callers check before use.
CGraphicalTabWnd* CGraphicalTabCtrl::TabWnd() const { return dynamic_cast<CGraphicalTabWnd*>(GetParent()); }

// The colours given to this and the next two setters last until the next paint, when
// TakePaletteColors replaces them. The text offsets, size and font name are what stays.
void CGraphicalTabCtrl::SetColorScheme(const CTabColorScheme& scheme) {
  m_base = scheme;
  if (m_hWnd) Invalidate();
}
void CGraphicalTabCtrl::SetTabColorScheme(const CTabColorScheme& scheme) {
  m_tabs = scheme;
  if (m_hWnd) Invalidate();
}
void CGraphicalTabCtrl::SetSelectedTabColorScheme(const CTabColorScheme& scheme) {
  m_selected = scheme;
  if (m_hWnd) Invalidate();
}

// m_itemSize.cx is the length down the strip and cy the strip's width. With {100, 30}, tab 1 is
// {0, 102, 30, 202}. A bad index, such as the -1 that stands for no tab, returns FALSE and leaves
// the rectangle untouched, which callers use as their check for m_cur and m_hotTab.
BOOL CGraphicalTabCtrl::GetItemRect(int index, RECT* rect) const {
  if (!rect || index < 0 || index >= static_cast<int>(m_items.size())) return FALSE;
  // Vertical tabs: each is the strip's width across and the tab length down.
  *rect = RECT{0, 2 + index * m_itemSize.cx, m_itemSize.cy, 2 + (index + 1) * m_itemSize.cx};
  return TRUE;
}

int CGraphicalTabCtrl::ShortestTabLength() const {
  // A scratch DC serves for measuring, so this works outside painting and before the control has a
  // window.
  gdi::HDC scratch = gdi::CreateScratchDC(1, 1);
  CDC dc;
  dc.Attach(scratch);
  CPaletteSelection selection;
  SelectPaletteFont(L"tab_item", selection, &dc);
  const int line = static_cast<int>(dc.GetTextExtent(L"Ag").cy);
  RestorePaletteSelection(selection, &dc);
  // The handle is detached first because it is deleted by hand on the next line; the CDC must not
  // release it a second time.
  dc.Detach();
  gdi::DeleteDC(scratch);
  int shortest = 0;
  for (const CTabColorScheme* scheme : {&m_tabs, &m_selected})
    shortest = std::max(shortest, static_cast<int>(scheme->textOffset.y) + 2 * CGraphicalTabItem::kTitleMargin + line +
                                      std::max<int>(scheme->textShadowOffset.y, 0));
  return shortest;
}

int CGraphicalTabCtrl::HitTest(POINT point) const {
  for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
    RECT r;
    GetItemRect(i, &r);
    // Right and bottom edges are exclusive, so neighbours never both claim a point: with tabs 100
    // long, y = 102 belongs to tab 1. The 2 pixels above the first tab hit nothing.
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return i;
  }
  return -1;
}

// Returns true when the message was dealt with here and its answer is in result, and false for a
// message this control doesn't know.
bool CGraphicalTabCtrl::ControlDefault(UINT message, mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) {
  // The signed cast keeps a -1 passed as WPARAM negative, so the range check catches it.
  auto index = static_cast<int>(static_cast<std::intptr_t>(wParam));
  int count = static_cast<int>(m_items.size());
  bool valid = index >= 0 && index < count;
  *result = 0;
  switch (message) {
    case mfc::TCM_GETITEMCOUNT: *result = count; return true;
    case mfc::TCM_INSERTITEMW: {
      auto* item = reinterpret_cast<mfc::TCITEMW*>(lParam);
      if (!item) {
        *result = -1;
        return true;
      }
      // An index out of range appends the tab.
      if (index < 0 || index > count) index = count;
      Item made;
      if ((item->mask & mfc::TCIF_TEXT) && item->pszText) made.text = item->pszText;
      if (item->mask & mfc::TCIF_PARAM) made.param = item->lParam;
      m_items.insert(m_items.begin() + index, made);
      // The first tab inserted becomes the selection. Later, a tab put at or before the selected
      // one moves m_cur along, so the same tab stays selected: with m_cur at 1, an insertion at 0
      // makes it 2.
      if (m_cur < 0)
        m_cur = 0;
      else if (index <= m_cur && count > 0)
        ++m_cur;
      AnnounceSelection();
      Invalidate();
      *result = index;
      return true;
    }
    case mfc::TCM_GETITEMW: {
      auto* item = reinterpret_cast<mfc::TCITEMW*>(lParam);
      if (!item || !valid) {
        *result = FALSE;
        return true;
      }
      const Item& it = m_items[static_cast<std::size_t>(index)];
      if ((item->mask & mfc::TCIF_TEXT) && item->pszText)
        CopyOut(it.text, reinterpret_cast<mfc::LPARAM>(item->pszText), item->cchTextMax);
      if (item->mask & mfc::TCIF_PARAM) item->lParam = it.param;
      *result = TRUE;
      return true;
    }
    case mfc::TCM_DELETEITEM:
      if (!valid) {
        *result = FALSE;
        return true;
      }
      m_items.erase(m_items.begin() + index);
      // Keeps the same tab selected when an earlier one goes. If the selected tab itself goes, its
      // successor takes over the index, or its predecessor if it was the last; deleting the sole
      // tab leaves -1.
      if (m_cur >= static_cast<int>(m_items.size()) || index < m_cur) --m_cur;
      Invalidate();
      *result = TRUE;
      return true;
    case mfc::TCM_DELETEALLITEMS:
      m_items.clear();
      m_cur = -1;
      Invalidate();
      *result = TRUE;
      return true;
    case mfc::TCM_GETCURSEL: *result = m_cur; return true;
    case mfc::TCM_SETCURSEL:
      *result = m_cur;
      if (valid) {
        m_cur = index;
        AnnounceSelection();
        Invalidate();
      }
      return true;
    case mfc::TCM_SETCURFOCUS:
      // Unlike TCM_SETCURSEL, this takes the route of a user's move, with notifications and the
      // page switch.
      if (valid && index != m_cur) MoveSelection(index);
      return true;
    case TCM_GETITEMRECT: *result = GetItemRect(index, reinterpret_cast<RECT*>(lParam)); return true;
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
      *result = info ? HitTest(info->pt) : -1;
      return true;
    }
    case TCM_SETITEMSIZE: {
      *result = mfc::MAKELPARAM(m_itemSize.cx, m_itemSize.cy);
      // The low word is the length down the strip and the high word its width, in the order
      // SetTabItemSize packs them. The answer above holds the old size packed the same way.
      m_itemSize =
          SIZE{mfc::LOWORD(static_cast<std::uintptr_t>(lParam)), mfc::HIWORD(static_cast<std::uintptr_t>(lParam))};
      Invalidate();
      return true;
    }
    default: return false;
  }
}

void CGraphicalTabCtrl::MoveSelection(int index) {
  if (index < 0 || index >= static_cast<int>(m_items.size()) || index == m_cur) return;
  // Must run before m_cur changes, as it saves the old index that OnSelChange needs for
  // repainting.
  OnSelChanging();
  mfc::NMHDR header;
  header.code = mfc::TCN_SELCHANGING;
  if (NotifyParent(header)) return;  // the parent keeps the current tab
  m_cur = index;
  Invalidate();
  // The page is switched before TCN_SELCHANGE goes out, so the parent finds the new one in place.
  OnSelChange();
  header.code = mfc::TCN_SELCHANGE;
  NotifyParent(header);
}

void CGraphicalTabCtrl::OnSelChanging() { m_previous = m_cur; }

void CGraphicalTabCtrl::OnSelChange() {
  CGraphicalTabWnd* owner = TabWnd();
  if (m_previous != -1 && m_previous != m_cur && owner) {
    RECT prev;
    if (GetItemRect(m_previous, &prev)) {
      // The strip lies at the owner's client origin, so its coordinates serve for the owner
      // unchanged. The rectangle is grown to take in the frame lines around the old tab.
      RECT grown = Inflated(prev, m_previous == 0 ? 6 : 2);
      owner->InvalidateRect(&grown, TRUE);
      if (m_cur == 0) {
        RECT wide{prev.left, prev.top - 20, prev.right + 20, prev.bottom};
        owner->InvalidateRect(&wide, TRUE);
      }
    }
    CRect client;
    GetClientRect(&client);
    RECT band{client.left, client.top, client.right,
              client.top + m_base.textOffset.y + m_base.textSize + std::max<int>(m_base.textShadowOffset.y, 0)};
    InvalidateRect(&band, TRUE);
  }
  // No focus is moved into the page, so arrow keys can go on walking through the tabs.
  if (owner) owner->SelectPage(m_cur, false);
  AnnounceSelection();
  Invalidate();
}

void CGraphicalTabCtrl::AnnounceSelection() {
  // A screen reader hears the tab list by the selected tab's title.
  if (m_cur >= 0 && m_cur < static_cast<int>(m_items.size()))
    SetAccessibleName(m_items[static_cast<std::size_t>(m_cur)].text);
}

void CGraphicalTabCtrl::TakePaletteColors() {
  // Runs at each paint, so a changed palette shows at the next repaint without a notice to this
  // control.
  bool system = GetGraphicalPaintPalette().GetUseSystemColors();
  auto fill = [](CTabColorScheme& s, const wchar_t* frame1, const wchar_t* text, const wchar_t* shadow) {
    s.MainBgColor = GetPaletteColor(L"bgDark", 2);
    s.frameColor1 = GetPaletteColor(frame1, 1);
    s.frameColor2 = GetPaletteColor(L"LtoDShadowInner", 1);
    s.tabBgColor = GetPaletteColor(L"bgLight", 2);
    s.textForeColor = GetPaletteColor(text, 1);
    s.textShadowColor = GetPaletteColor(shadow, 1);
  };
  fill(m_base, L"LtoDShadowOuter", L"TabText_Caption", L"TabText_Caption_Shadow");
  fill(m_tabs, L"tab_hoover", L"TabText", L"TabText_Shadow");
  // Under system colours with the panel closed, the selected title takes the ordinary text colour,
  // as neither the page fill nor the band is painted behind it then.
  fill(m_selected, L"tab_focus_sel", system && m_panelState == kPanelClosed ? L"TabText" : L"TabText_Highlight",
       L"TabText_Highlight");
  m_bandColor = GetPaletteColor(L"gradientColor", 2);
}

BOOL CGraphicalTabCtrl::OnEraseBkgnd(CDC* dc) {
  // The children are clipped out so that erasing doesn't paint over them and make them flicker.
  ExcludeVisibleChildren(dc, m_hWnd);
  CRect box;
  dc->GetClipBox(&box);
  CPaletteSelection selection;
  SelectPalettePen(L"bgDark", selection, dc);
  SelectPaletteBrush(L"bgDark", selection, dc);
  // One pixel larger on each side, so the outline falls outside the clip box and the brush fills
  // all of it.
  dc->Rectangle(box.left - 1, box.top - 1, box.right + 1, box.bottom + 1);
  RestorePaletteSelection(selection, dc);
  return TRUE;
}

void CGraphicalTabCtrl::DrawPageFrame(CDC* dc, int a) {
  RECT T;
  if (!GetItemRect(m_cur, &T)) return;
  CRect client;
  GetClientRect(&client);
  // The right edge lies m_halfBarWidth past the client area, where painting clipped to the control
  // doesn't reach; DrawSplitter draws the same figure on the DC it is given. For a client area of
  // 300 by 400, a half bar of 3, a = 0 and a strip 30 wide, R is {30, 2, 303, 400}.
  RECT R{T.right, a + 2, client.right + m_halfBarWidth, client.bottom + a};
  if (m_panelState == kPanelOpen) {
    gdi::CPen shadow(gdi::PS_SOLID, 1, m_shadowColor);
    gdi::CPen* old = dc->SelectObject(&shadow);
    // The shadow runs just under the tab, whose own lowest line is at T.bottom - 1.
    dc->MoveTo(T.left + 3, T.bottom);
    dc->LineTo(T.right, T.bottom);
    dc->SelectObject(old);
    RECT r = Inflated(R, -1), t = Inflated(T, -1);
    // A path fill leaves out the right and bottom boundary, so the shape is also outlined in the
    // fill colour. The two frame lines come after the fill, which would otherwise cover them.
    OutlineFrameShape(dc, r, t, 4, 2, 3, m_base.tabBgColor);
    FillFrameShape(dc, r, t, 4, 2, 3, m_base.tabBgColor);
    OutlineFrameShape(dc, r, t, 5, 2, 2, m_base.frameColor2);
    OutlineFrameShape(dc, R, T, 7, 3, 0, m_base.frameColor1);
  } else {
    gdi::CPen p1(gdi::PS_SOLID, 1, m_base.frameColor1), p2(gdi::PS_SOLID, 1, m_base.frameColor2);
    gdi::CPen* old = dc->SelectObject(&p1);
    // A closed panel shows no page, so two upright lines at the right edge are all that remains of
    // the frame.
    dc->MoveTo(R.right, R.top - 2);
    dc->LineTo(R.right, R.bottom);
    // The return value is p1 and is dropped; old still holds the object to put back at the end.
    dc->SelectObject(&p2);
    dc->MoveTo(R.right - 1, R.top - 2);
    dc->LineTo(R.right - 1, R.bottom);
    dc->SelectObject(old);
  }
}

void CGraphicalTabCtrl::DrawCaption(CDC* dc) {
  RECT T;
  if (!GetItemRect(m_cur, &T)) return;
  CRect client;
  GetClientRect(&client);
  // The caption is centred in the space right of the tab, not in the whole control.
  RECT r{T.right + m_base.textOffset.x, client.top + m_base.textOffset.y, client.right, client.bottom};
  CPaletteSelection selection;
  SelectPaletteFont(L"tab_title", selection, dc);
  DrawShadowedText(dc, m_items[static_cast<std::size_t>(m_cur)].text, r, m_base, gdi::DT_CENTER);
  RestorePaletteSelection(selection, dc);
}

void CGraphicalTabCtrl::DrawBand(CDC* dc) {
  RECT T;
  if (!GetItemRect(m_cur, &T)) return;
  T = Inflated(T, -1);
  // The band fills the selected tab from m_bandOffset below its inner top down to its bottom,
  // following the rounded lower left corner. For a tab of {0, 2, 30, 102} and the offset 25, the
  // inner top is 3 and the band starts at 28.
  int y0 = T.top + m_bandOffset;
  gdi::CBrush brush(m_bandColor);
  gdi::CBrush* oldBrush = dc->SelectObject(&brush);
  dc->BeginPath();
  dc->MoveTo(T.left, y0);
  dc->LineTo(T.left, T.bottom - 6);
  POINT curve[3] = {{T.left, T.bottom - 3}, {T.left + 2, T.bottom - 1}, {T.left + 5, T.bottom - 1}};
  dc->PolyBezierTo(curve, 3);
  dc->LineTo(T.right, T.bottom - 1);
  dc->LineTo(T.right, y0);
  dc->CloseFigure();
  dc->EndPath();
  dc->FillPath();
  dc->SelectObject(oldBrush);
}

void CGraphicalTabCtrl::DrawTabs(CDC* dc) {
  CGraphicalTabWnd* owner = TabWnd();
  if (!owner) return;
  bool focused = win::GetFocus() == m_hWnd;
  // The strip and the owner keep separate lists, matched by index. Both bounds are needed while
  // InsertTabs fills the strip one tab at a time.
  for (int i = 0; i < static_cast<int>(m_items.size()) && i < owner->GetTabItemCount(); ++i) {
    RECT r;
    GetItemRect(i, &r);
    bool marked = i == m_hotTab || (focused && i == m_cur);
    owner->GetTabItem(i)->Draw(dc, r, i == m_cur ? m_selected : m_tabs, marked);
  }
}

void CGraphicalTabCtrl::OnPaint() {
  gdi::CPaintDC dc(this);
  // The order matters: colours first, then the frame with its fill, and the caption, band and tabs
  // on top of it.
  TakePaletteColors();
  DrawPageFrame(&dc, 0);
  if (m_cur >= 0 && m_cur < static_cast<int>(m_items.size())) DrawCaption(&dc);
  if (m_panelState == kPanelOpen) DrawBand(&dc);
  DrawTabs(&dc);
}

void CGraphicalTabCtrl::DrawSplitter(CDC* dc) {
  if (!dc || !m_hWnd) return;
  if (CGraphicalTabWnd* owner = TabWnd()) ExcludeVisibleChildren(dc, owner->GetSafeHwnd());
  // DrawPageFrame takes its scheme colours from m_base, so that one alone is refreshed. The next
  // OnPaint sets the colours of all three schemes again.
  m_base.MainBgColor = GetPaletteColor(L"bgDark", 2);
  m_base.frameColor1 = GetPaletteColor(L"LtoDShadowOuter", 1);
  m_base.frameColor2 = GetPaletteColor(L"LtoDShadowInner", 1);
  m_base.tabBgColor = GetPaletteColor(L"bgLight", 2);
  m_base.textForeColor = GetPaletteColor(L"TabText", 1);
  m_base.textShadowColor = GetPaletteColor(L"TabText_Shadow", 1);
  DrawPageFrame(dc, m_halfBarWidth);
}

void CGraphicalTabCtrl::OnMouseMove(UINT flags, CPoint point) {
  // A request for the leave message is good for one delivery, so it is made again on the first
  // move after each leave.
  if (!m_tracking) {
    mfc::TRACKMOUSEEVENT track;
    track.dwFlags = mfc::TME_LEAVE;
    track.hwndTrack = m_hWnd;
    m_tracking = mfc::TrackMouseEvent(&track);
  }
  // Setting the cursor over the control remembers the selection before a click changes it.
  m_previous = m_cur;
  int hit = HitTest(point);
  // Nothing to repaint while the pointer stays on the same tab; such a move isn't passed to the
  // base class either.
  if (hit == m_hotTab && hit != -1) return;
  RECT r;
  // Both the tab that loses the mark and the one that gains it are redrawn. For an index of -1
  // GetItemRect fails and nothing is invalidated.
  if (GetItemRect(m_hotTab, &r)) InvalidateRect(&(r = Inflated(r, 2)), TRUE);
  m_hotTab = hit;
  if (GetItemRect(m_hotTab, &r)) InvalidateRect(&(r = Inflated(r, 2)), TRUE);
  CTabCtrl::OnMouseMove(flags, point);
}

void CGraphicalTabCtrl::OnMouseLeave() {
  m_tracking = false;
  RECT r;
  if (GetItemRect(m_hotTab, &r)) InvalidateRect(&r, TRUE);
  m_hotTab = -1;
}

void CGraphicalTabCtrl::OnLButtonDown(UINT, CPoint point) {
  int hit = HitTest(point);
  CGraphicalTabWnd* owner = TabWnd();
  if (owner) {
    // A click on the selected tab of an open panel closes it. Any other click opens a closed
    // panel, and OpenPanel returns at once if it is already open.
    if (hit == m_cur && hit != -1 && m_panelState == kPanelOpen) {
      m_previous = -1;
      owner->ClosePanel();
    } else {
      owner->OpenPanel(-1);
    }
  }
  SetFocus();
  // After closing, hit equals m_cur, so this does nothing.
  if (hit != -1) MoveSelection(hit);
}

void CGraphicalTabCtrl::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  int count = static_cast<int>(m_items.size());
  // MoveSelection refuses an index out of range, so the arrows stop at the ends rather than wrap,
  // and End in an empty strip, which gives -1, is harmless.
  switch (vk) {
    case win::VK_UP:
    case win::VK_LEFT: return MoveSelection(m_cur - 1);
    case win::VK_DOWN:
    case win::VK_RIGHT: return MoveSelection(m_cur + 1);
    case win::VK_HOME: return MoveSelection(0);
    case win::VK_END: return MoveSelection(count - 1);
    default: return CTabCtrl::OnKeyDown(vk, repeat, flags);
  }
}

void CGraphicalTabCtrl::OnSetFocus(mfc::CWnd* old) {
  // The selected tab carries the focus outline while the control has the focus, so gaining or
  // losing it needs a repaint.
  Invalidate();
  CTabCtrl::OnSetFocus(old);
}

void CGraphicalTabCtrl::OnKillFocus(mfc::CWnd* next) {
  Invalidate();
  CTabCtrl::OnKillFocus(next);
}

BOOL CGraphicalTabCtrl::PreTranslateMessage(MSG* msg) {
  if (CTabCtrl::PreTranslateMessage(msg)) return TRUE;
  // Frame windows up the parent chain are offered the message, nearest first, until one takes it,
  // so their keyboard shortcuts work while the strip has the focus.
  for (mfc::CWnd* parent = GetParent(); parent; parent = parent->GetParent())
    if (dynamic_cast<mfc::CFrameWnd*>(parent) && parent->PreTranslateMessage(msg)) return TRUE;
  return FALSE;
}
