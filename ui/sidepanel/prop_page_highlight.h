#pragma once
// The highlight page: how the phrase being read is marked in the text view, the words as
// the synthetic voice speaks them, and how the view scrolls to the mark. It only shows and
// writes the group; the book pane applies it.

#include "ui/sidepanel/color_setting_page.h"

class CPropPage_Highlight : public CColorSettingPage {
 public:
  static constexpr int kTemplateId = 114;
  static constexpr int kScrollList = 1110;

  CPropPage_Highlight();

 protected:
  mfc::BOOL OnInitDialog() override;
  void OnPageSettingChanged(const std::wstring& group, const CSetting& setting) override;

 private:
  void OnScrollChosen();
};
