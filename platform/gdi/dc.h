// The framework's device contexts.
//
// CPaintDC is made in a window's paint handler. The window layer either installs the DC
// provider (gdi.h), so that `CPaintDC dc(this)` in a WM_PAINT handler takes the DC of the
// paint event running for that window, or builds the DC itself over the paint event's
// QPainter (CreatePainterDC in qt_bridge.h) and hands it in with the HDC constructor.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/types.h"

class QPainter;

namespace gdi {

class CDC {
 public:
  CDC() = default;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  // Deletes a DC it made with CreateCompatibleDC; an attached one is left to its owner.
  virtual ~CDC();

  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  bool Attach(HDC dc);
  HDC Detach();
  bool CreateCompatibleDC(CDC* dc);
  bool DeleteDC();
  // A framework object over a DC it does not own; lives as long as the DC.
  static CDC* FromHandle(HDC dc);
  void ForgetHandle() { m_hDC = nullptr; }

  CPen* SelectObject(CPen* pen) { return CPen::FromHandle(FromObject<HPEN>(Select(pen))); }
  CBrush* SelectObject(CBrush* brush) { return CBrush::FromHandle(FromObject<HBRUSH>(Select(brush))); }
  CFont* SelectObject(CFont* font) { return CFont::FromHandle(FromObject<HFONT>(Select(font))); }
  CBitmap* SelectObject(CBitmap* bitmap) { return CBitmap::FromHandle(FromObject<HBITMAP>(Select(bitmap))); }
  CGdiObject* SelectObject(CGdiObject* object) { return CGdiObject::FromHandle(Select(object)); }
  HGDIOBJ SelectObject(HGDIOBJ object) { return gdi::SelectObject(m_hDC, object); }
  CGdiObject* SelectStockObject(int index) {
    return CGdiObject::FromHandle(gdi::SelectObject(m_hDC, GetStockObject(index)));
  }
  CPen* GetCurrentPen() const { return CPen::FromHandle(FromObject<HPEN>(GetCurrentObject(m_hDC, OBJ_PEN))); }
  CBrush* GetCurrentBrush() const { return CBrush::FromHandle(FromObject<HBRUSH>(GetCurrentObject(m_hDC, OBJ_BRUSH))); }
  CFont* GetCurrentFont() const { return CFont::FromHandle(FromObject<HFONT>(GetCurrentObject(m_hDC, OBJ_FONT))); }

