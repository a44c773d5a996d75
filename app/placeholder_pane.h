#pragma once
// A stand-in pane for a build without the real one: the pane background, a line of text
// and, for the book pane, a Play button with the book pane's control id, so that the
// frame's layout and focus work the same. GUI thread only.

#include <string>

#include "platform/mfc/controls.h"
#include "ui/widgets/child_view.h"

class CPlaceholderPane : public CChildView {
 public:
  static constexpr win::UINT kLabelId = 100;

  // A non-zero playButtonId gives the pane a Play button of that id.
  CPlaceholderPane(std::wstring label, win::UINT playButtonId = 0);
  void SetLabel(const std::wstring& text);
  std::wstring GetLabel() const { return m_labelText; }
  win::HWND GetPlayButton() const { return m_play.GetSafeHwnd(); }
  win::HWND GetFirstControl() override { return GetPlayButton(); }
  win::HWND GetLastControl() override { return GetPlayButton(); }

 protected:
  win::BOOL OnCreateClient(mfc::CREATESTRUCTW* cs) override;
  void OnSize(win::UINT type, int cx, int cy) override;

 private:
  std::wstring m_labelText;
  win::UINT m_playButtonId;
  mfc::CStatic m_label;
  mfc::CButton m_play;
};
