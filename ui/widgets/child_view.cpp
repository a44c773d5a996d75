/*
 * Paints the main window's panes and the splitter bars between them, and answers tooltip requests
 * for the panes' child controls. A pane's background and its strip of the bar come from the same
 * DrawPaneBackground, so the band height a pane holds shapes both. A splitter with a first drawer
 * hands the bar to it and then to the second one; without it the bar is filled in plain green.
 * Changed settings are stored in fields and show at the next paint. In a column drag, button down
 * sets a limit, mouse move enforces it and button up clears it.
 */
#include "ui/widgets/child_view.h"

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
#include <cwctype>

#include "foundation/global_settings.h"
#include "platform/gdi/gdi.h"
#include "ui/widgets/paint_palette.h"
#include "ui/widgets/tab_wnd.h"

using gdi::CDC;
using gdi::CPoint;
using gdi::CRect;

namespace {

// Pen and brush share one palette name, so outline and fill match. Rectangle leaves out column r
// and row b.
void PaletteRectangle(CDC* dc, const wchar_t* name, int l, int t, int r, int b) {
  CPaletteSelection selection;
  SelectPalettePen(name, selection, dc);
  SelectPaletteBrush(name, selection, dc);
  dc->Rectangle(l, t, r, b);
  RestorePaletteSelection(selection, dc);
}

// LineTo leaves out the end point, so the line covers x0 to x1 - 1, the same columns as a
// PaletteRectangle with those bounds.
void PaletteLine(CDC* dc, const wchar_t* name, int x0, int x1, int y) {
  CPaletteSelection selection;
  SelectPalettePen(name, selection, dc);
  dc->MoveTo(x0, y);
  dc->LineTo(x1, y);
  RestorePaletteSelection(selection, dc);
}

std::wstring Lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return text;
}

}  // namespace

// With lines = 3 the band fills rows 0 to 3, the shadow lines lie on rows 4 and 5, and the dark
// area runs from row 6 to bottom - 1. When dark is false, bottom is not used.
void DrawPaneBackground(CDC* dc, int left, int right, int lines, bool dark, int bottom) {
  PaletteRectangle(dc, L"toolbar_background", left, 0, right, lines + 1);
  PaletteLine(dc, L"MtoDShadowOuter", left, right, lines + 1);
  PaletteLine(dc, L"MtoDShadowInner", left, right, lines + 2);
  if (dark) PaletteRectangle(dc, L"bgDark", left, lines + 3, right, bottom);
}

// Null and unregistered listeners are accepted, so a destructor can call this without knowing
// whether the object ever joined the store.
void LeaveSettings(CSettingsAccess* listener) {
  if (listener && listener->IsRegistered()) CGlobalSettings::Instance().Unregister(listener);
}

// ---- CChildView --------------------------------------------------------------------------

CChildView::~CChildView() { LeaveSettings(this); }

void CChildView::OnSettingChanged(std::wstring group, CSetting, CSetting newSetting) {
  if (group != L"UIColors") return;
  const std::wstring name = newSetting.GetName();
  if (name == L"linesOfTopColor") {
    m_linesOfTopColor = newSetting.GetInt();
  } else if (name == L"MainBgColor") {
    m_mainBgColor = newSetting.GetColor();
  } else if (name == L"MainBgColorTop") {
    m_mainBgColorTop = newSetting.GetColor();
  } else if (name.size() == 14 && name.starts_with(L"LineSeparator") && name[13] >= L'1' && name[13] <= L'3') {
    // The prefix has 13 characters, so the length test leaves one digit, and '1' to '3' become
    // indexes 0 to 2: LineSeparator2 is stored at index 1.
    m_lineSeparator[name[13] - L'1'] = newSetting.GetColor();
  } else {
    return;
  }
  // A setting can arrive before the window exists; the stored value is then picked up by the first
  // paint. Names not handled above have already returned and cause no repaint.
  if (m_hWnd) Invalidate();
}

BOOL CChildView::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  DrawPaneBackground(dc, 0, client.Width(), m_linesOfTopColor, true, client.Height());
  return TRUE;
}

