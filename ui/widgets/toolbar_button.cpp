/*
 * Creates and paints the icon buttons and keeps them in step with the settings store. A setting
 * change arrives in OnSettingChanged, is filtered by group and name, updates a field and asks for
 * a repaint; the drawing overrides then read those fields. Subclasses replace single steps: the
 * toggle button swaps icons and check state, the play-control buttons paint a band below
 * m_bandTop, and the zoom button draws text instead of an icon. Palette pens, brushes and fonts
 * are selected for one drawing step and put back after it, because the device context is shared
 * with the rest of the painting.
 */
#include "ui/widgets/toolbar_button.h"

#include <algorithm>

#include "foundation/global_settings.h"
#include "ui/widgets/paint_palette.h"

using gdi::CDC;
using gdi::CRect;

namespace {
constexpr wchar_t kGroup[] = L"ToolBarButton";
}  // namespace

// ---- CDefaultToolbarButton ---------------------------------------------------------------

CDefaultToolbarButton::CDefaultToolbarButton(gdi::HICON icon) { m_icon = icon; }

CDefaultToolbarButton::~CDefaultToolbarButton() {
  // A store that kept a deleted listener would call into freed memory on the next change.
  if (IsRegistered()) CGlobalSettings::Instance().Unregister(this);
}

win::BOOL CDefaultToolbarButton::Create(const std::wstring& name, const win::RECT& rect, mfc::CWnd* parent,
                                        win::UINT id) {
  // m_extraStyle is read only here, so a subclass has to set it before Create, as the toggle
  // button does in its constructor.
  return CButton::Create(name.c_str(),
                         win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP | mfc::BS_PUSHBUTTON | m_extraStyle, rect,
                         parent, id);
}

void CDefaultToolbarButton::RegisterDefaultSettings() {
  RegisterDefault(kGroup, CSetting(L"PressOffset", win::POINT{2, 2}));
  RegisterDefault(kGroup, CSetting(L"IcoPos", win::POINT{1, 1}));
  RegisterDefault(kGroup, CSetting(L"frameColor1", win::COLORREF{0}));
  RegisterDefault(kGroup, CSetting(L"frameColor2", win::COLORREF{0}));
}

void CDefaultToolbarButton::OnSettingChanged(std::wstring group, CSetting, CSetting newSetting) {
  if (group != kGroup) return;
  std::wstring name = newSetting.GetName();
  if (name == L"PressOffset") {
    win::POINT p = newSetting.GetPoint();
    SetPressedOffset(p.x, p.y);
  } else if (name == L"IcoPos") {
    win::POINT p = newSetting.GetPoint();
    m_iconX = p.x;
    m_iconY = p.y;
  } else {
    // Other names of the group return here, which saves a repaint for changes that this class does
    // not draw from.
    return;
  }
  Repaint();
}

void CDefaultToolbarButton::SetIcon(gdi::HICON icon) {
  m_icon = icon;
  if (m_hWnd) Invalidate(win::TRUE);
}

// ---- CToolbarToggleButton ----------------------------------------------------------------

void CToolbarToggleButton::ShowNow(gdi::HICON icon) {
  // The icon is stored before the window test, so a state chosen before Create is already in place
  // for the first paint.
  m_icon = icon;
  if (!m_hWnd) return;
  // The state is the button's own, so it is heard and read, not only seen.
  SendMessage(mfc::BM_SETCHECK, icon == m_second && m_second ? mfc::BST_CHECKED : mfc::BST_UNCHECKED);
  UpdateWindow();
  Invalidate(win::TRUE);
}

// ---- CPlayControlButton ------------------------------------------------------------------

void CPlayControlButton::DrawButtonBackground(CDC* dc, const CRect& rect, CButtonColorSet set) {
  // The inherited background comes first, and the band then covers it from m_bandTop to the bottom
  // edge. With m_bandTop still 0 and a rectangle starting at 0, the band covers all of it.
  CDefaultToolbarButton::DrawButtonBackground(dc, rect, set);
  CPaletteSelection selection;
  // Rectangle draws its outline with the pen and its inside with the brush, so both are taken from
  // the same palette entry.
  SelectPalettePen(L"playCtrl_gradientColor", selection, dc);
  SelectPaletteBrush(L"playCtrl_gradientColor", selection, dc);
  dc->Rectangle(rect.left, m_bandTop, rect.right, rect.bottom);
  RestorePaletteSelection(selection, dc);
}

// ---- CPlayButton -------------------------------------------------------------------------

CPlayButton::CPlayButton(gdi::HICON play, gdi::HICON pause) : CPlayControlButton(play), m_play(play), m_pause(pause) {
  // These two faces are loaded here and destroyed in the destructor. The icons passed in by the
  // caller are only kept as handles and are not destroyed by this class.
  m_playFace = gdi::LoadIconResource(kPlayFace, 48, 48);
  m_pauseFace = gdi::LoadIconResource(kPauseFace, 48, 48);
  SetPressedOffset(0, 0);
}

CPlayButton::~CPlayButton() {
  if (m_playFace) gdi::DestroyIcon(m_playFace);
  if (m_pauseFace) gdi::DestroyIcon(m_pauseFace);
}

