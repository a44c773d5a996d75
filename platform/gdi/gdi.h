// Drawing with the GDI names and conventions the program is written against, over Qt's
// raster painter.
//
// Conventions kept from the original:
// - COLORREF is 0x00BBGGRR (red in the low byte);
// - a line does not draw its end pixel; Rectangle, RoundRect and Ellipse cover left..right-1
//   and top..bottom-1, and with the null pen their fill is one pixel narrower and shorter;
// - a DC starts with the black pen, the white brush, the default font, black text on an
//   opaque white background; SaveDC/RestoreDC save and restore the selected objects,
//   colours, background mode, current position and clip region;
// - a font's positive height is its cell height, a negative one its character height;
// - DT_VCENTER and DT_BOTTOM take effect only with DT_SINGLELINE.
//
// Differences:
// - handles are pointers to objects of this layer; a stale handle is detected and refused;
// - deleting an object still selected into a DC only marks it: it goes once no DC holds it;
// - icons and bitmaps carry an alpha channel; DrawIconEx blends it;
// - only the raster operations SRCCOPY, WHITENESS and BLACKNESS are known to BitBlt;
// - there are no mapping modes: logical units are pixels, the origin is the DC's top left.
//
// A DC over a window comes from the window layer (SetWindowDCProvider); without one,
// GetDC gives a DC that measures text and draws into a scratch image.
#pragma once

#include <functional>
#include <string>

#include "platform/win/win.h"

namespace win {
// Red in the low byte, then green, then blue.
using COLORREF = DWORD;
}  // namespace win

namespace gdi {

using win::BOOL;
using win::BYTE;
using win::COLORREF;
using win::DWORD;
using win::FALSE;
using win::HWND;
using win::LONG;
using win::POINT;
using win::RECT;
using win::SIZE;
using win::TRUE;
using win::UINT;
using win::WORD;

struct GdiObject;
struct PenObject;
struct BrushObject;
struct FontObject;
struct RegionObject;
struct BitmapObject;
struct IconObject;
struct DeviceContext;

using HGDIOBJ = GdiObject*;
using HPEN = PenObject*;
using HBRUSH = BrushObject*;
using HFONT = FontObject*;
using HRGN = RegionObject*;
using HBITMAP = BitmapObject*;
using HICON = IconObject*;
using HDC = DeviceContext*;

// The typed handles turn into the general one and back; a handle of another kind gives none.
HGDIOBJ ToObject(HPEN pen);
HGDIOBJ ToObject(HBRUSH brush);
HGDIOBJ ToObject(HFONT font);
HGDIOBJ ToObject(HRGN region);
HGDIOBJ ToObject(HBITMAP bitmap);
inline HGDIOBJ ToObject(HGDIOBJ object) { return object; }
template <class Handle>
Handle FromObject(HGDIOBJ object);
template <>
HPEN FromObject<HPEN>(HGDIOBJ object);
template <>
HBRUSH FromObject<HBRUSH>(HGDIOBJ object);
template <>
HFONT FromObject<HFONT>(HGDIOBJ object);
template <>
HRGN FromObject<HRGN>(HGDIOBJ object);
template <>
HBITMAP FromObject<HBITMAP>(HGDIOBJ object);
template <>
inline HGDIOBJ FromObject<HGDIOBJ>(HGDIOBJ object) {
  return object;
}

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

// Object types (GetObjectType).
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_REGION = 8;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Font weights, character sets and the creation details the layer accepts and ignores.
constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD ANSI_CHARSET = 0;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD NONANTIALIASED_QUALITY = 3;
constexpr DWORD ANTIALIASED_QUALITY = 4;
constexpr DWORD DEFAULT_PITCH = 0;
constexpr DWORD FF_DONTCARE = 0;
constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  wchar_t lfFaceName[LF_FACESIZE] = {};
};

struct LOGPEN {
  UINT lopnStyle = 0;
  POINT lopnWidth;
  COLORREF lopnColor = 0;
};

struct LOGBRUSH {
  UINT lbStyle = 0;  // BS_SOLID or BS_NULL
  COLORREF lbColor = 0;
  std::uintptr_t lbHatch = 0;
};
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;

struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  LONG bmWidthBytes = 0;
  WORD bmPlanes = 1;
  WORD bmBitsPixel = 32;
  void* bmBits = nullptr;
};

struct TEXTMETRICW {
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmInternalLeading = 0;
  LONG tmExternalLeading = 0;
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
  LONG tmWeight = 0;
};

// DrawText flags.
constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
constexpr UINT DT_VCENTER = 0x00000004;
constexpr UINT DT_BOTTOM = 0x00000008;
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_EXPANDTABS = 0x00000040;
constexpr UINT DT_NOCLIP = 0x00000100;
constexpr UINT DT_CALCRECT = 0x00000400;
constexpr UINT DT_NOPREFIX = 0x00000800;
constexpr UINT DT_END_ELLIPSIS = 0x00008000;
constexpr UINT DT_MODIFYSTRING = 0x00010000;
constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;

