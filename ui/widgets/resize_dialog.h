#pragma once
// The skinned dialog the user can also resize by its right edge, its bottom edge or the
// grip in its bottom right corner, never below the size it was created with.

#include "platform/mfc/controls.h"
#include "platform/mfc/dialog.h"
#include "platform/mfc/window_look.h"
#include "ui/widgets/dialog_painter.h"
#include "ui/widgets/toolbar_button.h"

class CGraphicalResizeDialog : public mfc::CDialog {
 public:
  static constexpr win::UINT kTemplateId = 409;
  enum SizingMode { kNone = 0, kRight = 1, kBottom = 2, kCorner = 3 };

  CGraphicalResizeDialog();
  ~CGraphicalResizeDialog() override;

  virtual bool DrawBackground(gdi::CDC* dc);
  mfc::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* child, mfc::UINT kind) override;
  void UpdateWindowRegion();
  // The sizing zone of a client point (the first that holds it: right strip, bottom
  // strip, corner triangle).
  int HitTest(int x, int y) const;

 protected:
  mfc::BOOL OnInitDialog() override;
  int OnCreate(win::CREATESTRUCTW* cs) override;
  mfc::BOOL OnEraseBkgnd(mfc::CDC* dc) override;
  void OnLButtonDown(mfc::UINT flags, mfc::CPoint point) override;
  void OnMouseMove(mfc::UINT flags, mfc::CPoint point) override;
  void OnLButtonUp(mfc::UINT flags, mfc::CPoint point) override;
  void OnSize(mfc::UINT type, int cx, int cy) override;
  mfc::BOOL OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) override;

  CGraphicalResizeDialogPainter m_painter;
  mfc::CRect m_minRect;
  int m_dragStartX = 0;
  int m_dragStartY = 0;
  int m_moving = 0;
  int m_sizingMode = kNone;
  CDefaultToolbarButton m_closeButton;
  mfc::HCURSOR m_savedCursor = nullptr;
  mfc::HCURSOR m_cursorCorner = nullptr;
  mfc::HCURSOR m_cursorWidth = nullptr;
  mfc::HCURSOR m_cursorHeight = nullptr;

 private:
  mfc::HCURSOR CursorOf(int mode) const;
  mfc::CButton m_cancel;
};