// The strip starts where the pane's client area ends, so the DC's origin must match the pane's
// left edge. A pane 300 wide with a half bar width of 5 paints columns 300 to 309.
void CChildView::DrawSplitter(CDC* dc) {
  if (!dc || !m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  DrawPaneBackground(dc, client.right, client.right + 2 * m_halfBarWidth, m_linesOfTopColor, false, 0);
}

BOOL CChildView::OnNotify(mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) {
  auto* header = reinterpret_cast<mfc::NMHDR*>(lParam);
  if (header && header->code == mfc::TTN_NEEDTEXTW) return OnToolTipNeedText(this, header, result) ? TRUE : FALSE;
  return CFrameWnd::OnNotify(wParam, lParam, result);
}

bool CChildView::OnToolTipNeedText(mfc::CWnd* owner, mfc::NMHDR* header, mfc::LRESULT* result) {
  if (result) *result = 0;
  auto* info = reinterpret_cast<mfc::NMTTDISPINFOW*>(header);
  // With TTF_IDISHWND set, idFrom holds the tool's window handle instead of an id; other requests
  // cannot be resolved here and stay unhandled.
  if (!owner || !info || !(info->uFlags & mfc::TTF_IDISHWND)) return false;
  auto tool = reinterpret_cast<win::HWND>(header->idFrom);
  int id = win::GetDlgCtrlID(tool);
  if (id == 0) return false;
  auto* source = dynamic_cast<CTooltip*>(owner->GetDlgItem(id));
  if (!source) return false;
  std::wstring text = source->GetText();
  // A control without tooltip text of its own falls back to its caption, cut to 79 characters.
  if (text.empty()) text = GetWindowTextString(tool).substr(0, 79);
  if (text.empty()) return false;
  const std::vector<CTooltipEntry>& entries = source->GetEntries();
  if (!entries.empty()) {
    // The hotkeys follow in brackets: the text Find with the entries Ctrl plus F and plain F3
    // becomes "Find (Ctrl+F, F3)" with the default prompts.
    text += L" (";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i) text += L", ";
      if (entries[i].modifiers) text += FormatHotkeyModifiers(entries[i].modifiers);
      text += GetTooltipEntryKeyText(entries[i]);
    }
    text += L")";
  }
  // A composed text longer than the request's own buffer is handed over whole from ours.
  static std::wstring longText;
  // The strict comparison keeps one place for the terminator: an 80-character buffer takes up to
  // 79 characters.
  if (text.size() < std::size(info->szText)) {
    std::copy(text.begin(), text.end(), info->szText);
    info->szText[text.size()] = L'\0';
    info->lpszText = info->szText;
  } else {
    // The tooltip reads the pointer after this function has returned, so the string must be
    // static. The next long text overwrites it.
    longText = text;
    info->lpszText = longText.data();
  }
  info->hinst = nullptr;
  return true;
}

// ---- Splitters ---------------------------------------------------------------------------

CGraphicalSplitter::CGraphicalSplitter() {
  // The column values equal the defaults registered below, so the bar has its usual size before
  // the store reports any.
  m_cxSplitter = 5;
  m_cxSplitterGap = 10;
  m_cySplitter = 0;
  m_cySplitterGap = 1;
}

CGraphicalSplitter::~CGraphicalSplitter() { LeaveSettings(this); }

void CGraphicalSplitter::RegisterDefaultSettings() {
  RegisterDefault(L"Splitter", CSetting(L"SplitterXSize", 10));
  RegisterDefault(L"Splitter", CSetting(L"SplitterXSizeDrag", 5));
}

void CGraphicalSplitter::OnSettingChanged(std::wstring group, CSetting, CSetting newSetting) {
  const std::wstring name = newSetting.GetName();
  if (group == L"Splitter" && name == L"SplitterXSize") {
    m_cxSplitterGap = newSetting.GetInt();
  } else if (group == L"Splitter" && name == L"SplitterXSizeDrag") {
    m_cxSplitter = newSetting.GetInt();
  } else if (!(group == L"UIColors" && !m_barColorName.empty() && name == m_barColorName)) {
    return;
  }
  // A new width only repaints; the panes keep their places until the next layout.
  if (m_hWnd) Invalidate();
}

// A null DC asks for a later repaint, not for drawing, so the rectangle is just invalidated. Pane
// borders are left undrawn.
void CGraphicalSplitter::OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect) {
  if (!dc) {
    InvalidateRect(&rect, FALSE);
    return;
  }
  if (type == splitBorder) return;
  if (m_firstDrawer) {
    m_firstDrawer->DrawSplitter(dc);
    if (m_secondDrawer) m_secondDrawer->DrawSplitter(dc);
    return;
  }
  // Unwired bars show at once.
  CRect wide(rect.left, rect.top, rect.right + (rect.right - rect.left), rect.bottom);
  dc->FillSolidRect(&wide, gdi::RGB(0, 255, 0));
}

// Child rectangles come in screen coordinates and are shifted by the window's client origin: with
// the origin at x 100, a child at screen x 120 is cut out from x 20. The DC must therefore start
// at the client's top left corner.
void ExcludeVisibleChildren(CDC* dc, win::HWND window) {
  if (!dc || !window) return;
  POINT origin{0, 0};
  win::ClientToScreen(window, &origin);
  for (win::HWND child = win::GetWindow(window, win::GW_CHILD); child;
       child = win::GetWindow(child, win::GW_HWNDNEXT)) {
    if (!win::IsWindowVisible(child)) continue;
    RECT r;
    win::GetWindowRect(child, &r);
    dc->ExcludeClipRect(r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y);
  }
}

