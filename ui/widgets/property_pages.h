#pragma once
// The bases of the side panel's pages: a framework property page made as a modeless child
// of the tab window, painted in the skin (light background, static texts transparent).

#include "foundation/settings_access.h"
#include "platform/mfc/frame.h"

class CGraphicalPropertyPage : public mfc::CPropertyPage {
 public:
  explicit CGraphicalPropertyPage(mfc::UINT templateId = 0) : CPropertyPage(templateId), m_templateId(templateId) {}
  int GetPageTemplateId() const { return m_templateId; }

  mfc::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* child, mfc::UINT kind) override;

 protected:
  int m_templateId;
};

class CBackgroundClrPropertyPage : public CGraphicalPropertyPage, public CSettingsAccess {
 public:
  explicit CBackgroundClrPropertyPage(mfc::UINT templateId = 0) : CGraphicalPropertyPage(templateId) {}
  ~CBackgroundClrPropertyPage() override;

  mfc::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* child, mfc::UINT kind) override;

  std::vector<std::wstring> GetSettingGroups() override { return {L"UIColors"}; }
  // The side-panel pane registers the group's defaults.
  void RegisterDefaultSettings() override {}
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;

  win::COLORREF GetTabBgColor() const { return m_tabBgColor; }
  win::COLORREF GetTextForeColor() const { return m_textForeColor; }

 protected:
  mfc::BOOL OnEraseBkgnd(mfc::CDC* dc) override;

 private:
  // The two colours of the page's tab colour scheme the page keeps; painting takes the
  // palette's colours.
  win::COLORREF m_tabBgColor = 0;
  win::COLORREF m_textForeColor = 0;
  gdi::HBRUSH m_brush = nullptr;
};
