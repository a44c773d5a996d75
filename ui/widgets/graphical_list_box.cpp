/*
 * A list box whose lines are either items or group headers, told apart by their item data. Drawing
 * shortens a line around the searched word and marks its occurrences, while selection changes step
 * off headers and are then reported to the parent. The last selected line is remembered to tell
 * the direction of movement.
 */
#include "ui/widgets/graphical_list_box.h"

#include <cwctype>
#include "ui/widgets/self_voice.h"

using namespace mfc;

namespace {

// Works character by character and keeps the length, so positions found in the lowered text are
// valid in the original.
std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

}  // namespace

int CGraphicalListBox::AddGroupHeader(const std::wstring& text) {
  const int index = AddString(text);
  if (index >= 0) SetItemData(index, kHeaderMarker);
  return index;
}

int CGraphicalListBox::InsertGroupHeader(int index, const std::wstring& text) {
  const int at = InsertString(index, text);
  if (at >= 0) SetItemData(at, kHeaderMarker);
  return at;
}

int CGraphicalListBox::AddItem(const std::wstring& text) {
  const int index = AddString(text);
  if (index >= 0) SetItemData(index, 0);
  return index;
}

bool CGraphicalListBox::IsGroupHeader(int index) const {
  // The range test lets callers pass GetCurSel directly, even with nothing selected. Item data
  // equal to kHeaderMarker makes any line a header.
  return index >= 0 && index < GetCount() && GetItemData(index) == kHeaderMarker;
}

void CGraphicalListBox::SetInfoText(const std::wstring& text) {
  m_infoText = text;
  if (GetSafeHwnd()) {
    SetAccessibleName(text);
    Invalidate(TRUE);
  }
}

// Starts from the piece holding the word and adds whole neighbours, right and left in turn, while
// they fit. With one unit per character, "aaa bbb ccc ddd", the word "ccc" and 14 available, the
// anchor "ccc " with two ellipses takes 10, "ddd" makes 13, "bbb " no longer fits, and the result
// is "...ccc ddd".
std::wstring CGraphicalListBox::MakeContextEllipsis(const std::wstring& text, const std::wstring& word,
                                                    const TextWidth& width, int available) {
  if (word.empty() || width(text) < available) return text;
  const std::size_t found = Lower(text).find(Lower(word));
  struct Piece {
    std::size_t start, length;
    int width;
    bool holds;
  };
  // Pieces run up to and including a blank; a word that is nowhere counts as in the last.
  std::vector<Piece> pieces;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t blank = text.find(L' ', start);
    const bool last = blank == std::wstring::npos;
    const std::size_t length = last ? text.size() - start : blank - start + 1;
    // npos is the greatest value, so a missing word passes the last piece's test and fails the
    // others.
    const bool holds = last ? found >= start : found >= start && found <= blank;
    pieces.push_back({start, length, width(text.substr(start, length)), holds});
    start += length;
  }
  if (pieces.empty()) return text;
  std::size_t anchor = 0;
  while (anchor + 1 < pieces.size() && !pieces[anchor].holds) ++anchor;
  const int dots = width(L"...");
  // Room for both ellipses is reserved first and given back when an end of the text is reached. An
  // anchor too wide by itself is still returned whole.
  int used = pieces[anchor].width + 2 * dots;
  std::size_t start = pieces[anchor].start, end = pieces[anchor].start + pieces[anchor].length;
  std::size_t right = anchor, left = anchor;
  bool rightOpen = true, leftOpen = anchor > 0;
  while (used < available && (rightOpen || leftOpen)) {
    if (rightOpen) {
      if (right + 1 >= pieces.size()) {
        rightOpen = false;
        used -= dots;
      } else if (used + pieces[right + 1].width < available) {
        ++right;
        used += pieces[right].width;
        end += pieces[right].length;
      } else {
        rightOpen = false;
      }
    }
    if (leftOpen) {
      if (used + pieces[left - 1].width < available) {
        --left;
        used += pieces[left].width;
        start -= pieces[left].length;
      } else {
        leftOpen = false;
      }
      if (left == 0 && leftOpen) {
        leftOpen = false;
        used -= dots;
      }
    }
  }
  return (start > 0 ? L"..." : L"") + text.substr(start, end - start) + (end < text.size() ? L"..." : L"");
}

