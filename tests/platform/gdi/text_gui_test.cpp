/*
 * Checks font selection, text measuring and text drawing by reading numbers and pixels back
 * through the GDI calls. Glyph shapes depend on the installed font, so many expectations compare
 * one measurement with another or allow a margin. Each test makes its own canvas, whose font stays
 * selected until the canvas is destroyed.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_test_support.h"

using namespace gdi;
using gdi_test::Canvas;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

// A canvas with a 16-pixel font selected and black text on a transparent background.
class TextCanvas : public Canvas {
 public:
  TextCanvas(int width, int height) : Canvas(width, height) {
    m_font = CreateFontW(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Arial");
    m_old = SelectObject(dc(), m_font);
    SetBkMode(dc(), TRANSPARENT);
  }
  // The old font goes back first, because a font must not be deleted while it is selected into a
  // DC. The base destructor deletes the DC after this body has run.
  ~TextCanvas() {
    SelectObject(dc(), m_old);
    DeleteObject(m_font);
  }
  SIZE Extent(const std::wstring& text) {
    SIZE size;
    GetTextExtentPoint32W(dc(), text.c_str(), static_cast<int>(text.size()), &size);
    return size;
  }

 private:
  HFONT m_font;
  HFONT m_old;
};

TEST(GdiFont, PositiveHeightIsTheCellHeight) {
  TextCanvas canvas(10, 10);
  TEXTMETRICW metrics;
  ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &metrics));
  // A positive height asks for a whole cell of 16 pixels, so the font found may fall a little
  // short of it but may not exceed it.
  EXPECT_LE(metrics.tmHeight, 16);
  EXPECT_GE(metrics.tmHeight, 14);
  EXPECT_EQ(canvas.Extent(L"Tg").cy, metrics.tmHeight);
  LOGFONTW log;
  // GetObjectW returns the number of bytes it stored, so the full structure size means every field
  // was filled.
  ASSERT_EQ(GetObjectW(GetCurrentObject(canvas.dc(), OBJ_FONT), sizeof log, &log), static_cast<int>(sizeof log));
  EXPECT_EQ(log.lfHeight, 16);
  EXPECT_STREQ(log.lfFaceName, L"Arial");
}

TEST(GdiFont, ExtentsGrowWithTheText) {
  TextCanvas canvas(10, 10);
  EXPECT_EQ(canvas.Extent(L"").cx, 0);
  EXPECT_GT(canvas.Extent(L"WWWW").cx, canvas.Extent(L"WW").cx);
  EXPECT_GT(canvas.Extent(L"\u0416\u0416").cx, 0);
}

TEST(GdiText, CalcRectMeasuresWithoutDrawing) {
  TextCanvas canvas(200, 100);
  std::wstring text = L"Hello world";
  RECT r{10, 10, 10, 10};
  // The -1 means the text ends at its NUL. DT_CALCRECT stretches the empty rectangle to fit the
  // text and returns the height without drawing.
  int height = DrawTextW(canvas.dc(), text.c_str(), -1, &r, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(r.right - r.left, canvas.Extent(text).cx);
  EXPECT_EQ(r.bottom - r.top, height);
  EXPECT_EQ(canvas.Inked({0, 0, 200, 100}), 0);
}

TEST(GdiText, WordBreakWrapsIntoMoreLines) {
  TextCanvas canvas(200, 200);
  std::wstring text = L"one two three four five six";
  // This width ends inside "three", so the first line holds "one two" at most and the rest needs
  // at least two more lines.
  int width = canvas.Extent(L"one two thr").cx;
  RECT one{0, 0, 1000, 0};
  int single = DrawTextW(canvas.dc(), text.c_str(), -1, &one, DT_CALCRECT);
  RECT wrapped{0, 0, width, 0};
  int many = DrawTextW(canvas.dc(), text.c_str(), -1, &wrapped, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_GE(many, 3 * single);
  EXPECT_LE(wrapped.right, width);
  // Line breaks in the text count without word breaking too.
  RECT lines{0, 0, 1000, 0};
  // Both "\n" and "\r\n" count as one break, giving three lines. With DT_SINGLELINE the breaks
  // lose their effect and one line height is left.
  EXPECT_EQ(DrawTextW(canvas.dc(), L"a\nb\r\nc", -1, &lines, DT_CALCRECT), 3 * single);
  EXPECT_EQ(DrawTextW(canvas.dc(), L"a\nb\r\nc", -1, &lines, DT_CALCRECT | DT_SINGLELINE), single);
}

TEST(GdiText, CentredSingleLineSitsInTheMiddle) {
  TextCanvas canvas(200, 60);
  SetTextColor(canvas.dc(), RGB(0, 0, 0));
  RECT r{0, 0, 200, 60};
  DrawTextW(canvas.dc(), L"HHHH", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  RECT ink = canvas.InkBox();
  ASSERT_GT(ink.right, ink.left);
  int middleX = (ink.left + ink.right) / 2;
  int middleY = (ink.top + ink.bottom) / 2;
  EXPECT_NEAR(middleX, 100, 3);
  // The vertical margin is wider because the cell keeps room for descenders, which capitals do not
  // use.
  EXPECT_NEAR(middleY, 30, 4);
}

TEST(GdiText, VCenterWithoutSingleLineDrawsAtTheTop) {
  TextCanvas canvas(200, 60);
  RECT r{0, 0, 200, 60};
  // DT_VCENTER works only together with DT_SINGLELINE. A centred 16-pixel cell would span about 22
  // to 38 here, so ink ending above 20 shows that the flag was ignored.
  DrawTextW(canvas.dc(), L"HHHH", -1, &r, DT_VCENTER);
  RECT ink = canvas.InkBox();
  ASSERT_GT(ink.bottom, ink.top);
  EXPECT_LT(ink.bottom, 20);
  EXPECT_LT(ink.left, 4);
}

TEST(GdiText, EndEllipsisShortensAndModifiesTheBuffer) {
  TextCanvas canvas(200, 40);
  std::wstring title = L"A rather long title for a narrow box";
  int width = canvas.Extent(L"A rather lo").cx;
  // DT_MODIFYSTRING may write up to four characters more than the text had, so four spare NULs
  // follow the title.
  std::wstring buffer = title + std::wstring(4, L'\0');
  RECT r{0, 0, width, 30};
  DrawTextW(canvas.dc(), buffer.data(), static_cast<int>(title.size()), &r, DT_END_ELLIPSIS | DT_MODIFYSTRING);
  std::wstring shown(buffer.c_str());
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), L"...");
  // What stands before the dots must be an unbroken start of the title.
  EXPECT_EQ(title.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0);
  EXPECT_LE(canvas.Extent(shown).cx, width);
  EXPECT_EQ(canvas.Inked({width, 0, 200, 40}), 0) << "nothing is drawn past the rectangle";

  // Without the ellipsis flag the text is only clipped, and the buffer left alone.
  std::wstring kept = title;
  RECT clipped{0, 0, width, 30};
  DrawTextW(canvas.dc(), kept.data(), static_cast<int>(kept.size()), &clipped, DT_MODIFYSTRING);
  EXPECT_EQ(kept, title);
}

TEST(GdiText, PrefixAmpersandsAreNotShown) {
  TextCanvas canvas(200, 40);
  RECT a{0, 0, 0, 0};
  RECT b{0, 0, 0, 0};
  RECT c{0, 0, 0, 0};
  DrawTextW(canvas.dc(), L"&Open", -1, &a, DT_CALCRECT | DT_SINGLELINE);
  DrawTextW(canvas.dc(), L"Open", -1, &b, DT_CALCRECT | DT_SINGLELINE);
  DrawTextW(canvas.dc(), L"&Open", -1, &c, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(a.right, b.right);
  EXPECT_GT(c.right, b.right);
}

TEST(GdiText, OpaqueBackgroundFillsBehindTheText) {
  TextCanvas canvas(100, 30);
  SetBkMode(canvas.dc(), OPAQUE);
  SetBkColor(canvas.dc(), RGB(0, 255, 0));
  SetTextColor(canvas.dc(), RGB(0, 0, 255));
  TextOutW(canvas.dc(), 5, 5, L"ii", 2);
  // The point (5, 5) is the corner of the text cell, which opaque mode fills, while x = 60 lies
  // well past two narrow letters.
  EXPECT_EQ(canvas.At(5, 5), RGB(0, 255, 0));
  EXPECT_EQ(canvas.At(60, 5), kWhite);
}

TEST(GdiText, FrameworkDrawTextAndExtent) {
  TextCanvas canvas(100, 30);
  CDC* dc = CDC::FromHandle(canvas.dc());
  CSize size = dc->GetTextExtent(L"Hello");
  CRect r(0, 0, 0, 0);
  dc->DrawText(L"Hello", &r, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(r.Size(), size);
}

}  // namespace
