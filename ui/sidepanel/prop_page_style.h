#pragma once
// The style page: the document's background and text colours for the text view and the
// style sheet chosen from the style-sheet folder. The book pane applies the group.

#include <map>

#include "ui/sidepanel/color_setting_page.h"

class CPropPage_Style : public CColorSettingPage {
 public:
  static constexpr int kTemplateId = 110;
  static constexpr int kStyleSheetList = 1013;

  CPropPage_Style();

  void FillStyleSheetList();
  void SelectStyleSheet(int id, const std::wstring& path);
  void OnStyleSheetChosen();

 protected:
  mfc::BOOL OnInitDialog() override;
  void OnPageSettingChanged(const std::wstring& group, const CSetting& setting) override;
  void OnSize(mfc::UINT type, int cx, int cy) override;

 private:
  // Shown text -> full path; the no-style-sheet entry maps to the empty path.
  std::map<std::wstring, std::wstring> m_styleSheets;
};
