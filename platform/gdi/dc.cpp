/*
 * Implements device contexts on top of QPainter. Each DC has a state of selected objects, colours,
 * modes and clip, and the current state and each saved one keep their own holds on the objects.
 * Drawing asks PreparePainter for a painter set up from the state. Memory DCs paint on the
 * selected bitmap, others on a given painter or image. Window DCs come from the callbacks set by
 * SetWindowDCProvider, with a scratch DC when those give none.
 */
#include <utility>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

WindowDCProvider& Provider() {
  static WindowDCProvider provider;
  return provider;
}

DeviceContext* NewDC() {
  auto* dc = new DeviceContext;
  DefaultObjects(dc->state);
  // DefaultObjects only fills in the pointers; the holds taken here are the ones the destructor's
  // ReleaseState gives back.
  HoldState(dc->state);
  RegisterDC(dc);
  return dc;
}

}  // namespace

DeviceContext::~DeviceContext() {
  ReleaseState(state);
  for (auto& s : saved) ReleaseState(s);
  // Qt needs a painter gone before the image it paints on, so this comes ahead of freeing the
  // bitmap.
  ownPainter.reset();
  if (bitmap) bitmap->selectedIn = nullptr;
  if (ownBitmap) FreeObject(ownBitmap);
  if (wrapper) wrapper->ForgetHandle();
  if (temporaryWrapper) temporaryWrapper->ForgetHandle();
}

void DefaultObjects(DcState& state) {
  state.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  state.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  state.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

HDC NewPainterDC(QPainter* painter, const QRect& bounds) {
  DeviceContext* dc = NewDC();
  // The painter is borrowed: ownPainter stays empty, so deleting the DC does not end it.
  dc->painter = painter;
  dc->bounds = bounds;
  return dc;
}

void AttachBitmap(DeviceContext* dc, HBITMAP bitmap) {
  // The old painter ends before a new one starts, because an image takes one active painter at a
  // time and the same bitmap may be selected again.
  dc->ownPainter.reset();
  if (dc->bitmap) dc->bitmap->selectedIn = nullptr;
  dc->bitmap = bitmap;
  bitmap->selectedIn = dc;
  dc->ownPainter = std::make_unique<QPainter>(&bitmap->image);
  dc->painter = dc->ownPainter.get();
  dc->bounds = bitmap->image.rect();
}

QPainter* PreparePainter(DeviceContext* dc) {
  QPainter* painter = dc->painter;
  if (!painter || !painter->isActive()) return nullptr;
  // Clip and modes are set on every call, because a borrowed painter may have been changed between
  // two drawings.
  if (dc->state.clip) {
    painter->setClipRegion(*dc->state.clip);
  } else {
    painter->setClipping(false);
  }
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter->setOpacity(1.0);
  return painter;
}

QImage* TargetImage(DeviceContext* dc) {
  if (dc->memory) return dc->bitmap ? &dc->bitmap->image : nullptr;
  if (dc->painter && dc->painter->device() && dc->painter->device()->devType() == QInternal::Image)
    return static_cast<QImage*>(dc->painter->device());
  return nullptr;
}

HDC CreateScratchDC(int width, int height) {
  DeviceContext* dc = NewDC();
  dc->memory = true;
  HBITMAP bitmap = CreateCompatibleBitmap(nullptr, std::max(width, 1), std::max(height, 1));
  bitmap->stock = true;  // freed with the DC, never through DeleteObject
  dc->ownBitmap = bitmap;
  AttachBitmap(dc, bitmap);
  return dc;
}

// The model DC is ignored; the result starts with a 1 by 1 bitmap until a caller selects its own.
HDC CreateCompatibleDC(HDC) { return CreateScratchDC(1, 1); }

BOOL DeleteDC(HDC dc) {
  if (!LiveDC(dc)) return FALSE;
  UnregisterDC(dc);
  Destroy(dc);
  return TRUE;
}

HDC CreatePainterDC(QPainter* painter, const QRect& bounds) { return NewPainterDC(painter, bounds); }

HDC CreateImageDC(QImage* image) {
  if (!image || image->isNull()) return nullptr;
  DeviceContext* dc = NewDC();
  // The image stays the caller's and must outlive the DC, whose painter draws straight on it.
  dc->ownPainter = std::make_unique<QPainter>(image);
  dc->painter = dc->ownPainter.get();
  dc->bounds = image->rect();
  return dc;
}

QRegion RegionOf(HRGN region) { return Live(region) ? region->region : QRegion(); }

HRGN CreateRegion(const QRegion& region) {
  auto* object = new RegionObject;
  object->region = region;
  RegisterObject(object);
  return object;
}

QImage ImageOf(HBITMAP bitmap) { return Live(bitmap) ? bitmap->image : QImage(); }
QImage ImageOf(HICON icon) { return icon ? icon->image : QImage(); }

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!LiveDC(dc) || !IsLiveObject(object)) return nullptr;
  auto swap = [&](auto& slot, auto* value) -> HGDIOBJ {
    auto* old = slot;
    // Held before the old one is released, so selecting the object already in the slot cannot drop
    // its last hold.
    Hold(value);
    slot = value;
    Release(old);
    return old;
  };
  switch (object->type) {
    case OBJ_PEN: return swap(dc->state.pen, static_cast<HPEN>(object));
    case OBJ_BRUSH: return swap(dc->state.brush, static_cast<HBRUSH>(object));
    case OBJ_FONT: return swap(dc->state.font, static_cast<HFONT>(object));
    case OBJ_REGION:
      // For a region the result is SelectClipRgn's code in a pointer's type, not a former object,
      // so it must not be selected back.
      return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(SelectClipRgn(dc, static_cast<HRGN>(object))));
    case OBJ_BITMAP: {
      auto* bitmap = static_cast<HBITMAP>(object);
      // Only memory DCs take a bitmap, and a bitmap sits in one DC at a time; selecting it again
      // in the same DC is allowed.
      if (!dc->memory || (bitmap->selectedIn && bitmap->selectedIn != dc)) return nullptr;
      HBITMAP old = dc->bitmap;
      AttachBitmap(dc, bitmap);
      // The first bitmap replaced is the DC's own; ownBitmap still refers to it, so callers can
      // select it back.
      return old;
    }
    default: return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  if (!LiveDC(dc)) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->state.pen;
    case OBJ_BRUSH: return dc->state.brush;
    case OBJ_FONT: return dc->state.font;
    case OBJ_BITMAP: return dc->bitmap;
    default: return nullptr;
  }
}

