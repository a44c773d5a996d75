/*
 * Paints the frame of the skinned dialogs: three nested rounded outlines, a title band closed by
 * three lines, and the title text. Draw works from back to front, as later steps cover parts of
 * earlier ones, and calls DrawDecorations between the band and its lines; the resizable variant
 * draws its corner grip there. Brushes, pens and colours are looked up in the shared palette by
 * name at each use. CtlColor gives static controls the body's brush, so they blend into the
 * dialog.
 */
#include "ui/widgets/dialog_painter.h"

#include <vector>

#include "ui/widgets/paint_palette.h"

namespace {

// The handle still belongs to the palette and must not be deleted by the caller. An unknown name
// gives null.
gdi::HBRUSH BrushHandle(const wchar_t* name) {
  gdi::CBrush* brush = GetPaletteBrush(name);
  return brush ? static_cast<gdi::HBRUSH>(*brush) : nullptr;
}

gdi::HPEN PenHandle(const wchar_t* name) {
  gdi::CPen* pen = GetPalettePen(name);
  return pen ? static_cast<gdi::HPEN>(*pen) : nullptr;
}

void HorizontalLine(gdi::HDC dc, gdi::HPEN pen, int left, int right, int y) {
  gdi::HPEN old = gdi::SelectObject(dc, pen);
  gdi::MoveToEx(dc, left, y, nullptr);
  gdi::LineTo(dc, right, y);
  gdi::SelectObject(dc, old);
}

}  // namespace

CGraphicalDialogPainter::~CGraphicalDialogPainter() {
  // These slots are the ones handed to the colour setters; the handles that the getters return are
  // the palette's and are not freed here.
  for (gdi::HGDIOBJ* slot : {&m_backgroundBrush, &m_titleBrush, &m_outerPen, &m_innerPen, &m_innermostPen})
    FreeHandle(*slot);
}

gdi::HBRUSH CGraphicalDialogPainter::GetBackgroundBrush() { return BrushHandle(L"bgLight"); }
void CGraphicalDialogPainter::SetBackgroundColor(win::COLORREF color) { MakeBrush(m_backgroundBrush, color); }
gdi::HBRUSH CGraphicalDialogPainter::GetTitleBrush() { return BrushHandle(L"bgDialogTitle"); }
void CGraphicalDialogPainter::SetTitleColor(win::COLORREF color) { MakeBrush(m_titleBrush, color); }
gdi::HPEN CGraphicalDialogPainter::GetOuterPen() { return PenHandle(L"MtoDShadowOuter"); }
void CGraphicalDialogPainter::SetOuterPenColor(win::COLORREF color) { MakePen(m_outerPen, color, 1); }
gdi::HPEN CGraphicalDialogPainter::GetInnerPen() { return PenHandle(L"MtoDShadowInner"); }
void CGraphicalDialogPainter::SetInnerPenColor(win::COLORREF color) { MakePen(m_innerPen, color, 1); }
gdi::HPEN CGraphicalDialogPainter::GetInnermostPen() { return PenHandle(L"MtoDShadowInner"); }
void CGraphicalDialogPainter::SetInnermostPenColor(win::COLORREF color) { MakePen(m_innermostPen, color, 1); }
win::COLORREF CGraphicalDialogPainter::GetTitleTextColor() { return GetPaletteColor(L"dialogTitleText", kPalettePen); }
win::COLORREF CGraphicalDialogPainter::GetTitleShadowColor() {
  return GetPaletteColor(L"dialogTitleTest_Shadow", kPalettePen);
}