  int SaveDC() { return gdi::SaveDC(m_hDC); }
  bool RestoreDC(int saved) { return gdi::RestoreDC(m_hDC, saved); }
  COLORREF SetTextColor(COLORREF c) { return gdi::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return gdi::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF c) { return gdi::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return gdi::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return gdi::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return gdi::GetBkMode(m_hDC); }
  int SetPolyFillMode(int mode) { return gdi::SetPolyFillMode(m_hDC, mode); }
  int SetArcDirection(int direction) { return gdi::SetArcDirection(m_hDC, direction); }
  COLORREF GetPixel(int x, int y) const { return gdi::GetPixel(m_hDC, x, y); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return gdi::SetPixel(m_hDC, x, y, c); }

  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  bool LineTo(int x, int y) { return gdi::LineTo(m_hDC, x, y); }
  bool LineTo(POINT p) { return LineTo(p.x, p.y); }
  bool Polyline(const POINT* points, int count) { return gdi::Polyline(m_hDC, points, count); }
  bool PolyBezierTo(const POINT* points, int count) {
    return gdi::PolyBezierTo(m_hDC, points, static_cast<DWORD>(count));
  }
  bool PolyDraw(const POINT* points, const BYTE* types, int count) {
    return gdi::PolyDraw(m_hDC, points, types, count);
  }
  bool ArcTo(const RECT* r, POINT start, POINT end) {
    return gdi::ArcTo(m_hDC, r->left, r->top, r->right, r->bottom, start.x, start.y, end.x, end.y);
  }
  bool Arc(const RECT* r, POINT start, POINT end) {
    return gdi::Arc(m_hDC, r->left, r->top, r->right, r->bottom, start.x, start.y, end.x, end.y);
  }
  bool Chord(const RECT* r, POINT start, POINT end) {
    return gdi::Chord(m_hDC, r->left, r->top, r->right, r->bottom, start.x, start.y, end.x, end.y);
  }
  bool Rectangle(int l, int t, int r, int b) { return gdi::Rectangle(m_hDC, l, t, r, b); }
  bool Rectangle(const RECT* r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
  bool RoundRect(int l, int t, int r, int b, int w, int h) { return gdi::RoundRect(m_hDC, l, t, r, b, w, h); }
  bool RoundRect(const RECT* r, POINT corner) {
    return RoundRect(r->left, r->top, r->right, r->bottom, corner.x, corner.y);
  }
  bool Ellipse(int l, int t, int r, int b) { return gdi::Ellipse(m_hDC, l, t, r, b); }
  bool Ellipse(const RECT* r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
  bool Polygon(const POINT* points, int count) { return gdi::Polygon(m_hDC, points, count); }
  void FillRect(const RECT* r, CBrush* brush) { gdi::FillRect(m_hDC, r, brush ? HBRUSH(*brush) : nullptr); }
  void FrameRect(const RECT* r, CBrush* brush) { gdi::FrameRect(m_hDC, r, brush ? HBRUSH(*brush) : nullptr); }
  // Fills with the colour and, as the framework does, leaves it as the background colour.
  void FillSolidRect(const RECT* r, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  bool FillRgn(CRgn* region, CBrush* brush) { return gdi::FillRgn(m_hDC, *region, *brush); }

  bool BeginPath() { return gdi::BeginPath(m_hDC); }
  bool EndPath() { return gdi::EndPath(m_hDC); }
  bool CloseFigure() { return gdi::CloseFigure(m_hDC); }
  bool AbortPath() { return gdi::AbortPath(m_hDC); }
  bool FillPath() { return gdi::FillPath(m_hDC); }
  bool StrokePath() { return gdi::StrokePath(m_hDC); }
  bool StrokeAndFillPath() { return gdi::StrokeAndFillPath(m_hDC); }

  int DrawText(const std::wstring& text, RECT* rect, UINT format) {
    return gdi::DrawTextW(m_hDC, text.c_str(), static_cast<int>(text.size()), rect, format);
  }
  // DT_MODIFYSTRING writes into the buffer, which needs room for count + 4 characters.
  int DrawText(wchar_t* text, int count, RECT* rect, UINT format) {
    return gdi::DrawTextW(m_hDC, text, count, rect, format);
  }
  bool TextOut(int x, int y, const std::wstring& text) {
    return gdi::TextOutW(m_hDC, x, y, text.c_str(), static_cast<int>(text.size()));
  }
  CSize GetTextExtent(const std::wstring& text) const;
  bool GetTextMetrics(TEXTMETRICW* metrics) const { return gdi::GetTextMetricsW(m_hDC, metrics); }

  int SelectClipRgn(CRgn* region) { return gdi::SelectClipRgn(m_hDC, region ? HRGN(*region) : nullptr); }
  int ExcludeClipRect(int l, int t, int r, int b) { return gdi::ExcludeClipRect(m_hDC, l, t, r, b); }
  int ExcludeClipRect(const RECT* r) { return ExcludeClipRect(r->left, r->top, r->right, r->bottom); }
  int IntersectClipRect(int l, int t, int r, int b) { return gdi::IntersectClipRect(m_hDC, l, t, r, b); }
  int IntersectClipRect(const RECT* r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
  int GetClipBox(RECT* box) const { return gdi::GetClipBox(m_hDC, box); }

  bool BitBlt(int x, int y, int w, int h, CDC* source, int xs, int ys, DWORD rop) {
    return gdi::BitBlt(m_hDC, x, y, w, h, source ? source->m_hDC : nullptr, xs, ys, rop);
  }
  bool StretchBlt(int x, int y, int w, int h, CDC* source, int xs, int ys, int ws, int hs, DWORD rop) {
    return gdi::StretchBlt(m_hDC, x, y, w, h, source ? source->m_hDC : nullptr, xs, ys, ws, hs, rop);
  }
  bool DrawIconEx(int x, int y, HICON icon, int w, int h) {
    return gdi::DrawIconEx(m_hDC, x, y, icon, w, h, 0, nullptr, DI_NORMAL);
  }

  HDC m_hDC = nullptr;

 protected:
  HGDIOBJ Select(CGdiObject* object) { return gdi::SelectObject(m_hDC, object ? object->GetSafeHandle() : nullptr); }
  bool m_owns = false;
};

// The DC of a window's paint event.
class CPaintDC : public CDC {
 public:
  // Through the window layer's provider (BeginPaint/EndPaint).
  explicit CPaintDC(HWND hwnd);
  // For the framework's window classes: anything with GetSafeHwnd().
  template <class Wnd, class = decltype(std::declval<Wnd*>()->GetSafeHwnd())>
  explicit CPaintDC(Wnd* wnd) : CPaintDC(wnd ? wnd->GetSafeHwnd() : HWND{}) {}
  // Over the painter of a paint event that the window layer runs itself; clientRect is
  // the window's client area in the painter's coordinates.
  CPaintDC(QPainter* painter, const RECT& clientRect);
  ~CPaintDC() override;

  PAINTSTRUCT m_ps;
  HWND m_hWnd = nullptr;

 private:
  bool m_fromPainter = false;
};

// A DC of a window outside painting: for measuring text.
class CClientDC : public CDC {
 public:
  explicit CClientDC(HWND hwnd);
  template <class Wnd, class = decltype(std::declval<Wnd*>()->GetSafeHwnd())>
  explicit CClientDC(Wnd* wnd) : CClientDC(wnd ? wnd->GetSafeHwnd() : HWND{}) {}
  ~CClientDC() override;

  HWND m_hWnd = nullptr;
};

}  // namespace gdi
