/*
 * Makes a line of text and, for a non-zero id, a Play button above it, and keeps the text's width
 * in step with the pane.
 */
#include "app/placeholder_pane.h"

#include <algorithm>

CPlaceholderPane::CPlaceholderPane(std::wstring label, win::UINT playButtonId)
    : m_labelText(std::move(label)), m_playButtonId(playButtonId) {}

void CPlaceholderPane::SetLabel(const std::wstring& text) {
  m_labelText = text;
  // Before the window exists only the string changes, and OnCreateClient makes the label from it.
  if (m_label.GetSafeHwnd()) m_label.SetWindowText(text);
}

win::BOOL CPlaceholderPane::OnCreateClient(mfc::CREATESTRUCTW*) {
  if (!m_label.Create(m_labelText.c_str(), win::WS_CHILD | win::WS_VISIBLE, win::RECT{12, 48, 400, 72}, this, kLabelId))
    return win::FALSE;
  if (m_playButtonId != 0 &&
      !m_play.Create(L"Play", win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP, win::RECT{12, 12, 92, 40}, this,
                     m_playButtonId))
    return win::FALSE;
  return win::TRUE;
}

void CPlaceholderPane::OnSize(win::UINT type, int cx, int cy) {
  CChildView::OnSize(type, cx, cy);
  // The label leaves 12 pixels on either side: a pane 400 wide gives it 376.
  if (m_label.GetSafeHwnd()) m_label.MoveWindow(12, 48, std::max(cx - 24, 10), 24);
}
