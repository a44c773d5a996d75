/*
 * Keeps a solid brush and its colour for the swatches, keyed by the static's window handle, and
 * returns that brush when the static is about to be painted. A click on a Change button leads
 * through the colour dialog to the swatch, the stored setting and the companion box. The page owns
 * the brushes, deleting one when it is replaced and the rest in the destructor.
 */
#include "ui/sidepanel/color_setting_page.h"

using namespace mfc;

CColorSettingPage::~CColorSettingPage() {
  for (auto& [window, brush] : m_brushes) gdi::DeleteObject(brush.first);
}

void CColorSettingPage::AddSwatch(const Swatch& swatch, int buttonId, const RECT& swatchPlace, const RECT& buttonPlace,
                                  const std::wstring& group) {
  m_swatches.push_back(swatch);
  AddLabel(swatch.swatchId, swatchPlace);
  AddButton(buttonId, BS_PUSHBUTTON, buttonPlace);
  // The handler captures copies of the swatch and group, since the references passed in need not
  // live until the click.
  OnCommandMap(
      static_cast<UINT>(buttonId), [this, swatch, group] { ChooseSettingColor(swatch.key, swatch.swatchId, group); },
      BN_CLICKED);
}

// The pointer goes into m_swatches, so it holds only until the next AddSwatch.
const CColorSettingPage::Swatch* CColorSettingPage::FindSwatch(int swatchId) const {
  for (const auto& swatch : m_swatches)
    if (swatch.swatchId == swatchId) return &swatch;
  return nullptr;
}

void CColorSettingPage::ChooseSettingColor(const std::wstring& key, int swatchId, const std::wstring& group) {
  if (!Control(swatchId)) return;
  CSetting setting = GetSetting(group, key);
  win::COLORREF color = setting.GetColor();
  // Cancelling returns before anything has changed: setting, swatch and box stay as they were.
  if (!ChooseColorDialog(m_hWnd, &color)) return;
  setting.SetName(key);
  setting.SetColor(color);
  SetSwatchColor(swatchId, color);
  SetSetting(group, setting);
  // A swatch id that was not registered through AddSwatch still gets its colour, but has no box to
  // switch on.
  if (const Swatch* swatch = FindSwatch(swatchId)) {
    SetChecked(swatch->boxId, true);
    WriteCheckSetting(swatch->boxId, swatch->boxKey, group);
  }
}

void CColorSettingPage::SetSwatchColor(int swatchId, win::COLORREF color) {
  CWnd* swatch = Control(swatchId);
  if (!swatch) return;
  // The first colour for a window creates an empty slot here, hence the null test; later calls
  // delete the old brush, which would otherwise leak.
  auto& slot = m_brushes[swatch->GetSafeHwnd()];
  if (slot.first) gdi::DeleteObject(slot.first);
  slot = {gdi::CreateSolidBrush(color), color};
  swatch->Invalidate(TRUE);
}

std::optional<win::COLORREF> CColorSettingPage::GetSwatchColor(int swatchId) const {
  CWnd* swatch = Control(swatchId);
  if (!swatch) return std::nullopt;
  auto it = m_brushes.find(swatch->GetSafeHwnd());
  if (it == m_brushes.end()) return std::nullopt;
  return it->second.second;
}

HBRUSH CColorSettingPage::OnCtlColor(CDC* dc, CWnd* child, UINT kind) {
  if (child) {
    auto it = m_brushes.find(child->GetSafeHwnd());
    if (it != m_brushes.end()) return it->second.first;
  }
  return CSidePanelPage::OnCtlColor(dc, child, kind);
}
