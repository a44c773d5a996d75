#pragma once
// The pane along the top of the main window: Open, Bookshelf, the find box with its Find
// button and the speed slider from the left; the volume slider, the mute toggle and Help
// from the right. Clicks become routed application messages; the sliders and the toggle
// stay in step with the MasterVolume settings. GUI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/message_target.h"
#include "foundation/prompts.h"
#include "platform/mfc/controls.h"
#include "ui/widgets/child_view.h"
#include "ui/widgets/graphical_slider.h"
#include "ui/widgets/toolbar_button.h"
#include "ui/widgets/toolbar_painter.h"

// One control anchored to an edge or the centre of its parent, placed again on every size
// change of the parent.
struct CControlPlacement {
  static constexpr int kCentre = 0x10, kCentreX = 0x01, kRight = 0x02, kCentreY = 0x04, kBottom = 0x08;

  void Init(mfc::CWnd* control, const std::wstring& name, int x, int y, int width, int height, int flags,
            mfc::CWnd* parent);
  void Apply() const;

  mfc::CWnd* control = nullptr;
  std::wstring name;
  int x = 0, y = 0, width = 0, height = 0;
  int flags = 0;
  mfc::CWnd* parent = nullptr;
};

// What the toolbar does beyond itself; each empty by default (nothing counted, no help).
struct ToolbarServices {
  std::function<void(const std::wstring& event)> countUsageEvent;
  std::function<void(int helpId)> showHelpTopic;
  // The book pane's proposal for the find box (empty: none).
  std::function<std::wstring()> defaultFindText;
  // Enters the self-voicing adapter ("find", "speed" or "volume") for the control.
  std::function<void(const char* adapter, win::HWND control)> registerSelfVoice;
};

class CToolBarFrm : public CChildView, public CMessageTarget, public CPromptAccessEntry {
 public:
  enum : win::UINT { kOpen = 2302, kBookshelf, kFindBox, kFind, kSpeed, kVolume, kMute, kHelp };

  CToolBarFrm();
  ~CToolBarFrm() override;

  ToolbarServices& Services() { return m_services; }

  win::HWND GetLastControl() override;
  win::HWND GetFirstControl() override;

  std::vector<std::wstring> GetSettingGroups() override { return {L"MasterVolume"}; }
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  void RegisterDefaultSettings() override;

  MessageSubscriptions GetSubscriptions() override;
  win::BOOL PreTranslateMessage(win::MSG* msg) override;

  const std::vector<std::unique_ptr<CControlPlacement>>& GetPlacements() const { return m_placements; }
  mfc::CEdit& GetFindBox() { return *m_findBox; }
  CGraphicalSlider& GetVolumeSlider() { return *m_volume; }
  CGraphicalSpeedSlider& GetSpeedSlider() { return *m_speed; }
  CToolbarToggleButton& GetMuteButton() { return *m_mute; }
  // The mute toggle's two faces: sound on (its "off" icon) and muted.
  void SetMuteIcons(gdi::HICON soundOn, gdi::HICON muted) { m_soundOnIcon = soundOn, m_mutedIcon = muted; }
  // The other buttons' icons; set before the pane is made.
  void SetIcons(gdi::HICON open, gdi::HICON bookshelf, gdi::HICON find, gdi::HICON help) {
    m_openIcon = open, m_bookshelfIcon = bookshelf, m_findIcon = find, m_helpIcon = help;
  }

 protected:
  win::BOOL OnCreateClient(mfc::CREATESTRUCTW* cs) override;
  win::BOOL OnEraseBkgnd(gdi::CDC* dc) override;
  gdi::HBRUSH OnCtlColor(gdi::CDC* dc, mfc::CWnd* wnd, win::UINT kind) override;
  void OnSize(win::UINT type, int cx, int cy) override;
  void OnHScroll(win::UINT code, win::UINT pos, mfc::CWnd* scrollBar) override;
  win::BOOL OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) override;
  void OnDestroy() override;

 private:
  // The button is made by the caller (a toggle for mute) and owned by the pane from here.
  template <class Button>
  Button* AddToolbarButton(std::unique_ptr<Button> button, win::UINT id, const char* key, int flags, int x, int y,
                           int width, int height, const std::vector<CTooltipEntry>& hints);
  void Append(mfc::CWnd* control, const std::wstring& name, int x, int y, int w, int h, int flags);
  void ApplyPlacements();
  void Command(win::UINT id);
  void Search(bool backward);
  void VolumeReleased();
  void SpeedReleased();
  void ShowMuted(bool muted);
  void FocusOnFind();
  void Count(const wchar_t* event);
  void RegisterSelfVoice(const char* adapter, mfc::CWnd* control);
  win::LRESULT Route(const char* name, mfc::WPARAM wParam = 0, mfc::LPARAM lParam = 0);

  ToolbarServices m_services;
  CGraphicalPainter_Toolbar m_painter;
  std::vector<std::unique_ptr<CControlPlacement>> m_placements;
  std::vector<std::unique_ptr<mfc::CWnd>> m_controls;
  mfc::CEdit* m_findBox = nullptr;
  CGraphicalSpeedSlider* m_speed = nullptr;
  CGraphicalSlider* m_volume = nullptr;
  CToolbarToggleButton* m_mute = nullptr;
  gdi::HICON m_soundOnIcon = nullptr, m_mutedIcon = nullptr;
  gdi::HICON m_openIcon = nullptr, m_bookshelfIcon = nullptr, m_findIcon = nullptr, m_helpIcon = nullptr;
  bool m_routed = false;
};