int SaveDC(HDC dc) {
  if (!LiveDC(dc)) return 0;
  // This second hold belongs to the saved copy. The number returned counts from 1 and is what
  // RestoreDC takes.
  HoldState(dc->state);
  dc->saved.push_back(dc->state);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
  if (!LiveDC(dc)) return FALSE;
  int count = static_cast<int>(dc->saved.size());
  // Negative numbers count back from the newest: with three states saved, -1 gives level 3 and -3
  // gives level 1; 0 is refused.
  int level = saved < 0 ? count + 1 + saved : saved;
  if (level < 1 || level > count) return FALSE;
  DcState restored = dc->saved[static_cast<std::size_t>(level - 1)];
  // The restored state keeps the hold its saved copy had; the states above it let go.
  ReleaseState(dc->state);
  // With three saved and level 2, index 1 is restored, index 2 is released here and one state is
  // left.
  for (int i = level; i < count; ++i) ReleaseState(dc->saved[static_cast<std::size_t>(i)]);
  dc->saved.resize(static_cast<std::size_t>(level - 1));
  dc->state = std::move(restored);
  return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (!LiveDC(dc)) return CLR_INVALID;
  return std::exchange(dc->state.textColor, color & 0xFFFFFF);
}
COLORREF GetTextColor(HDC dc) { return LiveDC(dc) ? dc->state.textColor : CLR_INVALID; }

COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (!LiveDC(dc)) return CLR_INVALID;
  return std::exchange(dc->state.bkColor, color & 0xFFFFFF);
}
COLORREF GetBkColor(HDC dc) { return LiveDC(dc) ? dc->state.bkColor : CLR_INVALID; }

int SetBkMode(HDC dc, int mode) {
  if (!LiveDC(dc) || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->state.bkMode, mode);
}
int GetBkMode(HDC dc) { return LiveDC(dc) ? dc->state.bkMode : 0; }

int SetPolyFillMode(HDC dc, int mode) {
  if (!LiveDC(dc) || (mode != ALTERNATE && mode != WINDING)) return 0;
  return std::exchange(dc->state.polyFillMode, mode);
}

COLORREF GetPixel(HDC dc, int x, int y) {
  if (!LiveDC(dc)) return CLR_INVALID;
  QImage* image = TargetImage(dc);
  if (!image || !image->rect().contains(x, y)) return CLR_INVALID;
  // Pixels outside the clip count as unreadable, even when the image has them.
  if (dc->state.clip && !dc->state.clip->contains(QPoint(x, y))) return CLR_INVALID;
  return FromQColor(QColor::fromRgb(image->pixel(x, y)));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  if (!LiveDC(dc)) return CLR_INVALID;
  QPainter* painter = PreparePainter(dc);
  if (!painter) return CLR_INVALID;
  painter->fillRect(QRect(x, y, 1, 1), ToQColor(color));
  return color & 0xFFFFFF;
}

void SetWindowDCProvider(WindowDCProvider provider) { Provider() = std::move(provider); }

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  PAINTSTRUCT local;
  PAINTSTRUCT* out = paint ? paint : &local;
  *out = PAINTSTRUCT{};
  HDC dc = Provider().beginPaint ? Provider().beginPaint(hwnd, out) : nullptr;
  if (!dc) {
    // Outside a paint event there is nothing to paint on: a scratch DC keeps callers safe.
    dc = CreateScratchDC(1, 1);
  }
  // Set on both paths, because EndPaint finds the DC through this field.
  out->hdc = dc;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (!paint || !LiveDC(paint->hdc)) return FALSE;
  if (Provider().endPaint) {
    Provider().endPaint(hwnd, paint);
    // The callback may have deleted the DC itself; checking again keeps it from being deleted
    // twice.
    if (!LiveDC(paint->hdc)) return TRUE;
  }
  DeleteDC(paint->hdc);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  HDC dc = Provider().getDC ? Provider().getDC(hwnd) : nullptr;
  return dc ? dc : CreateScratchDC(1, 1);
}

int ReleaseDC(HWND hwnd, HDC dc) {
  if (!LiveDC(dc)) return 0;
  if (Provider().releaseDC) {
    int released = Provider().releaseDC(hwnd, dc);
    // If the callback has already disposed of the DC, its own result is returned.
    if (!LiveDC(dc)) return released;
  }
  DeleteDC(dc);
  return 1;
}

}  // namespace gdi
