/*
 * Checks the named pens, brushes and fonts of the shared palette, mostly by drawing with them on a
 * small canvas and reading the pixels back. Changes go in through the global settings, to which
 * the palette is subscribed, and the tests then look the objects up again by name. The palette and
 * the settings outlive each test, so a test that changes a built-in colour has to put it back.
 * Fake windows record the repainting that a switch to system colours sets off.
 */
#include <gtest/gtest.h>

#include "foundation/global_settings.h"
#include "platform/gdi/gdi_test_support.h"
#include "ui/widgets/paint_palette.h"
#include "ui/widgets/widgets_test_support.h"

using namespace gdi;
using gdi_test::Canvas;

namespace {

void EnsurePalette() {
  // The palette belongs to the whole process, so it is filled and subscribed by the first test
  // that needs it and then left alone.
  static bool built = false;
  if (built) return;
  built = true;
  GetGraphicalPaintPalette().AddSystemColors();
  GetGraphicalPaintPalette().Subscribe();
}

// The key's prefix picks the kind of object: B_ for the brush of a name and P_ for its pen, which
// change independently.
void SetPaletteSetting(const CSetting& setting) {
  CGlobalSettings::Instance().SetSetting(nullptr, L"PaintPalette", setting, kChangeBySetting);
}

class PaintPalette : public testing::Test {
 protected:
  void SetUp() override { EnsurePalette(); }
  // Goes back to the built-in colours even when a test stops halfway in system colours. Changed
  // colour entries are not touched here.
  void TearDown() override { SetPaletteSetting(CSetting(L"useSystemColors", false)); }
};

// The colour a palette brush fills with.
COLORREF FillColor(CBrush* brush) {
  // Shows what the brush really paints, not what the palette has noted down. The brush must not be
  // null, since it is dereferenced for the fill.
  Canvas canvas(2, 2);
  RECT r{0, 0, 2, 2};
  FillRect(canvas.dc(), &r, *brush);
  return canvas.At(0, 0);
}

COLORREF LineColor(CPen* pen) {
  Canvas canvas(4, 1);
  HPEN old = SelectObject(canvas.dc(), static_cast<HPEN>(*pen));
  // LineTo leaves out its end point, so the line covers pixels 0 to 2 and the first one is read.
  MoveToEx(canvas.dc(), 0, 0, nullptr);
  LineTo(canvas.dc(), 3, 0);
  // The old pen goes back in before the canvas is gone, so the palette's pen does not stay
  // selected in a device context.
  SelectObject(canvas.dc(), old);
  return canvas.At(0, 0);
}

struct ColorRow {
  const wchar_t* name;
  // False means that the name has a pen only, and that asking for its brush must give null.
  bool brush;
  COLORREF color;
};

TEST_F(PaintPalette, BuiltInColoursDrawAndReadBack) {
  const ColorRow rows[] = {
      {L"bgLight", true, 0xEDE4E4},          {L"bgMedium", true, 0xD6AB9A},
      {L"bgDark", true, 0xBF7F63},           {L"LtoDShadowOuter", false, 0xFFFFFF},
      {L"MtoDShadowOuter", false, 0x9D5C47}, {L"MtoDShadowInner", false, 0x783D2E},
      {L"gradientColor", true, 0xE0CABE},    {L"toolbar_separator", false, 0x808080},
      {L"playCtrl_border", false, 0x000000}, {L"dialogTitleTest_Shadow", false, 0x828282},
      {L"tab_hoover", false, 0xFAFAFA},      {L"bgDialogTitle", true, 0xD6AB9A},
      {L"AboutLinkColor", false, 0xFF0000},
  };
  for (const ColorRow& row : rows) {
    SCOPED_TRACE(testing::Message() << std::string(row.name, row.name + wcslen(row.name)));
    ASSERT_NE(GetPalettePen(row.name), nullptr);
    // A non-null pen proves little, as unknown names also get one; the colour of the drawn line
    // shows that the entry exists.
    EXPECT_EQ(LineColor(GetPalettePen(row.name)), row.color);
    EXPECT_EQ(GetPaletteColor(row.name, kPalettePen), row.color);
    if (row.brush) {
      ASSERT_NE(GetPaletteBrush(row.name), nullptr);
      EXPECT_EQ(FillColor(GetPaletteBrush(row.name)), row.color);
      EXPECT_EQ(GetPaletteColor(row.name, kPaletteBrush), row.color);
    } else {
      EXPECT_EQ(GetPaletteBrush(row.name), nullptr);
    }
  }
  // Colours are settings as text of red, green and blue.
  EXPECT_EQ(CGlobalSettings::Instance().GetSetting(L"PaintPalette", L"B_bgMedium").GetValue(), L"154,171,214");
}

TEST_F(PaintPalette, NullObjectsAndUnknownNames) {
  CPen* nullPen = GetPalettePen(L"NULL");
  ASSERT_NE(nullPen, nullptr);
  LOGPEN log;
  nullPen->GetObject(sizeof log, &log);
  EXPECT_EQ(log.lopnStyle, static_cast<UINT>(PS_NULL));
  ASSERT_NE(GetPaletteBrush(L"NULL"), nullptr);
  EXPECT_EQ(GetPaletteBrush(L"NULL")->GetSafeHandle(), GetStockObject(NULL_BRUSH));
  // Pens differ from the rest here: an unknown name still gives a pen that can be selected and
  // draws nothing, while brushes and fonts come back null and have to be checked before use.
  EXPECT_EQ(GetPalettePen(L"neverAdded"), nullPen) << "an unknown pen is the invisible one";
  EXPECT_EQ(GetPaletteBrush(L"neverAdded"), nullptr);
  EXPECT_EQ(GetPaletteFont(L"neverAdded"), nullptr);
}

TEST_F(PaintPalette, SharedNamesAreTheSameObjects) {
  // Compared by pointer, because a shared name has to lead to the very same object and not to a
  // copy of equal colour.
  EXPECT_EQ(GetPaletteBrush(L"toolbar_background"), GetPaletteBrush(L"bgMedium"));
  EXPECT_EQ(GetPalettePen(L"toolbar_background"), GetPalettePen(L"bgMedium"));
  EXPECT_EQ(GetPaletteBrush(L"propPage_background"), GetPaletteBrush(L"bgLight"));
}

TEST_F(PaintPalette, FontsByPixelHeightWeightAndFace) {
  struct {
    const wchar_t* name;
    int height;
    int weight;
    bool italic;
  } rows[] = {{L"bookshelf_title", 16, FW_BOLD, false},
              {L"bookshelf_author", 14, FW_NORMAL, true},
              {L"dlg_title", 16, FW_NORMAL, false},
              {L"list_group", 16, FW_BOLD, false},
              {L"editbox", 14, FW_NORMAL, false}};
  for (auto& row : rows) {
    CFont* font = GetPaletteFont(row.name);
    ASSERT_NE(font, nullptr);
    LOGFONTW log;
    font->GetLogFont(&log);
    // A positive lfHeight is the height of the character cell; a negative one would mean the
    // height of the letters alone.
    EXPECT_EQ(log.lfHeight, row.height);
    EXPECT_EQ(log.lfWeight, row.weight);
    EXPECT_EQ(log.lfItalic != 0, row.italic);
    EXPECT_STREQ(log.lfFaceName, L"Arial");
  }
}

TEST_F(PaintPalette, ASettingChangeRebuildsOnlyItsObject) {
  CSetting red(L"B_bgLight", RGB(255, 0, 0));
  SetPaletteSetting(red);
  EXPECT_EQ(FillColor(GetPaletteBrush(L"bgLight")), RGB(255, 0, 0));
  // The second name shares the bgLight brush, so it has to change too, while the pen of bgLight,
  // stored under its own key, keeps the old colour.
  EXPECT_EQ(FillColor(GetPaletteBrush(L"propPage_background")), RGB(255, 0, 0));
  EXPECT_EQ(LineColor(GetPalettePen(L"bgLight")), 0xEDE4E4u);
  CBrush* before = GetPaletteBrush(L"bgLight");
  SetPaletteSetting(red);
  EXPECT_EQ(GetPaletteBrush(L"bgLight"), before) << "the same value rebuilds nothing";

  // A shared name follows the entry it shares.
  SetPaletteSetting(CSetting(L"B_bgMedium", RGB(0, 0, 255)));
  EXPECT_EQ(FillColor(GetPaletteBrush(L"toolbar_background")), RGB(0, 0, 255));

  // Restores the built-in colours for the tests that follow, as TearDown does not. The casts give
  // the literals the colour type; a bare 0xEDE4E4 would be a plain int.
  SetPaletteSetting(CSetting(L"B_bgLight", static_cast<win::COLORREF>(0xEDE4E4)));
  SetPaletteSetting(CSetting(L"B_bgMedium", static_cast<win::COLORREF>(0xD6AB9A)));
  EXPECT_EQ(FillColor(GetPaletteBrush(L"bgLight")), 0xEDE4E4u);
}

TEST_F(PaintPalette, SystemAndStrayKeysAreNeverRebuilt) {
  CBrush* system = GetPaletteBrush(L"SYS_bgColor");
  ASSERT_NE(system, nullptr);
  COLORREF color = FillColor(system);
  // The setting is accepted but the brush keeps its colour. Afterwards the real system colour is
  // stored again, so that no wrong value remains under the key.
  SetPaletteSetting(CSetting(L"B_SYS_bgColor", RGB(1, 2, 3)));
  EXPECT_EQ(FillColor(GetPaletteBrush(L"SYS_bgColor")), color);
  SetPaletteSetting(CSetting(L"B_SYS_bgColor", GetSysColor(COLOR_3DFACE)));

  // A hand-edited key of no entry must not replace the null pen it was looked up as.
  CPen* nullPen = GetPalettePen(L"NULL");
  // Looking up the unknown name first makes it resolve to the null pen; the setting for that name
  // then must not put a coloured pen in its place, or everything drawn with the invisible pen
  // would show.
  GetPalettePen(L"strayKey");
  SetPaletteSetting(CSetting(L"P_strayKey", RGB(9, 9, 9)));
  EXPECT_EQ(GetPalettePen(L"NULL"), nullPen);
  LOGPEN log;
  nullPen->GetObject(sizeof log, &log);
  EXPECT_EQ(log.lopnStyle, static_cast<UINT>(PS_NULL));
  // Nor may a shared name replace the entry it shares.
  SetPaletteSetting(CSetting(L"B_toolbar_background", RGB(9, 9, 9)));
  EXPECT_EQ(FillColor(GetPaletteBrush(L"bgMedium")), 0xD6AB9Au);
}

TEST_F(PaintPalette, SystemColoursSwitchAliasesRepaintAndRefreshTrackbars) {
  widgets_test::FakeWindows windows;
  win::HWND main = windows.Create(L"TgFrame");
  win::HWND pane = windows.Create(L"TgPane", main);
  // The trackbar sits one level below the main window's direct children, so finding it takes a
  // walk through the whole tree. The button next to the pane is there to be passed over.
  win::HWND slider = windows.Create(L"msctls_trackbar32", pane, {0, 0, 120, 24});
  windows.Create(L"button", main);
  GetGraphicalPaintPalette().SetMainWindow(main);

  SetPaletteSetting(CSetting(L"useSystemColors", false));
  EXPECT_TRUE(windows.invalidated.empty()) << "setting the current value does nothing";

  SetPaletteSetting(CSetting(L"useSystemColors", true));
  CBrush* system = GetPaletteBrush(L"SYS_bgColor");
  // In system colours the five background names all lead to one brush, so they are compared by
  // pointer.
  for (const wchar_t* name : {L"bgLight", L"bgMedium", L"bgDark", L"toolbar_background", L"propPage_background"})
    EXPECT_EQ(GetPaletteBrush(name), system);
  EXPECT_EQ(GetPalettePen(L"MtoDShadowOuter"), GetPalettePen(L"SYS_inactiveBorder"));
  EXPECT_NE(GetPaletteFont(L"dlg_title"), nullptr);
  EXPECT_EQ(GetPaletteColor(L"dialogText", kPalettePen), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(GetPaletteColor(L"bgLight", kPaletteBrush), GetSysColor(COLOR_3DFACE));

  EXPECT_EQ(windows.invalidated, std::vector<win::HWND>{main});
  EXPECT_EQ(windows.updated, std::vector<win::HWND>{main});
  // The trackbar is made one pixel wider and then set back, 121 and then 120, so it ends at its
  // old size after two real size changes. No other window is resized.
  ASSERT_EQ(windows.resized.size(), 2u);
  EXPECT_EQ(windows.resized[0].first, slider);
  EXPECT_EQ(windows.resized[0].second.cx, 121);
  EXPECT_EQ(windows.resized[1].second.cx, 120);
  EXPECT_EQ(windows.resized[1].second.cy, 24);
  EXPECT_EQ(windows.shown, std::vector<win::HWND>{slider});

  SetPaletteSetting(CSetting(L"useSystemColors", false));
  EXPECT_EQ(FillColor(GetPaletteBrush(L"bgLight")), 0xEDE4E4u);
  // The main window is one of the fake windows, which end with this test, while the palette lives
  // on and must not keep the handle.
  GetGraphicalPaintPalette().SetMainWindow(nullptr);
}

TEST_F(PaintPalette, SelectionsKeepOneOldObjectOfEachSort) {
  Canvas canvas(10, 10);
  CDC* dc = CDC::FromHandle(canvas.dc());
  CPen* original = dc->GetCurrentPen();
  CPaletteSelection selection;
  EXPECT_FALSE(RestorePaletteSelection(selection, dc));
  // The result is 0 when the replaced object is stored in the selection and 1 when one of that
  // sort is already held. The second pen is then not selected, so the original is never
  // overwritten and can still be restored.
  EXPECT_EQ(SelectPalettePen(L"bgDark", selection, dc), 0);
  EXPECT_EQ(SelectPalettePen(L"bgLight", selection, dc), 1);
  EXPECT_EQ(dc->GetCurrentPen(), GetPalettePen(L"bgDark"));
  EXPECT_EQ(SelectPaletteBrush(L"bgDark", selection, dc), 0);
  EXPECT_EQ(SelectPaletteFont(L"dlg_title", selection, dc), 0);
  EXPECT_EQ(selection.oldPen, original);
  EXPECT_TRUE(RestorePaletteSelection(selection, dc));
  EXPECT_EQ(dc->GetCurrentPen(), original);
  // Restoring also empties the selection, which leaves it as it was before the first object was
  // selected.
  EXPECT_EQ(selection.oldPen, nullptr);
  EXPECT_EQ(selection.oldFont, nullptr);
}

}  // namespace
