/*
 * Paints the grouped lines by hand: shaded headers, indented entries and note marks stacked from
 * the right edge. The marks are looked up by item data instead of line number, so they stay with
 * their entry when lines are inserted or deleted, and lines with equal data show the same marks.
 */
#include "ui/sidepanel/group_list_box.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "ui/sidepanel/side_panel_images.h"

using namespace mfc;

int CGroupListBox::AddItem(const std::wstring& text, DWORD_PTR data) {
  int index = AddString(text);
  // A negative index means the list box refused the line, so there is nothing to attach the data
  // to; the caller gets the error value back.
  if (index >= 0) SetItemData(index, data);
  return index;
}

int CGroupListBox::InsertItem(int index, const std::wstring& text, DWORD_PTR data) {
  // A negative position appends.
  if (index < 0) return AddItem(text, data);
  int at = InsertString(index, text);
  if (at >= 0) SetItemData(at, data);
  return at;
}

std::pair<bool, bool> CGroupListBox::GetIcons(DWORD_PTR data) const {
  auto it = m_icons.find(data);
  return it == m_icons.end() ? std::pair<bool, bool>{false, false} : it->second;
}

void CGroupListBox::SetMarkingColor(win::COLORREF color) {
  m_marking = color;
  SetHighlightColor(color);
  // The colour may be set before the window exists; it is then just stored for the first painting.
  if (GetSafeHwnd()) Invalidate();
}

CGroupListBox::~CGroupListBox() {
  for (gdi::HICON icon : {m_audioNoteIcon, m_noteIcon})
    if (icon) gdi::DestroyIcon(icon);
}

void CGroupListBox::MeasureItem(MEASUREITEMSTRUCT* item) { item->itemHeight = kLineHeight; }

void CGroupListBox::DrawItem(DRAWITEMSTRUCT* item) {
  gdi::CDC* dc = gdi::CDC::FromHandle(item->hDC);
  if (!dc) return;
  if (!m_iconsLoaded) {
    // Set before loading, so a picture that fails to load is not tried again at each painting; its
    // null icon is skipped below.
    m_iconsLoaded = true;
    EnsureSidePanelImages();
    m_audioNoteIcon = gdi::LoadIconResource(sidepanel_images::kAudioNote, 16, 16);
    m_noteIcon = gdi::LoadIconResource(sidepanel_images::kTextNote, 16, 16);
  }
  const int line = static_cast<int>(item->itemID);
  const bool header = IsGroupHeader(line);
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  RECT box = item->rcItem;
  win::COLORREF back = selected ? m_marking : header ? gdi::RGB(228, 228, 237) : gdi::RGB(255, 255, 255);
  dc->FillSolidRect(&box, back);
  // Dark text on a light marking, light text on a dark one: the line stays readable in any
  // highlight colour the user picks.
  const int lightness = (gdi::GetRValue(back) * 299 + gdi::GetGValue(back) * 587 + gdi::GetBValue(back) * 114) / 1000;
  dc->SetTextColor(lightness < 128 ? gdi::RGB(255, 255, 255) : header ? gdi::RGB(30, 33, 114) : gdi::RGB(0, 0, 0));
  dc->SetBkMode(gdi::TRANSPARENT);
  RECT text = box;
  text.left += header ? 4 : 14;
  if (!header) {
    auto [audioNote, note] = GetIcons(GetItemData(line));
    const int top = box.top + (box.bottom - box.top - 16) / 2;
    // The text note comes first and so sits rightmost. Each mark shown takes 18 pixels from the
    // text: with a right edge of 200, the text note is drawn at 183, the audio note at 165, and
    // the text ends at 164.
    for (auto [shown, icon] : {std::pair{note, m_noteIcon}, std::pair{audioNote, m_audioNoteIcon}}) {
      if (!shown || !icon) continue;
      text.right -= 18;
      gdi::DrawIconEx(item->hDC, text.right + 1, top, icon, 16, 16, 0, nullptr, gdi::DI_NORMAL);
    }
  }
  const std::wstring shown = header ? GetText(line) : DrawItemText(dc, text, GetText(line), selected);
  // DT_NOPREFIX shows ampersands as they are instead of turning them into underlines.
  dc->DrawText(shown, &text, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_NOPREFIX | gdi::DT_END_ELLIPSIS);
}
