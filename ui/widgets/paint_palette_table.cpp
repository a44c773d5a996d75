// The palette's names, colours and fonts: every skinned window names its entries from here.
#include "platform/gdi/gdi.h"
#include "ui/widgets/paint_palette.h"

namespace {

// Pairs a palette name with an index into the system colour table; systemColor goes through
// GetSysColor first and is not itself a colour. A name may appear twice, once for each kind.
struct SystemEntry {
  const wchar_t* name;
  int kind;
  int systemColor;
};

// These names are what the alias column of the colour tables refers to. A colour entry with brush
// set needs its alias here under both kinds, as bgColor, highlight and activeCaption have; for a
// pen-only entry the system pen is enough.
const SystemEntry kSystemEntries[] = {
    {L"bgColor", kPaletteSystemBrush, gdi::COLOR_3DFACE},
    {L"bgColor", kPaletteSystemPen, gdi::COLOR_3DFACE},
    {L"border", kPaletteSystemPen, gdi::COLOR_3DLIGHT},
    {L"inactiveBorder", kPaletteSystemPen, gdi::COLOR_3DDKSHADOW},
    {L"borderInner", kPaletteSystemPen, gdi::COLOR_3DLIGHT},
    {L"borderOuter", kPaletteSystemPen, gdi::COLOR_3DDKSHADOW},
    {L"highlight", kPaletteSystemPen, gdi::COLOR_HIGHLIGHT},
    {L"highlight", kPaletteSystemBrush, gdi::COLOR_HIGHLIGHT},
    {L"highlightText", kPaletteSystemPen, gdi::COLOR_HIGHLIGHTTEXT},
    {L"windowText", kPaletteSystemPen, gdi::COLOR_WINDOWTEXT},
    {L"activeCaption", kPaletteSystemBrush, gdi::COLOR_ACTIVECAPTION},
    {L"activeCaption", kPaletteSystemPen, gdi::COLOR_ACTIVECAPTION},
    {L"activeCaptionText", kPaletteSystemPen, gdi::COLOR_CAPTIONTEXT},
};

// The colour is a COLORREF, with blue in the high byte and red in the low one: 0xD6AB9A is red 9A,
// green AB, blue D6, and 0xFF0000 is pure blue, not red.
struct ColorEntry {
  const wchar_t* name;
  bool brush;  // a brush entry and then a pen entry; else a pen alone
  win::COLORREF color;
  const wchar_t* alias;
};

// Up to toolbar_separator; the shared names follow it, then the rest.
const ColorEntry kColorsBeforeShared[] = {
    {L"bgLight", true, 0xEDE4E4, L"bgColor"},
    {L"bgMedium", true, 0xD6AB9A, L"bgColor"},
    {L"bgDark", true, 0xBF7F63, L"bgColor"},
    {L"LtoDShadowOuter", false, 0xFFFFFF, L"borderOuter"},
    {L"LtoDShadowInner", false, 0xE9E9E9, L"borderInner"},
    {L"MtoDShadowOuter", false, 0x9D5C47, L"inactiveBorder"},
    {L"MtoDShadowInner", false, 0x783D2E, L"inactiveBorder"},
    {L"gradientColor", true, 0xE0CABE, L"highlight"},
    {L"playCtrl_gradientColor", true, 0xE0CABE, L"bgColor"},
    {L"toolbar_separator", false, 0x808080, L"inactiveBorder"},
};

// Entered after the shared names. A new colour that a shared name is to point at belongs in the
// table before, so that it exists when AddAlias runs.
const ColorEntry kColorsAfterShared[] = {
    {L"playCtrl_border", false, 0x000000, L"inactiveBorder"},
    {L"TabText", false, 0xFAFAFA, L"windowText"},
    {L"TabText_Shadow", false, 0x828282, L"windowText"},
    {L"TabText_Highlight", false, 0x0A0D0A, L"highlightText"},
    {L"TabText_Caption", false, 0x72211E, L"windowText"},
    {L"TabText_Caption_Shadow", false, 0xEDE4E4, L"highlightText"},
    {L"PropPageText", false, 0x72211E, L"windowText"},
    {L"dialogTitleText", false, 0xFAFAFA, L"activeCaptionText"},
    {L"dialogTitleTest_Shadow", false, 0x828282, L"windowText"},
    {L"dialogText", false, 0x72211E, L"windowText"},
    {L"tab_hoover", false, 0xFAFAFA, L"windowText"},
    {L"tab_focus_sel", false, 0x72211E, L"windowText"},
    {L"bgDialogTitle", true, 0xD6AB9A, L"activeCaption"},
    {L"AboutLinkColor", false, 0xFF0000, L"highlightText"},
};

// Holds no face name, because RegisterDefaultSettings gives every font the same one.
struct FontEntry {
  const wchar_t* name;
  int size;
  bool bold;
  bool italic;
};

const FontEntry kFonts[] = {
    {L"bookshelf_title", 16, true, false}, {L"bookshelf_author", 14, false, true}, {L"dlg_title", 16, false, false},
    {L"tab_title", 16, false, false},      {L"tab_item", 14, false, false},        {L"slider_text", 16, false, false},
    {L"list_group", 16, true, false},      {L"editbox", 14, false, false},
};

// N is deduced from the array, so one function takes both tables whatever their length. The first
// table's ten entries, five of them with a brush, make fifteen AddEntry calls.
template <std::size_t N>
void AddColors(CGraphicalPaintPaletteSA& palette, const ColorEntry (&entries)[N]) {
  for (const ColorEntry& entry : entries) {
    if (entry.brush) palette.AddEntry(entry.name, entry.color, kPaletteBrush, entry.alias);
    palette.AddEntry(entry.name, entry.color, kPalettePen, entry.alias);
  }
}

}  // namespace

// Has to run while the store is still empty: the null pen must land at position 0, since
// LookupIndex enters unknown keys there. The null brush then gets position 1 and the system
// colours follow.
void CGraphicalPaintPaletteSA::AddSystemColors() {
  auto nullPen = std::make_unique<gdi::CPen>(gdi::PS_NULL, 0, 0);
  m_objects.push_back(std::move(nullPen));
  m_index[L"P_NULL"] = m_objects.size() - 1;
  auto nullBrush = std::make_unique<gdi::CBrush>();
  nullBrush->Attach(gdi::GetStockObject(gdi::NULL_BRUSH));
  m_objects.push_back(std::move(nullBrush));
  m_index[L"B_NULL"] = m_objects.size() - 1;
  // The colour is read from the system at this moment and stored as a value, so the entry does not
  // follow a later change by itself.
  for (const SystemEntry& entry : kSystemEntries)
    AddEntry(entry.name, gdi::GetSysColor(entry.systemColor), entry.kind, L"");
}

// The order matters: the first table enters bgMedium and bgLight before the shared names refer to
// them.
void CGraphicalPaintPaletteSA::RegisterDefaultSettings() {
  RegisterDefault(L"PaintPalette", CSetting(L"useSystemColors", false));
  AddColors(*this, kColorsBeforeShared);
  // toolbar_background is shared as a brush and as a pen, propPage_background only as a brush;
  // whoever needs a pen of the latter must add that alias first.
  AddAlias(L"toolbar_background", L"bgMedium", kPaletteBrush);
  AddAlias(L"toolbar_background", L"bgMedium", kPalettePen);
  AddAlias(L"propPage_background", L"bgLight", kPaletteBrush);
  AddColors(*this, kColorsAfterShared);
  for (const FontEntry& font : kFonts) AddFontEntry(font.name, L"Arial", font.size, font.bold, font.italic);
}
