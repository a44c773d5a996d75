/*
 * Runs a skinned dialog that the user moves by its surface and resizes at its right edge, bottom
 * edge or lower right corner. HitTest names the zone under the pointer; a button press stores it
 * in m_sizingMode or sets m_moving, mouse moves then act on that choice, and the release clears
 * it. Background, control colours and window region are left to the painter and the dialog_skin
 * functions, so the region is renewed whenever the size changes.
 */
#include "ui/widgets/resize_dialog.h"

#include "platform/mfc/controls.h"
#include "ui/widgets/dialog_skin.h"

using namespace mfc;

namespace {
// Template 409: 333 by 226 dialog units with its Cancel button at 142,200 (50x14).
constexpr int kWidth = 333 * 3 / 2;
// Dialog units become pixels at 3/2 across and 13/8 down, rounded towards zero: 333 by 226 units
// give 499 by 367 pixels.
constexpr int kHeight = 226 * 13 / 8;
// The right and bottom edges are position plus size, 142 + 50 and 200 + 14, giving 213, 325, 288,
// 347 in pixels.
constexpr RECT kCancel{142 * 3 / 2, 200 * 13 / 8, 192 * 3 / 2, 214 * 13 / 8};
constexpr int kEdge = 4;
constexpr int kGrip = 26;
}  // namespace

CGraphicalResizeDialog::CGraphicalResizeDialog() : CDialog(kTemplateId, nullptr) { SetInitialSize(kWidth, kHeight); }

// The close button's window goes before the dialog's own.
CGraphicalResizeDialog::~CGraphicalResizeDialog() {
  if (m_closeButton.GetSafeHwnd()) m_closeButton.DestroyWindow();
  if (m_hWnd) DestroyWindow();
}

bool CGraphicalResizeDialog::DrawBackground(gdi::CDC* dc) { return m_painter.Draw(dc, m_hWnd); }

HBRUSH CGraphicalResizeDialog::OnCtlColor(CDC* dc, CWnd* child, UINT kind) {
  if (!dynamic_cast<CEdit*>(child) && (kind == CTLCOLOR_BTN || kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC))
    return m_painter.CtlColor(dc, child ? child->GetSafeHwnd() : nullptr, kind);
  return CDialog::OnCtlColor(dc, child, kind);
}

void CGraphicalResizeDialog::UpdateWindowRegion() { dialog_skin::UpdateWindowRegion(*this, m_closeButton); }

// The first match wins, so the edge strips take precedence over the corner triangle. In a 499 by
// 367 client, (480, 360) gives 7 + 19 = 26 and is the corner, (479, 360) gives 25 and is no zone,
// and (490, 365) lies in the bottom strip.
int CGraphicalResizeDialog::HitTest(int x, int y) const {
  CRect client;
  GetClientRect(&client);
  const int w = client.Width();
  const int h = client.Height();
  if (x >= w - kEdge && x < w && y >= 0 && y < h) return kRight;
  if (x >= 0 && x < w && y >= h - kEdge && y < h) return kBottom;
  // Inside the triangle (w, h - 26), (w - 26, h), (w, h): on or below its hypotenuse.
  if (x <= w && y <= h && (x - (w - kGrip)) + (y - (h - kGrip)) >= kGrip) return kCorner;
  return kNone;
}

HCURSOR CGraphicalResizeDialog::CursorOf(int mode) const {
  switch (mode) {
    case kRight: return m_cursorWidth;
    case kBottom: return m_cursorHeight;
    case kCorner: return m_cursorCorner;
    default: return m_savedCursor;
  }
}

int CGraphicalResizeDialog::OnCreate(CREATESTRUCTW* cs) {
  m_cursorCorner = LoadCursor(nullptr, IDC_SIZENWSE);
  m_cursorWidth = LoadCursor(nullptr, IDC_SIZEWE);
  m_cursorHeight = LoadCursor(nullptr, IDC_SIZENS);
  return CDialog::OnCreate(cs);
}

