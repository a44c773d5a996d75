/*
 * Draws the two trackbars by playing both sides of the custom-draw exchange: OnPaint fills one
 * record and hands it to OnCustomDraw for the control as a whole, then for the channel, then for
 * the thumb. The channel step paints background, caption, track and focus frame over the full
 * client area, so the thumb has to come after it. The volume slider takes its thumb height from a
 * slope kept since the last usable size, while the speed slider uses fixed heights.
 */
#include "ui/widgets/graphical_slider.h"

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

#include "ui/widgets/paint_palette.h"

using gdi::CDC;

win::RECT CPaintedSlider::ThumbRect() const {
  auto* slider = qobject_cast<QSlider*>(m_widget);
  if (!slider) return {};
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = slider->orientation();
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  option.singleStep = slider->singleStep();
  option.pageStep = slider->pageStep();
  option.tickPosition = slider->tickPosition();
  option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
  QRect r = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
  // QRect::right() is left + width - 1, but the right edge of a RECT is exclusive, so the edges
  // are built from the size: left 10 and width 12 give right 22, not 21.
  return win::RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CPaintedSlider::OnPaint() {
  gdi::CPaintDC dc(this);
  NMCUSTOMDRAW draw;
  draw.hdr.hwndFrom = m_hWnd;
  draw.hdr.idFrom = static_cast<win::UINT_PTR>(GetDlgCtrlID());
  draw.hdr.code = mfc::NM_CUSTOMDRAW;
  draw.hdc = dc.GetSafeHdc();
  draw.dwDrawStage = CDDS_PREPAINT;
  GetClientRect(&draw.rc);
  // The answer to the prepaint stage decides whether the parts are asked for at all; without this
  // bit nothing more is drawn.
  if (!(OnCustomDraw(&draw) & CDRF_NOTIFYITEMDRAW)) return;
  draw.dwDrawStage = CDDS_ITEMPREPAINT;
  draw.dwItemSpec = TBCD_CHANNEL;
  OnCustomDraw(&draw);
  draw.dwItemSpec = TBCD_THUMB;
  draw.rc = ThumbRect();
  OnCustomDraw(&draw);
}

win::LRESULT CPaintedSlider::OnCustomDraw(NMCUSTOMDRAW* draw) {
  if (draw->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw->dwDrawStage != CDDS_ITEMPREPAINT || (draw->dwItemSpec != TBCD_THUMB && draw->dwItemSpec != TBCD_CHANNEL))
    return CDRF_DODEFAULT;
  CDC* dc = CDC::FromHandle(draw->hdc);
  // DrawChannel leaves its text colour set in the DC; the saved state undoes that and anything
  // else a part changes.
  int saved = dc->SaveDC();
  if (draw->dwItemSpec == TBCD_THUMB)
    DrawThumb(dc, draw->rc);
  else
    DrawChannel(dc);
  dc->RestoreDC(saved);
  return CDRF_SKIPDEFAULT;
}

void CPaintedSlider::DrawChannel(CDC* dc) {
  gdi::CRect client;
  GetClientRect(&client);
  int w = client.Width(), h = client.Height();
  // The whole client area is filled, not just the record's rectangle, because OnEraseBkgnd paints
  // nothing and the thumb's former place must be covered.
  dc->FillRect(&client, GetPaletteBrush(L"bgMedium"));

  CPaletteSelection font;
  SelectPaletteFont(L"slider_text", font, dc);
  int oldMode = dc->SetBkMode(gdi::TRANSPARENT);
  // The shadow is the same caption one pixel further right and down, so it goes under the real
  // text and is drawn first. With system colours on it is left out.
  if (!GetGraphicalPaintPalette().GetUseSystemColors()) {
    dc->SetTextColor(GetPaletteColor(L"TabText_Shadow", 1));
    win::RECT shadow{4, 1, 200, 20};
    dc->DrawText(m_caption, &shadow, gdi::DT_VCENTER);
  }
  dc->SetTextColor(GetPaletteColor(L"TabText", 1));
  win::RECT text{3, 0, 200, 20};
  dc->DrawText(m_caption, &text, gdi::DT_VCENTER);
  RestorePaletteSelection(font, dc);
  dc->SetBkMode(oldMode);

  DrawTrack(dc, w, h);

  if (win::GetFocus() == m_hWnd) {
    CPaletteSelection frame;
    // RoundRect also fills its inside with the selected brush, so the brush chosen here decides
    // whether the caption and track drawn before stay visible.
    SelectPaletteBrush(L"NULL", frame, dc);
    SelectPalettePen(L"MtoDShadowOuter", frame, dc);
    dc->RoundRect(0, 0, w, h, 12, 12);
    RestorePaletteSelection(frame, dc);
  }
}

void CPaintedSlider::DrawThumbPolygon(CDC* dc, const win::RECT& thumb, int top, int bottomInset) {
  int l = thumb.left, r = thumb.right, b = thumb.bottom;
  // The outline runs from the middle of the thumb to 4 pixels short of its right edge, with
  // corners cut by 2. A thumb from 10 to 30 with bottom 30 and inset 6 spans x 20 to 26 and ends
  // at y 26.
  int m = l + (r - l) / 2;
  int bi = bottomInset;  // 6 for the volume slider, 5 for the speed slider
  win::POINT points[8] = {{m + 2, top},        {m, top + 2},    {m, b - bi},      {m + 2, b - bi + 2},
                          {r - 6, b - bi + 2}, {r - 4, b - bi}, {r - 4, top + 2}, {r - 6, top}};
  CPaletteSelection selection;
  SelectPaletteBrush(L"bgDark", selection, dc);
  SelectPalettePen(L"MtoDShadowOuter", selection, dc);
  dc->Polygon(points, 8);
  RestorePaletteSelection(selection, dc);
}

// ---- Volume ------------------------------------------------------------------------------

int CGraphicalSlider::OnCreate(win::CREATESTRUCTW* cs) {
  int result = CPaintedSlider::OnCreate(cs);
  ComputeSlope();
  return result;
}

void CGraphicalSlider::OnSize(win::UINT type, int cx, int cy) {
  CPaintedSlider::OnSize(type, cx, cy);
  ComputeSlope();
}

void CGraphicalSlider::ComputeSlope() {
  win::RECT r{};
  if (m_hWnd) GetClientRect(&r);
  int w = r.right - r.left, h = r.bottom - r.top;
  // An empty window has no wedge yet; the slope waits for the first real size.
  if (w <= 0) return;
  // For flat wedges tan nearly undoes tanh, so ThumbTop gets the plain ratio back: w 150 and h 40
  // give 15 / 150 = 0.1, stored as about 0.0997, whose tan is 0.1 again.
  m_slope = static_cast<float>(std::tanh(static_cast<double>(h / 2 - 5) / static_cast<double>(w)));
}

int CGraphicalSlider::ThumbTop(int left, int bottom) const {
  // With that slope and bottom 40, left 100 gives 40 - 10 - 13 = 17. Left 0 gives 27, which the
  // limit turns into 20, so the thumb keeps some height at the low end.
  double t = bottom - std::tan(static_cast<double>(m_slope)) * left - 13;
  return std::min(static_cast<int>(t), 20);
}

void CGraphicalSlider::DrawThumb(CDC* dc, const win::RECT& thumb) {
  DrawThumbPolygon(dc, thumb, ThumbTop(thumb.left, thumb.bottom), 6);
}

void CGraphicalSlider::DrawTrack(CDC* dc, int w, int h) {
  CPaletteSelection selection;
  SelectPaletteBrush(L"bgLight", selection, dc);
  SelectPalettePen(L"MtoDShadowOuter", selection, dc);
  dc->BeginPath();
  dc->MoveTo(17, h - 11);
  // The left end is one pixel tall and the right end rises to h / 2 - 5: with h 40 the wedge
  // covers y 29 to 30 on the left and 15 to 30 on the right.
  dc->LineTo(w - 15, (0 + h) / 2 - 5);
  dc->LineTo(w - 15, h - 10);
  dc->LineTo(17, h - 10);
  dc->CloseFigure();
  dc->EndPath();
  dc->StrokeAndFillPath();
  RestorePaletteSelection(selection, dc);
}

// ---- Speed -------------------------------------------------------------------------------

void CGraphicalSpeedSlider::DrawThumb(CDC* dc, const win::RECT& thumb) { DrawThumbPolygon(dc, thumb, 20, 5); }

void CGraphicalSpeedSlider::DrawTrack(CDC* dc, int w, int h) {
  CPaletteSelection selection;
  SelectPaletteBrush(L"bgLight", selection, dc);
  SelectPalettePen(L"MtoDShadowOuter", selection, dc);
  dc->RoundRect(20, h - 12, w - 15, h - 7, 4, 4);
  // The middle of the bar, not of the window, since the margins are 20 and 15: w 155 gives 120 / 2
  // + 20 = 80, halfway between 20 and 140.
  int x = (w - 35) / 2 + 20;
  dc->MoveTo(x, h - 12);
  dc->LineTo(x, h - 7);
  RestorePaletteSelection(selection, dc);
  struct Segment {
    int x1, y1, x2, y2;
  };
  auto draw = [&](const wchar_t* pen, const Segment(&segments)[3]) {
    // A selection accepts one pen until it is restored, so each colour gets its own.
    CPaletteSelection s;
    SelectPalettePen(pen, s, dc);
    for (const auto& g : segments) {
      dc->MoveTo(g.x1, g.y1);
      dc->LineTo(g.x2, g.y2);
    }
    RestorePaletteSelection(s, dc);
  };
  // Each set holds the minus on the left, then the two strokes of the plus on the right. The
  // shadow strokes start one pixel lower and further right and go first, so the signs lie on top.
  draw(L"TabText_Shadow", {{5, h - 8, 13, h - 8}, {w - 12, h - 9, w - 4, h - 9}, {w - 8, h - 13, w - 8, h - 5}});
  draw(L"TabText", {{4, h - 9, 13, h - 9}, {w - 13, h - 10, w - 4, h - 10}, {w - 9, h - 14, w - 9, h - 5}});
}
