#pragma once
// A page with colour swatches: a static painted in a setting's colour beside a Change
// button that opens the colour chooser, and an on/off box that choosing a colour switches
// on. The highlight, style and preferences pages share these operations.

#include <map>
#include <optional>

#include "platform/gdi/gdi_object.h"
#include "ui/sidepanel/side_panel_page.h"

class CColorSettingPage : public CSidePanelPage {
 public:
  using CSidePanelPage::CSidePanelPage;
  ~CColorSettingPage() override;

  struct Swatch {
    int swatchId;
    int boxId;  // the colour's on/off companion
    std::wstring key;
    std::wstring boxKey;
  };

  // Lets the user pick a new colour for the Color setting key of group; on OK the setting
  // is written, the swatch repainted and the companion box switched on and written.
  void ChooseSettingColor(const std::wstring& key, int swatchId, const std::wstring& group);
  void SetSwatchColor(int swatchId, win::COLORREF color);
  // The colour a swatch shows; none when it has no brush yet.
  std::optional<win::COLORREF> GetSwatchColor(int swatchId) const;

  mfc::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* child, mfc::UINT kind) override;

 protected:
  // Makes the swatch, its Change button and the companion box's click handler.
  void AddSwatch(const Swatch& swatch, int buttonId, const win::RECT& swatchPlace, const win::RECT& buttonPlace,
                 const std::wstring& group);
  const Swatch* FindSwatch(int swatchId) const;

 private:
  std::vector<Swatch> m_swatches;
  std::map<win::HWND, std::pair<gdi::HBRUSH, win::COLORREF>> m_brushes;
};