BOOL CGraphicalResizeDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_cancel.GetSafeHwnd()) {
    m_cancel.Create(L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kCancel, this, IDCANCEL);
  }
  // The size at creation becomes the smallest size that dragging allows, so it is taken before any
  // resize can happen.
  GetWindowRect(&m_minRect);
  dialog_skin::Init(*this, m_painter, m_closeButton);
  // FALSE tells the system not to set the default focus itself.
  return FALSE;
}

BOOL CGraphicalResizeDialog::OnEraseBkgnd(CDC* dc) { return DrawBackground(dc) ? TRUE : FALSE; }

void CGraphicalResizeDialog::OnLButtonDown(UINT flags, CPoint point) {
  CDialog::OnLButtonDown(flags, point);
  // With capture the drag goes on when the pointer leaves the window.
  SetCapture(m_hWnd);
  m_dragStartX = point.x;
  m_dragStartY = point.y;
  m_sizingMode = HitTest(point.x, point.y);
  if (m_sizingMode == kNone)
    m_moving = 1;
  else
    m_savedCursor = SetCursor(m_hWnd, CursorOf(m_sizingMode));
}

void CGraphicalResizeDialog::OnMouseMove(UINT flags, CPoint point) {
  if (!(flags & MK_LBUTTON)) {
    int mode = HitTest(point.x, point.y);
    // Only a change of zone swaps the cursor, so the saved one stays the one from before.
    if (mode != m_sizingMode) {
      HCURSOR replaced = nullptr;
      if (mode == kNone) {
        if (m_savedCursor) replaced = SetCursor(m_hWnd, m_savedCursor);
      } else {
        replaced = SetCursor(m_hWnd, CursorOf(mode));
        if (m_sizingMode == kNone) m_savedCursor = replaced;
      }
    }
    m_sizingMode = mode;
  } else if (point.x != m_dragStartX || point.y != m_dragStartY) {
    if (m_moving) {
      // The start point stays as it is here: the window follows the pointer, so a move of 10
      // pixels brings the pointer back to the same client position. Resizing leaves the client
      // origin in place and therefore has to advance the start point.
      dialog_skin::MoveBy(*this, point.x - m_dragStartX, point.y - m_dragStartY);
    } else if (m_sizingMode != kNone) {
      CRect r;
      GetWindowRect(&r);
      CRect sized = r;
      if (m_sizingMode == kRight || m_sizingMode == kCorner) sized.right += point.x - m_dragStartX;
      if (m_sizingMode == kBottom || m_sizingMode == kCorner) sized.bottom += point.y - m_dragStartY;
      // The left and top edges stay fixed and the far edge is pushed back: with a minimum width of
      // 499, dragging a 505 wide window 20 to the left gives 485 and then 499.
      if (sized.Width() < m_minRect.Width()) sized.right = sized.left + m_minRect.Width();
      if (sized.Height() < m_minRect.Height()) sized.bottom = sized.top + m_minRect.Height();
      if (sized.right != r.right || sized.bottom != r.bottom)
        SetWindowPos(nullptr, 0, 0, sized.Width(), sized.Height(), SWP_NOMOVE | SWP_NOZORDER);
      // A window region clips what is drawn, so it has to match the new size before the repaint.
      UpdateWindowRegion();
      Invalidate(TRUE);
      m_dragStartX = point.x;
      m_dragStartY = point.y;
    }
  }
  CDialog::OnMouseMove(flags, point);
}

void CGraphicalResizeDialog::OnLButtonUp(UINT flags, CPoint point) {
  CDialog::OnLButtonUp(flags, point);
  ReleaseCapture();
  m_sizingMode = kNone;
  m_moving = 0;
}

void CGraphicalResizeDialog::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  UpdateWindowRegion();
}

// The skin's close button takes the same way out as Cancel; other commands go to the framework.
BOOL CGraphicalResizeDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == static_cast<int>(dialog_skin::kCloseButtonId)) {
    OnCancel();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}
