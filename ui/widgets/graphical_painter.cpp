/*
 * Gives painters their shared GDI helpers: a slot holds at most one pen or brush, and refilling it
 * deletes the old one first, so that one must no longer be selected into a DC.
 */
#include "ui/widgets/graphical_painter.h"

#include "platform/mfc/wnd.h"
#include "ui/widgets/window_seam.h"

gdi::HBRUSH CGraphicalPainter::MakeBrush(gdi::HGDIOBJ& slot, win::COLORREF color) {
  FreeHandle(slot);
  gdi::HBRUSH brush = gdi::CreateSolidBrush(color);
  slot = gdi::ToObject(brush);
  return brush;
}

gdi::HPEN CGraphicalPainter::MakePen(gdi::HGDIOBJ& slot, win::COLORREF color, int width) {
  FreeHandle(slot);
  gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, width, color);
  slot = gdi::ToObject(pen);
  return pen;
}

void CGraphicalPainter::FreeHandle(gdi::HGDIOBJ& slot) {
  if (slot) gdi::DeleteObject(slot);
  slot = nullptr;
}

bool CGraphicalPainter::InvalidateWindow(const win::RECT* rect) {
  return m_hWnd && SeamInvalidateRect(m_hWnd, rect, true);
}

gdi::CRect CGraphicalPainter::ClientRect(gdi::CDC* dc, win::HWND hwnd) {
  gdi::CRect rect;
  if (!SeamGetClientRect(hwnd, &rect)) {
    // The whole drawable area, whatever the caller clipped away.
    int saved = dc->SaveDC();
    // A null region lifts the clipping, so GetClipBox answers the whole surface; RestoreDC then
    // brings back the caller's clip.
    gdi::SelectClipRgn(dc->GetSafeHdc(), nullptr);
    dc->GetClipBox(&rect);
    dc->RestoreDC(saved);
  }
  return rect;
}

bool CGraphicalPainter::IsColorRequestOfStatic(win::HWND child, win::UINT kind) {
  // A read-only or disabled edit asks with CTLCOLOR_STATIC too, so the kind alone would take it
  // for a static.
  return !IsEditControl(child) &&
         (kind == mfc::CTLCOLOR_BTN || kind == mfc::CTLCOLOR_DLG || kind == mfc::CTLCOLOR_STATIC);
}
