#include "ui/sidepanel/group_list_box.h"

using namespace mfc;

int CGroupListBox::AddGroupHeader(const std::wstring& text) { return AddItem(text, kHeaderMarker); }

int CGroupListBox::InsertGroupHeader(int index, const std::wstring& text) { return InsertItem(index, text, kHeaderMarker); }

bool CGroupListBox::IsGroupHeader(int index) const {
  return index >= 0 && index < GetCount() && GetItemData(index) == kHeaderMarker;
}

int CGroupListBox::AddItem(const std::wstring& text, DWORD_PTR data) {
  int index = AddString(text);
  if (index >= 0) SetItemData(index, data);
  return index;
}

int CGroupListBox::InsertItem(int index, const std::wstring& text, DWORD_PTR data) {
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
  if (GetSafeHwnd()) Invalidate();
}

void CGroupListBox::SetInfoText(const std::wstring& text) {
  m_infoText = text;
  if (GetSafeHwnd()) SetAccessibleName(text);
}