// Region results and combination modes.
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// Polygon fill modes.
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// PolyDraw point types.
constexpr BYTE PT_CLOSEFIGURE = 0x01;
constexpr BYTE PT_LINETO = 0x02;
constexpr BYTE PT_BEZIERTO = 0x04;
constexpr BYTE PT_MOVETO = 0x06;

// Arc directions, as seen on the screen.
constexpr int AD_COUNTERCLOCKWISE = 1;
constexpr int AD_CLOCKWISE = 2;

// Raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// DrawIconEx.
constexpr UINT DI_NORMAL = 0x0003;

// System colours.
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_3DFACE = 15;
constexpr int COLOR_BTNFACE = COLOR_3DFACE;
constexpr int COLOR_3DSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_3DHILIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;

// Colour of a system element: from the desktop's palette once a GUI application exists,
// else a fixed light scheme.
COLORREF GetSysColor(int index);

// Objects.
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF color);
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, const wchar_t* face);
HFONT CreateFontIndirectW(const LOGFONTW* font);
HGDIOBJ GetStockObject(int index);
BOOL DeleteObject(HGDIOBJ object);
DWORD GetObjectType(HGDIOBJ object);
int GetObjectW(HGDIOBJ object, int size, void* buffer);  // LOGPEN, LOGBRUSH, LOGFONTW or BITMAP
template <class Handle>
BOOL DeleteObject(Handle object) {
  return DeleteObject(ToObject(object));
}
template <class Handle>
int GetObjectW(Handle object, int size, void* buffer) {
  return GetObjectW(ToObject(object), size, buffer);
}

// Device contexts.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Selecting a pen gives back the pen it replaced, and so on.
template <class Handle>
Handle SelectObject(HDC dc, Handle object) {
  return FromObject<Handle>(SelectObject(dc, ToObject(object)));
}
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);  // a negative number counts back from the latest
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

// Lines and shapes.
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL PolyBezierTo(HDC dc, const POINT* points, DWORD count);
BOOL PolyDraw(HDC dc, const POINT* points, const BYTE* types, int count);
int SetArcDirection(HDC dc, int direction);
BOOL ArcTo(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Polygon(HDC dc, const POINT* points, int count);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);

// Paths: between BeginPath and EndPath the line and curve calls add to the path.
BOOL BeginPath(HDC dc);
BOOL EndPath(HDC dc);
BOOL CloseFigure(HDC dc);
BOOL AbortPath(HDC dc);
BOOL FillPath(HDC dc);
BOOL StrokePath(HDC dc);
BOOL StrokeAndFillPath(HDC dc);

// Text. DrawTextW with DT_MODIFYSTRING writes the shortened text back; the buffer must
// have room for four characters more than count.
int DrawTextW(HDC dc, wchar_t* text, int count, RECT* rect, UINT format);
int DrawTextW(HDC dc, const wchar_t* text, int count, RECT* rect, UINT format);
BOOL TextOutW(HDC dc, int x, int y, const wchar_t* text, int count);
BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int count, SIZE* size);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);

// Regions and clipping.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
int GetRgnBox(HRGN region, RECT* box);
int OffsetRgn(HRGN region, int dx, int dy);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
int SelectClipRgn(HDC dc, HRGN region);  // a copy; none removes the clip region
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int GetClipBox(HDC dc, RECT* box);

// Bitmaps, images and icons.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int xSource, int ySource, DWORD rop);
BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int xSource, int ySource,
                int widthSource, int heightSource, DWORD rop);
// A PNG, SVG or any image format the toolkit reads; none when the file cannot be read.
// An SVG is drawn at width x height (its own size when 0); other formats keep their size.
HBITMAP LoadImageFile(const std::wstring& path, int width = 0, int height = 0);
// An icon from an image file, scaled to width x height (its own size when 0).
HICON LoadIconFile(const std::wstring& path, int width = 0, int height = 0);
HICON CreateIconFromBitmap(HBITMAP bitmap);
BOOL DestroyIcon(HICON icon);
SIZE GetIconSize(HICON icon);
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flickerFreeBrush,
                UINT flags);

// Numbered image resources (icons, bitmaps, "IMAGE" resources) are files under the
// program's resources; the program registers each number's file once.
void RegisterImageResource(int id, const std::wstring& path);
std::wstring ImageResourcePath(int id);  // empty when the number is not registered
HICON LoadIconResource(int id, int width, int height);
HBITMAP LoadBitmapResource(int id);

// Window device contexts. The window layer installs the provider; BeginPaint answers only
// while the window is painting (inside the toolkit's paint event).
struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = 0;
  RECT rcPaint;
};
struct WindowDCProvider {
  std::function<HDC(HWND, PAINTSTRUCT*)> beginPaint;
  std::function<void(HWND, const PAINTSTRUCT*)> endPaint;
  std::function<HDC(HWND)> getDC;
  std::function<int(HWND, HDC)> releaseDC;
};
void SetWindowDCProvider(WindowDCProvider provider);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
// A DC over a scratch image of the given size: for measuring, and for tests.
HDC CreateScratchDC(int width, int height);

}  // namespace gdi