bool CGraphicalDialogPainter::Draw(gdi::CDC* cdc, win::HWND hwnd) {
  gdi::HDC dc = cdc->GetSafeHdc();
  gdi::CRect client = ClientRect(cdc, hwnd);
  gdi::CRect rc = client;

  // The background brush stays selected for all three outlines, so each one also refills its
  // inside. The rectangle shrinks by one pixel per step: a client width of 300 gives 0 to 300, 1
  // to 299 and 2 to 298, with tighter corners each time.
  gdi::HBRUSH oldBrush = gdi::SelectObject(dc, GetBackgroundBrush());
  gdi::HPEN oldPen = gdi::SelectObject(dc, GetOuterPen());
  gdi::RoundRect(dc, rc.left, rc.top, rc.right, rc.bottom, 14, 14);
  gdi::SelectObject(dc, oldPen);

  rc.DeflateRect(1, 1);
  oldPen = gdi::SelectObject(dc, GetInnerPen());
  gdi::RoundRect(dc, rc.left, rc.top, rc.right, rc.bottom, 10, 10);
  gdi::SelectObject(dc, oldPen);

  rc.DeflateRect(1, 1);
  oldPen = gdi::SelectObject(dc, GetInnermostPen());
  gdi::RoundRect(dc, rc.left, rc.top, rc.right, rc.bottom, 8, 8);
  gdi::SelectObject(dc, oldBrush);

  // The innermost pen is still selected and outlines the band too. With a title height of 30 and
  // rc.top at 2, the band fills rows 2 to 30, and the lines drawn later on rows 28, 29 and 30
  // cover its lower edge.
  oldBrush = gdi::SelectObject(dc, GetTitleBrush());
  int h = GetTitleHeight();
  gdi::RoundRect(dc, rc.left, rc.top, rc.right, rc.top + h - 1, 8, 8);
  gdi::SelectObject(dc, oldPen);
  gdi::SelectObject(dc, oldBrush);

  // Decorations get the full client rectangle, not the shrunken rc, so their offsets count from
  // the dialog's real edges.
  DrawDecorations(cdc, client);

  // The lines under the title band count from the client top, not from rc.top.
  HorizontalLine(dc, GetInnermostPen(), rc.left + 1, rc.right - 1, h - 2);
  HorizontalLine(dc, GetInnerPen(), rc.left + 1, rc.right - 1, h - 1);
  HorizontalLine(dc, GetOuterPen(), rc.left + 1, rc.right - 1, h);

  // Transparent mode lets the band show between the letters. Mode, colour and font are put back at
  // the end because the DC belongs to the caller.
  int oldMode = cdc->SetBkMode(gdi::TRANSPARENT);
  win::COLORREF oldColor = cdc->GetTextColor();
  gdi::CRect text(rc.left + 7, rc.top + 7, rc.right, rc.top + h - 1);
  gdi::CFont* font = GetPaletteFont(L"dlg_title");
  gdi::HFONT oldFont = font ? gdi::SelectObject(dc, static_cast<gdi::HFONT>(*font)) : nullptr;
  // The drawn copy has room for the ellipsis that DT_MODIFYSTRING may write into it.
  std::wstring title = GetTitle();
  std::vector<wchar_t> copy(title.begin(), title.end());
  copy.resize(title.size() + 4, L'\0');
  // The shadow is drawn first, one pixel right of and below the title. This pass may also shorten
  // the copy, so the title drawn over it ends in the same ellipsis. With system colours there is
  // no shadow.
  if (!GetGraphicalPaintPalette().GetUseSystemColors()) {
    cdc->SetTextColor(GetTitleShadowColor());
    gdi::DrawTextW(dc, copy.data(), static_cast<int>(title.size()), &text,
                   gdi::DT_VCENTER | gdi::DT_END_ELLIPSIS | gdi::DT_MODIFYSTRING);
  }
  text.left -= 1;
  text.top -= 1;
  cdc->SetTextColor(GetTitleTextColor());
  const wchar_t* shown = copy.data();
  // The length is -1 because the shadow pass may have changed it; the zeros appended to the copy
  // end the string.
  gdi::DrawTextW(dc, shown, -1, &text, gdi::DT_VCENTER);
  if (oldFont) gdi::SelectObject(dc, oldFont);
  cdc->SetBkMode(oldMode);
  cdc->SetTextColor(oldColor);
  return true;
}

gdi::HBRUSH CGraphicalDialogPainter::CtlColor(gdi::CDC* dc, win::HWND child, win::UINT kind) {
  // Null means that nothing was set on the DC and the request is not answered here.
  if (!IsColorRequestOfStatic(child, kind)) return nullptr;
  dc->SetBkMode(gdi::TRANSPARENT);
  dc->SetTextColor(GetPaletteColor(L"dialogText", kPalettePen));
  return BrushHandle(L"bgLight");
}

void CGraphicalResizeDialogPainter::DrawDecorations(gdi::CDC* cdc, const gdi::CRect& client) {
  struct Ridge {
    const wchar_t* pen;
    int fromY, toX;  // (r-6, b-fromY) to (r-toX, b-5)
  };
  // Each group of three is one line in the toolbar colour and two shadow lines, and the groups lie
  // 6 pixels apart. With r = 300 and b = 200 the first line goes from (294,179) to (278,195), 16
  // pixels along each axis, so the ridges slope at 45 degrees.
  static const Ridge kGrip[] = {
      {L"toolbar_background", 21, 22}, {L"MtoDShadowOuter", 20, 21}, {L"MtoDShadowOuter", 19, 20},
      {L"toolbar_background", 15, 16}, {L"MtoDShadowOuter", 14, 15}, {L"MtoDShadowOuter", 13, 14},
      {L"toolbar_background", 9, 10},  {L"MtoDShadowOuter", 8, 9},   {L"MtoDShadowOuter", 7, 8},
  };
  gdi::HDC dc = cdc->GetSafeHdc();
  int r = client.right;
  int b = client.bottom;
  for (const Ridge& ridge : kGrip) {
    // The old pen returns after each ridge, so no palette pen stays selected in the caller's DC.
    gdi::HPEN old = gdi::SelectObject(dc, PenHandle(ridge.pen));
    gdi::MoveToEx(dc, r - 6, b - ridge.fromY, nullptr);
    gdi::LineTo(dc, r - ridge.toX, b - 5);
    gdi::SelectObject(dc, old);
  }
}
