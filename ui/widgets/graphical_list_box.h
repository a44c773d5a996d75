#pragma once
// The owner-drawn list box of the bookmark and search pages: items in groups under header
// lines that are never selected, and, for search results, each line shortened around the
// searched word with every occurrence of it marked. Keys: Enter acts like a double click
// (the page's own handling), Delete calls OnDeleteKey, and the selection passing a header
// speaks it. GUI thread only.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/mfc/controls.h"

class CGraphicalListBox : public mfc::CListBox {
 public:
  // The item data of every header line; no other line carries it.
  static constexpr mfc::DWORD_PTR kHeaderMarker = static_cast<mfc::DWORD_PTR>(-2);
  // Sent to the parent after each change of the selection (both parameters 0).
  static constexpr win::UINT kSelectionChangedMessage = 5026;

  int AddGroupHeader(const std::wstring& text);
  int InsertGroupHeader(int index, const std::wstring& text);
  int AddItem(const std::wstring& text);
  bool IsGroupHeader(int index) const;

  // The searched words: marked in every line, and the lines cut around them.
  void SetInfoText(const std::wstring& text);
  const std::wstring& GetInfoText() const { return m_infoText; }
  void SetHighlightColor(win::COLORREF color) { m_highlightColor = color; }
  win::COLORREF GetHighlightColor() const { return m_highlightColor; }

  using TextWidth = std::function<int(const std::wstring&)>;
  // The text as it fits into `available` pixels with the word in view: "..." where words
  // are left out on either side; the text itself when it fits or there is no word.
  static std::wstring MakeContextEllipsis(const std::wstring& text, const std::wstring& word, const TextWidth& width,
                                          int available);
  // The left and right pixel offsets of the boxes that mark each occurrence of the word,
  // up to the first one that does not end within `available`.
  static std::vector<std::pair<int, int>> HighlightSpans(const std::wstring& text, const std::wstring& word,
                                                         const TextWidth& width, int available);

  // Marks the occurrences of the word in the text drawn in the rectangle.
  virtual void HighlightText(gdi::CDC* dc, const win::RECT& rect, const std::wstring& text, const std::wstring& word,
                             win::COLORREF color);
  // Delete pressed on the line; nothing here.
  virtual void OnDeleteKey(int index) {}
  // The owner hands on each LBN_SELCHANGE of the list (the toolkit tells only the parent):
  // a header reached moving up is spoken and passed, one reached otherwise (a click, a
  // move down) gives the selection to the line under it, which is spoken; then the parent
  // hears kSelectionChangedMessage.
  void OnSelectionChange();

 protected:
  mfc::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
  // The text a line shows, shortened around the searched words, with its marks drawn.
  std::wstring DrawItemText(gdi::CDC* dc, win::RECT rect, const std::wstring& text, bool selected);

 private:
  std::wstring m_infoText;
  win::COLORREF m_highlightColor = 0x00FFFF;
  int m_lastSelection = -1;
};
