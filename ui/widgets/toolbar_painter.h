#pragma once
// The toolbar pane's background: a plain fill and two separator lines whose places are
// settings of the group "ToolBar".

#include "ui/widgets/graphical_painter.h"

class CGraphicalPainter_Toolbar : public CGraphicalPainter, public CSettingsAccess {
 public:
  bool Draw(gdi::CDC* dc, win::HWND hwnd) override;
  gdi::HBRUSH CtlColor(gdi::CDC* dc, win::HWND child, win::UINT kind) override;

  std::vector<std::wstring> GetSettingGroups() override { return {L"ToolBar"}; }
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  void RegisterDefaultSettings() override;

  const win::RECT& GetVerticalLine1() const { return m_verticalLine1; }
  const win::RECT& GetVerticalLine2() const { return m_verticalLine2; }

 private:
  win::RECT m_verticalLine1{110, 2, 110, 35};
  win::RECT m_verticalLine2{325, 2, 325, 35};
};
