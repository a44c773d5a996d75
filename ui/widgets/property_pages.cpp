/*
 * Gives property pages their skinned look by answering the framework's colour requests and erasing
 * the background. The first class makes dialog and static areas see-through; the second colours
 * them from the palette and also follows the "UIColors" settings, which it keeps as values for its
 * getters. Edit controls go to the framework's own handling in both.
 */
#include "ui/widgets/property_pages.h"

#include "platform/mfc/controls.h"
#include "ui/widgets/paint_palette.h"

using namespace mfc;

namespace {
bool IsDialogOrStaticRequest(UINT kind) { return kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC; }
}  // namespace

HBRUSH CGraphicalPropertyPage::OnCtlColor(CDC* dc, CWnd* child, UINT kind) {
  if (!dynamic_cast<CEdit*>(child) && IsDialogOrStaticRequest(kind)) {
    dc->SetBkMode(gdi::TRANSPARENT);
    // A hollow brush leaves what is already painted behind the control visible.
    return gdi::FromObject<HBRUSH>(gdi::GetStockObject(gdi::NULL_BRUSH));
  }
  return CPropertyPage::OnCtlColor(dc, child, kind);
}

CBackgroundClrPropertyPage::~CBackgroundClrPropertyPage() {
  if (m_brush) gdi::DeleteObject(m_brush);
}

HBRUSH CBackgroundClrPropertyPage::OnCtlColor(CDC* dc, CWnd* child, UINT kind) {
  if (!dynamic_cast<CEdit*>(child) && !dynamic_cast<CButton*>(child) && IsDialogOrStaticRequest(kind)) {
    dc->SetBkMode(gdi::TRANSPARENT);
    dc->SetTextColor(GetPaletteColor(L"PropPageText", kPalettePen));
    // The palette owns the brush and may rebuild it on a setting change, so it is fetched for each
    // request and never stored or deleted here.
    gdi::CBrush* brush = GetPaletteBrush(L"propPage_background");
    return brush ? static_cast<HBRUSH>(*brush) : nullptr;
  }
  return CPropertyPage::OnCtlColor(dc, child, kind);
}

void CBackgroundClrPropertyPage::OnSettingChanged(std::wstring group, CSetting, CSetting newSetting) {
  if (group != L"UIColors") return;
  const std::wstring name = newSetting.GetName();
  if (name == L"tabBgColor") {
    m_tabBgColor = newSetting.GetColor();
    // The page owns this brush, so the old one is deleted before its handle is overwritten.
    if (m_brush) gdi::DeleteObject(m_brush);
    m_brush = gdi::CreateSolidBrush(m_tabBgColor);
  } else if (name == L"textForeColor") {
    m_textForeColor = newSetting.GetColor();
  } else {
    return;
  }
  if (m_hWnd) Invalidate(TRUE);
}

BOOL CBackgroundClrPropertyPage::OnEraseBkgnd(CDC* dc) {
  CRect clip;
  dc->GetClipBox(&clip);
  CPaletteSelection selection;
  // Rectangle draws its border with the pen and its inside with the brush. Both carry the same
  // colour name, so no frame shows around the clip box.
  SelectPalettePen(L"bgLight", selection, dc);
  SelectPaletteBrush(L"bgLight", selection, dc);
  gdi::Rectangle(dc->GetSafeHdc(), clip.left, clip.top, clip.right, clip.bottom);
  RestorePaletteSelection(selection, dc);
  return TRUE;
}