bool CPlayButton::Show(gdi::HICON icon, int face) {
  // The icon alone decides whether anything changes. The constructor already installs the play
  // icon, so a first ShowPlay returns false and leaves the window text as it was.
  if (m_icon == icon) return false;
  m_face = face;
  m_icon = icon;
  // The text follows the face: "Pause" while playing, so the state is heard and read.
  const std::wstring& text = face == kPlayFace ? m_playText : m_pauseText;
  if (m_hWnd && !text.empty()) SetWindowText(text);
  if (m_hWnd) {
    Invalidate(win::TRUE);
    UpdateWindow();
  }
  return true;
}

void CPlayButton::DrawFace(CDC* dc, const CRect&, bool pressed, bool, bool) {
  if (m_icon) {
    // Both pictures are drawn at the same position and size, so pressing swaps the image without
    // moving it. If the large face could not be loaded, nothing is drawn while pressed.
    gdi::HICON icon = pressed ? (m_face == kPlayFace ? m_playFace : m_pauseFace) : m_icon;
    if (icon)
      gdi::DrawIconEx(dc->GetSafeHdc(), m_iconX, m_iconY, icon, m_iconWidth, m_iconHeight, 0, nullptr, gdi::DI_NORMAL);
  }
  SetPressedOffset(0, 0);
}

void CPlayButton::DrawButtonBackground(CDC* dc, const CRect& rect, CButtonColorSet set) {
  CRect r = rect;
  // The ellipse reaches 2 pixels past the button on each side: a rectangle of 0, 0, 48, 48 becomes
  // -2, -2, 50, 50.
  r.InflateRect(2, 2);
  // The ellipse's upper cap in the set's fill, the lower cap in the band's colour, split
  // at the band's top.
  auto cap = [&](gdi::CBrush* brush, bool upper) {
    // A missing brush leaves its cap unpainted and the other cap is still drawn.
    if (!brush) return;
    gdi::CBrush* old = dc->SelectObject(brush);
    gdi::CPen* oldPen = dc->SelectObject(GetPalettePen(L"NULL"));
    gdi::POINT left{r.left, m_bandTop}, right{r.right, m_bandTop};
    // Arcs run counter-clockwise: from the right over the top, or from the left under it.
    dc->Chord(&r, upper ? right : left, upper ? left : right);
    dc->SelectObject(oldPen);
    dc->SelectObject(old);
  };
  cap(set.fillBrush, true);
  cap(GetPaletteBrush(L"playCtrl_gradientColor"), false);
}

void CPlayButton::DrawHover(CDC* dc, const CRect& rect, CButtonColorSet set) {
  if (!set.outerPen || !set.fillBrush) return;
  gdi::CBrush* oldBrush = dc->SelectObject(set.fillBrush);
  gdi::CPen* oldPen = dc->SelectObject(set.outerPen);
  dc->Ellipse(rect.left, rect.top, rect.right - 2, rect.bottom - 2);
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
}

void CPlayButton::OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) {
  // The base class may apply a PressOffset such as 2, 2 here. The last line of this method sets it
  // back to 0, 0, so the round face does not shift when pressed.
  CDefaultToolbarButton::OnSettingChanged(group, oldSetting, newSetting);
  if (group != kGroup) return;
  if (newSetting.GetName() == L"IcoSize") {
    m_iconWidth = 48;
    m_iconHeight = 48;
    Repaint();
  }
  SetPressedOffset(0, 0);
}

// ---- CZoomResetToolbarButton -------------------------------------------------------------

std::vector<std::wstring> CZoomResetToolbarButton::GetSettingGroups() {
  // OnSettingChanged sorts changes by this remembered list, so until this method has run, changes
  // of the base groups are ignored. The result here is "Zoom" followed by "ToolBarButton", with
  // duplicates dropped.
  m_baseGroups = CDefaultToolbarButton::GetSettingGroups();
  std::vector<std::wstring> groups{L"Zoom"};
  for (const auto& g : m_baseGroups)
    if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
  return groups;
}

void CZoomResetToolbarButton::OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) {
  if (std::find(m_baseGroups.begin(), m_baseGroups.end(), group) != m_baseGroups.end()) {
    CDefaultToolbarButton::OnSettingChanged(group, oldSetting, newSetting);
    return;
  }
  if (group == L"Zoom" && newSetting.GetName() == L"zoomFactor") {
    m_zoomFactor = newSetting.GetInt();
    Repaint();
  }
}

std::wstring CZoomResetToolbarButton::ZoomText(int factor) {
  // The cap keeps the text to four characters for large factors: 999 gives "999%", and so does
  // 1000.
  return factor > 999 ? std::wstring(L"999%") : std::to_wstring(factor) + L"%";
}

void CZoomResetToolbarButton::DrawFace(CDC* dc, const CRect& rect, bool, bool, bool) {
  CRect r = rect;
  // Together with the next line this moves the top down by 12 and the other edges in by 5, so a 36
  // by 36 button leaves the text the box 5, 12, 31, 31.
  r.top += 7;
  r.DeflateRect(5, 5);
  CPaletteSelection selection;
  SelectPaletteFont(L"tab_item", selection, dc);
  int oldMode = dc->SetBkMode(gdi::TRANSPARENT);
  bool system = GetGraphicalPaintPalette().GetUseSystemColors();
  win::COLORREF oldColor = dc->SetTextColor(GetPaletteColor(system ? L"TabText" : L"TabText_Highlight", 1));
  dc->DrawText(ZoomText(m_zoomFactor), &r, gdi::DT_CENTER | gdi::DT_WORDBREAK);
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldMode);
  RestorePaletteSelection(selection, dc);
}
