#pragma once
// The preferences page: general switches of the reader, the palette's system-colour switch
// and the pause after each sentence, which the menu commands also move while the page is
// hidden.

#include "ui/sidepanel/side_panel_page.h"

class CPropPage_Pref : public CSidePanelPage {
 public:
  static constexpr int kTemplateId = 116;
  static constexpr int kPauseSlider = 1117, kPauseLabel = 1120, kStandardFileOpen = 1121, kGroupBox = 1119;

  CPropPage_Pref();
  MessageSubscriptions GetSubscriptions() override;

  void UpdatePauseSlider(int position);
  void UpdatePauseLabel(int position, int maximum);
  void ApplyPausePosition(int position, int maximum);

 protected:
  mfc::BOOL OnInitDialog() override;
  void OnPageSettingChanged(const std::wstring& group, const CSetting& setting) override;
  void OnHScroll(mfc::UINT code, mfc::UINT pos, mfc::CWnd* scrollBar) override;
  void OnSize(mfc::UINT type, int cx, int cy) override;

 private:
  // Moves the slider by the routed pause commands: to the minimum (-2), a step down (-1),
  // a step up (1) or the maximum (2).
  void MovePause(int how);
  int m_groupBoxWidth = -1;
};
