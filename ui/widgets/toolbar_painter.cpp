/*
 * Paints the toolbar's background and its two separator lines, and supplies the matching brush for
 * static child controls. The line positions are fields that OnSettingChanged overwrites from the
 * group "ToolBar" before it invalidates the window, so the next Draw uses the new places.
 */
#include "ui/widgets/toolbar_painter.h"

#include "ui/widgets/paint_palette.h"

bool CGraphicalPainter_Toolbar::Draw(gdi::CDC* dc, win::HWND hwnd) {
  gdi::CRect client = ClientRect(dc, hwnd);
  CPaletteSelection selection;
  SelectPaletteBrush(L"toolbar_background", selection, dc);
  SelectPalettePen(L"toolbar_background", selection, dc);
  dc->Rectangle(&client);
  // The fill's pen and brush are put back before the separator pen is selected, which lets the
  // same selection object serve both steps.
  RestorePaletteSelection(selection, dc);
  SelectPalettePen(L"toolbar_separator", selection, dc);
  for (const win::RECT* line : {&m_verticalLine1, &m_verticalLine2}) {
    dc->MoveTo(line->left, line->top);
    dc->LineTo(line->right, line->bottom);
  }
  RestorePaletteSelection(selection, dc);
  return true;
}

gdi::HBRUSH CGraphicalPainter_Toolbar::CtlColor(gdi::CDC*, win::HWND child, win::UINT kind) {
  // Null means that the painter has no brush to offer, and the pane then asks its base class.
  if (!IsColorRequestOfStatic(child, kind)) return nullptr;
  gdi::CBrush* brush = GetPaletteBrush(L"toolbar_background");
  return brush ? static_cast<gdi::HBRUSH>(*brush) : nullptr;
}

void CGraphicalPainter_Toolbar::OnSettingChanged(std::wstring group, CSetting, CSetting newSetting) {
  if (group != L"ToolBar") return;
  std::wstring key = newSetting.GetName();
  if (key == L"verticalLine1") {
    m_verticalLine1 = newSetting.GetRect();
  } else if (key == L"verticalLine2") {
    m_verticalLine2 = newSetting.GetRect();
  } else {
    return;
  }
  InvalidateWindow(nullptr);
}

void CGraphicalPainter_Toolbar::RegisterDefaultSettings() {
  RegisterDefault(L"ToolBar", CSetting(L"verticalLine1", win::RECT{110, 2, 110, 35}));
  RegisterDefault(L"ToolBar", CSetting(L"verticalLine2", win::RECT{325, 2, 325, 35}));
}
