/*
 * Keeps the tables of live objects and DCs, creates pens, brushes and stock objects, and decides
 * when an object is really freed. A created object is registered, may be held by DC states, and is
 * freed by DeleteObject at once or, if still held, by the last Release. FreeObject takes it out of
 * the table, cuts its wrappers loose and passes its memory to Quarantine. The rest translates
 * between GDI and Qt values: colours, rectangles, typed handles and system colours.
 */
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/gdi_object.h"

namespace gdi {

namespace {

// Objects may be made on any thread (a worker measures text); the table is shared.
std::mutex& TableMutex() {
  // Never destroyed: objects held by other static objects are deleted at exit too.
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::unordered_set<const GdiObject*>& Objects() {
  static auto* objects = new std::unordered_set<const GdiObject*>;
  return *objects;
}
std::unordered_set<const DeviceContext*>& DCs() {
  static auto* dcs = new std::unordered_set<const DeviceContext*>;
  return *dcs;
}

}  // namespace

// The caller must already know that nothing holds the object, as holders and the stock flag are
// not checked here. The table lock covers just the erase, so it is not held while the wrappers and
// the destructor run.
void FreeObject(GdiObject* object) {
  {
    std::lock_guard lock(TableMutex());
    Objects().erase(object);
  }
  if (object->wrapper) object->wrapper->ForgetHandle();
  // Has to happen before Destroy, which deletes this wrapper: with the handle still set, its
  // destructor would look up the object being destroyed.
  if (object->temporaryWrapper) object->temporaryWrapper->ForgetHandle();
  Destroy(object);
}

void Quarantine(void* memory) {
  static auto* mutex = new std::mutex;
  static auto* held = new std::deque<void*>;
  std::lock_guard lock(*mutex);
  held->push_back(memory);
  // Holds the latest 1024 blocks; the 1025th push releases the oldest. Destructors have already
  // run, so raw operator delete is the right counterpart.
  if (held->size() > 1024) {
    ::operator delete(held->front());
    held->pop_front();
  }
}

namespace {

template <class T>
T* Stock(T* object) {
  object->stock = true;
  RegisterObject(object);
  return object;
}

HGDIOBJ MakeStock(int index) {
  switch (index) {
    case WHITE_BRUSH:
    case LTGRAY_BRUSH:
    case GRAY_BRUSH:
    case DKGRAY_BRUSH:
    case BLACK_BRUSH: {
      // Indexed by the stock number itself, so the brush constants must run from 0 to 4 in this
      // order.
      static const COLORREF colors[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
      auto* brush = new BrushObject;
      brush->color = colors[index];
      return Stock(brush);
    }
    case NULL_BRUSH: {
      auto* brush = new BrushObject;
      brush->hollow = true;
      return Stock(brush);
    }
    case WHITE_PEN:
    case BLACK_PEN:
    case NULL_PEN: {
      auto* pen = new PenObject;
      pen->color = index == WHITE_PEN ? 0xFFFFFF : 0;
      pen->style = index == NULL_PEN ? PS_NULL : PS_SOLID;
      return Stock(pen);
    }
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: {
      // In GDI a positive height is the cell height and a negative one the character height, so 16
      // and -12 are measured differently.
      HFONT font = CreateFontW(index == SYSTEM_FONT ? 16 : -12, 0, 0, 0, index == SYSTEM_FONT ? FW_BOLD : FW_NORMAL, 0,
                               0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Sans Serif");
      font->stock = true;
      return font;
    }
    default: return nullptr;
  }
}

}  // namespace

void RegisterObject(GdiObject* object) {
  std::lock_guard lock(TableMutex());
  Objects().insert(object);
}

// The table is searched before the object is read, so a freed pointer is never dereferenced. An
// object waiting for deletion counts as not live, although DCs holding it can go on using it.
bool IsLiveObject(const GdiObject* object) {
  if (!object) return false;
  std::lock_guard lock(TableMutex());
  return Objects().count(object) && !object->deletePending;
}

void RegisterDC(DeviceContext* dc) {
  std::lock_guard lock(TableMutex());
  DCs().insert(dc);
}

void UnregisterDC(DeviceContext* dc) {
  std::lock_guard lock(TableMutex());
  DCs().erase(dc);
}

bool IsLiveDC(const DeviceContext* dc) {
  if (!dc) return false;
  std::lock_guard lock(TableMutex());
  return DCs().count(dc) > 0;
}

void Hold(GdiObject* object) {
  if (object) ++object->holders;
}

// Must balance one Hold. For a pen in a DC's current state and one saved state, holders is 2:
// DeleteObject marks it, the first Release leaves 1, and the second reaches 0 and frees it.
void Release(GdiObject* object) {
  if (!object) return;
  if (--object->holders <= 0 && object->deletePending) FreeObject(object);
}

// Covers just the pen, brush and font. The clip region is stored by value, and a bitmap is tracked
// through selectedIn.
void HoldState(const DcState& state) {
  Hold(state.pen);
  Hold(state.brush);
  Hold(state.font);
}

void ReleaseState(const DcState& state) {
  Release(state.pen);
  Release(state.brush);
  Release(state.font);
}

// A COLORREF keeps red in its lowest byte, so 0x0000FF is red, while Qt's QRgb has blue there.
// Going through the separate components avoids mixing up the two orders.
QColor ToQColor(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

COLORREF FromQColor(const QColor& color) {
  return RGB(static_cast<BYTE>(color.red()), static_cast<BYTE>(color.green()), static_cast<BYTE>(color.blue()));
}

// A RECT excludes its right and bottom edges, while QRect's corner points are inclusive. {0, 0,
// 10, 5} becomes the corners (0, 0) and (9, 4), which is 10 wide and 5 high.
QRect ToQRect(const RECT& rect) { return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1)); }

RECT FromQRect(const QRect& rect) {
  // Adds the width because QRect::right() is one less than the RECT edge: left 0 and width 10 give
  // 10 again, where right() would give 9.
  return RECT{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

// Defined here because the conversion to the base class needs the complete object types, which
// gdi_internal.h provides.
HGDIOBJ ToObject(HPEN pen) { return pen; }
HGDIOBJ ToObject(HBRUSH brush) { return brush; }
HGDIOBJ ToObject(HFONT font) { return font; }
HGDIOBJ ToObject(HRGN region) { return region; }
HGDIOBJ ToObject(HBITMAP bitmap) { return bitmap; }

namespace {
template <class Object>
Object* Typed(HGDIOBJ object, DWORD type) {
  // The tag stands in for a dynamic_cast; null or an object of another kind gives null.
  return object && object->type == type ? static_cast<Object*>(object) : nullptr;
}
}  // namespace

template <>
HPEN FromObject<HPEN>(HGDIOBJ object) {
  return Typed<PenObject>(object, OBJ_PEN);
}
template <>
HBRUSH FromObject<HBRUSH>(HGDIOBJ object) {
  return Typed<BrushObject>(object, OBJ_BRUSH);
}
template <>
HFONT FromObject<HFONT>(HGDIOBJ object) {
  return Typed<FontObject>(object, OBJ_FONT);
}
template <>
HRGN FromObject<HRGN>(HGDIOBJ object) {
  return Typed<RegionObject>(object, OBJ_REGION);
}
template <>
HBITMAP FromObject<HBITMAP>(HGDIOBJ object) {
  return Typed<BitmapObject>(object, OBJ_BITMAP);
}

COLORREF GetSysColor(int index) {
  // A light scheme for tests and programs without a GUI application.
  auto fixed = [](int i) -> COLORREF {
    switch (i) {
      case COLOR_ACTIVECAPTION: return RGB(153, 180, 209);
      case COLOR_WINDOW: return RGB(255, 255, 255);
      case COLOR_CAPTIONTEXT:
      case COLOR_WINDOWTEXT:
      case COLOR_BTNTEXT: return RGB(0, 0, 0);
      case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
      case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
      case COLOR_3DFACE: return RGB(240, 240, 240);
      case COLOR_3DSHADOW: return RGB(160, 160, 160);
      case COLOR_GRAYTEXT: return RGB(109, 109, 109);
      case COLOR_3DHILIGHT: return RGB(255, 255, 255);
      case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
      case COLOR_3DLIGHT: return RGB(227, 227, 227);
      default: return RGB(0, 0, 0);
    }
  };
  // qobject_cast gives null both without an application and with a non-GUI one, and either case
  // uses the fixed scheme.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return fixed(index);
  QPalette palette = QGuiApplication::palette();
  switch (index) {
    case COLOR_ACTIVECAPTION:
    case COLOR_HIGHLIGHT: return FromQColor(palette.color(QPalette::Highlight));
    case COLOR_CAPTIONTEXT:
    case COLOR_HIGHLIGHTTEXT: return FromQColor(palette.color(QPalette::HighlightedText));
    case COLOR_WINDOW: return FromQColor(palette.color(QPalette::Base));
    case COLOR_WINDOWTEXT: return FromQColor(palette.color(QPalette::WindowText));
    case COLOR_BTNTEXT: return FromQColor(palette.color(QPalette::ButtonText));
    case COLOR_3DFACE: return FromQColor(palette.color(QPalette::Button));
    case COLOR_3DSHADOW: return FromQColor(palette.color(QPalette::Mid));
    // Greyed text has no colour role of its own in Qt; it is the normal text role in the disabled
    // group.
    case COLOR_GRAYTEXT: return FromQColor(palette.color(QPalette::Disabled, QPalette::Text));
    case COLOR_3DHILIGHT: return FromQColor(palette.color(QPalette::Light));
    case COLOR_3DDKSHADOW: return FromQColor(palette.color(QPalette::Shadow));
    case COLOR_3DLIGHT: return FromQColor(palette.color(QPalette::Midlight));
    // The cases above cover the same indexes as the fixed scheme, so what arrives here comes out
    // black.
    default: return fixed(index);
  }
}

HPEN CreatePen(int style, int width, COLORREF color) {
  auto* pen = new PenObject;
  pen->style = style;
  // A width of 0 means a one-pixel pen in GDI; negative widths are treated likewise.
  pen->width = std::max(width, 1);
  // Drops the high byte, which is not part of the RGB value, so that GetObjectW reports a plain
  // colour.
  pen->color = color & 0xFFFFFF;
  RegisterObject(pen);
  return pen;
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  // The width is a POINT in LOGPEN, and its y is unused.
  return pen ? CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto* brush = new BrushObject;
  brush->color = color & 0xFFFFFF;
  RegisterObject(brush);
  return brush;
}

HGDIOBJ GetStockObject(int index) {
  static std::mutex mutex;
  static HGDIOBJ stock[DEFAULT_GUI_FONT + 1] = {};
  if (index < 0 || index > DEFAULT_GUI_FONT) return nullptr;
  // Held while MakeStock runs, which takes the table lock inside it. Code holding the table lock
  // must therefore not call this function, or the two could deadlock.
  std::lock_guard lock(mutex);
  if (!stock[index]) stock[index] = MakeStock(index);
  return stock[index];
}

// A stock object reports success but stays. A bitmap selected into a DC is refused. An object held
// by a DC state is just marked: from then on it is no longer live, so a second call returns FALSE,
// and the last Release frees it.
BOOL DeleteObject(HGDIOBJ object) {
  if (!IsLiveObject(object)) return FALSE;
  if (object->stock) return TRUE;
  if (object->type == OBJ_BITMAP && static_cast<BitmapObject*>(object)->selectedIn) return FALSE;
  if (object->holders > 0) {
    object->deletePending = true;
    return TRUE;
  }
  FreeObject(object);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ object) { return IsLiveObject(object) ? object->type : 0; }

int GetObjectW(HGDIOBJ object, int size, void* buffer) {
  if (!IsLiveObject(object)) return 0;
  // A null buffer asks for the size needed, and a buffer that is too small gets nothing and
  // returns 0. A larger one is accepted, with just the structure's own bytes written.
  auto copy = [&](const auto& value) {
    int needed = static_cast<int>(sizeof(value));
    if (!buffer) return needed;
    if (size < needed) return 0;
    std::memcpy(buffer, &value, sizeof(value));
    return needed;
  };
  switch (object->type) {
    case OBJ_PEN: {
      auto* pen = static_cast<PenObject*>(object);
      LOGPEN log;
      log.lopnStyle = static_cast<UINT>(pen->style);
      log.lopnWidth.x = pen->width;
      log.lopnColor = pen->color;
      return copy(log);
    }
    case OBJ_BRUSH: {
      auto* brush = static_cast<BrushObject*>(object);
      LOGBRUSH log;
      log.lbStyle = brush->hollow ? BS_NULL : BS_SOLID;
      log.lbColor = brush->color;
      return copy(log);
    }
    case OBJ_FONT: return copy(static_cast<FontObject*>(object)->log);
    case OBJ_BITMAP: {
      auto& image = static_cast<BitmapObject*>(object)->image;
      BITMAP log;
      log.bmWidth = image.width();
      log.bmHeight = image.height();
      // Taken from QImage because its rows may be padded. At 32 bits per pixel, a width of 10
      // gives 40 bytes.
      log.bmWidthBytes = static_cast<LONG>(image.bytesPerLine());
      log.bmBitsPixel = static_cast<WORD>(image.depth());
      return copy(log);
    }
    // Regions end up here, as they have no structure to report.
    default: return 0;
  }
}

}  // namespace gdi
