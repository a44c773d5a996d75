#pragma once
// The main window's menu bar: the top-level titles of a menu, painted in a row; a click
// on a title or its access key (Alt+letter, F10 for the first) opens the title's popup,
// whose chosen command reaches the owner as WM_COMMAND. GUI thread only.

#include <vector>

#include "platform/mfc/menu.h"
#include "platform/mfc/wnd.h"

class CMenuBarWnd : public mfc::CWnd {
 public:
  static constexpr win::UINT kId = 0xE806;
  static constexpr win::DWORD kStyle = 0x5040280A;
  static constexpr int kHeight = 24;

  // The menu stays the caller's; the owner receives the commands.
  win::BOOL Create(mfc::CWnd* owner, mfc::CMenu* menu);
  mfc::CMenu* GetMenu() const { return m_menu; }
  // The title rectangles, in client coordinates, one per top-level item.
  std::vector<gdi::CRect> GetTitleRects() const;
  int HitTest(gdi::CPoint point) const;
  // The title whose access key (the letter after "&") is the key; -1 when none.
  int FindAccessKey(wchar_t key) const;
  // Runs the title's popup under it; returns when the popup closes.
  void OpenPopup(int index);
  // The titles' text changed.
  void Refresh() { Invalidate(); }

 protected:
  void OnPaint() override;
  win::BOOL OnEraseBkgnd(gdi::CDC* dc) override { return win::TRUE; }
  void OnLButtonDown(win::UINT flags, gdi::CPoint point) override;

 private:
  mfc::CMenu* m_menu = nullptr;
  mfc::CWnd* m_owner = nullptr;
  int m_open = -1;
};
