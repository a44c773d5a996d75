/*
 * Loads a picture into a GDI bitmap and paints it, with outline and shadow, in the corner of a
 * static control. Each load path ends in LoadFromStream, which replaces the bitmap that CPicture
 * owns. Erasing and painting share the work: OnEraseBkgnd fills the area around the picture's
 * natural size, and OnPaint draws inside that size, cut to the client area. Sizes pass through
 * HIMETRIC units and back to pixels on the way.
 */
#include "ui/widgets/picture_ctrl.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "foundation/text_functions.h"
#include "platform/mfc/window_look.h"

using namespace mfc;

namespace {
// The screen's logical pixels per inch; HIMETRIC is 2540 units per inch.
constexpr long kPixelsPerInch = 96;
constexpr long kHimetricPerInch = 2540;

// An empty file still counts as read and gives empty bytes; false means that it could not be
// opened or that reading broke off.
bool ReadBytes(const std::wstring& path, std::string& bytes) {
  std::ifstream in(ToNarrow(path), std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}
}  // namespace

// Clearing the handle makes a second call harmless, which the destructor relies on after an
// explicit Free.
void CPicture::Free() {
  if (m_picture) gdi::DeleteObject(m_picture);
  m_picture = nullptr;
}

void CPicture::GetSize(long& width, long& height) const {
  width = height = 0;
  if (!m_picture) return;
  gdi::BITMAP info{};
  gdi::GetObjectW(m_picture, sizeof(info), &info);
  // Adding half the divisor rounds to the nearest unit: 100 pixels give (254000 + 48) / 96 = 2646.
  width = (info.bmWidth * kHimetricPerInch + kPixelsPerInch / 2) / kPixelsPerInch;
  height = (info.bmHeight * kHimetricPerInch + kPixelsPerInch / 2) / kPixelsPerInch;
}

// Undoes the conversion of GetSize without losing a pixel: 2646 units give (254016 + 1270) / 2540
// = 100. The DC is not used, so callers may pass null.
gdi::SIZE CPicture::GetDisplaySize(gdi::CDC*) const {
  if (!m_picture) return gdi::SIZE{0, 0};
  long w = 0, h = 0;
  GetSize(w, h);
  return gdi::SIZE{static_cast<int>((w * kPixelsPerInch + kHimetricPerInch / 2) / kHimetricPerInch),
                   static_cast<int>((h * kPixelsPerInch + kHimetricPerInch / 2) / kHimetricPerInch)};
}

bool CPicture::Render(gdi::CDC* dc, win::RECT rect, const win::RECT*) {
  if (!m_picture || !dc) return false;
  // Only four zero coordinates select the natural size; a rectangle such as 5,5,5,5 is passed on
  // as it is.
  if (rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0) {
    gdi::SIZE size = GetDisplaySize(dc);
    rect = win::RECT{0, 0, size.cx, size.cy};
  }
  gdi::BITMAP info{};
  gdi::GetObjectW(m_picture, sizeof(info), &info);
  gdi::HDC source = gdi::CreateCompatibleDC(dc->GetSafeHdc());
  gdi::HBITMAP old = gdi::SelectObject(source, m_picture);
  gdi::StretchBlt(dc->GetSafeHdc(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, source, 0, 0,
                  info.bmWidth, info.bmHeight, gdi::SRCCOPY);
  // The bitmap has to leave the memory DC before that is deleted, as GDI does not delete a bitmap
  // that is still selected and Free must be able to do so later.
  gdi::SelectObject(source, old);
  gdi::DeleteDC(source);
  return true;
}

bool CPicture::LoadFromStream(const std::string& bytes) {
  Free();
  m_picture = LoadImageFromBytes(bytes);
  return true;
}

bool CPicture::LoadFromFile(const std::wstring& path) {
  std::string bytes;
  if (!ReadBytes(path, bytes)) return false;
  return LoadFromStream(bytes);
}

bool CPicture::LoadFromResource(int id) {
  std::wstring path = gdi::ImageResourcePath(id);
  std::string bytes;
  if (path.empty() || !ReadBytes(path, bytes)) return false;
  return LoadFromStream(bytes);
}

// The old pen goes back first, because a pen still selected into a DC must not be deleted.
void DrawSolidLine(gdi::CDC* dc, win::POINT from, win::POINT to, int width, win::COLORREF color) {
  gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, width, color);
  gdi::HPEN old = gdi::SelectObject(dc->GetSafeHdc(), pen);
  gdi::MoveToEx(dc->GetSafeHdc(), from.x, from.y, nullptr);
  gdi::LineTo(dc->GetSafeHdc(), to.x, to.y);
  gdi::SelectObject(dc->GetSafeHdc(), old);
  gdi::DeleteObject(pen);
}

CPictureCtrl::~CPictureCtrl() {
  if (m_outlinePen) gdi::DeleteObject(m_outlinePen);
}

// Invalidate only marks the control for a later paint, so calling it before the load still shows
// the new picture. When the load fails the control is simply painted again.
bool CPictureCtrl::LoadResourceImage(int id) {
  Invalidate(TRUE);
  return m_picture.LoadFromResource(id);
}

// Takes the control's own id as the resource id. Both PreSubclassWindow and OnCreate call it, and
// the HasPicture test keeps the second call from loading again or replacing a picture set by the
// owner.
void CPictureCtrl::AutoLoad() {
  int id = GetDlgCtrlID();
  if (m_autoLoad && id > 0 && !m_picture.HasPicture()) LoadResourceImage(id);
}

void CPictureCtrl::PreSubclassWindow() { AutoLoad(); }

QWidget* CPictureCtrl::CreateWidget(QWidget* parent) { return CWnd::CreateWidget(parent); }

int CPictureCtrl::OnCreate(CREATESTRUCTW* cs) {
  if (CStatic::OnCreate(cs) == -1) return -1;
  AutoLoad();
  m_outlinePen = gdi::CreatePen(gdi::PS_SOLID, 1, 0x000000);
  return 0;
}

BOOL CPictureCtrl::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  gdi::SIZE picture = m_picture.GetDisplaySize(nullptr);
  int saved = dc->SaveDC();
  gdi::IntersectClipRect(dc->GetSafeHdc(), client.left, client.top, client.right, client.bottom);
  // Leaving the picture's area out avoids flicker between erase and paint. Without a picture the
  // size is 0 by 0, nothing is excluded and the whole client area is filled. RestoreDC later drops
  // both clip changes.
  gdi::ExcludeClipRect(dc->GetSafeHdc(), 0, 0, picture.cx, picture.cy);
  // Our static class registers the dialog face as its background.
  gdi::HBRUSH face = gdi::CreateSolidBrush(gdi::GetSysColor(gdi::COLOR_BTNFACE));
  gdi::FillRect(dc->GetSafeHdc(), &client, face);
  gdi::DeleteObject(face);
  dc->RestoreDC(saved);
  return TRUE;
}

