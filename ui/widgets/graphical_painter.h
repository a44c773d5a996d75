#pragma once
// Painters draw the whole background of one skinned window and answer its child
// controls' colour requests, with the paint palette's objects. GUI thread only.

#include <string>

#include "foundation/settings_access.h"
#include "platform/gdi/dc.h"

class CGraphicalPainter {
 public:
  CGraphicalPainter() = default;
  CGraphicalPainter(const CGraphicalPainter&) = delete;
  CGraphicalPainter& operator=(const CGraphicalPainter&) = delete;
  virtual ~CGraphicalPainter() = default;

  virtual void Prepare() {}
  virtual bool Draw(gdi::CDC* dc, win::HWND hwnd) = 0;
  // kind: the CTLCOLOR_ code of the request. None: the caller uses the default colours.
  virtual gdi::HBRUSH CtlColor(gdi::CDC* dc, win::HWND child, win::UINT kind) = 0;
  virtual void SetWindowHandle(win::HWND hwnd) { m_hWnd = hwnd; }
  virtual win::HWND GetWindowHandle() { return m_hWnd; }
  virtual gdi::HBRUSH MakeBrush(gdi::HGDIOBJ& slot, win::COLORREF color);
  virtual gdi::HPEN MakePen(gdi::HGDIOBJ& slot, win::COLORREF color, int width);
  virtual void FreeHandle(gdi::HGDIOBJ& slot);
  // Invalidates (with erasing) the stored window; false without one.
  virtual bool InvalidateWindow(const win::RECT* rect);

 protected:
  // The window's client rectangle; without a window layer, the DC's drawable area.
  static gdi::CRect ClientRect(gdi::CDC* dc, win::HWND hwnd);
  static bool IsColorRequestOfStatic(win::HWND child, win::UINT kind);

 private:
  win::HWND m_hWnd = nullptr;
};
