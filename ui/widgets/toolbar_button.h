#pragma once
// The skinned icon buttons of the toolbar, the dialogs' close buttons, the play-control bar
// and the zoom box. Each listens to the group "ToolBarButton" for its icon position and
// pressed offset. GUI thread only.
//
// Making one (what the toolbar pane does for each of its buttons):
//   auto* button = new CDefaultToolbarButton(icon);           // icon: gdi::HICON or none
//   button->SetColorSets(0, 3, 3);                             // background, hover, focus
//   button->Create(L"Open", RECT{x, y, x + 32, y + 32}, parentWnd, id);
//   button->SetTooltipText(prompts.GetPrompt("open", L"Open book"));
//   button->Subscribe();                                       // settings: icon position, offset
// Clicks reach the parent as WM_COMMAND (id, BN_CLICKED). Release() deletes the button.

#include <string>
#include <vector>

#include "foundation/settings_access.h"
#include "ui/widgets/graphical_button.h"

class CDefaultToolbarButton : public CSettingsAccess, public CGraphicalButton {
 public:
  explicit CDefaultToolbarButton(gdi::HICON icon = nullptr);
  ~CDefaultToolbarButton() override;

  // A visible tab-stop push button with the name a screen reader hears.
  win::BOOL Create(const std::wstring& name, const win::RECT& rect, mfc::CWnd* parent, win::UINT id);

  std::vector<std::wstring> GetSettingGroups() override { return {L"ToolBarButton"}; }
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  void RegisterDefaultSettings() override;

  void SetIcon(gdi::HICON icon) override;
  void Release() override { delete this; }

 protected:
  win::DWORD m_extraStyle = 0;
};

// Two icons: the first ("off") is the normal icon at first.
class CToolbarToggleButton : public CDefaultToolbarButton {
 public:
  explicit CToolbarToggleButton(gdi::HICON first = nullptr) : CDefaultToolbarButton(first), m_first(first) {
    m_extraStyle = mfc::BS_PUSHLIKE;
  }
  void SetIcons(gdi::HICON first, gdi::HICON second) {
    m_first = first;
    m_second = second;
  }
  void ShowFirstIcon() { ShowNow(m_first); }
  void ShowSecondIcon() { ShowNow(m_second); }

 private:
  void ShowNow(gdi::HICON icon);
  gdi::HICON m_first = nullptr;
  gdi::HICON m_second = nullptr;
};

// A play-control button whose lower part continues the bar's band.
class CPlayControlButton : public CDefaultToolbarButton {
 public:
  explicit CPlayControlButton(gdi::HICON icon = nullptr) : CDefaultToolbarButton(icon) {}
  void SetBandTop(int y) { m_bandTop = y; }
  void DrawButtonBackground(gdi::CDC* dc, const gdi::CRect& rect, CButtonColorSet set) override;

 protected:
  int m_bandTop = 0;
};

// The round play/pause button: pressed, it shows the large face of its state.
class CPlayButton : public CPlayControlButton {
 public:
  static constexpr int kPlayFace = 373;
  static constexpr int kPauseFace = 374;

  CPlayButton(gdi::HICON play, gdi::HICON pause);
  ~CPlayButton() override;

  bool ShowPlay() { return Show(m_play, kPlayFace); }
  bool ShowPause() { return Show(m_pause, kPauseFace); }
  void SetPlayText(const std::wstring& text) { m_playText = text; }
  void SetPauseText(const std::wstring& text) { m_pauseText = text; }
  const std::wstring& GetPlayText() const { return m_playText; }
  const std::wstring& GetPauseText() const { return m_pauseText; }
  int GetFace() const { return m_face; }

  void DrawFace(gdi::CDC* dc, const gdi::CRect& rect, bool pressed, bool focused, bool hover) override;
  void DrawButtonBackground(gdi::CDC* dc, const gdi::CRect& rect, CButtonColorSet set) override;
  void DrawHover(gdi::CDC* dc, const gdi::CRect& rect, CButtonColorSet set) override;
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;

 private:
  bool Show(gdi::HICON icon, int face);
  gdi::HICON m_play;
  gdi::HICON m_pause;
  gdi::HICON m_playFace = nullptr;
  gdi::HICON m_pauseFace = nullptr;
  int m_face = kPlayFace;
  std::wstring m_playText;
  std::wstring m_pauseText;
};

// Shows the view's zoom percentage as its face.
class CZoomResetToolbarButton : public CDefaultToolbarButton {
 public:
  explicit CZoomResetToolbarButton(gdi::HICON icon = nullptr) : CDefaultToolbarButton(icon) {}

  std::vector<std::wstring> GetSettingGroups() override;
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  void DrawFace(gdi::CDC* dc, const gdi::CRect& rect, bool pressed, bool focused, bool hover) override;
  int GetZoomFactor() const { return m_zoomFactor; }
  // The face text: the percentage, at most "999%".
  static std::wstring ZoomText(int factor);

 private:
  int m_zoomFactor = 100;
  std::vector<std::wstring> m_baseGroups;
};