void CPictureCtrl::OnPaint() {
  CPaintDC dc(this);
  if (!m_picture.HasPicture()) return;
  CRect client;
  GetClientRect(&client);
  gdi::SIZE size = m_picture.GetDisplaySize(nullptr);
  // The picture's natural size, cut to the client area.
  CRect r(std::max<int>(client.left, 0), std::max<int>(client.top, 0), std::min<int>(size.cx, client.right),
          std::min<int>(size.cy, client.bottom));
  // The shadow takes its room from the picture: a 100 by 80 picture with right and bottom shadows
  // of 4 is drawn into 96 by 76. Render stretches the whole bitmap into that, so a small control
  // squeezes the picture instead of cropping it.
  CRect inner(r.left + m_shadow.left, r.top + m_shadow.top, r.right - m_shadow.right, r.bottom - m_shadow.bottom);
  m_picture.Render(&dc, inner, nullptr);

  gdi::HDC hdc = dc.GetSafeHdc();
  // The outline pen is made in OnCreate; if there is none, the lines use the pen the DC already
  // holds.
  gdi::HPEN old = m_outlinePen ? gdi::SelectObject(hdc, m_outlinePen) : nullptr;
  gdi::MoveToEx(hdc, inner.left, inner.top, nullptr);
  gdi::LineTo(hdc, inner.right, inner.top);
  gdi::LineTo(hdc, inner.right, inner.bottom);
  gdi::LineTo(hdc, inner.left, inner.bottom);
  gdi::LineTo(hdc, inner.left, inner.top);
  if (old) gdi::SelectObject(hdc, old);

  if (m_shadow.left > 0)
    DrawSolidLine(&dc, {r.left, r.top + 2 * m_shadow.left}, {r.left, r.bottom}, m_shadow.left, kShadowColor);
  if (m_shadow.top > 0)
    DrawSolidLine(&dc, {r.left + 2 * m_shadow.top, r.top}, {r.right, r.top}, m_shadow.top, kShadowColor);
  // Single-pixel lines side by side keep the edges exact, whereas a wide pen is centred on its
  // path and has round ends.
  for (int i = 0; i < m_shadow.right; ++i)
    DrawSolidLine(&dc, {r.right - 1 + i, r.top + 3}, {r.right - 1 + i, r.bottom + m_shadow.bottom - 1}, 1,
                  kShadowColor);
  for (int j = 0; j < m_shadow.bottom; ++j)
    DrawSolidLine(&dc, {r.left + 3, r.bottom - 1 + j}, {r.right + m_shadow.right - 1, r.bottom - 1 + j}, 1,
                  kShadowColor);
}
