#pragma once
// A picture with a thin black outline and, where its owner asks, a dark drop shadow, shown
// in the top-left corner of a static control. The picture comes from a file, the bytes of
// a picture file or an "IMAGE" resource of the program. GUI thread only.

#include <string>

#include "platform/mfc/controls.h"

class CPicture {
 public:
  CPicture() = default;
  ~CPicture() { Free(); }
  CPicture(const CPicture&) = delete;
  CPicture& operator=(const CPicture&) = delete;

  bool HasPicture() const { return m_picture != nullptr; }
  void Free();
  // HIMETRIC units (0.01 mm). Needs a picture.
  void GetSize(long& width, long& height) const;
  // Device pixels; (0, 0) without a picture.
  gdi::SIZE GetDisplaySize(gdi::CDC* dc) const;
  // Stretches the whole picture into the rectangle; an empty rectangle means the natural
  // size at (0, 0). Needs a picture.
  bool Render(gdi::CDC* dc, win::RECT rect, const win::RECT* bounds);
  // The bytes of a whole picture file. True even when they are not a picture, which then
  // leaves none held.
  bool LoadFromStream(const std::string& bytes);
  // False when the file cannot be read; the held picture stays then.
  bool LoadFromFile(const std::wstring& path);
  // False when the program has no "IMAGE" resource of that id or it cannot be read.
  bool LoadFromResource(int id);

 private:
  gdi::HBITMAP m_picture = nullptr;
};

class CPictureCtrl : public mfc::CStatic {
 public:
  explicit CPictureCtrl(bool autoLoad = false) : m_autoLoad(autoLoad) {}
  ~CPictureCtrl() override;

  CPicture& GetPicture() { return m_picture; }
  bool LoadResourceImage(int id);
  // Shadow widths in pixels: left, top, right, bottom.
  void SetShadow(int left, int top, int right, int bottom) { m_shadow = mfc::CRect(left, top, right, bottom); }
  // The framework's hook when an existing control is attached: loads the control's own
  // "IMAGE" resource when auto-load is on.
  void PreSubclassWindow();
  bool ToolkitPaints() const override { return false; }

  static constexpr win::COLORREF kShadowColor = 0x004D3F41;

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  int OnCreate(win::CREATESTRUCTW* cs) override;
  mfc::BOOL OnEraseBkgnd(mfc::CDC* dc) override;
  void OnPaint() override;

 private:
  void AutoLoad();
  CPicture m_picture;
  bool m_autoLoad;
  mfc::CRect m_shadow{0, 0, 0, 0};
  gdi::HPEN m_outlinePen = nullptr;
};

// A solid line of the width and colour, the end point left out as with every line.
void DrawSolidLine(gdi::CDC* dc, win::POINT from, win::POINT to, int width, win::COLORREF color);