// With the children clipped out, the fill reaches just the gaps between them and the panes do not
// flicker.
BOOL CGraphicalSplitter::OnEraseBkgnd(CDC* dc) {
  ExcludeVisibleChildren(dc, m_hWnd);
  CRect box;
  dc->GetClipBox(&box);
  dc->FillRect(&box, GetPaletteBrush(m_barColorName));
  return TRUE;
}

void CGraphicalSplitter::OnLButtonDown(UINT flags, CPoint point) {
  // The base class goes first because it decides whether a drag begins; holding the capture
  // afterwards is the sign that it did.
  CSplitterWnd::OnLButtonDown(flags, point);
  if (mfc::GetCapture() == m_hWnd && GetPane(0, 1)) {
    CRect client;
    GetClientRect(&client);
    // In a client area 1000 wide with a gap of 10, column 0 may grow to 1000 - 485 - 10 = 505.
    m_trackLimit = client.right - kBookPaneMinWidth - m_cxSplitterGap;
  }
  if (auto* side = dynamic_cast<CSidePanelPane*>(GetPane(0, 0))) {
    CGraphicalTabWnd* tabs = side->GetTabWnd();
    if (!tabs) return;
    CGraphicalTabCtrl& control = tabs->GetTabCtrl();
    // An open panel passes the focus to its current page if that page has a window; otherwise the
    // tab control takes it.
    CTabItem* item = tabs->GetTabItem(control.GetCurSel());
    if (control.GetPanelState() == CGraphicalTabCtrl::kPanelOpen && item && item->GetPage() &&
        item->GetPage()->GetSafeHwnd())
      item->GetPage()->SetFocus();
    else if (control.GetSafeHwnd())
      control.SetFocus();
  }
}

void CGraphicalSplitter::OnMouseMove(UINT flags, CPoint point) {
  CSplitterWnd::OnMouseMove(flags, point);
  int ideal = 0, minimum = 0;
  GetColumnInfo(0, ideal, minimum);
  // The base class has already applied the move, so the width is read back and corrected: with a
  // limit of 505, a drag to 600 is set back to 505 and laid out again.
  if (m_trackLimit && ideal > *m_trackLimit) {
    SetColumnInfo(0, *m_trackLimit, minimum);
    RecalcLayout();
  }
}

void CGraphicalSplitter::OnLButtonUp(UINT flags, CPoint point) {
  m_trackLimit.reset();
  CSplitterWnd::OnLButtonUp(flags, point);
}

// ---- Shared functions --------------------------------------------------------------------

CPrompts& GetPrompts() { return CPrompts::Instance(); }

std::wstring GetWindowTextString(win::HWND hwnd) {
  std::wstring buffer(5555, L'\0');
  int n = win::GetWindowTextW(hwnd, buffer.data(), 5555);
  // GetWindowTextW returns the length without the terminator, and 0 on failure, which gives an
  // empty string.
  buffer.resize(static_cast<std::size_t>(std::clamp(n, 0, 5554)));
  return buffer;
}

std::wstring GetLabelText(win::HWND hwnd) {
  if (!hwnd) return {};
  for (win::HWND w = win::GetWindow(hwnd, win::GW_HWNDPREV); w; w = win::GetWindow(w, win::GW_HWNDPREV)) {
    wchar_t name[256] = {};
    win::GetClassNameW(w, name, 255);
    // Window class names ignore case, so the name is lowered before comparing.
    if (Lower(name) == L"static") return GetWindowTextString(w);
  }
  return {};
}

std::wstring FormatHotkeyModifiers(int mask) {
  CPrompts& prompts = GetPrompts();
  auto prompt = [&](const char* key, const wchar_t* text) { return prompts.GetPrompt("", "Main", key, text); };
  // Shift is 1, Ctrl 2 and Alt 4. Of the combinations just Ctrl with Shift (3) has a text; 5, 6
  // and 7 give an empty string, as 0 does.
  switch (mask) {
    case 1: return prompt("keyMod1", L"Shift") + L"+";
    case 2: return prompt("keyMod2", L"Ctrl") + L"+";
    case 3: return prompt("keyMod2", L"Ctrl") + L"+" + prompt("keyMod1", L"Shift") + L"+";
    case 4: return prompt("keyMod4", L"Alt") + L"+";
    default: return {};
  }
}

std::wstring GetTooltipEntryKeyText(const CTooltipEntry& entry) {
  // With promptKey set, keyText is the name of a prompt in "Main" instead of the text to show. The
  // name is narrowed to 7-bit characters for the lookup, and an unknown one yields empty text.
  if (!entry.promptKey) return entry.keyText;
  std::string key(entry.keyText.begin(), entry.keyText.end());
  for (char& c : key) c = static_cast<char>(static_cast<unsigned char>(c) & 0x7F);
  return GetPrompts().GetPrompt("", "Main", key, L"");
}
