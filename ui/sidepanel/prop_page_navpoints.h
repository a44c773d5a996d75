#pragma once
// The navigation points page: every navigation list of the book except the headings, one
// branch per list, and the switches for the kinds of skippable content that are played.

#include "ui/sidepanel/nav_tree_page.h"

class CPropPage_NavPoints : public CNavTreePage {
 public:
  static constexpr int kTemplateId = 108;
  static constexpr int kSkipLabel = 1116;
  static constexpr const wchar_t* kBranchId = L"_navPTList_";

  CPropPage_NavPoints();

 protected:
  mfc::BOOL OnInitDialog() override;
  void OnPageSettingChanged(const std::wstring& group, const CSetting& setting) override;
  void OnSize(mfc::UINT type, int cx, int cy) override;
  void Fill() override;
  void Navigate() override;
  bool Follows(const std::wstring& listName) const override { return listName != L"headings"; }
};
