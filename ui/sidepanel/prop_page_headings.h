#pragma once
// The headings page: the book's "headings" list as a tree that follows the reading
// position, and the navigation level used by level navigation.

#include "ui/sidepanel/nav_tree_page.h"

class CPropPage_Headings : public CNavTreePage {
 public:
  static constexpr int kTemplateId = 107;
  static constexpr int kLevelList = 1108, kLevelLabel = 1107;

  CPropPage_Headings();

 protected:
  mfc::BOOL OnInitDialog() override;
  void OnPageSettingChanged(const std::wstring& group, const CSetting& setting) override;
  void OnSize(mfc::UINT type, int cx, int cy) override;
  void Fill() override;
  void Navigate() override;
  bool Follows(const std::wstring& listName) const override { return listName == L"headings"; }

 private:
  void OnLevelChosen();
};
