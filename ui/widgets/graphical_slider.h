#pragma once
// The toolbar's two painted trackbars: the volume slider, a rising wedge whose thumb grows
// as it moves right, and the speed slider, a flat bar with a centre mark and minus and plus
// signs. Both show a caption top left; range, page size and WM_HSCROLL stay the trackbar's.
// GUI thread only.

#include <string>

#include "platform/mfc/controls.h"

// The trackbar's custom-draw record and codes (the control asks itself before each part).
constexpr win::DWORD CDDS_PREPAINT = 0x00000001;
constexpr win::DWORD CDDS_ITEMPREPAINT = 0x00010001;
constexpr win::LRESULT CDRF_DODEFAULT = 0x00, CDRF_SKIPDEFAULT = 0x04, CDRF_NOTIFYITEMDRAW = 0x20;
constexpr win::DWORD_PTR TBCD_TICS = 1, TBCD_THUMB = 2, TBCD_CHANNEL = 3;
struct NMCUSTOMDRAW {
  mfc::NMHDR hdr;
  win::DWORD dwDrawStage = 0;
  gdi::HDC hdc = nullptr;
  win::RECT rc{};
  win::DWORD_PTR dwItemSpec = 0;
  win::UINT uItemState = 0;
  win::LPARAM lItemlParam = 0;
};

// The custom drawing both sliders share; the shapes differ.
class CPaintedSlider : public mfc::CSliderCtrl {
 public:
  void SetCaption(const std::wstring& text) { m_caption = text; }
  const std::wstring& GetCaption() const { return m_caption; }
  bool ToolkitPaints() const override { return false; }
  // Answers one custom-draw stage as the trackbar's reflected notification does.
  win::LRESULT OnCustomDraw(NMCUSTOMDRAW* draw);
  // The thumb's rectangle in client coordinates, where the trackbar places it.
  win::RECT ThumbRect() const;

 protected:
  void OnPaint() override;
  win::BOOL OnEraseBkgnd(gdi::CDC*) override { return win::TRUE; }
  virtual void DrawThumb(gdi::CDC* dc, const win::RECT& thumb) = 0;
  // The shape on the channel, after the background and the caption.
  virtual void DrawTrack(gdi::CDC* dc, int width, int height) = 0;
  // The eight-point thumb outline with the given top and bottom rows of points.
  static void DrawThumbPolygon(gdi::CDC* dc, const win::RECT& thumb, int top, int bottomInset);

 private:
  void DrawChannel(gdi::CDC* dc);
  std::wstring m_caption;
};

class CGraphicalSlider : public CPaintedSlider {
 public:
  void ComputeSlope();
  float GetSlope() const { return m_slope; }
  // The top of the thumb for a thumb whose left edge is at left and bottom at bottom.
  int ThumbTop(int left, int bottom) const;

 protected:
  int OnCreate(win::CREATESTRUCTW* cs) override;
  void OnSize(win::UINT type, int cx, int cy) override;
  void DrawThumb(gdi::CDC* dc, const win::RECT& thumb) override;
  void DrawTrack(gdi::CDC* dc, int width, int height) override;

 private:
  float m_slope = 0.0f;
};

class CGraphicalSpeedSlider : public CPaintedSlider {
 protected:
  void DrawThumb(gdi::CDC* dc, const win::RECT& thumb) override;
  void DrawTrack(gdi::CDC* dc, int width, int height) override;
};
