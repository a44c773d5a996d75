#pragma once
// The base of every skinned dialog: a borderless window with rounded corners, painted by
// the dialog painter, with its static texts coloured from the palette, its own close
// button in the top right corner and dragged by any empty point of its surface.

#include <string>

#include "platform/mfc/dialog.h"
#include "ui/widgets/dialog_painter.h"
#include "ui/widgets/toolbar_button.h"

class CGraphicalDialog : public mfc::CDialog {
 public:
  CGraphicalDialog(mfc::UINT templateId, mfc::CWnd* parent);
  ~CGraphicalDialog() override;

  virtual bool DrawBackground(gdi::CDC* dc);
  mfc::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* child, mfc::UINT kind) override;

  void SetTitle(const std::wstring& text);
  void UpdateWindowRegion();
  mfc::CRect GetCloseButtonRect() const;

 protected:
  mfc::BOOL OnInitDialog() override;
  mfc::BOOL OnEraseBkgnd(mfc::CDC* dc) override;
  void OnLButtonDown(mfc::UINT flags, mfc::CPoint point) override;
  void OnMouseMove(mfc::UINT flags, mfc::CPoint point) override;
  void OnLButtonUp(mfc::UINT flags, mfc::CPoint point) override;
  void OnSize(mfc::UINT type, int cx, int cy) override;
  mfc::BOOL OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) override;

  CGraphicalDialogPainter m_painter;
  int m_dragStartX = 0;
  int m_dragStartY = 0;
  int m_dragging = 0;
  CDefaultToolbarButton m_closeButton;
};
