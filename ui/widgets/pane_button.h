#pragma once
// A small painted icon button of the panes: a tab stop that clicks on the mouse and on
// Space or Enter, with a tooltip text and hotkey hints for the pane's tooltip. GUI thread only.

#include <string>
#include <vector>

#include "platform/mfc/wnd.h"
#include "ui/widgets/child_view.h"

class CPaneButton : public mfc::CWnd, public CTooltipSource {
 public:
  explicit CPaneButton(gdi::HICON icon = nullptr) : m_icon(icon) {}

  win::BOOL Create(const std::wstring& caption, win::DWORD style, const win::RECT& rect, mfc::CWnd* parent, win::UINT id);
  void SetIcon(gdi::HICON icon);
  gdi::HICON GetIcon() const { return m_icon; }
  void SetTooltipText(const std::wstring& text) { m_tooltip = text; }
  void AddTooltipEntry(const CTooltipEntry& entry) { m_entries.push_back(entry); }
  std::wstring GetTooltipText() const override { return m_tooltip; }
  std::vector<CTooltipEntry> GetTooltipEntries() const override { return m_entries; }

 protected:
  void OnPaint() override;
  win::BOOL OnEraseBkgnd(gdi::CDC*) override { return win::TRUE; }
  void OnLButtonDown(win::UINT flags, gdi::CPoint point) override;
  void OnLButtonUp(win::UINT flags, gdi::CPoint point) override;
  void OnKeyDown(win::UINT vk, win::UINT repeat, win::UINT flags) override;
  void OnSetFocus(mfc::CWnd* old) override;
  void OnKillFocus(mfc::CWnd* next) override;

 private:
  void Click();
  gdi::HICON m_icon;
  std::wstring m_tooltip;
  std::vector<CTooltipEntry> m_entries;
  bool m_pressed = false;
};
