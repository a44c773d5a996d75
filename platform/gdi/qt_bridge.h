// For the window layer only: device contexts over Qt painters and images, and Qt's view
// of regions and pictures. System code never includes this header.
//
// A window's paint event makes its QPainter, wraps it with CreatePainterDC (bounds: the
// widget's rectangle), hands the DC to WM_PAINT through BeginPaint (the DC provider, see
// gdi.h) or straight to a CPaintDC, and deletes the DC with DeleteDC before the painter
// ends.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QStringList>

#include "platform/gdi/gdi.h"

namespace gdi {

// The DC draws through the painter, which must outlive it; the painter's own clip (the
// paint event's update region) stays in force under the DC's clip region.
HDC CreatePainterDC(QPainter* painter, const QRect& bounds);
// A DC drawing into an image of the caller's: for tests and off-screen pictures.
HDC CreateImageDC(QImage* image);
QImage* TargetImage(HDC dc);

QRegion RegionOf(HRGN region);
HRGN CreateRegion(const QRegion& region);
QImage ImageOf(HBITMAP bitmap);
QImage ImageOf(HICON icon);
HBITMAP CreateBitmapFromImage(const QImage& image);
HICON CreateIconFromImage(const QImage& image);

// The families a font face name is drawn with, best first.
QStringList FamiliesFor(const QString& face);

QColor ToQColor(COLORREF color);
COLORREF FromQColor(const QColor& color);
QRect ToQRect(const RECT& rect);
RECT FromQRect(const QRect& rect);

}  // namespace gdi
