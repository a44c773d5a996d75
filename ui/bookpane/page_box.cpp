/*
 * Completes and checks typed page labels: the key press decides in PreTranslateMessage, before the
 * edit text changes, whether the OnEditUpdate that follows may correct it.
 */
#include "ui/bookpane/page_box.h"

#include "foundation/app_messages.h"

using namespace mfc;

BOOL CPageNumberCombo::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    const int key = static_cast<int>(msg->wParam);
    // Deleting is never undone by the completion.
    m_accept = key != VK_DELETE && key != VK_BACK;
    if (key == VK_RETURN) {
      const std::wstring text = GetWindowText();
      // CB_SELECTSTRING matches by beginning, with -1 searching from the top, so "1" selects the
      // first label that starts with 1.
      if (SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())) != CB_ERR)
        if (CWnd* parent = GetParent()) parent->SendMessage(ZEP_TOOLBAR_PAGE_COMBO_EDIT_OK, 0, 0);
    }
  }
  return CComboBox::PreTranslateMessage(msg);
}

void CPageNumberCombo::OnEditUpdate() {
  if (!m_accept) return;
  std::wstring text = GetWindowText();
  const int length = static_cast<int>(text.size());
  const auto selection = static_cast<DWORD>(SendMessage(CB_GETEDITSEL));
  const bool hasSelection = selection != 0xFFFFFFFF;
  if (SendMessage(CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())) == CB_ERR) {
    if (!text.empty()) text.pop_back();
    SetWindowText(text);
    // Replacing the text moves the caret, so the earlier selection is put back. HIWORD holds its
    // end.
    if (hasSelection) SendMessage(CB_SETEDITSEL, 0, static_cast<LPARAM>(selection));
  }
  if (hasSelection && HIWORD(selection) < length)
    SendMessage(CB_SETEDITSEL, 0, static_cast<LPARAM>(selection));
  else
    SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(length, 0xFFFF));
}
