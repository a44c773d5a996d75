// The objects behind the GDI handles. Only this layer's sources include it.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/qt_bridge.h"

namespace gdi {

struct GdiObject {
  explicit GdiObject(DWORD objectType) : type(objectType) {}
  virtual ~GdiObject() = default;
  DWORD type;
  bool stock = false;
  // DCs (and their saved states) holding the object; a deleted object lives on until none does.
  int holders = 0;
  bool deletePending = false;
  // The framework object over this handle, and one made on demand by FromHandle.
  CGdiObject* wrapper = nullptr;
  std::unique_ptr<CGdiObject> temporaryWrapper;
};

struct PenObject : GdiObject {
  PenObject() : GdiObject(OBJ_PEN) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct BrushObject : GdiObject {
  BrushObject() : GdiObject(OBJ_BRUSH) {}
  bool hollow = false;
  COLORREF color = 0;
};

struct FontObject : GdiObject {
  FontObject() : GdiObject(OBJ_FONT) {}
  LOGFONTW log;
  // Made on first use: Qt's font database needs the GUI application.
  std::optional<QFont> font;
};

// The font a DC draws with, or none while no GUI application exists.
const QFont* ResolveFont(FontObject* font);

struct RegionObject : GdiObject {
  RegionObject() : GdiObject(OBJ_REGION) {}
  QRegion region;
};

struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(OBJ_BITMAP) {}
  QImage image;
  // The memory DC this bitmap is selected into: a bitmap can be in one DC at a time.
  DeviceContext* selectedIn = nullptr;
};

struct IconObject {
  QImage image;
};

struct DcState {
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  int polyFillMode = ALTERNATE;
  int arcDirection = AD_COUNTERCLOCKWISE;
  POINT position;
  std::optional<QRegion> clip;
};

struct DeviceContext {
  ~DeviceContext();
  // Where drawing goes: a painter owned by someone else (a window's paint event) or
  // one this DC opened over its bitmap.
  QPainter* painter = nullptr;
  std::unique_ptr<QPainter> ownPainter;
  // Memory DCs draw into their selected bitmap; the stock 1x1 one at first.
  bool memory = false;
  HBITMAP bitmap = nullptr;
  // The bitmap a memory DC was made with; freed with the DC.
  HBITMAP ownBitmap = nullptr;
  // The drawable area in device pixels: the clip box without a clip region.
  QRect bounds;
  DcState state;
  std::vector<DcState> saved;
  bool buildingPath = false;
  bool pathReady = false;
  QPainterPath path;
  CDC* wrapper = nullptr;
  std::unique_ptr<CDC> temporaryWrapper;
};

// Freed objects' memory is kept for a while before it goes back to the allocator, so that
// a stale handle is not taken for a new object made at the same address.
void Quarantine(void* memory);
template <class T>
void Destroy(T* object) {
  object->~T();
  Quarantine(object);
}

// Handle checks: a handle that this layer did not make, or already freed, is refused.
bool IsLiveObject(const GdiObject* object);
bool IsLiveDC(const DeviceContext* dc);
void RegisterObject(GdiObject* object);
// Removes the object from the table and deletes it, stock or not.
void FreeObject(GdiObject* object);
void RegisterDC(DeviceContext* dc);
void UnregisterDC(DeviceContext* dc);
template <class T>
T* Live(T* object) {
  return IsLiveObject(object) ? object : nullptr;
}
inline DeviceContext* LiveDC(DeviceContext* dc) { return IsLiveDC(dc) ? dc : nullptr; }

// Holding an object in a DC state keeps it alive past DeleteObject.
void Hold(GdiObject* object);
void Release(GdiObject* object);
void HoldState(const DcState& state);
void ReleaseState(const DcState& state);

// Makes the DC's painter ready for drawing: clip region and no antialiasing for shapes.
QPainter* PreparePainter(DeviceContext* dc);
HDC NewPainterDC(QPainter* painter, const QRect& bounds);
void AttachBitmap(DeviceContext* dc, HBITMAP bitmap);
void DefaultObjects(DcState& state);
int RegionKind(const QRegion& region);

// The region of a rounded rectangle, row by row, as GDI fills it.
QRegion RoundRectRegion(int left, int top, int right, int bottom, int width, int height);

}  // namespace gdi
