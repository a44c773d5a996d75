#pragma once
// A list box whose lines come in groups under header lines (bookmarks under their chapter,
// search hits under their section). A header line carries the header marker as its item
// data, never a bookmark id. Keys reach the page first (Enter goes to a line, Delete
// removes one). Created owner-drawn (kStyle), it paints its lines itself: headers shaded,
// the selected line in the marking colour, a line's note marks at its right end.

#include <map>
#include <utility>

#include "ui/sidepanel/side_panel_page.h"
#include "ui/widgets/graphical_list_box.h"

class CGroupListBox : public CKeyedControl<CGraphicalListBox> {
 public:
  static constexpr win::DWORD kStyle = mfc::LBS_OWNERDRAWVARIABLE | mfc::LBS_HASSTRINGS;
  static constexpr int kLineHeight = 20;

  ~CGroupListBox() override;
  void DrawItem(mfc::DRAWITEMSTRUCT* item) override;
  void MeasureItem(mfc::MEASUREITEMSTRUCT* item) override;

  int AddItem(const std::wstring& text, mfc::DWORD_PTR data);
  int InsertItem(int index, const std::wstring& text, mfc::DWORD_PTR data);
  void DeleteLine(int index) { SendMessage(mfc::LB_DELETESTRING, static_cast<mfc::WPARAM>(index)); }

  // The audio-note and text-note marks shown with the lines of an item-data value.
  void SetIcons(mfc::DWORD_PTR data, bool audioNote, bool note) { m_icons[data] = {audioNote, note}; }
  std::pair<bool, bool> GetIcons(mfc::DWORD_PTR data) const;
  void ClearIcons() { m_icons.clear(); }

  // The colour that marks the selected line and the searched words.
  void SetMarkingColor(win::COLORREF color);
  win::COLORREF GetMarkingColor() const { return m_marking; }

 private:
  std::map<mfc::DWORD_PTR, std::pair<bool, bool>> m_icons;
  win::COLORREF m_marking = 0x00FFFF;
  // The note marks, loaded at the first line painted.
  gdi::HICON m_audioNoteIcon = nullptr;
  gdi::HICON m_noteIcon = nullptr;
  bool m_iconsLoaded = false;
};