std::vector<std::pair<int, int>> CGraphicalListBox::HighlightSpans(const std::wstring& text, const std::wstring& word,
                                                                   const TextWidth& width, int available) {
  std::vector<std::pair<int, int>> spans;
  if (word.empty()) return spans;
  const std::wstring lowerText = Lower(text), lowerWord = Lower(word);
  // Matches do not overlap. At 10 units per character, "bc" in "abcabc" gives the spans 9 to 31
  // and 39 to 61.
  for (std::size_t p = lowerText.find(lowerWord); p != std::wstring::npos;
       p = lowerText.find(lowerWord, p + word.size())) {
    // Both edges are measured from the start of the text, so they follow the drawn text. The first
    // match past the available width ends the search, as later ones lie further right.
    const int from = width(text.substr(0, p));
    const int to = width(text.substr(0, p + word.size()));
    if (to > available) break;
    spans.emplace_back(from - 1, to + 1);
  }
  return spans;
}

void CGraphicalListBox::HighlightText(gdi::CDC* dc, const win::RECT& rect, const std::wstring& text,
                                      const std::wstring& word, win::COLORREF color) {
  const auto width = [dc](const std::wstring& part) { return static_cast<int>(dc->GetTextExtent(part).cx); };
  for (const auto& [from, to] : HighlightSpans(text, word, width, rect.right - rect.left))
    dc->FillSolidRect(rect.left + from, rect.top + 2, to - from, rect.bottom - rect.top - 4, color);
}

std::wstring CGraphicalListBox::DrawItemText(gdi::CDC* dc, win::RECT rect, const std::wstring& text, bool selected) {
  // The selected line shows its whole text, without marks.
  if (selected) return text;
  const auto width = [dc](const std::wstring& part) { return static_cast<int>(dc->GetTextExtent(part).cx); };
  // The marks are measured on the shortened text, since cutting shifts the word. They are filled
  // here before the text is returned, so the caller can draw it over them.
  const std::wstring shown = MakeContextEllipsis(text, m_infoText, width, rect.right - rect.left);
  HighlightText(dc, rect, shown, m_infoText, m_highlightColor);
  return shown;
}

void CGraphicalListBox::OnSelectionChange() {
  const int line = GetCurSel();
  if (IsGroupHeader(line)) {
    // With a header at 3, coming from 4 selects 2 and coming from 2 selects 4. A header at 0 has
    // nothing above, so the selection goes back down to 1.
    if (line < m_lastSelection && line > 0) {
      // Moving up: the header tells which group the line above belongs to.
      SelfVoiceSpeak(GetText(line), 1);
      SetCurSel(line - 1);
    } else if (line + 1 < GetCount()) {
      SetCurSel(line + 1);
      SelfVoiceSpeak(GetText(line + 1), 1);
    }
  }
  m_lastSelection = GetCurSel();
  // Sent after the step off a header, so a parent that asks for the selection gets the corrected
  // line.
  if (HWND parent = ::win::GetParent(m_hWnd)) ::win::SendMessageW(parent, kSelectionChangedMessage, 0, 0);
}

LRESULT CGraphicalListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == win::WM_KEYDOWN && wParam == win::VK_DELETE) {
    // The key goes no further; with nothing selected the handler receives a negative index.
    OnDeleteKey(GetCurSel());
    return 0;
  }
  if (message == LB_SETCURSEL || message == LB_RESETCONTENT) {
    const LRESULT result = CListBox::WindowProc(message, wParam, lParam);
    // Selections set by program and cleared lists must update this too, or the next arrow key
    // would be compared with an outdated line. It is read after the base class has applied the
    // change.
    m_lastSelection = GetCurSel();
    return result;
  }
  return CListBox::WindowProc(message, wParam, lParam);
}
