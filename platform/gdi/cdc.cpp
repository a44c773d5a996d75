/*
 * Wraps device-context handles in objects that know whether they must delete them. Attach links a
 * DC and its wrapper both ways and Detach undoes both links, which lets FromHandle return the same
 * object for a handle. The paint and client classes take a DC on construction and give it back on
 * destruction.
 */
#include "platform/gdi/dc.h"

#include "platform/gdi/gdi_internal.h"

namespace gdi {

CDC::~CDC() {
  if (m_owns) {
    DeleteDC();
  } else if (LiveDC(m_hDC) && m_hDC->wrapper == this) {
    // A DC attached to another wrapper in the meantime keeps that newer link.
    m_hDC->wrapper = nullptr;
  }
}

bool CDC::Attach(HDC dc) {
  if (!LiveDC(dc)) return false;
  m_hDC = dc;
  m_owns = false;
  dc->wrapper = this;
  return true;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  if (LiveDC(dc) && dc->wrapper == this) dc->wrapper = nullptr;
  m_hDC = nullptr;
  m_owns = false;
  return dc;
}

bool CDC::CreateCompatibleDC(CDC* dc) {
  if (m_hDC) return false;
  HDC made = gdi::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
  Attach(made);
  m_owns = true;
  return made != nullptr;
}

bool CDC::DeleteDC() {
  if (!m_hDC) return false;
  bool owned = m_owns;
  // Detach clears m_owns, so the flag is read first.
  HDC dc = Detach();
  return owned ? gdi::DeleteDC(dc) != FALSE : false;
}

CDC* CDC::FromHandle(HDC dc) {
  if (!LiveDC(dc)) return nullptr;
  if (dc->wrapper) return dc->wrapper;
  // The DC owns this wrapper, so the pointer returned lives no longer than the DC.
  dc->temporaryWrapper = std::make_unique<CDC>();
  dc->temporaryWrapper->Attach(dc);
  return dc->temporaryWrapper.get();
}

CPoint CDC::MoveTo(int x, int y) {
  POINT previous;
  MoveToEx(m_hDC, x, y, &previous);
  return previous;
}

void CDC::FillSolidRect(const RECT* r, COLORREF color) {
  if (!r) return;
  // The background colour stays changed after the fill.
  SetBkColor(color);
  if (!LiveDC(m_hDC)) return;
  if (QPainter* painter = PreparePainter(m_hDC)) painter->fillRect(ToQRect(*r), ToQColor(color));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, color);
}

CSize CDC::GetTextExtent(const std::wstring& text) const {
  SIZE size;
  GetTextExtentPoint32W(m_hDC, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

CPaintDC::CPaintDC(HWND hwnd) : m_hWnd(hwnd) { Attach(BeginPaint(hwnd, &m_ps)); }

CPaintDC::CPaintDC(QPainter* painter, const RECT& clientRect) : m_fromPainter(true) {
  if (!painter) return;
  Attach(CreatePainterDC(painter, ToQRect(clientRect)));
  m_owns = true;
  m_ps.hdc = m_hDC;
  m_ps.rcPaint = clientRect;
}

CPaintDC::~CPaintDC() {
  if (m_fromPainter) return;  // the base deletes the DC
  // Unlinked first because EndPaint may delete the DC; m_ps still holds the handle it needs.
  Detach();
  EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(HWND hwnd) : m_hWnd(hwnd) { Attach(GetDC(hwnd)); }

CClientDC::~CClientDC() {
  HDC dc = Detach();
  ReleaseDC(m_hWnd, dc);
}

}  // namespace gdi
