/*
 * Lays out, paints and hit-tests the titles straight from the menu each time, keeping no copy of
 * texts or rectangles, so a renamed title needs just a repaint. Painting, clicks and popup
 * placement share GetTitleRects and so agree on where a title lies. A click here and the frame's
 * key handling both end in OpenPopup, which returns when the user is done with the menus and marks
 * the open title through m_open. Create comes first: it sets the menu and owner the rest works
 * with.
 */
#include "app/menu_bar.h"

#include <cwctype>

#include "platform/gdi/gdi.h"

namespace {

constexpr gdi::COLORREF kBarColor = gdi::RGB(154, 171, 214);
constexpr gdi::COLORREF kOpenColor = gdi::RGB(99, 127, 191);
constexpr gdi::COLORREF kTextColor = gdi::RGB(0, 0, 0);
constexpr int kTitlePadding = 16;

// Gives the text as DrawText shows it, for measuring: "&File" becomes "File", "A&&B" becomes
// "A&B", and an "&" at the very end stays.
std::wstring WithoutAccessMarks(const std::wstring& text) {
  std::wstring shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

std::wstring TitleText(const mfc::CMenu* menu, int index) {
  std::wstring text;
  menu->GetMenuString(static_cast<win::UINT>(index), text, mfc::MF_BYPOSITION);
  return text;
}

}  // namespace

win::BOOL CMenuBarWnd::Create(mfc::CWnd* owner, mfc::CMenu* menu) {
  // Both are kept as plain pointers, so the menu and the owner must outlive their use by the bar.
  m_owner = owner;
  m_menu = menu;
  gdi::CRect client;
  if (owner) owner->GetClientRect(&client);
  if (!CreateEx(0, L"TgMenuBar", L"Menu bar", kStyle, win::RECT{0, 0, client.Width(), kHeight}, owner, kId))
    return win::FALSE;
  SetAccessibleName(L"Menu bar");
  // Accessibility reads the titles and their items from the menu.
  OnMessageMap(mfc::MN_GETHMENU,
               [this](mfc::WPARAM, mfc::LPARAM) -> mfc::LRESULT { return reinterpret_cast<mfc::LRESULT>(m_menu); });
  return win::TRUE;
}

std::vector<gdi::CRect> CMenuBarWnd::GetTitleRects() const {
  std::vector<gdi::CRect> rects;
  if (!m_menu || !m_hWnd) return rects;
  gdi::CClientDC dc(const_cast<CMenuBarWnd*>(this));
  // The widths hold only for the font OnPaint draws with, so the same one is selected here.
  gdi::CFont* oldFont = m_font ? dc.SelectObject(gdi::CFont::FromHandle(m_font)) : nullptr;
  int x = 2;
  const int count = m_menu->GetMenuItemCount();
  for (int i = 0; i < count; ++i) {
    const int width = dc.GetTextExtent(WithoutAccessMarks(TitleText(m_menu, i))).cx + kTitlePadding;
    rects.emplace_back(x, 0, x + width, kHeight);
    x += width;
  }
  if (oldFont) dc.SelectObject(oldFont);
  return rects;
}

int CMenuBarWnd::HitTest(gdi::CPoint point) const {
  const auto rects = GetTitleRects();
  for (std::size_t i = 0; i < rects.size(); ++i)
    if (rects[i].PtInRect(point)) return static_cast<int>(i);
  return -1;
}

int CMenuBarWnd::FindAccessKey(wchar_t key) const {
  if (!m_menu) return -1;
  const wchar_t wanted = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(key)));
  const int count = m_menu->GetMenuItemCount();
  for (int i = 0; i < count; ++i) {
    const std::wstring text = TitleText(m_menu, i);
    // Only the first "&" of a title counts, and the first title that matches wins; case is ignored
    // on both sides.
    const auto amp = text.find(L'&');
    if (amp != std::wstring::npos && amp + 1 < text.size() &&
        static_cast<wchar_t>(std::towupper(static_cast<wint_t>(text[amp + 1]))) == wanted)
      return i;
  }
  return -1;
}

void CMenuBarWnd::OpenPopup(int index) {
  // m_open stays set while a popup runs, so a call that arrives meanwhile does nothing.
  if (!m_menu || m_open >= 0) return;
  const auto rects = GetTitleRects();
  const int count = static_cast<int>(rects.size());
  // Left and Right go on to the neighbouring menu, round the bar, as long as the user asks.
  for (int step = 0;; index = (index + step + count) % count) {
    mfc::CMenu* popup = m_menu->GetSubMenu(index);
    // Ends the loop at a title without a popup or an index off the bar; with an empty bar it also
    // leaves before the modulo by a zero count.
    if (!popup || index < 0 || index >= count) break;
    win::POINT corner{rects[static_cast<std::size_t>(index)].left, rects[static_cast<std::size_t>(index)].bottom};
    ClientToScreen(&corner);
    m_open = index;
    Invalidate();
    // The title is told before the menu opens on its first item, so that the keyboard user
    // hears which menu this is, also when Left or Right brought it.
    mfc::CWnd* owner = m_owner ? m_owner : this;
    owner->SendMessage(win::WM_MENUSELECT, mfc::MAKEWPARAM(index, static_cast<int>(mfc::MF_HILITE | mfc::MF_POPUP)),
                       reinterpret_cast<mfc::LPARAM>(m_menu));
    // Sets step to the way to go on, 0 to stop. With six titles, -1 from title 0 gives (0 - 1 + 6)
    // % 6 = 5, the last one.
    popup->TrackMenuBarPopup(corner.x, corner.y, owner, &step);
    if (step == 0) break;
  }
  m_open = -1;
  Invalidate();
}

void CMenuBarWnd::OnPaint() {
  gdi::CPaintDC dc(this);
  gdi::CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, kBarColor);
  if (!m_menu) return;
  gdi::CFont* oldFont = m_font ? dc.SelectObject(gdi::CFont::FromHandle(m_font)) : nullptr;
  dc.SetBkMode(gdi::TRANSPARENT);
  dc.SetTextColor(kTextColor);
  const auto rects = GetTitleRects();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    gdi::CRect r = rects[i];
    if (static_cast<int>(i) == m_open) dc.FillSolidRect(&r, kOpenColor);
    // The raw text goes in, since DrawText itself turns "&" into the underline of the access key.
    dc.DrawText(TitleText(m_menu, static_cast<int>(i)), &r, gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
  }
  if (oldFont) dc.SelectObject(oldFont);
}

void CMenuBarWnd::OnLButtonDown(win::UINT, gdi::CPoint point) {
  const int index = HitTest(point);
  if (index >= 0) OpenPopup(index);
}
