#pragma once
// The self-painted push button every skinned icon button stands on: it follows its own
// hover, focus and pressed states, paints them through five drawing operations with the
// paint palette's colour sets, and can repeat its click while the mouse holds it down.
// GUI thread only.

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/controls.h"

// The pens and brush of one numbered colour set; null members draw nothing.
struct CButtonColorSet {
  gdi::CPen* outerPen = nullptr;
  gdi::CPen* innerPen = nullptr;
  gdi::CBrush* fillBrush = nullptr;
  gdi::CPen* fillPen = nullptr;
};
CButtonColorSet GetButtonColorSet(int index);

// One hotkey hint of a tooltip. modifiers: 1 Shift, 2 Ctrl, 4 Alt, added together; with
// promptKey set, keyText is the key of a prompt of the group "Main".
struct CTooltipEntry {
  int modifiers = 0;
  std::wstring keyText;
  bool promptKey = false;
};

// The text and key hints a control shows as its tooltip; the pane under the control finds
// this part by run-time type and composes the tooltip.
class CTooltip {
 public:
  void SetText(const std::wstring& text) { m_text = text; }
  void AddEntry(const CTooltipEntry& entry) { m_entries.push_back(entry); }
  const std::wstring& GetText() const { return m_text; }
  const std::vector<CTooltipEntry>& GetEntries() const { return m_entries; }

 private:
  std::wstring m_text;
  std::vector<CTooltipEntry> m_entries;
};

class CGraphicalButtonBase : public mfc::CButton {
 public:
  CGraphicalButtonBase() = default;

  // The owner sets these before the button is shown.
  void SetColorSets(int background, int hover, int focus) {
    m_backgroundSet = background;
    m_hoverSet = hover;
    m_focusSet = focus;
  }
  // Auto-repeat: a held mouse button clicks at once, after the delay and then every
  // interval. Timer id 0 turns it off.
  void SetAutoRepeat(int timerId, int initialDelayMs, int repeatIntervalMs) {
    m_repeatTimerId = timerId;
    m_initialDelay = initialDelayMs;
    m_repeatInterval = repeatIntervalMs;
  }
  int GetRepeatCount() const { return m_repeatCount; }
  bool IsHover() const { return m_hover; }
  bool IsFocused() const { return m_focused; }
  bool IsPressed() const { return m_pressed; }

  bool ToolkitPaints() const override { return false; }
  mfc::LRESULT WindowProc(mfc::UINT message, mfc::WPARAM wParam, mfc::LPARAM lParam) override;

  virtual void DrawFace(gdi::CDC* dc, const gdi::CRect& rect, bool pressed, bool focused, bool hover) {}
  virtual void DrawDisabled(gdi::CDC* dc, const gdi::CRect& rect) {}
  virtual void DrawButtonBackground(gdi::CDC* dc, const gdi::CRect& rect, CButtonColorSet set) {}
  virtual void DrawHover(gdi::CDC* dc, const gdi::CRect& rect, CButtonColorSet set) {}
  virtual void DrawFocus(gdi::CDC* dc, const gdi::CRect& rect, CButtonColorSet set) {}

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void OnPaint() override;
  win::BOOL OnEraseBkgnd(gdi::CDC* dc) override;
  void OnMouseMove(mfc::UINT flags, gdi::CPoint point) override;
  void OnMouseLeave() override;
  void OnSetFocus(mfc::CWnd* oldWnd) override;
  void OnKillFocus(mfc::CWnd* newWnd) override;
  void OnLButtonDown(mfc::UINT flags, gdi::CPoint point) override;
  void OnLButtonUp(mfc::UINT flags, gdi::CPoint point) override;
  void OnKeyDown(mfc::UINT vk, mfc::UINT repeat, mfc::UINT flags) override;
  void OnKeyUp(mfc::UINT vk, mfc::UINT repeat, mfc::UINT flags) override;
  void OnTimer(mfc::UINT_PTR id) override;
  void Repaint() {
    if (m_hWnd) Invalidate(win::TRUE);
  }

  bool m_focused = false;
  bool m_hover = false;
  bool m_pressed = false;
  bool m_erasePending = false;
  int m_initialDelay = 0;
  int m_repeatInterval = 0;
  int m_repeatTimerId = 0;
  int m_repeatCount = 0;
  int m_backgroundSet = 0;
  int m_hoverSet = 0;
  int m_focusSet = 0;

 private:
  void StopRepeat();
};

// An icon button with a tooltip part.
class CGraphicalButton : public CGraphicalButtonBase, public CTooltip {
 public:
  CGraphicalButton() = default;

  void DrawFace(gdi::CDC* dc, const gdi::CRect& rect, bool pressed, bool focused, bool hover) override;
  void DrawDisabled(gdi::CDC* dc, const gdi::CRect& rect) override;
  void DrawButtonBackground(gdi::CDC* dc, const gdi::CRect& rect, CButtonColorSet set) override;
  void DrawHover(gdi::CDC* dc, const gdi::CRect& rect, CButtonColorSet set) override;
  void DrawFocus(gdi::CDC* dc, const gdi::CRect& rect, CButtonColorSet set) override;
  virtual void SetIcon(gdi::HICON icon) { m_icon = icon; }
  virtual void SetDisabledIcon(gdi::HICON icon) { m_disabledIcon = icon; }
  // Deletes the button in the classes that implement it.
  virtual void Release() = 0;

  // The tooltip text, which is also the name a screen reader hears for the button.
  void SetTooltipText(const std::wstring& text);
  void SetIconPlacement(int x, int y, int width = 0, int height = 0) {
    m_iconX = x;
    m_iconY = y;
    m_iconWidth = width;
    m_iconHeight = height;
  }
  void SetPressedOffset(int x, int y) {
    m_pressedOffsetX = x;
    m_pressedOffsetY = y;
  }
  gdi::HICON GetIcon() const { return m_icon; }

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  gdi::HICON m_icon = nullptr;
  gdi::HICON m_disabledIcon = nullptr;
  int m_iconX = 0;
  int m_iconY = 0;
  int m_iconWidth = 0;
  int m_iconHeight = 0;
  int m_pressedOffsetX = 2;
  int m_pressedOffsetY = 2;
};
