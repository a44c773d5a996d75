#pragma once
// The painters of the skinned dialogs: a rounded frame of three lines, a title band with
// a shadowed title, and (for the resizable dialog) a sizing grip.

#include <string>

#include "ui/widgets/graphical_painter.h"

class CGraphicalDialogPainter : public CGraphicalPainter {
 public:
  CGraphicalDialogPainter() = default;
  ~CGraphicalDialogPainter() override;

  bool Draw(gdi::CDC* dc, win::HWND hwnd) override;
  gdi::HBRUSH CtlColor(gdi::CDC* dc, win::HWND child, win::UINT kind) override;

  // The getters answer from the palette; the setters keep private values that drawing
  // does not read.
  virtual gdi::HBRUSH GetBackgroundBrush();
  virtual void SetBackgroundColor(win::COLORREF color);
  virtual gdi::HBRUSH GetTitleBrush();
  virtual void SetTitleColor(win::COLORREF color);
  virtual gdi::HPEN GetOuterPen();
  virtual void SetOuterPenColor(win::COLORREF color);
  virtual gdi::HPEN GetInnerPen();
  virtual void SetInnerPenColor(win::COLORREF color);
  virtual gdi::HPEN GetInnermostPen();
  virtual void SetInnermostPenColor(win::COLORREF color);
  virtual void SetTitleHeight(int pixels) { m_titleHeight = pixels; }
  virtual int GetTitleHeight() { return m_titleHeight; }
  virtual win::COLORREF GetTitleTextColor();
  virtual void SetTitleTextColor(win::COLORREF color) { m_titleTextColor = color; }
  virtual win::COLORREF GetTitleShadowColor();
  virtual void SetTitleShadowColor(win::COLORREF color) { m_titleShadowColor = color; }
  virtual std::wstring GetTitle() { return m_title; }
  virtual void SetTitle(const std::wstring& text) { m_title = text; }

 protected:
  // What the resizable dialog adds between the title band and the lines under it.
  virtual void DrawDecorations(gdi::CDC*, const gdi::CRect& /*client*/) {}

 private:
  gdi::HGDIOBJ m_backgroundBrush = nullptr;
  gdi::HGDIOBJ m_titleBrush = nullptr;
  gdi::HGDIOBJ m_outerPen = nullptr;
  gdi::HGDIOBJ m_innerPen = nullptr;
  gdi::HGDIOBJ m_innermostPen = nullptr;
  win::COLORREF m_titleTextColor = 0;
  win::COLORREF m_titleShadowColor = 0;
  std::wstring m_title;
  int m_titleHeight = 0;
};

// The same dialog painting with a sizing grip in the bottom right corner.
class CGraphicalResizeDialogPainter : public CGraphicalDialogPainter {
 protected:
  void DrawDecorations(gdi::CDC* dc, const gdi::CRect& client) override;
};
