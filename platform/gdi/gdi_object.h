// The framework's GDI objects: each owns its handle and deletes it when destroyed.
// FromHandle gives a framework object over a handle it does not own (what SelectObject
// hands back); that object lives as long as the handle.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"

namespace gdi {

// Copying is disabled because two owners of one handle would both try to delete it.
class CGdiObject {
 public:
  CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  virtual ~CGdiObject();

  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  operator HGDIOBJ() const { return m_hObject; }
  // An object that is not live is refused and the current handle stays as it was. Otherwise a
  // previously owned handle is deleted and this wrapper becomes the owner of the new one.
  bool Attach(HGDIOBJ object);
  // Takes the typed handles. ToObject returns an HGDIOBJ, for which the non-template overload is
  // the better match, so the inner call does not recurse.
  template <class Handle>
  bool Attach(Handle object) {
    return Attach(ToObject(object));
  }
  // Gives the handle up without deleting it, so whoever receives it has to delete it. It is
  // returned even if it is no longer live.
  HGDIOBJ Detach();
  // Leaves the wrapper empty whatever the result, since the handle is detached first. It does not
  // look at m_owns: on a wrapper made by FromHandle, freeing the object also destroys this
  // wrapper, so it must not be used afterwards.
  bool DeleteObject();
  int GetObject(int size, void* buffer) const { return GetObjectW(m_hObject, size, buffer); }
  static CGdiObject* FromHandle(HGDIOBJ object);

  // The layer calls this when the handle goes away under the object.
  void ForgetHandle() { m_hObject = nullptr; }

  HGDIOBJ m_hObject = nullptr;

 private:
  // FromHandle clears this on the wrappers it makes; Attach sets it again.
  bool m_owns = true;
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  bool CreatePen(int style, int width, COLORREF color) { return Attach(ToObject(gdi::CreatePen(style, width, color))); }
  // FromObject compares the type tag, so an attached object of another kind gives null instead of
  // a mistyped pointer. The conversions in the other subclasses work the same way.
  operator HPEN() const { return FromObject<HPEN>(m_hObject); }
  // The cast holds only if the pen's wrapper really is a CPen. FromHandle makes one for a pen, but
  // a pen attached by hand must sit in a CPen too.
  static CPen* FromHandle(HPEN pen) { return static_cast<CPen*>(CGdiObject::FromHandle(ToObject(pen))); }
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  // Explicit, because a COLORREF is a plain integer and would otherwise turn into a brush wherever
  // one is expected.
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  bool CreateSolidBrush(COLORREF color) { return Attach(ToObject(gdi::CreateSolidBrush(color))); }
  operator HBRUSH() const { return FromObject<HBRUSH>(m_hObject); }
  static CBrush* FromHandle(HBRUSH brush) { return static_cast<CBrush*>(CGdiObject::FromHandle(ToObject(brush))); }
};

class CFont : public CGdiObject {
 public:
  bool CreateFontW(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                   BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                   BYTE pitchAndFamily, const wchar_t* face) {
    return Attach(
        ToObject(gdi::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                                  outPrecision, clipPrecision, quality, pitchAndFamily, face)));
  }
  bool CreateFontIndirect(const LOGFONTW* log) { return Attach(ToObject(gdi::CreateFontIndirectW(log))); }
  // A font of the given cell height in pixels.
  bool CreatePixelFont(int height, const std::wstring& face, bool bold = false, bool italic = false) {
    // The height is passed on as a positive number because GDI reads a negative one as character
    // height instead of cell height.
    return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, 0, 0, ANSI_CHARSET, 0, 0, 0, 0,
                       face.c_str());
  }
  // Returns the size of LOGFONTW on success and 0 without a live handle. A null log is a size
  // query and gives the same size.
  int GetLogFont(LOGFONTW* log) const { return GetObject(sizeof(LOGFONTW), log); }
  operator HFONT() const { return FromObject<HFONT>(m_hObject); }
  static CFont* FromHandle(HFONT font) { return static_cast<CFont*>(CGdiObject::FromHandle(ToObject(font))); }
};

class CDC;

class CBitmap : public CGdiObject {
 public:
  bool CreateCompatibleBitmap(CDC* dc, int width, int height);
  // If loading fails, Attach receives null and the bitmap already held stays in place.
  bool LoadImageFile(const std::wstring& path, int width = 0, int height = 0) {
    return Attach(ToObject(gdi::LoadImageFile(path, width, height)));
  }
  bool LoadBitmap(int resourceId) { return Attach(ToObject(LoadBitmapResource(resourceId))); }
  int GetBitmap(BITMAP* info) const { return GetObject(sizeof(BITMAP), info); }
  operator HBITMAP() const { return FromObject<HBITMAP>(m_hObject); }
  static CBitmap* FromHandle(HBITMAP bitmap) { return static_cast<CBitmap*>(CGdiObject::FromHandle(ToObject(bitmap))); }
};

class CRgn : public CGdiObject {
 public:
  bool CreateRectRgn(int l, int t, int r, int b) { return Attach(ToObject(gdi::CreateRectRgn(l, t, r, b))); }
  bool CreateRectRgnIndirect(const RECT* rect) { return Attach(ToObject(gdi::CreateRectRgnIndirect(rect))); }
  bool CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    return Attach(ToObject(gdi::CreateRoundRectRgn(l, t, r, b, w, h)));
  }
  bool CreateEllipticRgn(int l, int t, int r, int b) { return Attach(ToObject(gdi::CreateEllipticRgn(l, t, r, b))); }
  bool CreatePolygonRgn(const POINT* points, int count, int mode) {
    return Attach(ToObject(gdi::CreatePolygonRgn(points, count, mode)));
  }
  // The result replaces the contents of this object's own region, as in GDI, so a region has to be
  // created here before the call.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return gdi::CombineRgn(*this, a ? HRGN(*a) : nullptr, b ? HRGN(*b) : nullptr, mode);
  }
  // RGN_COPY reads just the first source, hence the null second one.
  int CopyRgn(const CRgn* source) {
    return gdi::CombineRgn(*this, source ? HRGN(*source) : nullptr, nullptr, RGN_COPY);
  }
  bool PtInRegion(int x, int y) const { return gdi::PtInRegion(*this, x, y); }
  bool PtInRegion(const POINT& p) const { return gdi::PtInRegion(*this, p.x, p.y); }
  int GetRgnBox(RECT* box) const { return gdi::GetRgnBox(*this, box); }
  int OffsetRgn(int dx, int dy) { return gdi::OffsetRgn(*this, dx, dy); }
  operator HRGN() const { return FromObject<HRGN>(m_hObject); }
  static CRgn* FromHandle(HRGN region) { return static_cast<CRgn*>(CGdiObject::FromHandle(ToObject(region))); }
};

}  // namespace gdi
