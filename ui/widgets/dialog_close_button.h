#pragma once
// The close button in the top right corner of the skinned dialogs: an icon on the title
// band's colour that is outlined, without fill, while the mouse is over it or it has the
// focus. Clicking it (or Space/Enter while it has the focus) sends its command to the
// dialog. It reports itself as a push button to screen readers.

#include "platform/mfc/dialog.h"

class CDialogCloseButton : public mfc::CWnd {
 public:
  static constexpr win::UINT kControlId = 1051;
  static constexpr int kIconResource = 347;

  CDialogCloseButton() = default;
  ~CDialogCloseButton() override;

  // Created hidden (no WS_VISIBLE) and out of the tab order.
  bool CreateFor(mfc::CDialog* dialog, const mfc::CRect& rect);
  bool IsHot() const { return m_hot; }

 protected:
  void OnPaint() override;
  mfc::BOOL OnEraseBkgnd(mfc::CDC* dc) override;
  void OnLButtonDown(mfc::UINT flags, mfc::CPoint point) override;
  void OnLButtonUp(mfc::UINT flags, mfc::CPoint point) override;
  void OnMouseMove(mfc::UINT flags, mfc::CPoint point) override;
  void OnMouseLeave() override;
  void OnKeyDown(mfc::UINT vk, mfc::UINT repeat, mfc::UINT flags) override;
  void OnSetFocus(mfc::CWnd* oldWnd) override;
  void OnKillFocus(mfc::CWnd* newWnd) override;
  mfc::BOOL OnWndMsg(mfc::UINT message, mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) override;

 private:
  void Click();
  gdi::HICON m_icon = nullptr;
  bool m_hot = false;
  bool m_pressed = false;
};
